// The sections' tables: a row per section (and, when asked, per vertical)
// as aligned text, CSV or JSON.
#include "results/results.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace rt::batch {

namespace {

constexpr const char* section_headers[] = {"section", "verticals", "width", "A", "Q", "V", "ALFA", "BETA"};
constexpr const char* vertical_headers[] = {"station", "H", "b", "q", "v", "share"};

using text_row = std::vector<std::string>;

}  // namespace

void section_table::add(const computed_section& computed) {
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


std::string section_table::json_object(const text_row& fields, std::span<const char* const> names, size_t first_text) {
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


void section_table::write_json() {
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


// The first column (the section's name, as terminal_text shows it) to the
// left, the numbers to the right. A name of more than 100 bytes takes its
// own width on its row.
void section_table::write_aligned(const text_row& header, const std::vector<text_row>& rows) {
  constexpr size_t widest_aligned_text = 100;
  std::vector<size_t> widths(header.size());
  for (size_t i = 0; i < header.size(); ++i) widths[i] = header[i].size();
  std::vector<std::string> names;
  for (const text_row& row : rows) {
    names.push_back(terminal_text(row[0]));
    if (names.back().size() <= widest_aligned_text) widths[0] = std::max(widths[0], names.back().size());
    for (size_t i = 1; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  auto write_line = [&](const text_row& fields, const std::string& name) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& field = i == 0 ? name : fields[i];
      const std::string padding(widths[i] > field.size() ? widths[i] - field.size() : 0, ' ');
      if (i != 0) line += "  ";
      line += i == 0 ? field + padding : padding + field;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    put(line + "\n");
  };
  write_line(header, header[0]);
  for (size_t k = 0; k < rows.size(); ++k) write_line(rows[k], names[k]);
}


void section_table::write_text() {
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

}  // namespace rt::batch
