// Private to compute/: the output table, one row per profile, as an aligned
// text table, CSV or JSON, written as the rows come.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compute/results.h"

namespace rt::batch {

enum class table_format { text, csv, json };

inline constexpr size_t table_column_count = 16;
extern const std::array<const char*, table_column_count> table_column_names;

// A single in the shortest decimal form that reads back to it; inf, -inf
// or nan when it is not finite; a decimal comma when asked.
std::string number_text(float value, bool decimal_comma = false);

// The sixteen fields of a row as texts (blank where there is no value);
// the warnings joined by "; ".
std::array<std::string, table_column_count> row_texts(const profile_row& row, bool decimal_comma = false);

class table_writer {
 public:
  // CSV uses separator, and a decimal comma when asked. With file_column
  // every row starts with the input file it comes from (for runs over
  // several files, where profiles of one name may meet).
  table_writer(std::FILE* out, table_format format, char separator, bool decimal_comma, bool file_column = false);
  // file: the input's path as given (used with file_column).
  void write(const profile_row& row, std::string_view file = {});
  // Ends the table (JSON's closing bracket, the text rows still held).
  void finish();

 private:
  using line_fields = std::vector<std::string>;
  // The header's or a row's fields, the file first where there is a file column.
  line_fields header_fields() const;
  line_fields fields_of(const profile_row& row, std::string_view file, bool decimal_comma) const;
  void write_csv_line(const line_fields& fields);
  void write_json(const profile_row& row, std::string_view file);
  void flush_text_rows();
  void write_text_line(const line_fields& fields);

  std::FILE* out_;
  table_format format_;
  char separator_;
  bool decimal_comma_;
  bool file_column_;
  uint64_t rows_ = 0;
  // The text table holds its first rows to size the columns from them;
  // later rows widen a column only where they must.
  std::vector<line_fields> held_;
  std::vector<size_t> widths_;
  bool text_started_ = false;
};

}  // namespace rt::batch
