// The output table in its three forms.
#include "results/results.h"

#include "messages/messages.h"
#include "reading/reading.h"
#include "kernel/kernel.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "files/files.h"

namespace rt::batch {

const std::array<const char*, table_column_count> table_column_names = {
    translatable("profile"), "N", "H", "B", "Z", "T", "A", "VM", "ALFA", "BETA", "Q", "m", "ALFA_m", "BETA_m",
    "VM_x", "Q_x", "ALFA_x", "BETA_x", translatable("coverage"), translatable("warnings")};

namespace {

constexpr size_t held_text_rows = 64;

// A text field longer than this takes its own width on its row and widens
// no column: one long name does not pad every row.
constexpr size_t widest_aligned_text = 100;

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      const size_t length = utf8_sequence_length(text, i);
      if (length != 0) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  out += '"';
  return out;
}

namespace {

std::string json_number(float value) { return std::isfinite(value) ? number_text(value) : "null"; }
std::string json_number(double value) { return std::isfinite(value) ? number_text(value, true) : "null"; }

// The extended profile's four figures in the order of their columns.
std::array<std::optional<double>, 4> extended_values(const profile_row& row) {
  if (!row.extended) return {};
  const hydrometry::extended_figures& x = *row.extended;
  return {x.mean_velocity, x.discharge, x.alfa, x.beta};
}

}  // namespace

namespace {

// The shortest text that reads back to the same single or double (or the
// integer itself), written at out, which has room for 32 bytes; returns
// its end. Nothing for a value that is not finite: no table says inf or
// nan, whatever the input.
constexpr size_t longest_number_text = 32;
static_assert(longest_number_text >= shortest_form_room);
template <typename Number>
char* write_shortest(char* out, Number value, bool decimal_comma) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return out;
  }
  char* end = nullptr;
  if constexpr (std::is_floating_point_v<Number>) {
    end = write_shortest_form(out, value);
  } else {
    end = std::to_chars(out, out + longest_number_text, value).ptr;
  }
  if (decimal_comma) std::replace(out, end, '.', ',');
  return end;
}

template <typename Number>
std::string_view shortest_chars(Number value, bool decimal_comma, char (&text)[longest_number_text]) {
  return std::string_view(text, static_cast<size_t>(write_shortest(text, value, decimal_comma) - text));
}

template <typename Number>
std::string shortest_text(Number value, bool decimal_comma) {
  char text[longest_number_text];
  return std::string(shortest_chars(value, decimal_comma, text));
}

}  // namespace

std::string number_text(float value, bool decimal_comma) { return shortest_text(value, decimal_comma); }

std::string number_text(double value, bool exact, bool decimal_comma) {
  return exact ? shortest_text(value, decimal_comma) : shortest_text(static_cast<float>(value), decimal_comma);
}

