// Reading measured profiles from delimited text.
//
// Sections: lines | fields | the header | point rows | profiles
//
// The stream is read in blocks and split into lines as it goes; only the
// profile being built (and the one just finished) are held, so memory grows
// with the largest profile, never with the stream.
#include "compute/reader.h"

#include <algorithm>
#include <cstring>

#include "keyboard/keyboard.h"

namespace rt::batch {

namespace {

// Header names and how messages call each column, by column.
struct column_name {
  // The column, the lower-case name the header must give it after trimming, and the name messages
  // use for it.
  column which;
  const char* header;  // lower case
  const char* shown;
};
constexpr column_name column_names[] = {
    {column::profile, "profile", "profile"},
    {column::depth, "h", "H"},
    {column::bottom_width, "b", "B"},
    {column::slope, "z", "Z"},
    {column::height, "y", "Y"},
    {column::velocity, "v", "V"},
};
// Keeps the table and the column enumeration the same size.
static_assert(std::size(column_names) == static_cast<size_t>(column::count));

constexpr int index_of(column which) { return static_cast<int>(which); }

// H, B and Z, in the order of last_text_ and first_row_text_.
constexpr column section_columns[] = {column::depth, column::bottom_width, column::slope};

// Longest stretch of input quoted in a message; longer text is cut and ends in ...
constexpr size_t longest_shown_text = 60;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view trimmed(std::string_view text, char separator) {
  // Spaces are trimmed from both ends. Tabs are trimmed too, unless tab is the separator.
  auto is_space = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The separator the header uses most, outside quotes: tab before
// semicolon before comma when they tie.
char detect_separator(std::string_view header) {
  size_t tabs = 0, semicolons = 0, commas = 0;
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    tabs += c == '\t';
    semicolons += c == ';';
    commas += c == ',';
  }
  // Ties go to tab, then semicolon; with no separator found, comma. Example: a;b;c,d has two
  // semicolons to one comma and gives ;. Separators inside quoted names are not counted.
  if (tabs > 0 && tabs >= semicolons && tabs >= commas) return '\t';
  if (semicolons > 0 && semicolons >= commas) return ';';
  return ',';
}

std::string shown_text(std::string_view text) {
  std::string shown;
  const size_t length = std::min(text.size(), longest_shown_text);
  shown.reserve(length + 3);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Control bytes and DEL show as ?, so a message stays on one line.
    shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (text.size() > length) shown += "...";
  return shown;
}

// ==== Lines ==========================================================================

void strip_line_marks(std::string_view& line, uint64_t line_number) {
  if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

std::string too_long_text() { return "a line longer than " + std::to_string(longest_input_line) + " bytes"; }

bool passed_over(std::string_view line, bool header_read, char separator) {
  // A spreadsheet writes an empty row as separators alone: blank as well.
  const bool blank = std::all_of(line.begin(), line.end(), [&](char c) {
    // An empty line, or one of blanks and separators only, is passed over. Before the header the
    // separator is unknown, so commas and semicolons count as well. all_of is true on an empty
    // line, so front is never read on one.
    return is_blank(c) || c == separator || (!header_read && (c == ',' || c == ';'));
  });
  return blank || line.front() == '#';
}

bool line_source::refill() {
  // Once the stream gives nothing, at_end_ stays set and later calls read nothing. read_failed_
  // tells a read error apart from the end.
  if (at_end_) return false;
  const size_t count = std::fread(buffer_.data(), 1, buffer_.size(), stream_);
  begin_ = 0;
  end_ = count;
  if (count == 0) {
    read_failed_ = std::ferror(stream_) != 0;
    at_end_ = true;
    return false;
  }
  return true;
}

// A line lying whole in the buffer is returned as a view into it, valid until the next call. A
// line crossing a block boundary, or one that is too long, is gathered in joined_.
bool line_source::next(std::string_view& line, bool& too_long) {
  too_long = false;
  joined_.clear();
  for (;;) {
    if (begin_ == end_ && !refill()) {
      // At the end a pending partial line is still returned, even one whose bytes were all
      // dropped; false only when nothing is left.
      if (joined_.empty() && !too_long) return false;
      ++line_number_;  // the last line has no line end
      line = joined_;
      return true;
    }
    const char* start = buffer_.data() + begin_;
    const auto* line_end = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const size_t length = line_end != nullptr ? static_cast<size_t>(line_end - start) : end_ - begin_;
    begin_ += length + (line_end != nullptr ? 1 : 0);
    if (line_end != nullptr && joined_.empty() && !too_long) {
      ++line_number_;
      line = std::string_view(start, length);
      return true;
    }
    // Bytes past longest_input_line are dropped but still read up to the line end, so the next
    // line starts in the right place. too_long marks the cut.
    const size_t room = longest_input_line - joined_.size();
    joined_.append(start, std::min(length, room));
    if (length > room) too_long = true;
    if (line_end != nullptr) {
      ++line_number_;
      line = joined_;
      return true;
    }
  }
}

// ==== Fields ===========================================================================

profile_reader::profile_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages)
    : lines_(stream), name_(std::move(name)), default_id_(std::move(default_id)), messages_(messages) {
  // -1 marks a column the header does not name.
  std::fill(std::begin(column_index_), std::end(column_index_), -1);
}

// A field is quoted when its first byte (after spaces) is a double quote;
// inside, two double quotes stand for one. Unquoted fields are views of the
// line; quoted ones of unquoted, which is reserved to the line's length
// so that no view moves.
const char* split_fields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                         std::string& unquoted) {
  // Returns null on success, else the fault's text. Example: "a""b" ,x gives a"b and x; a,b, gives
  // three fields, the last one empty.
  fields.clear();
  unquoted.clear();
  unquoted.reserve(line.size());
  size_t at = 0;
  for (;;) {
    size_t start = at;
    while (start < line.size() && line[start] == ' ') ++start;
    if (start < line.size() && line[start] == '"') {
      const size_t first = unquoted.size();
      size_t i = start + 1;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            unquoted += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        unquoted += line[i++];
      }
      if (!closed) return "a quoted field has no closing quote";
      while (i < line.size() && line[i] != separator && is_blank(line[i])) ++i;
      if (i < line.size() && line[i] != separator) return "text follows a closing quote";
      fields.emplace_back(unquoted.data() + first, unquoted.size() - first);
      if (i == line.size()) return nullptr;
      at = i + 1;
      continue;
    }
    const size_t end = line.find(separator, at);
    fields.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return nullptr;
    at = end + 1;
  }
}

