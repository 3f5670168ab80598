// The batch command's reading: measured profiles and cross-sections read
// from one delimited text stream, one complete item at a time, with its
// rows checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/kernel.h"
#include "reading/decimal.h"

namespace rt::batch {

// A whole field as written, no unit: a plain decimal of any length, or a
// text the calculator's line entry takes; false where it needs the exact
// reading (or is no number).
inline bool read_written_number(std::string_view field, float& value) {
  return (!field.empty() && read_plain_single(field, value) == field.size()) || read_single_field(field, value);
}

// One profile as measured: the rows in file order.
struct measured_profile {
  std::string id;
  float depth = 0;         // H
  float bottom_width = 0;  // B
  float slope = 0;         // Z
  std::vector<float> velocities;
  std::vector<float> heights;
  bool read_top_down = false;  // the file gave the points from the surface down

  // Profiles are handed on by swapping them, member by member.
  friend void swap(measured_profile& a, measured_profile& b) noexcept {
    a.id.swap(b.id);
    std::swap(a.depth, b.depth);
    std::swap(a.bottom_width, b.bottom_width);
    std::swap(a.slope, b.slope);
    a.velocities.swap(b.velocities);
    a.heights.swap(b.heights);
    std::swap(a.read_top_down, b.read_top_down);
  }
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

// The length of the valid UTF-8 sequence that starts at text[at] (1 for
// ASCII), or 0 when the bytes there are not one.
size_t utf8_sequence_length(std::string_view text, size_t at);

// How the bytes of a stream are text: UTF-16 from its byte-order mark,
// UTF-8 or Windows-1252 from its first text above ASCII.
enum class text_encoding { utf8, windows_1252, utf16_little_endian, utf16_big_endian };

// Lines of a stream as UTF-8, without their line ends (LF, CRLF or CR); a
// line that passes the longest length is cut there and flagged. A stream
// whose first text above ASCII is not UTF-8 is read as Windows-1252, one
// with a UTF-16 byte-order mark as UTF-16; a workbook or a stream with NUL
// bytes is refused at once, and one that mixes UTF-8 and another encoding
// from the first line that shows it (the lines before are read).
class line_source {
 public:
  // A pipe, a terminal or a socket is read as its bytes come, so that a
  // line is handed out once it has come; a regular file (or a stream with
  // no descriptor) in whole blocks.
  explicit line_source(std::FILE* stream);
  // False at the end of the stream, or when it is refused.
  bool next(std::string_view& line, bool& too_long);
  uint64_t line_number() const { return line_number_; }
  bool read_failed() const { return read_failed_; }
  // True when a signal ended a wait for input (the stream ends there).
  bool read_interrupted() const { return read_interrupted_; }
  // Why the stream is not read as text, or null; and the line it is
  // refused from (0: the whole stream).
  const char* refusal() const { return refusal_; }
  uint64_t refusal_line() const { return refusal_line_; }
  // The rest of the block in hand, from the next line's start: lines
  // ended by LF, the last perhaps going on in the next block. take_line
  // hands out its first length bytes, which a line end follows, as the
  // next line.
  std::string_view rest_of_block() const { return std::string_view(buffer_.data() + begin_, end_ - begin_); }
  void take_line(size_t length) {
    begin_ += length + 1;
    ++line_number_;
  }

 private:
  bool refill();
  // Reads the next bytes into raw_: a whole block, or what a pipe has;
  // 0 at the end or on a failure (read_failed_, read_interrupted_ set).
  size_t read_block();
  // The encoding from the first block; returns the length of its byte-order mark.
  size_t decide_encoding(size_t count);
  // UTF-8 or Windows-1252, from where text shows its first whole UTF-8
  // sequence and its first byte that is not UTF-8; returns where a line
  // that says otherwise starts (npos: none), the stream refused there.
  size_t settle_encoding(std::string_view text, size_t first_sequence, size_t first_fault);
  void decode(const char* bytes, size_t count, bool last);

