// Cross-sections: read, computed by the mid-section method, and written as
// a table of sections (and of their verticals when asked), plots and a
// report.
//
// Sections: reading | the tables | the run
#include "compute/runs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "drawing/drawing.h"
#include "files/files.h"
#include "results/results.h"
#include "hydrometry/hydrometry.h"

namespace rt::batch {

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