const char* profile_reader::split(std::string_view line) { return split_fields(line, separator_, fields_, unquoted_); }

// ==== The header ===========================================================================

void profile_reader::read_header(std::string_view line) {
  // Whatever its content, this line is the header. Every fault below ends the stream with
  // stream_failed_ set, and no later line is taken for a header.
  header_read_ = true;
  state_ = state::reading;
  separator_ = detect_separator(line);
  if (const char* fault = split(line)) {
    message(fault, line);
    stream_failed_ = true;
    state_ = state::finished;
    return;
  }
  field_count_ = fields_.size();
  for (size_t i = 0; i < fields_.size(); ++i) {
    // Names are trimmed and ASCII-lower-cased before matching, so Profile and PROFILE both name
    // profile. Unknown names are ignored.
    std::string name(trimmed(fields_[i], separator_));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const column_name& known : column_names) {
      if (name != known.header) continue;
      int& index = column_index_[index_of(known.which)];
      if (index >= 0) {
        message(std::string("column ") + known.shown + " is named twice", line);
        stream_failed_ = true;
        state_ = state::finished;
        return;
      }
      index = static_cast<int>(i);
    }
  }
  // Every column except profile is required. Without profile, every row belongs to default_id_.
  for (const column_name& known : column_names) {
    if (known.which == column::profile || column_index_[index_of(known.which)] >= 0) continue;
    message(std::string("missing column ") + known.shown, line);
    stream_failed_ = true;
    state_ = state::finished;
    return;
  }
}

// ==== Point rows ============================================================================

bool read_field_number(std::string_view field, char separator, float& value, bool& decimal_comma_seen) {
  // With semicolons a decimal comma stands for the point; a field too long
  // for the copy is no number in any case and is refused as written.
  char copy[64];
  // Example: with ; as the separator, 1,5 is read as 1.5 and the input is marked as using decimal
  // commas. With other separators, commas are left as they are.
  if (separator == ';' && field.find(',') != std::string_view::npos && field.size() < sizeof copy) {
    std::replace_copy(field.begin(), field.end(), copy, ',', '.');
    field = std::string_view(copy, field.size());
    decimal_comma_seen = true;
  }
  return read_single_field(field, value);
}

bool profile_reader::read_number(std::string_view field, float& value) {
  return read_field_number(field, separator_, value, decimal_comma_seen_);
}

// H, B or Z: required on a profile's first row, and equal to it wherever a
// later row repeats it.
void profile_reader::read_section_value(int which, std::string_view field, bool first_row, std::string_view line) {
  const char* shown = column_names[index_of(section_columns[which])].shown;
  // A blank field is allowed after the first row and changes nothing.
  if (field.empty()) {
    if (first_row) fail(std::string("no value for ") + shown + " on the profile's first row", line);
    return;
  }
  float value = 0;
  // Text repeated from the row before, as H, B and Z usually are, reuses the value already read
  // instead of parsing it again.
  if (field == last_text_[which]) {
    value = last_value_[which];
  } else {
    if (!read_number(field, value)) {
      fail(std::string(shown) + " is not a number", field);
      return;
    }
    last_text_[which] = field;
    last_value_[which] = value;
  }
  float* targets[] = {&building_.depth, &building_.bottom_width, &building_.slope};
  // The first row sets the profile's value. Later rows are compared by value, not text, and a
  // message quotes the first row's text.
  if (first_row) {
    *targets[which] = value;
    first_row_text_[which] = field;
  } else if (value != *targets[which]) {
    fail(std::string(shown) + " disagrees with the profile's first row, " + shown_text(first_row_text_[which]), field);
  }
}

