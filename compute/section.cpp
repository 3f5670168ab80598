// Cross-sections: read, computed by the mid-section method, and written as
// a table of sections (and of their verticals when asked).
//
// Sections: reading | the tables | the run
#include "compute/section.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "compute/table.h"
#include "hydrometry/hydrometry.h"

namespace rt::batch {

namespace {

// Header names (lower case) by column; how messages call each column.
struct section_column_name {
  section_column which;
  const char* header;
  const char* shown;
};
constexpr section_column_name section_column_names[] = {
    {section_column::section, "section", "section"},     {section_column::station, "station", "station"},
    {section_column::station, "estaca", "station"},      {section_column::station, "distance", "station"},
    {section_column::station, "distância", "station"},   {section_column::station, "distancia", "station"},
    {section_column::depth, "h", "H"},                   {section_column::height, "y", "Y"},
    {section_column::velocity, "v", "V"},              {section_column::point_depth, "d", "D"},
};

const char* shown_name(section_column which) {
  for (const section_column_name& name : section_column_names) {
    if (name.which == which) return name.shown;
  }
  return "";
}

constexpr int index_of(section_column which) { return static_cast<int>(which); }

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // The one accented capital a header may hold.
  for (size_t at = lower.find("\xC3\x82"); at != std::string::npos; at = lower.find("\xC3\x82", at)) lower[at + 1] = '\xA2';
  return lower;
}

// Takes a unit written after a name, "H (m)" or "V [m/s]", off the name
// and returns it; empty when there is none.
std::string take_unit(std::string& name) {
  if (name.size() < 3 || (name.back() != ')' && name.back() != ']')) return "";
  const char open = name.back() == ')' ? '(' : '[';
  const size_t start = name.rfind(open);
  if (start == std::string::npos) return "";
  std::string unit = name.substr(start + 1, name.size() - start - 2);
  name.resize(start);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
  return unit;
}

}  // namespace

// ==== Reading ==============================================================================

section_reader::section_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages)
    : lines_(stream), name_(std::move(name)), default_id_(std::move(default_id)), messages_(messages) {
  std::fill(std::begin(column_index_), std::end(column_index_), -1);
}

void section_reader::message(uint64_t line_number, const std::string& what, std::string_view found) {
  if (messages_ == nullptr) return;
  std::fprintf(messages_, "%s:%llu: %s (%s)\n", name_.c_str(), static_cast<unsigned long long>(line_number),
               what.c_str(), shown_text(found).c_str());
}

void section_reader::fail_at(uint64_t line_number, const std::string& what, std::string_view found) {
  if (building_failed_) return;
  building_failed_ = true;
  message(line_number, what, found);
}

void section_reader::fail(const std::string& what, std::string_view found) {
  fail_at(lines_.line_number(), what, found);
}

void section_reader::read_header(std::string_view line) {
  header_read_ = true;
  separator_ = detect_separator(line);
  auto refuse = [&](const std::string& what) {
    message(lines_.line_number(), what, line);
    stream_failed_ = true;
    finished_ = true;
  };
  if (const char* fault = split_fields(line, separator_, fields_, unquoted_)) return refuse(fault);
  field_count_ = fields_.size();
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::string name = lower_case(trimmed(fields_[i], separator_));
    const std::string unit = take_unit(name);
    for (const section_column_name& known : section_column_names) {
      if (name != known.header) continue;
      const char* expected = known.which == section_column::velocity ? "m/s" : "m";
      if (!unit.empty() && known.which == section_column::section) return refuse("column section takes no unit");
      if (!unit.empty() && unit != expected) {
        return refuse(std::string("column ") + known.shown + " in " + unit + ": sections are read in " + expected +
                      " only");
      }
      int& index = column_index_[index_of(known.which)];
      if (index >= 0) return refuse(std::string("column ") + known.shown + " is named twice");
      index = static_cast<int>(i);
    }
  }
  const bool has_height = column_index_[index_of(section_column::height)] >= 0;
  const bool has_point_depth = column_index_[index_of(section_column::point_depth)] >= 0;
  if (has_height && has_point_depth) return refuse("columns Y and D are both named: one of them gives the heights");
  for (const section_column which : {section_column::station, section_column::depth, section_column::velocity}) {
    if (column_index_[index_of(which)] < 0) return refuse(std::string("missing column ") + shown_name(which));
  }
  if (!has_height && !has_point_depth) return refuse("missing column Y (or D)");
  height_column_ = has_height ? section_column::height : section_column::point_depth;
}

