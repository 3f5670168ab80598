// Reading measured profiles from delimited text.
//
// Sections: column names and units | fields | the header | point rows | items and the loop | profiles
// (the stream's lines and their encodings are in text_lines.cpp)
//
// The stream is read in blocks and split into lines as it goes; only the
// profile being built (and the one just finished) are held, so memory grows
// with the largest profile, never with the stream.
#include "reading/reading.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "kernel/kernel.h"
#include "messages/messages.h"

namespace rt::batch {

namespace {

// How messages call each column, by column.
constexpr const char* column_shown_names[] = {"profile", "H", "B", "Z", "Y", "V", "D", "station", "section"};
static_assert(std::size(column_shown_names) == static_cast<size_t>(column::count));

// Header names, as compared: lower case, accents taken off, single spaces.
struct column_name {
  column which;
  const char* header;
};
constexpr column_name column_names[] = {
    {column::profile, "profile"},       {column::profile, "perfil"},
    {column::depth, "h"},               {column::depth, "depth"},
    {column::depth, "flow depth"},      {column::depth, "profundidade"},
    {column::depth, "lamina"},          {column::bottom_width, "b"},
    {column::bottom_width, "width"},    {column::bottom_width, "bottom width"},
    {column::bottom_width, "largura"},  {column::bottom_width, "largura do fundo"},
    {column::slope, "z"},               {column::slope, "side slope"},
    {column::slope, "talude"},          {column::height, "y"},
    {column::height, "height"},         {column::height, "altura"},
    {column::velocity, "v"},            {column::velocity, "velocity"},
    {column::velocity, "velocidade"},   {column::point_depth, "d"},
    {column::point_depth, "point depth"}, {column::point_depth, "profundidade do ponto"},
    {column::station, "station"},       {column::station, "estaca"},
    {column::station, "distance"},      {column::station, "distancia"},
    {column::section, "section"},       {column::section, "secao"},
};

// What a column measures, and so which units it takes.
enum class quantity { none, length, velocity, ratio };
constexpr quantity column_quantities[] = {
    quantity::none,    quantity::length, quantity::length, quantity::ratio,  quantity::length,
    quantity::velocity, quantity::length, quantity::length, quantity::none,
};
static_assert(std::size(column_quantities) == static_cast<size_t>(column::count));

struct unit_name {
  quantity measures;
  const char* name;  // lower case
  unit_factor factor;
};
constexpr unit_name unit_names[] = {
    {quantity::length, "m", {1, 0}},       {quantity::length, "cm", {1, -2}},
    {quantity::length, "mm", {1, -3}},     {quantity::length, "ft", {3048, -4}},
    {quantity::velocity, "m/s", {1, 0}},   {quantity::velocity, "cm/s", {1, -2}},
    {quantity::velocity, "mm/s", {1, -3}}, {quantity::velocity, "ft/s", {3048, -4}},
    {quantity::ratio, "m/m", {1, 0}},
};
constexpr const char* units_expected[] = {translatable("no unit"), translatable("m, cm, mm or ft"),
                                          translatable("m/s, cm/s, mm/s or ft/s"), translatable("m/m or none")};

// Latin-1 letters (U+00C0 to U+00FF) without their accents, lower case.
constexpr char unaccented[] =
    "aaaaaaaceeeeiiiidnooooo*ouuuuyts"   // U+00C0 to U+00DF
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // U+00E0 to U+00FF
static_assert(sizeof unaccented == 64 + 1);

// A header field as compared: accents off, lower case, underscores as
// spaces, runs of spaces as one, no spaces at the ends.
std::string folded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    char plain = static_cast<char>(c);
    if (c == 0xC3 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        plain = unaccented[next - 0x80];
        ++i;
      }
    } else if (c >= 'A' && c <= 'Z') {
      plain = static_cast<char>(c - 'A' + 'a');
    } else if (c == '_' || c == '\t') {
      plain = ' ';
    }
    if (plain == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += plain;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

constexpr int index_of(column which) { return static_cast<int>(which); }

// The columns that hold numbers.
constexpr column number_columns[] = {column::depth,    column::bottom_width, column::slope,  column::height,
                                     column::velocity, column::point_depth,  column::station};

// H, B and Z, in the order of last_text_ and first_row_text_.
constexpr column section_columns[] = {column::depth, column::bottom_width, column::slope};

constexpr size_t longest_shown_text = 60;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the first separator, quote or line end is in text from at on
// (text.size() when there is none): eight bytes at a time where the
// machine stores the first byte of eight lowest.
size_t next_mark(std::string_view text, size_t at, char separator) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0101010101010101, high_bits = 0x8080808080808080;
    // The bytes of word equal to c, as their high bits.
    auto equal_bytes = [](uint64_t word, char c) {
      const uint64_t x = word ^ (ones * static_cast<unsigned char>(c));
      return ~(((x & ~high_bits) + ~high_bits) | x) & high_bits;
    };
    for (; at + 8 <= text.size(); at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + at, sizeof word);
      const uint64_t marks = equal_bytes(word, separator) | equal_bytes(word, '"') | equal_bytes(word, '\n');
      if (marks != 0) return at + static_cast<size_t>(std::countr_zero(marks)) / 8;
    }
  }
  while (at < text.size() && text[at] != separator && text[at] != '"' && text[at] != '\n') ++at;
  return at;
}