namespace {

// A field of a CSV line, quoted when it holds the separator, a quote or a
// line end, written at out, which has room for twice its length and two;
// returns its end.
char* write_csv_field(char* out, std::string_view field, char separator) {
  const bool plain = std::none_of(field.begin(), field.end(), [separator](char c) {
    return c == separator || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) return std::copy(field.begin(), field.end(), out);
  *out++ = '"';
  for (char c : field) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// Hands each field of a row to sink in the order of the columns: texts
// (the warnings joined by "; "), numbers, and blanks where there is no
// value.
template <typename Sink>
void each_row_field(const profile_row& row, bool exact_doubles, Sink& sink) {
  auto optional = [&](const std::optional<float>& value) { value ? sink.number(*value) : sink.blank(); };
  auto result = [&](float value) { row.calculated() ? sink.number(value) : sink.blank(); };
  const profile_result& n = row.numbers;
  sink.text(row.id);
  sink.number(row.points);
  for (float value : {row.depth, row.bottom_width, row.slope, n.T, n.A}) sink.number(value);
  for (float value : {n.VM, n.ALFA, n.BETA, row.discharge}) result(value);
  for (const std::optional<float>* value : {&row.exponent, &row.alfa_power_law, &row.beta_power_law}) optional(*value);
  for (const std::optional<double>& value : extended_values(row)) {
    if (!value) {
      sink.blank();
    } else if (exact_doubles) {
      sink.number(*value);
    } else {
      sink.number(static_cast<float>(*value));
    }
  }
  sink.number(row.coverage);
  sink.text(row.warnings == 0 ? std::string() : joined_warnings(row));
}

// A row's fields as texts.
struct row_text_sink {
  bool decimal_comma;
  std::array<std::string, table_column_count> texts{};
  size_t filled = 0;

  void text(std::string_view field) { texts[filled++] = field; }
  void number(auto value) {
    char text[longest_number_text];
    texts[filled++] = shortest_chars(value, decimal_comma, text);
  }
  void blank() { ++filled; }
};

static_assert(std::tuple_size_v<decltype(csv_number_memory::texts)::value_type> == longest_number_text);

// A row's CSV line written in place: each field goes where room was made
// for it, after its separator.
struct csv_row_sink {
  std::string& line;
  csv_number_memory& memory;
  char separator;
  bool decimal_comma;
  bool numbers_plain;  // no number's text holds the separator
  size_t at = 0;
  bool first = true;
  size_t column = 0;

  char* field_start(size_t room) {
    if (at + room + 1 > line.size()) line.resize(std::max(at + room + 1, 2 * line.size()));
    char* out = line.data() + at;
    if (!first) *out++ = separator;
    first = false;
    return out;
  }
  void field_end(char* end) { at = static_cast<size_t>(end - line.data()); }
  void file(std::string_view name) { field_end(write_csv_field(field_start(2 * name.size() + 2), name, separator)); }
  void text(std::string_view field) {
    file(field);
    ++column;
  }
  void number(auto value) {
    char text[longest_number_text];
    if (!numbers_plain) return this->text(shortest_chars(value, decimal_comma, text));
    static_assert(sizeof value <= sizeof(uint64_t));
    const size_t kept = column++;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    char* out = field_start(longest_number_text);
    if (memory.bits[kept] == bits && memory.lengths[kept] != 0) {
      std::memcpy(out, memory.texts[kept].data(), longest_number_text);
      return field_end(out + memory.lengths[kept]);
    }
    char* end = write_shortest(out, value, decimal_comma);
    // A text is kept when its number comes a second time in a row: a
    // column whose numbers change from row to row is not copied for
    // nothing (reading back the bytes just written is slow).
    if (memory.bits[kept] == bits) {
      memory.lengths[kept] = static_cast<uint8_t>(end - out);
      std::memcpy(memory.texts[kept].data(), out, longest_number_text);
    } else {
      memory.bits[kept] = bits;
      memory.lengths[kept] = 0;
    }
    field_end(end);
  }
  void blank() {
    field_end(field_start(0));
    ++column;
  }
  void end_line() {
    line.resize(at + 1);
    line[at] = '\n';
  }
};

}  // namespace

std::array<std::string, table_column_count> row_texts(const profile_row& row, bool decimal_comma, bool exact_doubles) {
  row_text_sink sink{decimal_comma};
  each_row_field(row, exact_doubles, sink);
  return sink.texts;
}

output_check check_table_output(std::FILE* out, bool flush, const std::function<void()>& before_message) {
  // A write that failed since the last check left its reason in errno.
  const int earlier = errno;
  errno = 0;
  const bool flushed = !flush || std::fflush(out) == 0;
  if (flushed && std::ferror(out) == 0) return output_check::written;
  const int error = errno != 0 ? errno : earlier;
  __fpurge(out);
  std::clearerr(out);
  if (error == EINTR && close_signal_received()) return output_check::interrupted;  // waited on a full pipe
  if (error == EPIPE) return output_check::closed;
  if (before_message) before_message();
  std::fprintf(stderr, "velocity_profile: %s: %s\n", translate("write error"), std::strerror(error != 0 ? error : EIO));
  return output_check::failed;
}

table_writer::table_writer(std::FILE* out, table_format format, char separator, bool decimal_comma, bool file_column)
    : out_(out), format_(format), separator_(separator), decimal_comma_(decimal_comma), file_column_(file_column) {
  if (format_ == table_format::csv) {
    write_csv_line(header_fields());
  } else if (format_ == table_format::json) {
    std::fputs("[", out_);
  } else {
    for (const std::string& name : text_header_fields()) widths_.push_back(name.size());
  }
}

// The text table's header: the names in the messages' language.
table_writer::line_fields table_writer::text_header_fields() const {
  line_fields fields = header_fields();
  for (std::string& name : fields) name = translate(name.c_str());
  return fields;
}

table_writer::line_fields table_writer::header_fields() const {
  line_fields fields;
  if (file_column_) fields.emplace_back(translatable("file"));
  fields.insert(fields.end(), table_column_names.begin(), table_column_names.end());
  return fields;
}

table_writer::line_fields table_writer::fields_of(const profile_row& row, std::string_view file, bool decimal_comma,
                                                  bool exact_doubles) const {
  line_fields fields;
  if (file_column_) fields.emplace_back(file);
  std::array<std::string, table_column_count> texts = row_texts(row, decimal_comma, exact_doubles);
  fields.insert(fields.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  return fields;
}

void table_writer::write(const profile_row& row, std::string_view file) {
  if (format_ == table_format::csv) {
    std::string line;
    csv_row(row, file, line, written_numbers_);
    return write_line(line);
  }
  ++rows_;
  switch (format_) {
    case table_format::csv: break;
    case table_format::json: write_json(row, file); break;
    case table_format::text:
      // Numbers and warnings for people: the messages' language and decimal separator.
      held_.push_back(fields_of(row, file, decimal_separator() == ',', false));
      held_.back().back() = shown_warnings(row);
      for (size_t i = 0; i < first_number_column(); ++i) held_.back()[i] = terminal_text(held_.back()[i]);
      if (text_started_ || held_.size() >= held_text_rows) flush_text_rows();
      break;
  }
}

void table_writer::finish() {
  if (format_ == table_format::json) std::fputs(rows_ == 0 ? "]\n" : "\n]\n", out_);
  if (format_ == table_format::text) flush_text_rows();
}

std::string csv_line(std::span<const std::string> fields, char separator) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) line += separator;
    const size_t at = line.size();
    line.resize(at + 2 * fields[i].size() + 2);
    line.resize(static_cast<size_t>(write_csv_field(line.data() + at, fields[i], separator) - line.data()));
  }
  line += '\n';
  return line;
}