bool section_reader::read_number(section_column which, std::string_view field, std::string_view line,
                                 double& value, bool required) {
  const char* shown = shown_name(which);
  if (field.empty()) {
    if (required) fail(std::string("no value for ") + shown, line);
    return false;
  }
  float single = 0;
  if (!read_field_number(field, separator_, single, decimal_comma_seen_)) {
    fail(std::string(shown) + " is not a number", field);
    return false;
  }
  value = single;
  return true;
}

void section_reader::start_section(std::string_view id) {
  building_.id.assign(id);
  building_.verticals.clear();
  building_.first_line = lines_.line_number();
  has_building_ = true;
  building_failed_ = false;
}

void section_reader::close_vertical() {
  if (building_failed_ || building_.verticals.empty()) return;
  measured_vertical& last = building_.verticals.back();
  if (last.top_down) {
    std::reverse(last.heights.begin(), last.heights.end());
    std::reverse(last.velocities.begin(), last.velocities.end());
    last.top_down = false;
  }
  if (last.depth > 0 && last.heights.empty()) {
    fail_at(last.first_line, "a vertical of depth above 0 without points", "station " + number_text(static_cast<float>(last.station)));
  }
}

void section_reader::finish_section() {
  if (!has_building_) return;
  close_vertical();
  has_building_ = false;
  if (!building_failed_ && building_.verticals.size() < 2) {
    fail_at(building_.first_line, "a section needs two verticals or more", building_.id);
  }
  if (building_failed_) {
    ++skipped_;
    return;
  }
  std::swap(ready_section_, building_);
  ready_ = true;
}

void section_reader::read_row(std::string_view line) {
  ++rows_;
  const char* fault = split_fields(line, separator_, fields_, unquoted_);
  const int id_index = column_index_[index_of(section_column::section)];
  std::string_view id = default_id_;
  if (id_index >= 0 && fault == nullptr && static_cast<size_t>(id_index) < fields_.size()) {
    id = trimmed(fields_[static_cast<size_t>(id_index)], separator_);
  } else if (id_index >= 0 && has_building_) {
    id = building_.id;  // a row too broken to name its section stays with the one before
  }
  if (!has_building_ || id != building_.id) {
    finish_section();
    start_section(id);
  }
  if (fault != nullptr) return fail(fault, line);
  if (fields_.size() != field_count_) {
    return fail(std::to_string(fields_.size()) + " fields where the header has " + std::to_string(field_count_), line);
  }
  if (building_failed_) return;

  auto field_of = [&](section_column which) {
    return trimmed(fields_[static_cast<size_t>(column_index_[index_of(which)])], separator_);
  };
  double station = 0, depth = 0, height = 0, velocity = 0;
  if (!read_number(section_column::station, field_of(section_column::station), line, station, true)) return;
  if (!read_number(section_column::depth, field_of(section_column::depth), line, depth, true)) return;
  if (!(depth >= 0) || std::isinf(depth)) return fail("H is not a depth of 0 or more", field_of(section_column::depth));
  if (!std::isfinite(station)) return fail("station is not a finite number", field_of(section_column::station));
  const std::string_view height_field = field_of(height_column_);
  const bool has_height = read_number(height_column_, height_field, line, height, false);
  if (building_failed_) return;
  const bool has_velocity =
      read_number(section_column::velocity, field_of(section_column::velocity), line, velocity, false);
  if (building_failed_) return;
  if (has_height != has_velocity) {
    return fail(std::string("no value for ") + (has_height ? "V" : shown_name(height_column_)), line);
  }
  if (has_height && height_column_ == section_column::point_depth) {
    height = static_cast<float>(depth - height);  // Y = H - D, as a single like a Y read
  }

  std::vector<measured_vertical>& verticals = building_.verticals;
  if (verticals.empty() || station != verticals.back().station) {
    if (!verticals.empty() && station < verticals.back().station) {
      return fail("stations do not increase across the section", field_of(section_column::station));
    }
    close_vertical();
    if (building_failed_) return;
    measured_vertical vertical;
    vertical.station = station;
    vertical.depth = depth;
    vertical.first_line = lines_.line_number();
    verticals.push_back(std::move(vertical));
  } else if (depth != verticals.back().depth) {
    return fail("H differs within the vertical", field_of(section_column::depth));
  }
  if (!has_height) return;
  measured_vertical& vertical = verticals.back();
  if (depth == 0) {
    // A bank or an edge carries nothing; a velocity there is a mistake.
    if (velocity != 0) fail("a velocity at a vertical of depth 0", field_of(section_column::velocity));
    return;
  }
  if (!std::isfinite(height) || !std::isfinite(velocity)) return fail("a point is not finite", line);
  // The points go up from the bed or down from the surface, one way throughout.
  if (vertical.heights.size() == 1) vertical.top_down = height < vertical.heights.back();
  if (!vertical.heights.empty() &&
      !(vertical.top_down ? height < vertical.heights.back() : height > vertical.heights.back())) {
    return fail("the points of the vertical are not in order of height", height_field);
  }
  vertical.heights.push_back(height);
  vertical.velocities.push_back(velocity);
}