  std::FILE* stream_;
  int descriptor_ = -1;       // read directly as bytes come; -1: in blocks through stream_
  std::vector<char> raw_;     // bytes as read
  std::vector<char> buffer_;  // the same as UTF-8 with LF line ends
  size_t begin_ = 0;
  size_t end_ = 0;
  bool started_ = false;
  bool at_end_ = false;
  bool read_failed_ = false;
  bool read_interrupted_ = false;
  const char* refusal_ = nullptr;
  const char* pending_refusal_ = nullptr;  // the refusal once the lines before it are read
  uint64_t refusal_line_ = 0;
  text_encoding encoding_ = text_encoding::utf8;
  bool encoding_settled_ = false;  // false while the text is all ASCII: UTF-8 and Windows-1252 alike
  std::string carried_;   // bytes of a character cut by the end of a block
  bool cr_pending_ = false;  // a CR ended the last block: drop an LF that starts the next
  std::string joined_;  // a line that crosses the end of the buffer
  uint64_t line_number_ = 0;
};

// What the profile and the section readers share: the stream's lines, the
// header's columns and their units, the fields of a row, numbers read in
// their column's unit, one message for the first fault of an item (a
// profile, a section) that is then skipped, and the loop that reads lines
// until an item is complete.
class point_table_reader {
 public:
  // name is how messages call the stream; default_id names the one item of
  // a file without a column naming its items. Messages go to messages
  // (nowhere when it is null).
  point_table_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages);
  virtual ~point_table_reader() = default;
  point_table_reader(const point_table_reader&) = delete;
  point_table_reader& operator=(const point_table_reader&) = delete;

  // Called before each message is written (to clear a progress line).
  void set_before_message(std::function<void()> hook) { before_message_ = std::move(hook); }

  // Whether the stream itself (its header, its reading) failed.
  bool stream_failed() const { return stream_failed_; }
  // True when no header line or no point row was found.
  bool empty() const { return !header_read_ || rows_ == 0; }
  // The separator the header uses, and whether the file writes its
  // decimals with a comma.
  char separator() const { return separator_; }
  bool decimal_comma_seen() const { return decimal_mark_ == decimal_mark::comma; }

 protected:
  // Reads lines until an item is complete (true; the reader's own next()
  // hands it out) or the stream has ended (false).
  bool read_until_ready();
  // Starts a row: its fields split and counted, the item it belongs to (by
  // the id column) started when it is a new one. False when the row is not
  // to be read further (a fault, or its item has failed already).
  bool start_row(std::string_view line, column id_column);
  bool has_column(column which) const { return column_index_[static_cast<int>(which)] >= 0; }
  // Where a column is in a row (-1: not there), and how many fields a row has.
  int column_position(column which) const { return column_index_[static_cast<int>(which)]; }
  size_t field_count() const { return field_count_; }
  // A row read without start_row counted.
  void count_row() { ++rows_; }
  // A row read without start_row that starts the next item, named id (not
  // the name of the item in hand): counted, the item in hand finished and
  // the next begun.
  void count_row_of_next_item(std::string_view id) {
    ++rows_;
    finish_item();
    begin_item(id);
  }
  // A column's field of the row, trimmed.
  std::string_view field_of(column which) const;
  // Reads a number of a column in its unit, rounded once; on a fault,
  // fails the item and returns false. exact, when given, receives the
  // value in metres before the rounding.
  bool read_number(column which, std::string_view field, float& value, exact_decimal* exact = nullptr) {
    // The commonest numbers at once: no unit, no decimal comma, a plain
    // decimal or a text line entry takes.
    if (exact == nullptr && read_as_written(which) && read_written_number(field, value)) return true;
    return read_any_number(which, field, value, exact);
  }
  // True where a column's numbers are read as line entry reads them: no
  // unit to convert, no decimal comma to take for the point.
  bool read_as_written(column which) const { return separator_ != ';' && without_unit(which); }
  bool without_unit(column which) const { return column_unit_[static_cast<int>(which)].is_identity(); }
  // A semicolon file writes its decimals with a point or with a comma,
  // never both: the first number written with either decides (a comma
  // anywhere in a row before a point in the same row), and a number with
  // the other mark is refused, for it is a thousands separator or a slip.
  enum class decimal_mark { none, point, comma };
  // The mark a number of a semicolon file is written with (none: neither,
  // or both, which the reading refuses as thousands separators).
  decimal_mark mark_of(std::string_view field) const;
  static decimal_mark mark_from(bool comma, bool point) {
    return comma == point ? decimal_mark::none : comma ? decimal_mark::comma : decimal_mark::point;
  }
  // Whether the file's mark is decided (or never matters: no semicolons).
  bool decimal_mark_decided() const { return separator_ != ';' || decimal_mark_ != decimal_mark::none; }
  // Where no mark is decided yet: a field of the row about to be read that
  // is a number with a decimal comma decides it.
  void look_for_decimal_comma(std::string_view field);
  // True when a number written with mark may be read without a fault of its mark.
  bool mark_agrees(decimal_mark mark) const { return mark == decimal_mark::none || mark == decimal_mark_; }
  // A point's height: Y itself, or, where D gives the points, Y = H - D
  // from the surface's exact depth, rounded once.
  bool read_height(std::string_view field, const exact_decimal& surface, float& height) {
    if (!has_column(column::point_depth)) return read_number(column::height, field, height);
    return read_height_from_depth(field, surface, height);
  }
  void message(uint64_t line_number, const std::string& what, std::string_view found,
               const std::string& reason = "");
  // One message per item: its first fault; the rest of its rows are passed over.
  void fail(const std::string& what, std::string_view found, const std::string& reason = "");
  void fail_at(uint64_t line_number, const std::string& what, std::string_view found,
               const std::string& reason = "");
  uint64_t line_number() const { return lines_.line_number(); }
  line_source& lines() { return lines_; }
  bool item_failed() const { return building_failed_; }
  uint64_t skipped_items() const { return skipped_; }