void table_writer::csv_row(const profile_row& row, std::string_view file, std::string& line,
                           csv_number_memory& memory) const {
  // A number's text needs quotes only where the separator is one of its characters.
  const std::string_view number_characters = decimal_comma_ ? "0123456789+-.,einfa" : "0123456789+-.einfa";
  csv_row_sink sink{line, memory, separator_, decimal_comma_,
                    number_characters.find(separator_) == std::string_view::npos};
  if (file_column_) sink.file(file);
  each_row_field(row, true, sink);
  sink.end_line();
}

void table_writer::write_line(std::string_view line) {
  ++rows_;
  std::fwrite(line.data(), 1, line.size(), out_);
}

void table_writer::write_csv_line(const line_fields& fields) {
  const std::string line = csv_line(fields, separator_);
  std::fwrite(line.data(), 1, line.size(), out_);
}

void table_writer::write_json(const profile_row& row, std::string_view file) {
  const profile_result& n = row.numbers;
  auto optional = [](const auto& value) { return value ? json_number(*value) : "null"; };
  auto result = [&](float value) { return row.calculated() ? json_number(value) : "null"; };
  const std::array<std::optional<double>, 4> extended = extended_values(row);
  const std::string values[] = {json_string(row.id),    std::to_string(row.points),    json_number(row.depth),
                                json_number(row.bottom_width), json_number(row.slope), json_number(n.T),
                                json_number(n.A),       result(n.VM),                  result(n.ALFA),
                                result(n.BETA),         result(row.discharge),         optional(row.exponent),
                                optional(row.alfa_power_law), optional(row.beta_power_law), optional(extended[0]),
                                optional(extended[1]), optional(extended[2]), optional(extended[3]),
                                json_number(row.coverage)};
  static_assert(std::size(values) == table_column_count - 1);
  std::string object = rows_ == 1 ? "\n  {" : ",\n  {";
  if (file_column_) object += "\"file\": " + json_string(file) + ", ";
  for (size_t i = 0; i < std::size(values); ++i) {
    object += json_string(table_column_names[i]) + ": " + values[i] + ", ";
  }
  object += "\"warnings\": [";
  bool first = true;
  for (int i = 0; i < static_cast<int>(warning::count); ++i) {
    if (!row.has(static_cast<warning>(i))) continue;
    if (!first) object += ", ";
    object += json_string(warning_text(row, static_cast<warning>(i)));
    first = false;
  }
  object += "]}";
  std::fwrite(object.data(), 1, object.size(), out_);
}

void table_writer::flush_text_rows() {
  if (!text_started_) {
    for (const line_fields& fields : held_) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].size() <= widest_aligned_text) widths_[i] = std::max(widths_[i], fields[i].size());
      }
    }
    write_text_line(text_header_fields());
    text_started_ = true;
  }
  for (const line_fields& fields : held_) write_text_line(fields);
  held_.clear();
}

// The file, the profile and the warnings to the left of their columns,
// numbers to the right.
void table_writer::write_text_line(const line_fields& fields) {
  const size_t first_number = first_number_column();
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& field = fields[i];
    const size_t pad = widths_[i] > field.size() ? widths_[i] - field.size() : 0;
    if (i != 0) line += "  ";
    if (i < first_number) {
      line += field + std::string(pad, ' ');
    } else if (i + 1 == fields.size()) {
      line += field;
    } else {
      line += std::string(pad, ' ') + field;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
}

}  // namespace rt::batch