void profile_reader::read_row(std::string_view line) {
  ++rows_;
  const char* fault = split(line);
  // The id comes from its column when the row split cleanly and has that field. A broken row
  // without it stays with the profile before.
  const int id_index = column_index_[index_of(column::profile)];
  std::string_view id = default_id_;
  if (id_index < 0) {
    id = default_id_;
  } else if (fault == nullptr && static_cast<size_t>(id_index) < fields_.size()) {
    id = trimmed(fields_[static_cast<size_t>(id_index)], separator_);
  } else if (has_building_) {
    id = building_.id;  // a row too broken to name its profile stays with the one before
  }
  // A new id closes the profile being built and starts another, so a profile is a run of
  // consecutive rows with one id. The same id met again after another id starts a second profile.
  if (!has_building_ || id != building_.id) {
    finish_profile();
    start_profile(id);
  }
  // Split faults and wrong field counts are reported after the switch, so they fail the profile
  // the row belongs to.
  if (fault != nullptr) {
    fail(fault, line);
    return;
  }
  if (fields_.size() != field_count_) {
    fail(std::to_string(fields_.size()) + " fields where the header has " + std::to_string(field_count_), line);
    return;
  }
  // Once a profile has failed, its remaining rows are only counted.
  if (building_failed_) return;

  const bool first_row = building_.heights.empty();
  for (int which = 0; which < 3; ++which) {
    const size_t index = static_cast<size_t>(column_index_[index_of(section_columns[which])]);
    read_section_value(which, trimmed(fields_[index], separator_), first_row, line);
  }
  float point[2] = {0, 0};
  const column point_columns[] = {column::height, column::velocity};
  // Y and V are both checked, but fail reports only the first fault. A point is stored only when
  // the whole row is good, which keeps heights and velocities the same length.
  for (int i = 0; i < 2; ++i) {
    const size_t index = static_cast<size_t>(column_index_[index_of(point_columns[i])]);
    const std::string_view field = trimmed(fields_[index], separator_);
    const char* shown = column_names[index_of(point_columns[i])].shown;
    if (field.empty()) {
      fail(std::string("no value for ") + shown, line);
    } else if (!read_number(field, point[i])) {
      fail(std::string(shown) + " is not a number", field);
    }
  }
  if (building_failed_) return;
  building_.heights.push_back(point[0]);
  building_.velocities.push_back(point[1]);
}

// ==== Profiles ============================================================================

void profile_reader::message(const std::string& what, std::string_view found) {
  // Messages read name:line: what (found), with the number of the line just read. A null stream
  // silences them.
  if (messages_ == nullptr) return;
  std::fprintf(messages_, "%s:%llu: %s (%s)\n", name_.c_str(), static_cast<unsigned long long>(lines_.line_number()),
               what.c_str(), shown_text(found).c_str());
}

// One message per profile: its first fault; the rest of its rows are passed over.
void profile_reader::fail(const std::string& what, std::string_view found) {
  if (building_failed_) return;
  building_failed_ = true;
  message(what, found);
}

void profile_reader::start_profile(std::string_view id) {
  building_.id.assign(id);
  building_.velocities.clear();
  building_.heights.clear();
  // H, B and Z stay 0 until the first good row sets them.
  building_.depth = building_.bottom_width = building_.slope = 0;
  has_building_ = true;
  building_failed_ = false;
}

void profile_reader::finish_profile() {
  if (!has_building_) return;
  has_building_ = false;
  // A failed profile is counted and dropped. A good one is swapped into the ready slot, so the
  // next profile built reuses the storage the last ready one had.
  if (building_failed_) {
    ++skipped_;
    return;
  }
  std::swap(ready_profile_, building_);
  ready_ = true;
}

bool profile_reader::next(measured_profile& profile) {
  std::string_view line;
  bool too_long = false;
  for (;;) {
    // A finished profile is handed out before another line is read, so at most one waits. The swap
    // gives the caller's old storage back for reuse.
    if (ready_) {
      std::swap(profile, ready_profile_);
      ready_ = false;
      return true;
    }
    if (state_ == state::finished) return false;
    if (!lines_.next(line, too_long)) {
      // A read error fails both the stream and the profile being built, so a profile cut short is
      // skipped rather than returned.
      if (lines_.read_failed()) {
        message("the input cannot be read to its end", "");
        stream_failed_ = true;
        building_failed_ = true;
      }
      finish_profile();
      state_ = state::finished;
      continue;
    }
    strip_line_marks(line, lines_.line_number());
    // An overlong line before the header ends the stream. After the header, it counts as a row and
    // fails the open profile, or one opened under default_id_ when none is open.
    if (too_long) {
      const std::string what = too_long_text();
      if (state_ == state::before_header) {
        message(what, line);
        stream_failed_ = true;
        state_ = state::finished;
      } else {
        ++rows_;
        if (!has_building_) start_profile(default_id_);
        fail(what, line);
      }
      continue;
    }
    if (passed_over(line, state_ != state::before_header, separator_)) continue;
    if (state_ == state::before_header) {
      read_header(line);
    } else {
      read_row(line);
    }
  }
}

}  // namespace rt::batch
