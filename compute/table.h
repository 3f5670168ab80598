// Private to compute/: the output table, one row per profile, as an aligned
// text table, CSV or JSON, written as the rows come.
#pragma once

#include <array>
#include <cstdio>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "compute/compute.h"
#include "compute/results.h"

namespace rt::batch {

enum class table_format { text, csv, json };

// The table's form for the --format chosen: text on a terminal, else CSV
// when none was.
table_format table_format_for(output_format chosen);

inline constexpr size_t table_column_count = 20;
extern const std::array<const char*, table_column_count> table_column_names;

// A single in the shortest decimal form that reads back to it; inf, -inf
// or nan when it is not finite; a decimal comma when asked.
std::string number_text(float value, bool decimal_comma = false);

// A double in the shortest decimal form that reads back to it, the same
// way. Rounded to a single first when exact is false, for reading.
std::string number_text(double value, bool exact, bool decimal_comma = false);

// The fields of a row as texts (blank where there is no value); the
// warnings joined by "; ". The extended profile's figures are exact doubles
// when asked, else rounded to singles for reading.
std::array<std::string, table_column_count> row_texts(const profile_row& row, bool decimal_comma = false,
                                                      bool exact_doubles = false);

// A JSON string: quotes, backslashes and control bytes escaped; bytes that
// are not UTF-8 become U+FFFD, so the output is always valid JSON.
std::string json_string(std::string_view text);

// A CSV line with its line end; a field is quoted when it holds the
// separator, a quote or a line end.
std::string csv_line(std::span<const std::string> fields, char separator);

class table_writer {
 public:
  // CSV uses separator, and a decimal comma when asked.
  table_writer(std::FILE* out, table_format format, char separator, bool decimal_comma);
  void write(const profile_row& row);
  // Ends the table (JSON's closing bracket, the text rows still held).
  void finish();

 private:
  void write_csv_line(const std::array<std::string, table_column_count>& fields);
  void write_json(const profile_row& row);
  void flush_text_rows();
  void write_text_line(const std::array<std::string, table_column_count>& fields);

  std::FILE* out_;
  table_format format_;
  char separator_;
  bool decimal_comma_;
  uint64_t rows_ = 0;
  // The text table holds its first rows to size the columns from them;
  // later rows widen a column only where they must.
  std::vector<std::array<std::string, table_column_count>> held_;
  std::array<size_t, table_column_count> widths_{};
  bool text_started_ = false;
};

}  // namespace rt::batch