  char separator_ = ',';
  std::vector<std::string_view> fields_;  // the row's fields

 private:
  // The columns an item needs besides Y (or D), checked once the header is read.
  virtual std::span<const column> required_columns() const = 0;
  // The reader's own part of a row, after start_row.
  virtual void read_row(std::string_view line) = 0;
  // A new item named id is started.
  virtual void start_item(std::string_view id) = 0;
  // The item's last checks once all its rows are read (they may fail it).
  virtual void check_item() {}
  // A faultless item is handed over to wait until next() takes it.
  virtual void hand_over() = 0;
  // Rows the reader can take straight from the block in hand, before the
  // next line is read as one.
  virtual void read_rows_in_place() {}

  bool read_any_number(column which, std::string_view field, float& value, exact_decimal* exact);
  void note_decimal_mark(decimal_mark mark, std::string_view field);
  // Fails the item for a number written with the other mark than the file's.
  void refuse_other_mark(column which, std::string_view field);
  bool read_height_from_depth(std::string_view field, const exact_decimal& surface, float& height);

  enum class state { before_header, reading, finished };
  void read_header(std::string_view line);
  void header_fault(const std::string& what, std::string_view line);
  void begin_item(std::string_view id);
  void finish_item();

  line_source lines_;
  std::string name_;
  std::string default_id_;
  std::FILE* messages_;
  std::function<void()> before_message_;
  state state_ = state::before_header;
  bool separator_given_ = false;  // a first line sep=X named it
  decimal_mark decimal_mark_ = decimal_mark::none;
  uint64_t decimal_mark_line_ = 0;  // where the first number with the file's mark is
  std::string decimal_mark_text_;   // and that number
  bool header_read_ = false;
  bool stream_failed_ = false;
  int column_index_[static_cast<int>(column::count)];
  unit_factor column_unit_[static_cast<int>(column::count)];
  size_t field_count_ = 0;
  uint64_t rows_ = 0;
  uint64_t skipped_ = 0;
  std::string building_id_;
  bool has_building_ = false;
  bool building_failed_ = false;
  bool ready_ = false;
  std::string unquoted_;  // the unquoted text quoted fields point into
};

class profile_reader final : public point_table_reader {
 public:
  profile_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages)
      : point_table_reader(stream, std::move(name), std::move(default_id), messages) {}

  // The next complete profile whose every row was read without a fault;
  // false at the end of the stream.
  bool next(measured_profile& profile);

  // Profiles skipped because of a fault.
  uint64_t skipped_profiles() const { return skipped_items(); }

 private:
  std::span<const column> required_columns() const override;
  // Reads one point row into the profile being built.
  void read_row(std::string_view line) override;
  void start_item(std::string_view id) override;
  void hand_over() override;
  void read_section_value(int which, std::string_view field, bool first_row, std::string_view line);
  // A row that repeats the text of the row before up to its point's fields
  // read with that row's checks taken as done; false when the row needs
  // the whole reading.
  bool read_repeated_row(std::string_view line);
  void remember_repeated_text(std::string_view line);
  bool split_repeated_row(std::string_view text, bool more_lines, std::string_view (&point)[2], size_t& length) const;
  void add_repeated_point(const std::string_view (&point)[2]);
  bool read_plain_point(std::string_view text, size_t start, float (&point)[2], size_t& length);
  void add_point(const float (&point)[2]);
  bool read_plain_repeated_row(std::string_view text, size_t& length);
  bool read_next_profile_row(std::string_view text, size_t& length);
  void read_rows_in_place() override;

