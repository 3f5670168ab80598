// The sections' tables: a row per section with its warnings (and, when
// asked, per vertical, or per panel by the mean-section method) as aligned
// text, CSV or JSON.
#include "results/results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <span>
#include <string_view>

#include "kernel/kernel.h"

namespace rt::batch {

namespace {

// The section's columns: its name, the figures, the uncertainty of Q (one
// standard deviation and 95 %, in percent), and the warnings.
constexpr const char* section_headers[] = {"section", "verticals", "width", "A", "Q", "V",
                                           "ALFA", "BETA", "uQ", "uQ95", "warnings"};
// The warnings column is always the last one. json_object and write_aligned find it by comparing a
// header's name with this entry, not by its position.
constexpr size_t warnings_column = std::size(section_headers) - 1;
constexpr const char* vertical_headers[] = {"station", "H", "b", "q", "v", "share", "rule"};
// The rule column is also found by its name. A vertical the standard rule refused has a blank
// here, and JSON writes that as null.
constexpr size_t rule_column = std::size(vertical_headers) - 1;
// By the mean-section method the rows under a section are its panels.
constexpr const char* panel_headers[] = {"from", "to", "width", "mean_depth", "mean_velocity", "q", "share"};

using text_row = std::vector<std::string>;

// write_shortest_form returns the end of what it wrote, so the string holds exactly those bytes of
// the stack buffer.
std::string station_text(double station) {
  char text[shortest_form_room];
  return std::string(text, write_shortest_form(text, station));
}

// A share is a fraction. With three significant digits, 0.0125 becomes "1.25%" and 0.5 becomes
// "50%".
std::string percent_text(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g%%", share * 100);
  return text;
}

}  // namespace

// Warnings come in a fixed order: the refused station first, then one note per vertical, then the
// section-wide ones. Bank verticals get no note of their own.
std::vector<std::string> section_warnings(const computed_section& computed) {
  const hydrometry::section_figures& figures = computed.figures;
  std::vector<std::string> warnings;
  if (figures.refused_station) {
    warnings.push_back("station " + station_text(*figures.refused_station) +
                       ": the points form no standard layout (--vertical-rule standard)");
  }
  for (const hydrometry::vertical_share& vertical : computed.shares) {
    if (vertical.rule == hydrometry::vertical_rule::bank) continue;
    const std::string station = "station " + station_text(vertical.station);
    // The refused station already has its own warning above, so this skips a second note for it.
    if (figures.refused_station && *figures.refused_station == vertical.station) continue;
    // A non-finite unit discharge means the rules kept none of the vertical's depth. Only a
    // vertical with a finite unit discharge can report a fraction left out.
    if (!std::isfinite(vertical.unit_discharge)) {
      warnings.push_back(station + ": nothing measured (the rules keep none of its depth)");
    } else if (vertical.left_out > 0) {
      // ALFA and BETA take every vertical's extended profile.
      warnings.push_back(station + ": " + percent_text(vertical.left_out) + " of the depth left out of its profile");
    }
  }
  // Written as a negation so that a NaN area warns as well as a zero or negative one.
  if (!(figures.area > 0)) warnings.push_back("zero flow area");
  // This warns only when a discharge exists; with no discharge, a missing ALFA is not reported on
  // its own.
  if (std::isfinite(figures.discharge) && !std::isfinite(figures.alfa)) {
    warnings.push_back("ALFA and BETA not available: the extended profiles carry no flow");
  }
  if (!std::isfinite(figures.uncertainty)) {
    // The reason about three verticals is given only when the discharge is finite and nonzero;
    // otherwise the bare note is used.
    warnings.push_back(std::isfinite(figures.discharge) && figures.discharge != 0
                           ? "uncertainty not available: fewer than three verticals with measured neighbours"
                           : "uncertainty not available");
  }
  return warnings;
}

// A NaN or infinite discharge means the section yields no figure.
bool yields_figure(const computed_section& computed) { return std::isfinite(computed.figures.discharge); }

void section_table::add(const computed_section& computed) {
  const measured_section& section = computed.section;
  const hydrometry::section_figures& figures = computed.figures;
  const std::vector<hydrometry::vertical_share>& shares = computed.shares;
  // CSV and JSON write the double's shortest form. Text goes through float, so people see fewer
  // digits.
  const bool exact = format_ != table_format::text;
  // Nothing measured is no number: blank, and null in JSON.
  auto number = [&](double value) { return std::isfinite(value) ? number_text(value, exact, decimal_comma_) : ""; };
  std::string joined;
  // The warnings are joined with "; ", which is the separator json_object splits on to rebuild the
  // list.
  for (const std::string& warning : section_warnings(computed)) joined += (joined.empty() ? "" : "; ") + warning;
  const double uncertainty = figures.uncertainty * 100;  // percent
  // uQ and uQ95 are in percent. An uncertainty of 0.034 shows as 3.4 in uQ and 6.8 in uQ95.
  text_row row = {section.id,           std::to_string(figures.verticals), number(figures.width),
                  number(figures.area), number(figures.discharge),         number(figures.velocity),
                  number(figures.alfa), number(figures.beta),              number(uncertainty),
                  number(2 * uncertainty), joined};
  static_assert(std::size(section_headers) == 11);
  std::vector<text_row> vertical_rows;
  // Every added section overwrites panels_, so the method of the last section added decides which
  // headers under_headers gives for the whole table.
  panels_ = figures.method == hydrometry::section_method::mean_section;
  if (panels_) {
    std::vector<hydrometry::panel> panels;
    // The panels come back through the pointer; the call's return value is not used here.
    hydrometry::mean_section(shares, figures, &panels);
    for (const hydrometry::panel& panel : panels) {
      vertical_rows.push_back({number(panel.from), number(panel.to), number(panel.width), number(panel.depth),
                               number(panel.velocity), number(panel.unit_discharge), number(panel.share)});
    }
  }
  for (const hydrometry::vertical_share& share : shares) {
    // The rows under a section are either its panels or its verticals, never both.
    if (panels_) break;
    const bool refused = figures.refused_station && *figures.refused_station == share.station;
    vertical_rows.push_back({number(share.station), number(share.depth), number(share.width),
                             number(share.unit_discharge), number(share.mean_velocity), number(share.share),
                             refused ? std::string() : hydrometry::vertical_rule_name(share.rule)});
  }
  // sections_ and verticals_of_ grow together, so index i in one matches index i in the other;
  // every writer relies on this.
  sections_.push_back(row);
  verticals_of_.push_back(std::move(vertical_rows));
}


std::span<const char* const> section_table::under_headers() const {
  if (panels_) return panel_headers;
  return vertical_headers;
}

// Rows are only collected by add. Nothing is written until finish picks the writer for the format.
void section_table::finish() {
  switch (format_) {
    case table_format::csv: write_csv(); break;
    case table_format::json: write_json(); break;
    case table_format::text: write_text(); break;
  }
}


// With the verticals, one row per vertical that starts with its section's figures.
void section_table::write_csv() {
  text_row header(std::begin(section_headers), std::end(section_headers));
  // With verticals, each line carries the 11 section columns followed by the under-headers.
  if (verticals_) header.insert(header.end(), under_headers().begin(), under_headers().end());
  put(csv_line(header, separator_));
  for (size_t i = 0; i < sections_.size(); ++i) {
    // When verticals are on, a section with no vertical rows writes no line at all.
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


// A JSON object's members (without its closing brace): numbers where the
// field is one (null where blank), texts for the section's name and the
// vertical's rule, the warnings as a list.
std::string section_table::json_object(const text_row& fields, std::span<const char* const> names, size_t first_text) {
  // The closing brace is left off so that write_json can add a by_vertical or by_panel list first.
  // Fields before first_text are strings: the section's name for sections (first_text 1), none for
  // the rows beneath (0).
  std::string object = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) object += ", ";
    const std::string& field = fields[i];
    object += json_string(names[i]) + ": ";
    const std::string_view name = names[i];
    if (name == section_headers[warnings_column]) {
      object += "[";
      // The warnings are split back on "; ". For "a; b", end is 1 and gives "a", start moves to 3,
      // then end is the size and gives "b". An empty field gives [].
      for (size_t start = 0; start < field.size();) {
        const size_t end = std::min(field.find("; ", start), field.size());
        object += (start == 0 ? "" : ", ") + json_string(field.substr(start, end - start));
        start = end + 2;
      }
      object += "]";
    } else if (i < first_text) {
      object += json_string(field);
    } else if (name == vertical_headers[rule_column]) {
      object += field.empty() ? "null" : json_string(field);  // a vertical the standard rule refused
    } else {
      // Other fields are already number text; a blank field becomes null.
      object += field.empty() ? "null" : field;
    }
  }
  return object;
}


void section_table::write_json() {
  put("[");
  for (size_t i = 0; i < sections_.size(); ++i) {
    // Each object goes on its own line indented by two spaces, with a comma before every one but
    // the first.
    put(i == 0 ? "\n  " : ",\n  ");
    put(json_object(sections_[i], section_headers, 1));
    if (verticals_) {
      put(panels_ ? ", \"by_panel\": [" : ", \"by_vertical\": [");
      for (size_t k = 0; k < verticals_of_[i].size(); ++k) {
        put(k == 0 ? "\n    " : ",\n    ");
        // Each row object beneath is closed here; the section's own object is closed at the end of
        // the loop, after its list.
        put(json_object(verticals_of_[i][k], under_headers(), 0) + "}");
      }
      put("]");
    }
    put("}");
  }
  // No sections gives "[]".
  put(sections_.empty() ? "]\n" : "\n]\n");
}


// The first column (the section's name, as terminal_text shows it) and the
// texts' columns (warnings, rule) to the left, the numbers to the right. A
// name of more than 100 bytes takes its own width on its row.
void section_table::write_aligned(const text_row& header, const std::vector<text_row>& rows) {
  constexpr size_t widest_aligned_text = 100;
  // Each width starts at its header's length and grows to fit the longest field in that column.
  std::vector<size_t> widths(header.size());
  for (size_t i = 0; i < header.size(); ++i) widths[i] = header[i].size();
  std::vector<std::string> names;
  for (const text_row& row : rows) {
    names.push_back(terminal_text(row[0]));
    // A name over 100 bytes widens no column; only its own row runs past the others.
    if (names.back().size() <= widest_aligned_text) widths[0] = std::max(widths[0], names.back().size());
    for (size_t i = 1; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  auto write_line = [&](const text_row& fields, const std::string& name) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& field = i == 0 ? name : fields[i];
      // A field wider than its column gets no padding rather than a negative count.
      const std::string padding(widths[i] > field.size() ? widths[i] - field.size() : 0, ' ');
      if (i != 0) line += "  ";
      // The first column is always text. The other text columns are recognised by their header's
      // name.
      const bool text = i == 0 || header[i] == section_headers[warnings_column] ||
                        header[i] == vertical_headers[rule_column];
      line += text ? field + padding : padding + field;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    put(line + "\n");
  };
  // The header's own first name is not passed through terminal_text.
  write_line(header, header[0]);
  for (size_t k = 0; k < rows.size(); ++k) write_line(rows[k], names[k]);
}


void section_table::write_text() {
  write_aligned(text_row(std::begin(section_headers), std::end(section_headers)), sections_);
  if (!verticals_) return;
  // The second table repeats the section's name before each vertical or panel row. The blank line
  // put below separates it from the sections' table.
  text_row header = {"section"};
  header.insert(header.end(), under_headers().begin(), under_headers().end());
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

}  // namespace rt::batch
