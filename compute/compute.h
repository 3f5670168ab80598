// The batch command: measured profiles read from delimited text files,
// computed with the calculator's own arithmetic, written as a table, and
// optionally drawn as plots and a report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hydrometry/hydrometry.h"

namespace rt {

enum class output_format { automatic, text, csv, json };  // automatic: text on a terminal, csv otherwise

struct compute_options {
  output_format format = output_format::automatic;
  std::string plot_directory;      // empty: no plots
  std::string report_path;         // empty: no report
  std::string title;               // the report's title; empty: the inputs' names
  std::string site;                // the report's site line; empty: none
  std::string date;                // the report's date line; empty: none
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

// A number as files write it (an optional sign, digits with at most one
// decimal point, an optional exponent with E or D), in unit ("m", "cm",
// "mm", "ft", "m/s", "cm/s", "mm/s", "ft/s"; empty for none), converted to
// metres exactly and rounded once to single; a text the calculator's line
// entry accepts, without a unit, reads exactly as it reads it. False with
// the reason in why.
bool read_measured_number(std::string_view text, std::string_view unit, float& value, std::string& why);

// The height above the bed of a point depth_below_surface under a surface
// at depth (both texts as above, in unit): Y = H - D exactly, rounded once.
bool height_from_depth(std::string_view depth, std::string_view depth_below_surface, std::string_view unit,
                       float& height, std::string& why);

}  // namespace rt
