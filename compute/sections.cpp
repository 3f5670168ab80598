// The batch command over files of cross-sections: read, computed by the
// mid-section method, and written as a table of sections (and of their
// verticals when asked), plots and a report.
#include <utility>
#include <vector>

#include "compute/runner.h"
#include "compute/runs.h"
#include "drawing/drawing.h"
#include "messages/messages.h"
#include "reading/reading.h"
#include "results/results.h"

namespace rt::batch {

namespace {

// Sections are held to the end: a section is small, and a file holds few.
// The CSV follows the first file read: semicolons and decimal commas, or
// commas and decimal points.
struct read_sections {
  std::vector<computed_section> sections;
  char separator = ',';
  bool decimal_comma = false;
  bool convention_found = false;
};

void read_file(batch_runner& runner, const compute_options& options, const std::string& path, read_sections& read) {
  open_input input = runner.open(path);
  if (input.stream == nullptr) return;
  section_reader reader(input.stream, input.name, input.stem, stderr);
  reader.allow_wall_edges(options.section_rules.edge_coefficient > 0);
  reader.set_before_message([&runner] { runner.progress().erase(); });
  measured_section section;
  while (!runner.signalled() && reader.next(section)) {
    computed_section computed;
    computed.figures = compute_section(section, options.extension, &computed.shares, options.section_rules);
    computed.section = std::move(section);
    if (!yields_figure(computed)) runner.mark_failed();  // nothing measured is no result
    read.sections.push_back(std::move(computed));
  }
  runner.close(input);
  if (runner.signalled()) return;
  runner.finished(input, reader, reader.skipped_sections());
  if (!read.convention_found && !reader.empty()) {
    read.convention_found = true;
    read.decimal_comma = reader.separator() == ';' && reader.decimal_comma_seen();
    read.separator = read.decimal_comma ? ';' : ',';
  }
}

// A close signal ends the run between two plots, or during the report
// (which is then removed); the plots written stay.
void draw(batch_runner& runner, const compute_options& options, const std::vector<computed_section>& sections) {
  plot_names names;
  for (const computed_section& section : sections) {
    if (!runner.plotting() || runner.signalled()) break;
    const std::string path = options.plot_directory + "/" + names.name_for(section.section.id) + ".svg";
    std::string error;
    if (!write_section_svg(path, section, options.extension, error) && !runner.signalled()) {
      runner.fail(path + ": " + translate_with("cannot write the plot (%s)", {error}));
    }
  }
  if (options.report_path.empty() || runner.stopped()) return;
  std::string error;
  if (!write_section_report(options.report_path, report_heading_of(options), sections, options.extension, error) &&
      !runner.signalled()) {
    runner.fail(options.report_path + ": " + translate_with("cannot write the report (%s)", {error}));
  }
}

}  // namespace

int run_sections(const compute_options& options) {
  batch_runner runner(options);
  if (!runner.start()) return runner.finish();
  read_sections read;
  for (const std::string& path : runner.files()) {
    read_file(runner, options, path, read);
    if (runner.stopped()) return runner.finish();  // nothing written yet
  }
  section_table table(stdout, table_format_for(options.format), options.verticals, read.separator,
                      read.decimal_comma);
  for (const computed_section& section : read.sections) table.add(section);
  table.finish();
  runner.check_output(true);
  if (!runner.stopped()) draw(runner, options, read.sections);
  return runner.finish();
}

}  // namespace rt::batch
