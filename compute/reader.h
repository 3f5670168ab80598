// Private to compute/: measured profiles read from one delimited text
// stream, one complete profile at a time, with its rows checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compute/decimal.h"

namespace rt::batch {

// One profile as measured: the rows in file order.
struct measured_profile {
  std::string id;
  float depth = 0;         // H
  float bottom_width = 0;  // B
  float slope = 0;         // Z
  std::vector<float> velocities;
  std::vector<float> heights;
  bool read_top_down = false;  // the file gave the points from the surface down
};

// The columns the reader knows, by header name (in any case, with or
// without accents, spaces or underscores, and a unit). station and section
// are recognised for the cross-section's readers; profiles do not use them.
enum class column : int {
  profile,
  depth,         // H
  bottom_width,  // B
  slope,         // Z
  height,        // Y, height above the bed
  velocity,      // V
  point_depth,   // D, depth below the surface: Y = H - D
  station,
  section,
  count
};

// A channel the water cannot stand in (H below 0, or a top width
// T = B + 2 Z H, as the calculator forms it, not above 0): the fault; null
// for a sound one.
const char* section_fault(const measured_profile& profile);

// Points given from the surface down (heights strictly decreasing) turned
// to run from the bed up, and the profile marked read_top_down.
void read_from_bed_up(measured_profile& profile);

// A header field recognised: its column and its unit.
struct column_heading {
  column which = column::count;  // count: not a column the reader knows
  unit_factor unit;
};

// Reads one header field; false with the reason when its unit is not one
// its column takes.
bool recognise_heading(std::string_view field, column_heading& heading, std::string& why);

// The factor of a unit written in a header ("cm", "ft/s", ...); false for
// a unit the reader does not know.
bool find_unit(std::string_view unit, unit_factor& factor);

// How messages call a column: "H", "V", "profile", ...
const char* column_shown_name(column which);

// A line longer than this is refused; memory stays bounded on any input.
inline constexpr size_t longest_input_line = 1 << 20;

// How the bytes of a stream are text, found from its first 64 KiB.
// The length of the valid UTF-8 sequence that starts at text[at] (1 for
// ASCII), or 0 when the bytes there are not one.
size_t utf8_sequence_length(std::string_view text, size_t at);

enum class text_encoding { utf8, windows_1252, utf16_little_endian, utf16_big_endian };

// Lines of a stream as UTF-8, without their line ends (LF, CRLF or CR); a
// line that passes the longest length is cut there and flagged. A stream
// that is not valid UTF-8 is read as Windows-1252, one with a UTF-16
// byte-order mark as UTF-16; a workbook or a stream with NUL bytes is
// refused at once.
class line_source {
 public:
  explicit line_source(std::FILE* stream) : stream_(stream), raw_(1 << 16) {}
  // False at the end of the stream, or when it is refused.
  bool next(std::string_view& line, bool& too_long);
  uint64_t line_number() const { return line_number_; }
  bool read_failed() const { return read_failed_; }
  // True when a signal ended a wait for input (the stream ends there).
  bool read_interrupted() const { return read_interrupted_; }
  // Why the stream is not read as text, or null.
  const char* refusal() const { return refusal_; }

 private:
  bool refill();
  // The encoding from the first block; returns the length of its byte-order mark.
  size_t decide_encoding(size_t count);
  void decode(const char* bytes, size_t count, bool last);

  std::FILE* stream_;
  std::vector<char> raw_;     // bytes as read
  std::vector<char> buffer_;  // the same as UTF-8 with LF line ends
  size_t begin_ = 0;
  size_t end_ = 0;
  bool started_ = false;
  bool at_end_ = false;
  bool read_failed_ = false;
  bool read_interrupted_ = false;
  const char* refusal_ = nullptr;
  text_encoding encoding_ = text_encoding::utf8;
  std::string carried_;   // bytes of a character cut by the end of a block
  bool cr_pending_ = false;  // a CR ended the last block: drop an LF that starts the next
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

  // Called before each message is written (to clear a progress line).
  void set_before_message(std::function<void()> hook) { before_message_ = std::move(hook); }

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
  void header_fault(const std::string& what, std::string_view line);
  // Reads one point row into the profile being built; a row of another
  // profile first finishes the one being built.
  void read_row(std::string_view line);
  // Splits a line into fields_; the fault's description, or null.
  const char* split(std::string_view line);
  // Reads a number of a column in its unit, rounded once; on a fault,
  // fails the profile and returns false. exact, when given, receives the
  // value in metres before the rounding.
  bool read_number(column which, std::string_view field, float& value, exact_decimal* exact = nullptr);
  void read_section_value(int which, std::string_view field, bool first_row, std::string_view line);
  void check_section(std::string_view line);
  void start_profile(std::string_view id);
  void message(const std::string& what, std::string_view found, const std::string& reason = "");
  void fail(const std::string& what, std::string_view found, const std::string& reason = "");
  // Moves a faultless profile being built into ready_profile_.
  void finish_profile();

  line_source lines_;
  std::string name_;
  std::string default_id_;
  std::FILE* messages_;
  std::function<void()> before_message_;
  state state_ = state::before_header;
  char separator_ = ',';
  bool separator_given_ = false;  // a first line sep=X named it
  bool decimal_comma_seen_ = false;
  bool header_read_ = false;
  bool stream_failed_ = false;
  int column_index_[static_cast<int>(column::count)];
  unit_factor column_unit_[static_cast<int>(column::count)];
  size_t field_count_ = 0;
  uint64_t rows_ = 0;
  uint64_t skipped_ = 0;

  // The profile being built.
  measured_profile building_;
  bool has_building_ = false;
  bool building_failed_ = false;
  std::string first_row_text_[3];    // H, B and Z as its first row gives them
  exact_decimal depth_exact_;        // H in metres, exactly, for Y = H - D
  // A finished profile waiting to be handed out while the next one starts.
  bool ready_ = false;
  measured_profile ready_profile_;

  // Scratch of one row: the fields and the unquoted text they may point into.
  std::vector<std::string_view> fields_;
  std::string unquoted_;
  // The last text read for H, B and Z, so a repeated value is read once.
  std::string last_text_[3];
  float last_value_[3] = {0, 0, 0};
  exact_decimal last_depth_exact_;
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
