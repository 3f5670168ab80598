// Private to compute/: a profile drawn with Cairo (velocity across, height
// up), as an SVG file or on any Cairo surface, and safe file names.
#pragma once

#include <string>
#include <unordered_set>

#include <cairo.h>

#include "compute/reader.h"
#include "compute/results.h"

namespace rt::batch {

inline constexpr double plot_width = 640;   // the SVG's size, in points
inline constexpr double plot_height = 480;

// The measured points' markers are filled with this colour and nothing else is.
inline constexpr double marker_red = 0.8, marker_green = 0.1, marker_blue = 0.1;

enum class plot_text { shown, left_out };

// Draws the plot into the rectangle (0, 0, width, height) of the context.
void draw_plot(cairo_t* context, double width, double height, const measured_profile& profile,
               const profile_row& row, plot_text text);

// Writes the plot as an SVG file at path (through a staged file); false
// with a reason in error.
bool write_plot_svg(const std::string& path, const measured_profile& profile, const profile_row& row,
                    std::string& error);

// File names made from profile ids: no path separators, no control bytes,
// no leading dot, and never the same name twice (case aside).
class plot_names {
 public:
  // The name, without the extension.
  std::string name_for(const std::string& id);

 private:
  std::unordered_set<std::string> used_;  // lower case
};

}  // namespace rt::batch
