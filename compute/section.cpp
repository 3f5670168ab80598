// Cross-sections: read, computed by the mid-section method, and written as
// a table of sections (and of their verticals when asked), plots and a
// report.
//
// Sections: reading | the tables | the run
#include "compute/section.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "compute/plot.h"
#include "compute/report.h"
#include "compute/staged_file.h"
#include "compute/table.h"
#include "hydrometry/hydrometry.h"
#include "platform/platform.h"

namespace rt::batch {

// ==== Reading ==============================================================================
// The header, the fields and the numbers (in their units, H - D exactly)
// are read as for profiles; what is a section's own is its verticals.

namespace {

const column section_required_columns[] = {column::station, column::depth, column::velocity};

}  // namespace

std::span<const column> section_reader::required_columns() const { return section_required_columns; }

void section_reader::start_item(std::string_view id) {
  building_.id.assign(id);
  building_.verticals.clear();
  building_.first_line = line_number();
}

void section_reader::close_vertical() {
  if (item_failed() || building_.verticals.empty()) return;
  measured_vertical& last = building_.verticals.back();
  if (last.top_down) {
    std::reverse(last.heights.begin(), last.heights.end());
    std::reverse(last.velocities.begin(), last.velocities.end());
    last.top_down = false;
  }
  if (last.depth > 0 && last.heights.empty()) {
    fail_at(last.first_line, "a vertical of depth above 0 without points",
            "station " + number_text(static_cast<float>(last.station)));
  }
}

void section_reader::check_item() {
  close_vertical();
  if (!item_failed() && building_.verticals.size() < 2) {
    fail_at(building_.first_line, "a section needs two verticals or more", building_.id);
  }
}

void section_reader::hand_over() { std::swap(ready_section_, building_); }

bool section_reader::next(measured_section& section) {
  if (!read_until_ready()) return false;
  std::swap(section, ready_section_);
  return true;
}

void section_reader::read_row(std::string_view line) {
  if (!start_row(line, column::section)) return;
  const bool from_depth = has_column(column::point_depth);
  float station = 0, depth = 0;
  exact_decimal surface;  // H exactly, for Y = H - D
  const std::string_view station_field = field_of(column::station), depth_field = field_of(column::depth);
  if (station_field.empty()) return fail("no value for station", line);
  if (!read_number(column::station, station_field, station)) return;
  if (depth_field.empty()) return fail("no value for H", line);
  if (!read_number(column::depth, depth_field, depth, from_depth ? &surface : nullptr)) return;
  if (!(depth >= 0) || std::isinf(depth)) return fail("H is not a depth of 0 or more", depth_field);
  if (!std::isfinite(station)) return fail("station is not a finite number", station_field);
  const column height_column = from_depth ? column::point_depth : column::height;
  const std::string_view height_field = field_of(height_column), velocity_field = field_of(column::velocity);
  const bool has_point = !height_field.empty();
  float height = 0, velocity = 0;
  if (has_point && !read_height(height_field, surface, height)) return;
  if (!velocity_field.empty() && !read_number(column::velocity, velocity_field, velocity)) return;
  if (has_point == velocity_field.empty()) {
    return fail(std::string("no value for ") + (has_point ? "V" : column_shown_name(height_column)), line);
  }

  std::vector<measured_vertical>& verticals = building_.verticals;
  if (verticals.empty() || station != verticals.back().station) {
    if (!verticals.empty() && station < verticals.back().station) {
      return fail("stations do not increase across the section", station_field);
    }
    close_vertical();
    if (item_failed()) return;
    measured_vertical vertical;
    vertical.station = station;
    vertical.depth = depth;
    vertical.first_line = line_number();
    verticals.push_back(std::move(vertical));
  } else if (depth != verticals.back().depth) {
    return fail("H differs within the vertical", depth_field);
  }
  if (!has_point) return;
  measured_vertical& vertical = verticals.back();
  if (depth == 0) {
    // A bank or an edge carries nothing; a velocity there is a mistake.
    if (velocity != 0) fail("a velocity at a vertical of depth 0", velocity_field);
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

hydrometry::section_figures compute_section(const measured_section& section, const hydrometry::extension_rules& rules,
                                            std::vector<hydrometry::vertical_share>* shares) {
  std::vector<hydrometry::vertical> verticals;
  verticals.reserve(section.verticals.size());
  for (const measured_vertical& v : section.verticals) verticals.push_back({v.station, v.depth, v.heights, v.velocities});
  return hydrometry::mid_section(verticals, rules, shares);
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

  void add(const computed_section& computed) {
    const measured_section& section = computed.section;
    const hydrometry::section_figures& figures = computed.figures;
    const std::vector<hydrometry::vertical_share>& shares = computed.shares;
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
  if (!outputs_spare_inputs(files, options.report_path, options.plot_directory)) return 2;
  bool plots = !options.plot_directory.empty();
  if (plots) {
    std::string error;
    plots = make_folder(options.plot_directory, error);
    if (!plots) {
      std::fprintf(stderr, "%s: cannot make the plot folder (%s)\n", options.plot_directory.c_str(), error.c_str());
      status = 1;
    }
  }
  // Sections are held to the end: a section is small, and a file holds few.
  std::vector<computed_section> sections;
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
    while (!close_signal_received() && reader.next(section)) {
      computed_section computed;
      computed.figures = compute_section(section, options.extension, &computed.shares);
      computed.section = std::move(section);
      sections.push_back(std::move(computed));
    }
    if (!standard_input) std::fclose(stream);
    if (close_signal_received()) return interrupted_status();  // nothing written yet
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
  for (const computed_section& section : sections) table.add(section);
  table.finish();
  switch (check_table_output(stdout, true)) {
    case output_check::written: break;
    case output_check::interrupted: return interrupted_status();
    case output_check::failed: return 1;
  }

  // A close signal ends the run between two plots, or during the report
  // (which is then removed); the plots written stay.
  plot_names names;
  for (const computed_section& section : sections) {
    if (!plots) break;
    if (close_signal_received()) return interrupted_status();
    const std::string path = options.plot_directory + "/" + names.name_for(section.section.id) + ".svg";
    std::string error;
    if (!write_section_svg(path, section, options.extension, error)) {
      std::fprintf(stderr, "%s: cannot write the plot (%s)\n", path.c_str(), error.c_str());
      status = 1;
    }
  }
  if (!options.report_path.empty()) {
    std::string error;
    if (!write_section_report(options.report_path, report_heading_of(options), sections, options.extension, error)) {
      if (close_signal_received()) return interrupted_status();
      std::fprintf(stderr, "%s: cannot write the report (%s)\n", options.report_path.c_str(), error.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace rt::batch