// text starts with prefix: compared eight bytes at a time, without a call
// for the short prefixes that rows repeat.
bool starts_with_bytes(std::string_view text, std::string_view prefix) {
  const size_t n = prefix.size();
  if (text.size() < n) return false;
  if (n < 8) return text.starts_with(prefix);
  auto word = [](const char* at) {
    uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  uint64_t differ = word(text.data() + n - 8) ^ word(prefix.data() + n - 8);
  for (size_t at = 0; at + 8 < n; at += 8) differ |= word(text.data() + at) ^ word(prefix.data() + at);
  return differ == 0;
}

// True for a whole number written in groups of three digits with
// separator between them: 1.200, -12.345.678.
bool grouped_in_threes(std::string_view text, char separator) {
  if (text.starts_with('-')) text.remove_prefix(1);
  const size_t first = text.find(separator);
  if (first == std::string_view::npos || first == 0 || first > 3 || text.front() == '0') return false;
  for (size_t at = 0; at < text.size(); ++at) {
    const bool separator_place = at >= first && (at - first) % 4 == 0;
    if (separator_place ? text[at] != separator : text[at] < '0' || text[at] > '9') return false;
  }
  return (text.size() - first) % 4 == 0;
}

}  // namespace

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
  if (tabs > 0 && tabs >= semicolons && tabs >= commas) return '\t';
  if (semicolons > 0 && semicolons >= commas) return ';';
  return ',';
}


std::string terminal_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : utf8_sequence_length(text, i);
    // C0 controls and DEL; C1 controls (U+0080 to U+009F, C2 80 to C2 9F);
    // a byte that is no UTF-8, which a terminal may take for a C1 control.
    const bool control = c < 0x20 || c == 0x7F || length == 0 ||
                         (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (control) {
      shown += '?';
      i += std::max<size_t>(length, 1);
    } else {
      shown.append(text.substr(i, length));
      i += length;
    }
  }
  return shown;
}

std::string shown_text(std::string_view text) {
  // Cut short at a character's start, so that what is shown stays UTF-8.
  size_t length = std::min(text.size(), longest_shown_text);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  std::string shown = terminal_text(text.substr(0, length));
  if (text.size() > length) shown += "...";
  return shown;
}

