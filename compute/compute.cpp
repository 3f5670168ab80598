// The batch command: every input in turn, one profile at a time, into the
// table, the plots and the report.
#include "compute/compute.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "compute/plot.h"
#include "compute/reader.h"
#include "compute/report.h"
#include "compute/results.h"
#include "compute/section.h"
#include "compute/table.h"
#include "platform/platform.h"

namespace rt {

namespace batch {

std::string file_stem(const std::string& path) {
  if (path == "-") return "stdin";
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name.empty() ? "profile" : name;
}

}  // namespace batch

namespace {

using namespace batch;

bool make_folder(const std::string& path, std::string& error) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    error = "not a folder";
    return false;
  }
  if (mkdir(path.c_str(), 0777) == 0) return true;
  error = std::strerror(errno);
  return false;
}

class batch_run {
 public:
  explicit batch_run(const compute_options& options) : options_(options) {}

  int run() {
    if (!options_.plot_directory.empty()) {
      std::string error;
      plots_ = make_folder(options_.plot_directory, error);
      if (!plots_) fail(options_.plot_directory + ": cannot make the plot folder (" + error + ")");
    }
    if (!options_.report_path.empty()) {
      std::string error;
      reporting_ = report_.open(options_.report_path, error);
      if (!reporting_) fail(options_.report_path + ": cannot write the report (" + error + ")");
    }
    std::vector<std::string> files = options_.files;
    if (files.empty()) files.push_back("-");
    for (const std::string& file : files) {
      if (!read_file(file)) break;
    }
    if (!table_) start_table(',', false);
    table_->finish();
    if (reporting_ && !interrupted_) {
      std::string error;
      if (!report_.finish(error)) fail(options_.report_path + ": cannot write the report (" + error + ")");
    }
    std::fflush(stdout);
    return status_;
  }

 private:
  void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    status_ = 1;
  }

  void start_table(char separator, bool decimal_comma) {
    const table_format format = table_format_for(options_.format);
    // The CSV follows the first file: semicolons and decimal commas, or
    // commas and decimal points.
    const bool semicolons = separator == ';' && decimal_comma;
    table_.emplace(stdout, format, semicolons ? ';' : ',', semicolons);
  }

  // False when a signal asked the run to end.
  bool read_file(const std::string& path) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? std::string(standard_input_name) : path;
    std::FILE* stream = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
      fail(name + ": cannot open (" + std::strerror(errno) + ")");
      return true;
    }
    profile_reader reader(stream, name, file_stem(path), stderr);
    measured_profile profile;
    bool ended = false;
    while (reader.next(profile)) {
      if (close_signal_received()) {
        interrupted_ = true;
        ended = true;
        break;
      }
      if (!table_) start_table(reader.separator(), reader.decimal_comma_seen());
      take(profile);
    }
    if (!standard_input) std::fclose(stream);
    if (ended) {
      report_.abandon();
      fail(name + ": stopped by a signal");
      return false;
    }
    if (reader.stream_failed() || reader.skipped_profiles() > 0) status_ = 1;
    if (reader.empty() && !reader.stream_failed()) {
      fail(name + ": empty input: no header and point rows");
    }
    return true;
  }

  void take(const measured_profile& profile) {
    const profile_row row = compute_row(profile, options_.extension);
    table_->write(row);
    if (plots_) {
      const std::string path = options_.plot_directory + "/" + plot_names_.name_for(row.id) + ".svg";
      std::string error;
      if (!write_plot_svg(path, profile, row, error)) fail(path + ": cannot write the plot (" + error + ")");
    }
    if (reporting_) report_.add(profile, row);
  }

  const compute_options& options_;
  int status_ = 0;
  bool plots_ = false;
  bool reporting_ = false;
  bool interrupted_ = false;
  std::optional<table_writer> table_;
  plot_names plot_names_;
  report_writer report_;
};

}  // namespace

int run_compute(const compute_options& options) {
  set_extended_precision();
  if (options.section) return run_sections(options);
  return batch_run(options).run();
}

const char* compute_input_help() {
  return R"(Input: delimited text with a header line; one row per measured point.
  The separator is found from the header: comma, semicolon or tab. With
  semicolons a decimal comma is accepted too (0,85). Blank lines (or lines
  of separators alone) and lines starting with # are skipped; UTF-8 with or
  without a byte-order mark; CRLF line ends are accepted.

Columns, by header name (any case, any order; other columns are ignored):
  profile  the profile's name (optional: without it the file is one profile)
  H        flow depth (m)
  B        bottom width (m)
  Z        side slope, horizontal per 1 vertical
  Y        height of the point above the bed (m)
  V        velocity at that point (m/s)
  The rows of a profile are consecutive and are taken in file order (an id
  that comes back after another profile starts a profile of its own). H, B
  and Z may be given on the profile's first row only, or on every row, where
  they must agree. Numbers follow the calculator's own entry rules for
  single-precision values: no plus sign, no leading zero such as 01, at
  most 8 significant digits with a fraction, E for the exponent (1.5E-3).

Example:
  profile,H,B,Z,Y,V
  P1,1.2,3,1.5,0.1,0.5
  P1,,,,0.6,0.8
  P1,,,,1.2,0.9

Cross-sections (--section): one row per measured point, with the columns
  section  the section's name (optional: without it the file is one section)
  station  distance across the section (m); also estaca, distance, distância
  H        depth at that station (m)
  Y, V     height of the point above the bed (m) and its velocity (m/s);
           D, the point's depth below the surface, instead of Y: Y = H - D
  A unit may follow a name, in metres (and m/s for V) only: H (m), V [m/s].
  The rows of a vertical share its station and H, its points from the bed
  up or from the surface down; stations increase across the section. A
  bank or an edge is a row with H = 0 and no Y (or D) and V. Each
  vertical's profile is extended as for profiles, and the section is
  summed by the mid-section method: one row per section with section,
  verticals, width, A, Q, V, ALFA and BETA; --verticals adds each
  vertical's station, H, width b, discharge per metre q, mean velocity v
  and share of Q.

Output: one row per profile: profile, N, H, B, Z, T, A, VM, ALFA, BETA, Q,
  m, ALFA_m, BETA_m, VM_x, Q_x, ALFA_x, BETA_x, coverage, warnings.
  T to Q are the calculator's, from the lowest to the highest point; m is
  the fitted power law v = a y^(1/m) and ALFA_m, BETA_m its coefficients
  over the trapezoid. VM_x, Q_x, ALFA_x and BETA_x extend the profile to
  the bed and the surface (--top, --bottom, --exponent) and are computed in
  double precision. Faults are reported on standard error as FILE:LINE:
  what is wrong (the text found); the profile is then skipped and the exit
  status is 1.
)";
}

}  // namespace rt
