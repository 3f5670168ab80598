// The batch command's drawing: a profile drawn (velocity across, height up)
// on a Cairo surface or written as an SVG file, safe file names, a
// cross-section's plot, and the PDF report.
//
// A plot never draws more than most_plot_points points, however long the
// profile: plot_data keeps, for each of plot_height_steps steps of the
// height axis, the first and last point and the slowest and fastest point
// that the polyline passes there, which is all a reader can see.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <cairo.h>

#include "files/files.h"
#include "hydrometry/hydrometry.h"
#include "reading/reading.h"
#include "results/results.h"

namespace rt::batch {

inline constexpr double plot_width = 640;  // the SVG's size, in points
inline constexpr double plot_height = 480;

// The measured points' markers are filled with this colour and nothing else is.
inline constexpr double marker_red = 0.8, marker_green = 0.1, marker_blue = 0.1;

inline constexpr int plot_height_steps = 1024;
inline constexpr size_t most_plot_points = 4 * plot_height_steps;

// What a plot shows of one profile: the channel, the points kept for
// drawing (in the profile's order) and the spans of all its points.
struct plot_data {
  std::string id;
  float depth = 0;
  // The calculator's figures (NaN where there are none).
  double mean_velocity = 0, alfa = 0, beta = 0;
  std::vector<float> velocities;
  std::vector<float> heights;
  // The finite values' extremes over every point of the profile (0 and 0
  // when it has none).
  float lowest_velocity = 0, highest_velocity = 0;
  float lowest_height = 0, highest_height = 0;
  std::optional<power_law> law;
  // The profile extended below its lowest and above its highest point
  // (empty when it is not extended): points of the two parts, a NaN pair
  // between them.
  std::vector<float> extension_velocities;
  std::vector<float> extension_heights;
  std::string extension_rules;  // how, in words: "bottom power, top power, p = 1/6"
};

inline constexpr size_t most_extension_points = 2 * 24 + 1;

// The plot's data from a whole profile and its row, the profile extended
// by the rules: at most most_plot_points points.
plot_data make_plot_data(const measured_profile& profile, const profile_row& row,
                         const hydrometry::extension_rules& rules = {});

// The rules in words, for legends and reports: "bottom power, top power, p = 1/6".
std::string extension_rules_text(const hydrometry::extension_rules& rules);

// Writes the plot's data to a binary stream and reads it back; read_plot_data
// refuses a count above most_plot_points or an id longer than an input
// line (false).
bool write_plot_data(std::FILE* file, const plot_data& data);
bool read_plot_data(std::FILE* file, plot_data& data);

enum class plot_text { shown, left_out };

// Draws the plot into the rectangle (0, 0, width, height) of the context.
void draw_plot(cairo_t* context, double width, double height, const plot_data& data, plot_text text);

// Writes the plot as an SVG file at path (through a staged file); false
// with a reason in error.
bool write_plot_svg(const std::string& path, const plot_data& data, std::string& error);

// A cross-section drawn across (station) and down (depth below the
// surface): the bed through the verticals' depths, each vertical with its
// measured points, and the water coloured by velocity in classes with
// their colour bar. The velocity is each vertical's extended profile (by
// the rules) at the same share of the depth, interpolated between
// neighbouring verticals; white where the rules give none. A close signal
// stops the drawing within moments: draw_section_plot then returns false
// (the picture is incomplete), write_section_svg false with "interrupted"
// and nothing written.
bool draw_section_plot(cairo_t* context, double width, double height, const computed_section& section,
                       const hydrometry::extension_rules& rules);
bool write_section_svg(const std::string& path, const computed_section& section,
                       const hydrometry::extension_rules& rules, std::string& error);

// File names made from profile ids: no path separators, no control bytes,
// no leading dot, and never the same name twice (case aside).
class plot_names {
 public:
  // The name, without the extension.
  std::string name_for(const std::string& id);

 private:
  std::unordered_set<std::string> used_;  // lower case
  // Per name (lower case): the number its next copy tries first.
  std::unordered_map<std::string, uint64_t> next_number_;
};

// ---- The PDF report: a summary table of every profile
// and then one page per profile with its plot and numbers (or, for
// cross-sections, of every section and a page per section). The summary
// comes first but needs every row, so each profile's texts and plot data
// wait in a temporary file until the end: memory holds one profile's at a
// time, however many profiles and points the input has.

// What the first page says above the table.
struct report_heading {
  std::string title;               // also the document's Title
  std::string site;                // empty: no line
  std::string date;                // empty: no line
  std::vector<std::string> notes;  // one line each: how the figures were made
};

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