void strip_line_marks(std::string_view& line, uint64_t line_number) {
  if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

std::string too_long_text() { return translate_with("a line longer than %s bytes", {std::to_string(longest_input_line)}); }

bool passed_over(std::string_view line, bool header_read, char separator) {
  // A spreadsheet writes an empty row as separators alone: blank as well.
  const bool blank = std::all_of(line.begin(), line.end(), [&](char c) {
    return is_blank(c) || c == separator || (!header_read && (c == ',' || c == ';'));
  });
  return blank || line.front() == '#';
}

bool read_field_number(std::string_view field, char separator, float& value) {
  const bool decimal_comma = separator == ';' && field.find(',') != std::string_view::npos;
  // Every text the calculator's line entry takes is read as it reads it.
  char copy[64];
  std::string_view entry_text = field;
  if (decimal_comma && field.size() < sizeof copy) {
    std::replace_copy(field.begin(), field.end(), copy, ',', '.');
    entry_text = std::string_view(copy, field.size());
  }
  if (read_written_number(entry_text, value)) return true;
  exact_decimal decimal;
  std::string why;
  return parse_decimal(field, separator == ';', decimal, why) && round_to_single(decimal, value, why);
}

bool recognise_heading(std::string_view field, column_heading& heading, std::string& why) {
  heading = {};
  std::string name = folded(field);
  std::string unit;
  // A unit in parentheses or brackets at the end: "Altura (cm)", "V [m/s]".
  if (!name.empty() && (name.back() == ')' || name.back() == ']')) {
    const size_t open = name.rfind(name.back() == ')' ? '(' : '[');
    if (open != std::string::npos && open > 0) {
      unit = folded(std::string_view(name).substr(open + 1, name.size() - open - 2));
      name = folded(std::string_view(name).substr(0, open));
    }
  }
  for (const column_name& known : column_names) {
    if (name == known.header) heading.which = known.which;
  }
  if (heading.which == column::count || unit.empty()) return true;
  const quantity measures = column_quantities[static_cast<int>(heading.which)];
  for (const unit_name& known : unit_names) {
    if (known.measures == measures && unit == known.name) {
      heading.unit = known.factor;
      return true;
    }
  }
  why = translate_with("unknown unit \"%s\" for column %s: expected %s",
                       {unit, column_shown_names[static_cast<int>(heading.which)],
                        translate(units_expected[static_cast<int>(measures)])});
  return false;
}

bool find_unit(std::string_view unit, unit_factor& factor) {
  const std::string name = folded(unit);
  for (const unit_name& known : unit_names) {
    if (name == known.name) {
      factor = known.factor;
      return true;
    }
  }
  return name.empty();
}

const char* column_shown_name(column which) { return column_shown_names[static_cast<int>(which)]; }

// ==== Fields ===========================================================================

point_table_reader::point_table_reader(std::FILE* stream, std::string name, std::string default_id,
                                       std::FILE* messages)
    : lines_(stream), name_(std::move(name)), default_id_(std::move(default_id)), messages_(messages) {
  std::fill(std::begin(column_index_), std::end(column_index_), -1);
}

// A field is quoted when its first byte (after spaces) is a double quote;
// inside, two double quotes stand for one. Unquoted fields are views of the
// line; quoted ones of unquoted, which is reserved to the line's length
// so that no view moves.
const char* split_fields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                         std::string& unquoted) {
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
      if (!closed) return translatable("a quoted field has no closing quote");
      while (i < line.size() && line[i] != separator && is_blank(line[i])) ++i;
      if (i < line.size() && line[i] != separator) return translatable("text follows a closing quote");
      fields.emplace_back(unquoted.data() + first, unquoted.size() - first);
      if (i == line.size()) return nullptr;
      at = i + 1;
      continue;
    }
    // Fields are short: a plain loop finds their end sooner than a memchr call.
    size_t end = at;
    while (end < line.size() && line[end] != separator) ++end;
    fields.push_back(line.substr(at, end - at));
    if (end == line.size()) return nullptr;
    at = end + 1;
  }
}

std::string_view point_table_reader::field_of(column which) const {
  return trimmed(fields_[static_cast<size_t>(column_index_[index_of(which)])], separator_);
}

// ==== The header ===========================================================================

void point_table_reader::header_fault(const std::string& what, std::string_view line) {
  message(lines_.line_number(), what, line);
  stream_failed_ = true;
  state_ = state::finished;
}

void point_table_reader::read_header(std::string_view line) {
  header_read_ = true;
  state_ = state::reading;
  if (!separator_given_) separator_ = detect_separator(line);
  if (const char* fault = split_fields(line, separator_, fields_, unquoted_)) return header_fault(fault, line);
  field_count_ = fields_.size();
  for (size_t i = 0; i < fields_.size(); ++i) {
    column_heading heading;
    std::string why;
    if (!recognise_heading(trimmed(fields_[i], separator_), heading, why)) return header_fault(why, line);
    if (heading.which == column::count) continue;
    int& index = column_index_[index_of(heading.which)];
    if (index >= 0) return header_fault(translate_with("column %s is named twice", {column_shown_name(heading.which)}), line);
    index = static_cast<int>(i);
    column_unit_[index_of(heading.which)] = heading.unit;
  }
  const bool heights = has_column(column::height);
  const bool depths = has_column(column::point_depth);
  if (heights && depths) return header_fault(translatable("columns Y and D both place the points: give one of them"), line);
  for (column required : required_columns()) {
    if (!has_column(required)) return header_fault(translate_with("missing column %s", {column_shown_name(required)}), line);
  }
  if (!heights && !depths) return header_fault(translatable("missing column Y (or D, the depth below the surface)"), line);
}

