// Private to compute/: measured profiles read from one delimited text
// stream, one complete profile at a time, with its rows checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rt::batch {

// One profile as measured: the rows in file order.
struct measured_profile {
  std::string id;
  float depth = 0;         // H
  float bottom_width = 0;  // B
  float slope = 0;         // Z
  std::vector<float> velocities;
  std::vector<float> heights;
};

// The columns the reader knows, by header name (case-insensitive).
enum class column : int { profile, depth, bottom_width, slope, height, velocity, count };

// A line longer than this is refused; memory stays bounded on any input.
inline constexpr size_t longest_input_line = 1 << 20;

// Lines of a stream without their line ends; a line that passes the
// longest length is cut there and flagged.
class line_source {
 public:
  explicit line_source(std::FILE* stream) : stream_(stream), buffer_(1 << 16) {}
  // False at the end of the stream.
  bool next(std::string_view& line, bool& too_long);
  uint64_t line_number() const { return line_number_; }
  bool read_failed() const { return read_failed_; }

 private:
  bool refill();

  std::FILE* stream_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  bool read_failed_ = false;
  std::string joined_;  // a line that crosses the end of the buffer
  uint64_t line_number_ = 0;
};

class profile_reader {
 public:
  // name is how messages call the stream; default_id names the one
  // profile of a file without a profile column. Messages go to messages
  // (nowhere when it is null).
  profile_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages);

  // The next complete profile whose every row was read without a fault;
  // false at the end of the stream.
  bool next(measured_profile& profile);

  // Profiles skipped because of a fault, and whether the stream itself (its
  // header, its reading) failed.
  uint64_t skipped_profiles() const { return skipped_; }
  bool stream_failed() const { return stream_failed_; }
  // True when no header line or no point row was found.
  bool empty() const { return !header_read_ || rows_ == 0; }
  // The separator the header uses, and whether a number was written with a
  // decimal comma.
  char separator() const { return separator_; }
  bool decimal_comma_seen() const { return decimal_comma_seen_; }

 private:
  enum class state { before_header, reading, finished };

  void read_header(std::string_view line);
  // Reads one point row into the profile being built; a row of another
  // profile first finishes the one being built.
  void read_row(std::string_view line);
  // Splits a line into fields_; the fault's description, or null.
  const char* split(std::string_view line);
  bool read_number(std::string_view field, float& value);
  void read_section_value(int which, std::string_view field, bool first_row, std::string_view line);
  void start_profile(std::string_view id);
  void message(const std::string& what, std::string_view found);
  void fail(const std::string& what, std::string_view found);
  // Moves a faultless profile being built into ready_profile_.
  void finish_profile();

  line_source lines_;
  std::string name_;
  std::string default_id_;
  std::FILE* messages_;
  state state_ = state::before_header;
  char separator_ = ',';
  bool decimal_comma_seen_ = false;
  bool header_read_ = false;
  bool stream_failed_ = false;
  int column_index_[static_cast<int>(column::count)];
  size_t field_count_ = 0;
  uint64_t rows_ = 0;
  uint64_t skipped_ = 0;

  // The profile being built.
  measured_profile building_;
  bool has_building_ = false;
  bool building_failed_ = false;
  std::string first_row_text_[3];    // H, B and Z as its first row gives them
  // A finished profile waiting to be handed out while the next one starts.
  bool ready_ = false;
  measured_profile ready_profile_;

  // Scratch of one row: the fields and the unquoted text they may point into.
  std::vector<std::string_view> fields_;
  std::string unquoted_;
  // The last text read for H, B and Z, so a repeated value is read once.
  std::string last_text_[3];
  float last_value_[3] = {0, 0, 0};
};

// The text found, as a message shows it: control bytes as '?', cut short.
std::string shown_text(std::string_view text);

// How standard input is called in messages.
inline constexpr const char* standard_input_name = "<stdin>";

// How a file's single profile (or section) is called when it has no column
// naming it: the file's name without its folder and its last extension.
std::string file_stem(const std::string& path);

// The pieces every delimited reader shares.
// Takes off a byte-order mark on the first line and a CR at the end.
void strip_line_marks(std::string_view& line, uint64_t line_number);
// "a line longer than ... bytes"
std::string too_long_text();
// True for a line to pass over: blank, separators alone, or a comment (#).
bool passed_over(std::string_view line, bool header_read, char separator);
// The separator a header uses most, outside quotes: tab, semicolon or comma.
char detect_separator(std::string_view header);
// A field without its surrounding spaces (and tabs, unless they separate).
std::string_view trimmed(std::string_view text, char separator);
// Splits a line into fields (views of the line or of unquoted); the
// fault's description, or null.
const char* split_fields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                         std::string& unquoted);
// Reads a number by the calculator's entry rules; with semicolons a decimal
// comma is taken for the point and noted in decimal_comma_seen.
bool read_field_number(std::string_view field, char separator, float& value, bool& decimal_comma_seen);

}  // namespace rt::batch