  // The profile being built, and one finished waiting to be handed out
  // while the next one starts.
  measured_profile building_;
  measured_profile ready_profile_;
  std::string first_row_text_[3];    // H, B and Z as its first row gives them
  exact_decimal depth_exact_;        // H in metres, exactly, for Y = H - D
  // The last text read for H, B and Z, so a repeated value is read once.
  std::string last_text_[3];
  float last_value_[3] = {0, 0, 0};
  exact_decimal last_depth_exact_;
  // The text of the last row read whole, up to the first of its fields
  // that follow the profile, H, B and Z, where the point's fields all
  // follow them (else empty); and where the point's fields are.
  std::string repeated_text_;
  bool repeat_found_ = false;  // the positions below found from the header
  size_t repeated_fields_ = 0;
  int height_position_ = -1, velocity_position_ = -1;
  // The point's two fields are the row's last two, after the repeated
  // text, and both are read as written: such a row is mostly the repeated
  // text and two plain decimals. Which of the two comes first.
  bool plain_points_ = false;
  bool height_first_ = true;
  // The profile's name is the first field: the repeated text's first
  // repeated_id_length_ bytes are that name, and its H, B and Z (trimmed,
  // none blank where section_texts_given_) follow.
  bool id_first_ = false;
  size_t repeated_id_length_ = 0;
  std::string repeated_section_text_[3];
  bool section_texts_given_ = false;
};

// A text as a terminal may show it: each control character (C0, DEL, C1)
// and each byte that is not UTF-8 as '?', so that no name sends the
// terminal a command.
std::string terminal_text(std::string_view text);

// The text found, as a message shows it: as terminal_text shows it, cut
// short at a character's start.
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
inline std::string_view trimmed(std::string_view text, char separator) {
  auto is_space = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}
// Splits a line into fields (views of the line or of unquoted); the
// fault's description, or null.
const char* split_fields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                         std::string& unquoted);
// Reads a number by the calculator's entry rules; with semicolons a decimal
// comma is taken for the point.
bool read_field_number(std::string_view field, char separator, float& value);

// ---- Cross-sections: one row per measured point with its station --------------------------

// One vertical as measured: its station, depth and points, lowest first
// (points given from the surface down are turned round once read), each
// the double nearest its decimal text in metres (Y = H - D exactly).
struct measured_vertical {
  double station = 0;
  double depth = 0;
  std::vector<double> heights;
  std::vector<double> velocities;
  uint64_t first_line = 0;
  bool top_down = false;
};

struct measured_section {
  std::string id;
  std::vector<measured_vertical> verticals;
  uint64_t first_line = 0;
};

class section_reader final : public point_table_reader {
 public:
  // As profile_reader: name for messages, default_id for a file without a
  // section column, messages where faults go (nowhere when null).
  section_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages)
      : point_table_reader(stream, std::move(name), std::move(default_id), messages) {}

  // The next section whose every row was read without a fault; false at
  // the end of the stream.
  bool next(measured_section& section);

  uint64_t skipped_sections() const { return skipped_items(); }

  // Whether a first or last vertical of depth above 0 without points is
  // read as a wall edge (--edge-coefficient given) or refused.
  void allow_wall_edges(bool allowed) { wall_edges_ = allowed; }

 private:
  std::span<const column> required_columns() const override;
  void read_row(std::string_view line) override;
  void start_item(std::string_view id) override;
  void check_item() override;
  void hand_over() override;
  // Checks the last vertical once all its rows are read; last: no other
  // follows it in the section.
  void close_vertical(bool last);
  // A number of a column read in double precision from its decimal text,
  // in its unit; exact, when given, receives it exactly in metres.
  bool read_double(column which, std::string_view field, double& value, exact_decimal* exact = nullptr);
  bool read_double_height(std::string_view field, const exact_decimal& surface, double& height);

  bool wall_edges_ = false;

  measured_section building_;
  measured_section ready_section_;
};

}  // namespace rt::batch