// ==== Point rows ============================================================================

bool point_table_reader::read_any_number(column which, std::string_view field, float& value, exact_decimal* exact) {
  const decimal_mark mark = mark_of(field);
  if (!mark_agrees(mark) && decimal_mark_ != decimal_mark::none) {
    refuse_other_mark(which, field);
    return false;
  }
  const unit_factor unit = column_unit_[index_of(which)];
  if (unit.is_identity() && exact == nullptr && read_field_number(field, separator_, value)) {
    if (mark != decimal_mark::none) note_decimal_mark(mark, field);
    return true;
  }
  // In a unit, kept exactly, or refused (then said why).
  exact_decimal decimal;
  std::string why;
  const std::string found = "\"" + shown_text(field) + "\"";
  if (!parse_decimal(field, separator_ == ';', decimal, why)) {
    fail(translate_with("column %s is not a number", {column_shown_name(which)}), found, why);
    return false;
  }
  decimal = scaled(std::move(decimal), unit);
  if (!round_to_single(decimal, value, why)) {
    fail(translate_with("column %s is out of range", {column_shown_name(which)}), found, why);
    return false;
  }
  if (mark != decimal_mark::none) note_decimal_mark(mark, field);
  if (exact != nullptr) *exact = std::move(decimal);
  return true;
}

// ---- The decimal mark ----------------------------------------------------------------------
// With semicolons a decimal may be written with a comma. A file writes all
// its decimals one way: where one shows a comma, 1.200 is twelve hundred
// written with a thousands separator, or a slip, and never 1.2; where one
// shows a point, 1,200 is as doubtful. The first number written with
// either mark decides for the whole file, and a number written with the
// other is refused; numbers without a mark (12, 8E-1) read in both. Where
// a row holds both, its comma decides, so that its point is the number
// refused: semicolons are how decimal-comma files are written.

point_table_reader::decimal_mark point_table_reader::mark_of(std::string_view field) const {
  if (separator_ != ';') return decimal_mark::none;
  return mark_from(field.find(',') != std::string_view::npos, field.find('.') != std::string_view::npos);
}

void point_table_reader::note_decimal_mark(decimal_mark mark, std::string_view field) {
  if (decimal_mark_ != decimal_mark::none) return;
  decimal_mark_ = mark;
  decimal_mark_line_ = lines_.line_number();
  decimal_mark_text_.assign(field);
}

void point_table_reader::look_for_decimal_comma(std::string_view field) {
  if (decimal_mark_decided() || mark_of(field) != decimal_mark::comma) return;
  exact_decimal decimal;
  std::string why;
  if (parse_decimal(field, true, decimal, why)) note_decimal_mark(decimal_mark::comma, field);
}

void point_table_reader::refuse_other_mark(column which, std::string_view field) {
  const bool comma_file = decimal_mark_ == decimal_mark::comma;
  const char mark = comma_file ? ',' : '.', other = comma_file ? '.' : ',';
  // What was meant: the decimal with the file's mark, or, where the digits
  // fall in threes (1.200), perhaps the whole number without the other.
  std::string decimal(field), whole;
  std::replace(decimal.begin(), decimal.end(), other, mark);
  const bool grouped = grouped_in_threes(field, other);
  for (char c : field) {
    if (c != other) whole += c;
  }
  const std::string expected =
      grouped ? translate_with("%s or %s", {shown_text(decimal), shown_text(whole)}) : shown_text(decimal);
  const std::string line = std::to_string(decimal_mark_line_), first = shown_text(decimal_mark_text_);
  fail(translate_with("column %s is not a number", {column_shown_name(which)}), "\"" + shown_text(field) + "\"",
       comma_file ? translate_with("the file writes its decimals with a comma (line %s: \"%s\"), so a point is a "
                                   "thousands separator or a slip: expected %s",
                                   {line, first, expected})
                  : translate_with("the file writes its decimals with a point (line %s: \"%s\"), and one file keeps "
                                   "one decimal mark: expected %s",
                                   {line, first, expected}));
}

bool point_table_reader::read_height_from_depth(std::string_view field, const exact_decimal& surface, float& height) {
  exact_decimal depth_below_surface;
  float ignored = 0;
  std::string why;
  if (!read_number(column::point_depth, field, ignored, &depth_below_surface)) return false;
  if (round_to_single(difference(surface, depth_below_surface), height, why)) return true;
  fail(translatable("Y = H - D is out of range"), "\"" + shown_text(field) + "\"", why);
  return false;
}

