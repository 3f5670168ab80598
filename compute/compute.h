// The batch command: measured profiles read from delimited text files,
// computed with the calculator's own arithmetic, written as a table, and
// optionally drawn as plots and a report.
#pragma once

#include <string>
#include <vector>

#include "hydrometry/hydrometry.h"

namespace rt {

enum class output_format { automatic, text, csv, json };  // automatic: text on a terminal, csv otherwise

struct compute_options {
  output_format format = output_format::automatic;
  std::string plot_directory;      // empty: no plots
  std::string report_path;         // empty: no report
  std::vector<std::string> files;  // empty or "-": standard input
  // How each profile goes on to the bed and the surface for VM_x, Q_x,
  // ALFA_x and BETA_x (--top, --bottom, --exponent).
  hydrometry::extension_rules extension;
  // --section: the files hold cross-sections, one row per measured point
  // with its station; --verticals lists each section's verticals as well.
  bool section = false;
  bool verticals = false;
};

// Runs the batch command; returns the process exit status (0 all computed,
// 1 a profile skipped or a file unreadable).
int run_compute(const compute_options& options);

// The input format explained with an example, for `compute --help`.
const char* compute_input_help();

}  // namespace rt
