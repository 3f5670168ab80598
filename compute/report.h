// Private to compute/: the PDF report, a summary table of every profile
// and then one page per profile with its plot and numbers (or, for
// cross-sections, of every section and a page per section). The summary
// comes first but needs every row, so each profile's texts and plot data
// wait in a temporary file until the end: memory holds one profile's at a
// time, however many profiles and points the input has.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "compute/plot.h"
#include "compute/results.h"
#include "compute/section.h"
#include "compute/staged_file.h"

namespace rt::batch {

// What the first page says above the table.
struct report_heading {
  std::string title;               // also the document's Title
  std::string site;                // empty: no line
  std::string date;                // empty: no line
  std::vector<std::string> notes;  // one line each: how the figures were made
};

// The report's heading from the options: the title given or the inputs'
// names, the site and the date, how the figures were made.
report_heading report_heading_of(const compute_options& options);

class report_writer {
 public:
  report_writer() = default;
  report_writer(const report_writer&) = delete;
  report_writer& operator=(const report_writer&) = delete;
  ~report_writer();

  // Starts the report at path; false with a reason in error.
  bool open(const std::string& path, const report_heading& heading, std::string& error);
  void add(const plot_data& plot, const profile_row& row);
  // Draws every page and renames the file into place; false with a reason.
  bool finish(std::string& error);
  // Drops the report: nothing is left under its name.
  void abandon();

 private:
  staged_file file_;
  report_heading heading_;
  std::FILE* entries_ = nullptr;  // each profile's texts and plot data, in order
  bool entries_failed_ = false;
  uint64_t count_ = 0;
};

// A report of cross-sections at path: a summary of the sections, then a
// page per section with its plot, its figures and its verticals (on
// further pages when they do not fit); false with a reason in error, and
// nothing left at path, when it fails or a close signal stops it.
bool write_section_report(const std::string& path, const report_heading& heading,
                          std::span<const computed_section> sections, const hydrometry::extension_rules& rules,
                          std::string& error);

}  // namespace rt::batch