// The fields of a row, and the item it belongs to: the id column's text,
// or the file's one item without such a column.
bool point_table_reader::start_row(std::string_view line, column id_column) {
  ++rows_;
  const char* fault = split_fields(line, separator_, fields_, unquoted_);
  const int id_index = column_index_[index_of(id_column)];
  std::string_view id = default_id_;
  if (id_index < 0) {
    id = default_id_;
  } else if (fault == nullptr && static_cast<size_t>(id_index) < fields_.size()) {
    id = trimmed(fields_[static_cast<size_t>(id_index)], separator_);
  } else if (has_building_) {
    id = building_id_;  // a row too broken to name its item stays with the one before
  }
  if (!has_building_ || id != building_id_) {
    finish_item();
    begin_item(id);
  }
  if (fault != nullptr) {
    fail(fault, line);
    return false;
  }
  if (fields_.size() != field_count_) {
    fail(translate_with("%s fields where the header has %s", {std::to_string(fields_.size()), std::to_string(field_count_)}),
         line);
    return false;
  }
  if (!decimal_mark_decided()) {
    for (column which : number_columns) {
      if (has_column(which)) look_for_decimal_comma(field_of(which));
    }
  }
  return !building_failed_;
}

// H, B or Z: required on a profile's first row, and equal to it wherever a
// later row repeats it. H is kept exactly too where D gives the points.
void profile_reader::read_section_value(int which, std::string_view field, bool first_row, std::string_view line) {
  const column section_column = section_columns[which];
  const char* shown = column_shown_name(section_column);
  if (field.empty()) {
    if (first_row) fail(translate_with("no value for %s on the profile's first row", {shown}), line);
    return;
  }
  const bool keep_exact = section_column == column::depth && has_column(column::point_depth);
  float value = 0;
  if (field == last_text_[which]) {
    value = last_value_[which];
  } else {
    if (!read_number(section_column, field, value, keep_exact ? &last_depth_exact_ : nullptr)) return;
    last_text_[which] = field;
    last_value_[which] = value;
  }
  float* targets[] = {&building_.depth, &building_.bottom_width, &building_.slope};
  if (first_row) {
    *targets[which] = value;
    first_row_text_[which] = field;
    if (keep_exact) depth_exact_ = last_depth_exact_;
  } else if (value != *targets[which]) {
    fail(translate_with("%s disagrees with the profile's first row, %s", {shown, shown_text(first_row_text_[which])}),
         field);
  }
}

const column profile_required_columns[] = {column::depth, column::bottom_width, column::slope, column::velocity};

std::span<const column> profile_reader::required_columns() const { return profile_required_columns; }

void profile_reader::read_row(std::string_view line) {
  if (read_repeated_row(line)) return;
  repeated_text_.clear();
  if (!start_row(line, column::profile)) return;
  const bool first_row = building_.heights.empty();
  for (int which = 0; which < 3; ++which) read_section_value(which, field_of(section_columns[which]), first_row, line);
  // The channel is checked from its first row, and again with each point
  // where H is 0 (a point above it is refused).
  auto check_channel = [&](bool point_above) {
    if (const char* fault = channel_fault(building_.depth, building_.bottom_width, building_.slope, point_above)) {
      fail(fault, line);
    }
  };
  if (first_row && !item_failed()) check_channel(false);
  if (item_failed()) return;

  // The point: Y itself, or Y = H - D exactly, rounded once.
  const column point_columns[] = {has_column(column::point_depth) ? column::point_depth : column::height,
                                  column::velocity};
  float point[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string_view field = field_of(point_columns[i]);
    if (field.empty()) {
      fail(translate_with("no value for %s", {column_shown_name(point_columns[i])}), line);
    } else if (i == 0) {
      read_height(field, depth_exact_, point[0]);
    } else {
      read_number(point_columns[i], field, point[i]);
    }
    if (item_failed()) return;
  }
  check_channel(point[0] > building_.depth);
  if (item_failed()) return;
  building_.heights.push_back(point[0]);
  building_.velocities.push_back(point[1]);
  // The rows read without their checks repeat a row of a channel with
  // water in it: where H is 0 every row is read whole, its point checked.
  if (building_.depth > 0) remember_repeated_text(line);
}