bool section_reader::next(measured_section& section) {
  std::string_view line;
  bool too_long = false;
  for (;;) {
    if (ready_) {
      std::swap(section, ready_section_);
      ready_ = false;
      return true;
    }
    if (finished_) return false;
    if (!lines_.next(line, too_long)) {
      if (lines_.read_failed()) {
        message(lines_.line_number(), "the input cannot be read to its end", "");
        stream_failed_ = true;
        building_failed_ = true;
      }
      finish_section();
      finished_ = true;
      continue;
    }
    strip_line_marks(line, lines_.line_number());
    if (too_long) {
      const std::string what = too_long_text();
      if (!header_read_) {
        message(lines_.line_number(), what, line);
        stream_failed_ = true;
        finished_ = true;
      } else {
        ++rows_;
        if (!has_building_) start_section(default_id_);
        fail(what, line);
      }
      continue;
    }
    if (passed_over(line, header_read_, separator_)) continue;
    if (!header_read_) {
      read_header(line);
    } else {
      read_row(line);
    }
  }
}

// ==== The tables ==========================================================================

namespace {

constexpr const char* section_headers[] = {"section", "verticals", "width", "A", "Q", "V", "ALFA", "BETA"};
constexpr const char* vertical_headers[] = {"station", "H", "b", "q", "v", "share"};

using text_row = std::vector<std::string>;

// Sections are few and small: the tables are held and written at the end,
// the text ones with their columns aligned.
class section_table {
 public:
  section_table(std::FILE* out, table_format format, bool verticals, char separator, bool decimal_comma)
      : out_(out),
        format_(format),
        verticals_(verticals),
        separator_(separator),
        decimal_comma_(decimal_comma && format == table_format::csv) {}  // JSON and text keep the point

  void add(const measured_section& section, const hydrometry::section_figures& figures,
           const std::vector<hydrometry::vertical_share>& shares) {
    const bool exact = format_ != table_format::text;
    auto number = [&](double value) { return number_text(value, exact, decimal_comma_); };
    auto input = [&](double value) { return number_text(static_cast<float>(value), decimal_comma_); };
    text_row row = {section.id,          std::to_string(figures.verticals), input(figures.width),
                    number(figures.area), number(figures.discharge),         number(figures.velocity),
                    number(figures.alfa), number(figures.beta)};
    std::vector<text_row> vertical_rows;
    for (const hydrometry::vertical_share& share : shares) {
      vertical_rows.push_back({input(share.station), input(share.depth), number(share.width),
                               number(share.unit_discharge),
                               std::isnan(share.mean_velocity) ? std::string() : number(share.mean_velocity),
                               number(share.share)});
    }
    sections_.push_back(row);
    verticals_of_.push_back(std::move(vertical_rows));
  }

  void finish() {
    switch (format_) {
      case table_format::csv: write_csv(); break;
      case table_format::json: write_json(); break;
      case table_format::text: write_text(); break;
    }
  }

 private:
  void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }

  // With the verticals, one row per vertical that starts with its section's figures.
  void write_csv() {
    text_row header(std::begin(section_headers), std::end(section_headers));
    if (verticals_) header.insert(header.end(), std::begin(vertical_headers), std::end(vertical_headers));
    put(csv_line(header, separator_));
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (!verticals_) {
        put(csv_line(sections_[i], separator_));
        continue;
      }
      for (const text_row& vertical : verticals_of_[i]) {
        text_row row = sections_[i];
        row.insert(row.end(), vertical.begin(), vertical.end());
        put(csv_line(row, separator_));
      }
    }
  }

  static std::string json_object(const text_row& fields, std::span<const char* const> names, size_t first_text) {
    std::string object = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i != 0) object += ", ";
      const std::string& field = fields[i];
      const bool number = i >= first_text;
      object += json_string(names[i]) + ": ";
      if (!number) {
        object += json_string(field);
      } else {
        object += field.empty() || field == "nan" || field == "inf" || field == "-inf" ? "null" : field;
      }
    }
    return object;
  }

  void write_json() {
    put("[");
    for (size_t i = 0; i < sections_.size(); ++i) {
      put(i == 0 ? "\n  " : ",\n  ");
      put(json_object(sections_[i], section_headers, 1));
      if (verticals_) {
        put(", \"by_vertical\": [");
        for (size_t k = 0; k < verticals_of_[i].size(); ++k) {
          put(k == 0 ? "\n    " : ",\n    ");
          put(json_object(verticals_of_[i][k], vertical_headers, 0) + "}");
        }
        put("]");
      }
      put("}");
    }
    put(sections_.empty() ? "]\n" : "\n]\n");
  }

  // The first column to the left, the numbers to the right.
  void write_aligned(const text_row& header, const std::vector<text_row>& rows) {
    std::vector<size_t> widths(header.size());
    for (size_t i = 0; i < header.size(); ++i) widths[i] = header[i].size();
    for (const text_row& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    auto write_line = [&](const text_row& fields) {
      std::string line;
      for (size_t i = 0; i < fields.size(); ++i) {
        const std::string padding(widths[i] - fields[i].size(), ' ');
        if (i != 0) line += "  ";
        line += i == 0 ? fields[i] + padding : padding + fields[i];
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      put(line + "\n");
    };
    write_line(header);
    for (const text_row& row : rows) write_line(row);
  }

  void write_text() {
    write_aligned(text_row(std::begin(section_headers), std::end(section_headers)), sections_);
    if (!verticals_) return;
    text_row header = {"section"};
    header.insert(header.end(), std::begin(vertical_headers), std::end(vertical_headers));
    std::vector<text_row> rows;
    for (size_t i = 0; i < sections_.size(); ++i) {
      for (const text_row& vertical : verticals_of_[i]) {
        text_row row = {sections_[i][0]};
        row.insert(row.end(), vertical.begin(), vertical.end());
        rows.push_back(row);
      }
    }
    put("\n");
    write_aligned(header, rows);
  }

  std::FILE* out_;
  table_format format_;
  bool verticals_;
  char separator_;
  bool decimal_comma_;  // CSV only
  std::vector<text_row> sections_;
  std::vector<std::vector<text_row>> verticals_of_;
};

}  // namespace

// ==== The run =============================================================================

int run_sections(const compute_options& options) {
  int status = 0;
  const table_format format = table_format_for(options.format);
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  // Sections are held to the end: a section is small, and a file holds few.
  std::vector<measured_section> sections;
  char separator = ',';
  bool decimal_comma = false;
  bool convention_found = false;
  for (const std::string& path : files) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? std::string(standard_input_name) : path;
    std::FILE* stream = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
      std::fprintf(stderr, "%s: cannot open (%s)\n", name.c_str(), std::strerror(errno));
      status = 1;
      continue;
    }
    section_reader reader(stream, name, file_stem(path), stderr);
    measured_section section;
    while (reader.next(section)) sections.push_back(std::move(section));
    if (!standard_input) std::fclose(stream);
    if (reader.stream_failed() || reader.skipped_sections() > 0) status = 1;
    if (reader.empty() && !reader.stream_failed()) {
      std::fprintf(stderr, "%s: empty input: no header and point rows\n", name.c_str());
      status = 1;
    }
    if (!convention_found && !reader.empty()) {
      // The CSV follows the first file: semicolons and decimal commas, or
      // commas and decimal points.
      convention_found = true;
      decimal_comma = reader.separator() == ';' && reader.decimal_comma_seen();
      separator = decimal_comma ? ';' : ',';
    }
  }

  section_table table(stdout, format, options.verticals, separator, decimal_comma);
  std::vector<hydrometry::vertical> verticals;
  std::vector<hydrometry::vertical_share> shares;
  for (const measured_section& section : sections) {
    verticals.clear();
    for (const measured_vertical& v : section.verticals) {
      verticals.push_back({v.station, v.depth, v.heights, v.velocities});
    }
    const hydrometry::section_figures figures = hydrometry::mid_section(verticals, options.extension, &shares);
    table.add(section, figures, shares);
  }
  table.finish();
  return check_table_output(stdout, true) == output_check::written ? status : 1;
}

}  // namespace rt::batch
