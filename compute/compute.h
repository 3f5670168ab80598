// The batch command: measured profiles read from delimited text files,
// computed with the calculator's own arithmetic, written as a table, and
// optionally drawn as plots and a report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
  // How a section's verticals are taken (--vertical-rule,
  // --surface-coefficient, --edge-coefficient).
  hydrometry::section_rules section_rules;
};

// Runs the batch command; returns the process exit status (0 all computed,
// 1 a profile skipped or a file unreadable).
int run_compute(const compute_options& options);

// The input format explained with an example, for `compute --help`.
std::string compute_input_help();

// ---- The same numbers for other front ends (the Python module) --------------
// Every entry below sets the extended precision on the calling thread for
// the call and gives the caller's floating-point control word back; none of
// them can end the process; they may run on several threads at once.

// The runtime error the calculator's own road raises when VM, ALFA or BETA
// is not finite: the result line cannot format it.
inline constexpr const char* unformattable_result_error = "Illegal function call at statement 48";

// One profile's figures as the command prints them: the calculator's
// singles widened exactly to doubles; empty where the command prints nothing.
struct profile_figures {
  std::string id;
  uint64_t points = 0;                                              // N
  double depth = 0, bottom_width = 0, slope = 0;                    // H, B, Z
  double surface_width = 0, area = 0;                               // T, A
  std::optional<double> mean_velocity, alfa, beta, discharge;       // VM, ALFA, BETA, Q
  std::optional<double> exponent, alfa_power_law, beta_power_law;   // m, ALFA_m, BETA_m
  std::optional<double> mean_velocity_x, discharge_x, alfa_x, beta_x;  // VM_x, Q_x, ALFA_x, BETA_x
  double coverage = 0;
  std::vector<std::string> warnings;
  std::string calculator_error;  // the error the calculator's road raises; empty when none
  bool has_figure = false;       // false when not one figure can be given (zero depth, for one)
  // Why the channel is refused ("H is negative", ...), as the command
  // refuses such a profile: then nothing is computed (no figure, T and A
  // 0); empty for a channel water can stand in.
  std::string fault;
};

// The table's columns in the command's order, and a row's number in one of
// them: NaN where the command prints nothing and for the columns of texts
// (profile, warnings).
const std::vector<std::string>& figure_columns();
double figure_value(const profile_figures& figures, size_t column);

// One profile from its points in the order measured (heights and velocities
// of the same length), H, B and Z; a channel the command refuses (see
// profile_figures::fault) is not computed.
profile_figures compute_profile(std::span<const float> velocities, std::span<const float> heights, float depth,
                                float bottom_width, float slope, std::string id = {},
                                const hydrometry::extension_rules& rules = {});

// A column name of a table's header as the command reads it (any case,
// accents, Portuguese names, a unit in brackets): column is "profile", "H",
// "B", "Z", "Y", "V", "D", "station" or "section", empty for a name it does
// not know; scaled when the unit is not the metre (m/s for V). False with
// the reason in why for a unit the column does not take.
struct table_heading {
  std::string column;
  bool scaled = false;
};
bool read_table_heading(std::string_view name, table_heading& heading, std::string& why);

// Doubles rounded once each to the nearest single (ties to even), whatever
// rounding mode the caller has set.
void round_to_singles(std::span<const double> values, std::span<float> singles);

// A decimal text read as the command reads a value from a file; empty when
// it is not a number (the reason in why).
std::optional<float> read_decimal(std::string_view text, std::string* why = nullptr);

// A table of profiles: one row per profile read without a fault, in input
// order, and a message for each fault in the command's form (FILE:LINE:
// what is wrong (the text found)).
struct figures_table {
  std::vector<profile_figures> rows;
  std::vector<std::string> messages;
  bool failed = false;  // a fault was found, or the input could not be read
};

// Every profile of a delimited text file (the command's input format).
figures_table compute_table_file(const std::string& path, const hydrometry::extension_rules& rules = {});

// The same for delimited text held in memory; messages call it name.
figures_table compute_table_text(std::string_view text, const std::string& name,
                                 const hydrometry::extension_rules& rules = {});

// Point rows given column by column (a data frame): NaN marks an empty
// cell, as an empty field of a file. Rows of one profile are consecutive
// and share a profile index (an index that comes back after another starts
// a profile of its own); H, B and Z may be given on a profile's first row
// only. Messages call the rows "NAME row K", K counted from 0.
struct point_columns {
  std::string name;
  std::span<const int64_t> profile;  // an index into profile_names, per row; empty: one profile
  std::vector<std::string> profile_names;
  std::span<const float> depth, bottom_width, slope, heights, velocities;
};
figures_table compute_table_columns(const point_columns& columns, const hydrometry::extension_rules& rules = {});

// Cross-sections read by the command's section reader (`compute
// --section`), each summed by the mid-section method with its verticals'
// shares (each vertical taken by the section rules), in input order;
// messages as for tables.
struct section_result {
  std::string id;
  hydrometry::section_figures figures;
  std::vector<hydrometry::vertical_share> verticals;
};
struct sections_table {
  std::vector<section_result> sections;
  std::vector<std::string> messages;
  bool failed = false;
};
sections_table compute_sections_file(const std::string& path, const hydrometry::extension_rules& rules = {},
                                     const hydrometry::section_rules& section_rules = {});
sections_table compute_sections_text(std::string_view text, const std::string& name,
                                     const hydrometry::extension_rules& rules = {},
                                     const hydrometry::section_rules& section_rules = {});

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