// Rows of a profile mostly repeat its name, H, B and Z as the row before
// gave them. Where the point's fields all follow those four, the text up
// to them is kept from a row read whole: a row that starts with the same
// bytes (no quote among them) splits into the same fields there, names
// the same profile, and gives H, B and Z as the row before, which passed
// every check of them.
void profile_reader::remember_repeated_text(std::string_view line) {
  if (!repeat_found_) {
    repeat_found_ = true;
    height_position_ = column_position(has_column(column::point_depth) ? column::point_depth : column::height);
    velocity_position_ = column_position(column::velocity);
    const int repeated = std::max({column_position(column::profile), column_position(column::depth),
                                   column_position(column::bottom_width), column_position(column::slope)});
    if (std::min(height_position_, velocity_position_) > repeated) repeated_fields_ = static_cast<size_t>(repeated) + 1;
    plain_points_ = repeated_fields_ != 0 && field_count() == repeated_fields_ + 2 &&
                    std::max(height_position_, velocity_position_) == static_cast<int>(repeated_fields_) + 1 &&
                    !has_column(column::point_depth) && without_unit(column::height) && without_unit(column::velocity);
    height_first_ = height_position_ < velocity_position_;
    id_first_ = column_position(column::profile) == 0;
  }
  if (repeated_fields_ == 0) return;
  size_t length = 0;
  for (size_t field = 0; field < repeated_fields_; ++field) {
    length = line.find(separator_, length);
    if (length == std::string_view::npos) return;
    ++length;
  }
  const std::string_view repeated = line.substr(0, length);
  if (repeated.find('"') != std::string_view::npos) return;
  repeated_text_.assign(repeated);
  if (!id_first_) return;
  repeated_id_length_ = repeated.find(separator_);
  section_texts_given_ = true;
  for (int which = 0; which < 3; ++which) {
    const std::string_view field = field_of(section_columns[which]);
    repeated_section_text_[which].assign(field);
    section_texts_given_ = section_texts_given_ && !field.empty();
  }
}

// A row in text that starts with the repeated text: its point's two
// fields (not blank), from fields without quotes, as many as the header's;
// false where the row needs the whole reading. With more_lines the row
// ends at a line end, which text must hold, and length is its length up
// to it; otherwise text is the row.
bool profile_reader::split_repeated_row(std::string_view text, bool more_lines, std::string_view (&point)[2],
                                        size_t& length) const {
  if (repeated_text_.empty() || item_failed() || !starts_with_bytes(text, repeated_text_)) return false;
  size_t field = repeated_fields_;
  for (size_t start = repeated_text_.size();; ++field) {
    const size_t end = next_mark(text, start, separator_);
    if (end < text.size() && text[end] == '"') return false;
    const bool row_end = end == text.size() || text[end] == '\n';
    if (more_lines && end == text.size()) return false;
    const std::string_view field_text = text.substr(start, end - start);
    if (field == static_cast<size_t>(height_position_)) point[0] = trimmed(field_text, separator_);
    if (field == static_cast<size_t>(velocity_position_)) point[1] = trimmed(field_text, separator_);
    if (row_end) {
      length = end;
      break;
    }
    start = end + 1;
  }
  return field + 1 == field_count() && !point[0].empty() && !point[1].empty();
}

void profile_reader::add_repeated_point(const std::string_view (&point)[2]) {
  count_row();
  if (!decimal_mark_decided()) {
    look_for_decimal_comma(point[0]);
    look_for_decimal_comma(point[1]);
  }
  float height = 0, velocity = 0;
  if (!read_height(point[0], depth_exact_, height) || !read_number(column::velocity, point[1], velocity)) {
    repeated_text_.clear();
    return;
  }
  building_.heights.push_back(height);
  building_.velocities.push_back(velocity);
}

bool profile_reader::read_repeated_row(std::string_view line) {
  std::string_view point[2];
  size_t length = 0;
  if (!split_repeated_row(line, false, point, length)) return false;
  add_repeated_point(point);
  return true;
}

// The commonest such row at once: the repeated text, then the point's two
// fields as plain decimals that line entry takes as written, a separator
// between them and a line end after (which text must hold). False where
// the row needs splitting into its fields.
bool profile_reader::read_plain_repeated_row(std::string_view text, size_t& length) {
  const size_t repeated = repeated_text_.size();
  float point[2];
  if (!plain_points_ || repeated == 0 || item_failed() || !starts_with_bytes(text, repeated_text_) ||
      !read_plain_point(text, repeated, point, length)) {
    return false;
  }
  count_row();
  add_point(point);
  return true;
}

