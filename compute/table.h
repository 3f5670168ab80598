// Private to compute/: the output table, one row per profile, as an aligned
// text table, CSV or JSON, written as the rows come.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>
#include <string>
#include <string_view>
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

enum class output_check { written, failed, interrupted };

// Checks the table's stream after a write (flushing it first when asked);
// called right after the write, whose failure's reason errno still holds.
// A failure is said once on standard error (after before_message), except
// for a closed pipe, whose reader has what it wanted; a write that a close
// signal cut short is no failure but the run's end. The rest of the buffer
// is dropped either way, so that it is not written, and reported, again
// at exit.
output_check check_table_output(std::FILE* out, bool flush, const std::function<void()>& before_message = {});

// The number texts of the CSV rows formed last (by one thread), by column:
// a number equal, bit for bit, to the two above it is copied, not formed
// again.
struct csv_number_memory {
  std::array<uint64_t, table_column_count> bits{};
  std::array<uint8_t, table_column_count> lengths{};  // 0: none kept
  std::array<std::array<char, 32>, table_column_count> texts{};
};

class table_writer {
 public:
  // CSV uses separator, and a decimal comma when asked. With file_column
  // every row starts with the input file it comes from (for runs over
  // several files, where profiles of one name may meet).
  table_writer(std::FILE* out, table_format format, char separator, bool decimal_comma, bool file_column = false);
  // file: the input's path as given (used with file_column).
  void write(const profile_row& row, std::string_view file = {});
  // CSV rows may be formed on another thread (the writer is only read) and
  // written in order with write_line; other forms are formed by write.
  bool forms_lines_apart() const { return format_ == table_format::csv; }
  // The row's CSV line into line (its storage reused); memory holds the
  // numbers of the row the calling thread formed before.
  void csv_row(const profile_row& row, std::string_view file, std::string& line, csv_number_memory& memory) const;
  void write_line(std::string_view line);
  // Ends the table (JSON's closing bracket, the text rows still held);
  // check_table_output flushes it.
  void finish();

 private:
  using line_fields = std::vector<std::string>;
  // The header's or a row's fields, the file first where there is a file column.
  line_fields header_fields() const;
  line_fields fields_of(const profile_row& row, std::string_view file, bool decimal_comma, bool exact_doubles) const;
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
  csv_number_memory written_numbers_;  // of rows formed by write
};

}  // namespace rt::batch