// The point's two fields from start on, as above, in the order of the
// columns; length is the row's length up to its line end. False where
// they need the whole reading. With semicolons a decimal comma is read as
// the point, as the whole reading reads it, where the file's decimals are
// written with a comma; a decimal mark the file has not shown yet, or not
// its own, is left to the whole reading.
bool profile_reader::read_plain_point(std::string_view text, size_t start, float (&point)[2], size_t& length) {
  bool agree[2] = {true, true};
  auto read = [&](size_t at, int which) -> size_t {
    if (separator_ != ';') return read_plain_single(text.substr(at), point[which]);
    char copy[64];
    size_t count = 0;
    bool comma = false, point_mark = false;
    for (; count < sizeof copy && at + count < text.size(); ++count) {
      const char c = text[at + count];
      if (c != ',' && c != '.' && c != '-' && (c < '0' || c > '9')) break;
      comma = comma || c == ',';
      point_mark = point_mark || c == '.';
      copy[count] = c == ',' ? '.' : c;
    }
    // Read whole or not at all: a number that stops short of the copy's
    // end is no field of its own.
    const size_t read_length = read_plain_single(std::string_view(copy, count), point[which]);
    agree[which] = mark_agrees(mark_from(comma, point_mark));
    return read_length == count ? read_length : 0;
  };
  const size_t first = read(start, 0);
  const size_t second_start = start + first + 1;
  if (first == 0 || second_start >= text.size() || text[second_start - 1] != separator_) return false;
  const size_t second = read(second_start, 1);
  length = second_start + second;
  return second != 0 && length < text.size() && text[length] == '\n' && agree[0] && agree[1];
}

void profile_reader::add_point(const float (&point)[2]) {
  building_.heights.push_back(point[height_first_ ? 0 : 1]);
  building_.velocities.push_back(point[height_first_ ? 1 : 0]);
}

// The first row of the next profile where it differs from the row before
// only in the name it starts with: a name of its own (no quote, no space
// at its ends, not a comment's #), then the same text for H, B, Z and any
// columns between, then the point as above. Its H, B and Z are those of
// the profile in hand, which passed every check of a first row; that
// profile is finished (to be handed out) and the next begun with the row,
// as the whole reading of the row does.
bool profile_reader::read_next_profile_row(std::string_view text, size_t& length) {
  if (!plain_points_ || !id_first_ || !section_texts_given_ || repeated_text_.empty() || item_failed()) return false;
  const size_t id_end = next_mark(text, 0, separator_);
  if (id_end == 0 || id_end >= text.size() || text[id_end] != separator_) return false;
  const std::string_view id = text.substr(0, id_end);
  const std::string_view rest = std::string_view(repeated_text_).substr(repeated_id_length_);
  float point[2];
  if (id.front() == '#' || trimmed(id, separator_).size() != id.size() || id == building_.id ||
      !starts_with_bytes(text.substr(id_end), rest) || !read_plain_point(text, id_end + rest.size(), point, length)) {
    return false;
  }
  const float section[3] = {building_.depth, building_.bottom_width, building_.slope};
  count_row_of_next_item(id);
  building_.depth = section[0];
  building_.bottom_width = section[1];
  building_.slope = section[2];
  for (int which = 0; which < 3; ++which) first_row_text_[which] = repeated_section_text_[which];
  add_point(point);
  repeated_text_.replace(0, repeated_id_length_, id);
  repeated_id_length_ = id.size();
  return true;
}

// Rows that repeat the row before, read where they lie in the block in
// hand (its lines are far shorter than the longest line), each taken as
// the next line; the first row that does not is left to be read as a line.
void profile_reader::read_rows_in_place() {
  const std::string_view block = lines().rest_of_block();
  std::string_view point[2];
  size_t length = 0;
  for (size_t start = 0;; start += length + 1) {
    const std::string_view text = block.substr(start);
    if (read_plain_repeated_row(text, length)) {
      lines().take_line(length);
      continue;
    }
    if (read_next_profile_row(text, length)) {
      lines().take_line(length);
      return;  // the profile before is to be handed out
    }
    if (!split_repeated_row(text, true, point, length)) break;
    lines().take_line(length);
    add_repeated_point(point);
  }
}

// ==== Items and the loop ===================================================================

void point_table_reader::message(uint64_t line_number, const std::string& what, std::string_view found,
                                 const std::string& reason) {
  if (messages_ == nullptr) return;
  if (before_message_) before_message_();
  // A message marked translatable where it is written is translated here,
  // where it is shown (one composed from values is translated already).
  std::fprintf(messages_, "%s:%llu: %s (%s)%s%s\n", name_.c_str(), static_cast<unsigned long long>(line_number),
               translate(what.c_str()), shown_text(found).c_str(), reason.empty() ? "" : ": ", translate(reason.c_str()));
}

void point_table_reader::fail_at(uint64_t line_number, const std::string& what, std::string_view found,
                                 const std::string& reason) {
  if (building_failed_) return;
  building_failed_ = true;
  message(line_number, what, found, reason);
}

void point_table_reader::fail(const std::string& what, std::string_view found, const std::string& reason) {
  fail_at(lines_.line_number(), what, found, reason);
}

void point_table_reader::begin_item(std::string_view id) {
  building_id_.assign(id);
  has_building_ = true;
  building_failed_ = false;
  start_item(id);
}

void point_table_reader::finish_item() {
  if (!has_building_) return;
  has_building_ = false;
  if (!building_failed_) check_item();
  if (building_failed_) {
    ++skipped_;
    return;
  }
  hand_over();
  ready_ = true;
}

bool point_table_reader::read_until_ready() {
  std::string_view line;
  bool too_long = false;
  for (;;) {
    if (ready_) {
      ready_ = false;
      return true;
    }
    if (state_ == state::finished) return false;
    if (state_ == state::reading) {
      read_rows_in_place();
      if (ready_) continue;
    }
    if (!lines_.next(line, too_long)) {
      if (lines_.refusal() != nullptr) {
        if (messages_ != nullptr) {
          if (before_message_) before_message_();
          if (lines_.refusal_line() == 0) {
            std::fprintf(messages_, "%s: %s\n", name_.c_str(), translate(lines_.refusal()));
          } else {
            std::fprintf(messages_, "%s:%llu: %s\n", name_.c_str(),
                         static_cast<unsigned long long>(lines_.refusal_line()), translate(lines_.refusal()));
          }
        }
        stream_failed_ = true;
        building_failed_ = true;
      } else if (lines_.read_interrupted()) {
        building_failed_ = true;  // the item being read is not complete
      } else if (lines_.read_failed()) {
        message(lines_.line_number(), translatable("the input cannot be read to its end"), "");
        stream_failed_ = true;
        building_failed_ = true;
      }
      finish_item();
      state_ = state::finished;
      continue;
    }
    strip_line_marks(line, lines_.line_number());
    if (too_long) {
      const std::string what = too_long_text();
      if (state_ == state::before_header) {
        header_fault(what, line);
      } else {
        ++rows_;
        if (!has_building_) begin_item(default_id_);
        fail(what, line);
      }
      continue;
    }
    if (passed_over(line, state_ != state::before_header, separator_)) continue;
    if (state_ == state::before_header) {
      // What a spreadsheet writes first to name the separator: sep=;
      if (lines_.line_number() == 1 && line.size() == 5 && line.substr(0, 4) == "sep=") {
        separator_ = line[4];
        separator_given_ = true;
        continue;
      }
      read_header(line);
    } else {
      read_row(line);
    }
  }
}

// ==== Profiles ============================================================================

void profile_reader::start_item(std::string_view id) {
  building_.id.assign(id);
  building_.velocities.clear();
  building_.heights.clear();
  building_.depth = building_.bottom_width = building_.slope = 0;
  building_.read_top_down = false;
}

// A profile given from the surface down (heights strictly decreasing) is
// read from the bed up.
void read_from_bed_up(measured_profile& profile) {
  std::vector<float>& heights = profile.heights;
  if (heights.size() >= 2 && std::adjacent_find(heights.begin(), heights.end(), std::less_equal<float>()) == heights.end()) {
    std::reverse(heights.begin(), heights.end());
    std::reverse(profile.velocities.begin(), profile.velocities.end());
    profile.read_top_down = true;
  }
}

void profile_reader::hand_over() {
  read_from_bed_up(building_);
  swap(ready_profile_, building_);
}

bool profile_reader::next(measured_profile& profile) {
  if (!read_until_ready()) return false;
  swap(profile, ready_profile_);
  return true;
}

std::string file_stem(const std::string& path) {
  if (path == "-") return "stdin";
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name.empty() ? "profile" : name;
}

}  // namespace rt::batch
