// The profile plot.
//
// Sections: scales and ticks | drawing | SVG files | file names
#include "compute/plot.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <cairo-svg.h>

#include "compute/staged_file.h"
#include "compute/table.h"

namespace rt::batch {

namespace {

// ==== Scales and ticks ===========================================================

// The span one axis shows: the finite values given, widened a little and
// never empty.
struct axis_range {
  // The span starts as 0 to 1 and include only widens it, so every axis covers 0 to 1 whatever the
  // data; non-finite values leave it unchanged.
  double low = 0;
  double high = 1;

  void include(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // Call once, after every include. An empty span gets width 1. Then 5% is added above, and below
  // only when low is negative, so an axis starting at 0 keeps 0 on its edge. Example: 0 to 2
  // becomes 0 to 2.1; -1 to 3 becomes -1.2 to 3.2.
  void finish() {
    if (!(high > low)) high = low + 1;
    const double margin = (high - low) * 0.05;
    low -= low < 0 ? margin : 0;
    high += margin;
  }
};

// A step of 1, 2 or 5 times a power of ten giving about six ticks.
double tick_step(const axis_range& range) {
  // Example: a span of 0 to 1.05 gives rough 0.175 and power 0.1. Factor 1 gives 0.1, too small,
  // so 0.2 is returned, for ticks 0, 0.2, ..., 1.0.
  const double rough = (range.high - range.low) / 6;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // Reached when rough is above five times power. Example: rough 0.6 with power 0.1 gives 1.
  return 10 * power;
}

// Room around the data frame, in the context's units, for tick labels, axis titles and the title
// line.
constexpr double margin_left = 72, margin_right = 20, margin_top = 44, margin_bottom = 48;
constexpr double tick_length = 5;
// A cap on ticks per axis, so each tick loop ends even where the step would give far more.
constexpr int most_ticks = 40;
constexpr double marker_radius = 3.5;

// Maps data to coordinates inside the frame (left, top, width, height) using finished ranges,
// whose high must be above low.
struct plot_area {
  double left, top, width, height;
  axis_range velocity, height_range;

  double x(double velocity_value) const {
    return left + (velocity_value - velocity.low) / (velocity.high - velocity.low) * width;
  }
  // Heights are flipped because Cairo's y grows downward: height_range.low lands on the bottom
  // edge and high on the top edge.
  double y(double height_value) const {
    return top + height - (height_value - height_range.low) / (height_range.high - height_range.low) * height;
  }
};

// align_x and align_y are fractions of the text's ink box: 0 puts its left (top) edge at x (y),
// 0.5 centres it, and 1 puts its right (bottom) edge there. Subtracting the bearings places the
// ink rather than the baseline origin.
void show_text(cairo_t* context, const std::string& text, double x, double y, double align_x, double align_y) {
  cairo_text_extents_t extents;
  cairo_text_extents(context, text.c_str(), &extents);
  cairo_move_to(context, x - extents.width * align_x - extents.x_bearing, y - extents.height * align_y - extents.y_bearing);
  cairo_show_text(context, text.c_str());
}

std::string tick_text(double value, double step) {
  // Ticks come from repeated addition, so one meant to be 0 can come out as a residue of order
  // 1e-17, which %g would print in exponent form. Anything under a billionth of a step prints as
  // 0.
  if (std::fabs(value) < step * 1e-9) value = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void draw_axes(cairo_t* context, const plot_area& area, plot_text text) {
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_set_line_width(context, 1);
  cairo_rectangle(context, area.left, area.top, area.width, area.height);
  cairo_stroke(context);
  cairo_set_font_size(context, 10);

  const double x_step = tick_step(area.velocity);
  int ticks = 0;
  // Ticks run from the first multiple of the step at or above the low end up to the high end.
  // Labels are centred under their ticks, with their top 8 below the frame.
  for (double v = std::ceil(area.velocity.low / x_step) * x_step; v <= area.velocity.high && ticks < most_ticks;
       v += x_step, ++ticks) {
    const double x = area.x(v);
    cairo_move_to(context, x, area.top + area.height);
    cairo_line_to(context, x, area.top + area.height + tick_length);
    cairo_stroke(context);
    if (text == plot_text::shown) show_text(context, tick_text(v, x_step), x, area.top + area.height + 8, 0.5, 0);
  }
  const double y_step = tick_step(area.height_range);
  ticks = 0;
  for (double h = std::ceil(area.height_range.low / y_step) * y_step; h <= area.height_range.high && ticks < most_ticks;
       h += y_step, ++ticks) {
    const double y = area.y(h);
    cairo_move_to(context, area.left - tick_length, y);
    cairo_line_to(context, area.left, y);
    cairo_stroke(context);
    if (text == plot_text::shown) show_text(context, tick_text(h, y_step), area.left - 8, y, 1, 0.5);
  }
  if (text == plot_text::shown) {
    show_text(context, "velocity V (m/s)", area.left + area.width / 2, area.top + area.height + 28, 0.5, 0);
    // The height title is rotated a quarter turn anticlockwise about a point 52 left of the frame.
    // Save and restore keep the rotation from reaching later drawing.
    cairo_save(context);
    cairo_translate(context, area.left - 52, area.top + area.height / 2);
    cairo_rotate(context, -M_PI / 2);
    show_text(context, "height above the bed Y (m)", 0, 0, 0.5, 0.5);
    cairo_restore(context);
  }
}

}  // namespace

// ==== Drawing ========================================================================

void draw_plot(cairo_t* context, double width, double height, const measured_profile& profile,
               const profile_row& row, plot_text text) {
  const std::vector<float>& heights = profile.heights;
  const std::vector<float>& velocities = profile.velocities;
  plot_area area{margin_left, margin_top, width - margin_left - margin_right, height - margin_top - margin_bottom,
                 {}, {}};
  // Both ranges also take the mean velocity and the depth, so the VM line and the surface line
  // below are drawn on scale.
  for (float v : velocities) area.velocity.include(v);
  area.velocity.include(row.numbers.VM);
  for (float y : heights) area.height_range.include(y);
  area.height_range.include(profile.depth);
  area.velocity.finish();
  area.height_range.finish();

  // Pairs with the final restore, so the caller's source, font, line width and dash come back as
  // they were.
  cairo_save(context);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_rectangle(context, 0, 0, width, height);
  cairo_fill(context);
  cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  draw_axes(context, area, text);

  // The inner save clips the lines to the frame. Its restore below lifts the clip before the
  // markers and text are drawn.
  cairo_save(context);
  cairo_rectangle(context, area.left, area.top, area.width, area.height);
  cairo_clip(context);
  cairo_set_line_width(context, 1.2);

  // The surface, dashed.
  if (std::isfinite(profile.depth)) {
    const double dashes[] = {6, 4};
    cairo_set_dash(context, dashes, 2, 0);
    cairo_set_source_rgb(context, 0.2, 0.4, 0.9);
    cairo_move_to(context, area.left, area.y(profile.depth));
    cairo_line_to(context, area.left + area.width, area.y(profile.depth));
    cairo_stroke(context);
    // Dashing is switched off again so later strokes are solid.
    cairo_set_dash(context, nullptr, 0, 0);
  }
  // The mean velocity.
  if (std::isfinite(row.numbers.VM)) {
    cairo_set_source_rgb(context, 0.1, 0.6, 0.2);
    cairo_move_to(context, area.x(row.numbers.VM), area.top);
    cairo_line_to(context, area.x(row.numbers.VM), area.top + area.height);
    cairo_stroke(context);
  }
  // The fitted power law, from just above the bed to the top of the plot.
  if (const std::optional<power_law> law = fit_power_law(profile); law && std::isfinite(law->m)) {
    cairo_set_source_rgb(context, 0.6, 0.3, 0.7);
    const double top = area.height_range.high;
    bool started = false;
    // 200 heights run from top/200 up to top, avoiding y = 0, where the logarithm is not finite.
    for (int i = 1; i <= 200; ++i) {
      const double y = top * i / 200;
      const double v = std::exp(law->log_a + std::log(y) / law->m);
      if (!std::isfinite(v)) continue;
      // x is held within a few widths of the frame, so a velocity far off scale still gives
      // coordinates Cairo can stroke. The clip trims what lies outside.
      const double x = std::clamp(area.x(v), area.left - width, area.left + 2 * width);
      if (started) {
        cairo_line_to(context, x, area.y(y));
      } else {
        cairo_move_to(context, x, area.y(y));
        started = true;
      }
    }
    cairo_stroke(context);
  }
  // The trapezoidal polyline through the points, in their order.
  cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
  bool started = false;
  for (size_t i = 0; i < heights.size(); ++i) {
    // A point with a non-finite height or velocity is left out, and the line joins its neighbours
    // on either side.
    if (!std::isfinite(heights[i]) || !std::isfinite(velocities[i])) continue;
    if (started) {
      cairo_line_to(context, area.x(velocities[i]), area.y(heights[i]));
    } else {
      cairo_move_to(context, area.x(velocities[i]), area.y(heights[i]));
      started = true;
    }
  }
  cairo_stroke(context);
  cairo_restore(context);

  // One marker per point (outside the clip, so none is lost at the edge).
  cairo_set_source_rgb(context, marker_red, marker_green, marker_blue);
  for (size_t i = 0; i < heights.size(); ++i) {
    if (!std::isfinite(heights[i]) || !std::isfinite(velocities[i])) continue;
    cairo_new_sub_path(context);
    // Each marker is a filled circle centred on its point, drawn over the lines.
    cairo_arc(context, area.x(velocities[i]), area.y(heights[i]), marker_radius, 0, 2 * M_PI);
    cairo_fill(context);
  }

  if (text == plot_text::shown) {
    cairo_set_source_rgb(context, 0, 0, 0);
    cairo_set_font_size(context, 13);
    // The title is centred 14 below the top and gives the id, then VM, ALFA and BETA as
    // number_text writes them.
    const std::string title = row.id + "    VM = " + number_text(row.numbers.VM) +
                              "   ALFA = " + number_text(row.numbers.ALFA) + "   BETA = " + number_text(row.numbers.BETA);
    show_text(context, title, width / 2, 14, 0.5, 0);
    cairo_set_font_size(context, 10);
    if (std::isfinite(profile.depth)) {
      cairo_set_source_rgb(context, 0.2, 0.4, 0.9);
      show_text(context, "H", area.left + area.width - 4, area.y(profile.depth) - 3, 1, 1);
    }
    if (std::isfinite(row.numbers.VM)) {
      cairo_set_source_rgb(context, 0.1, 0.6, 0.2);
      show_text(context, "VM", area.x(row.numbers.VM) + 3, area.top + 3, 0, 0);
    }
  }
  cairo_restore(context);
}

// ==== SVG files ===========================================================================

bool write_plot_svg(const std::string& path, const measured_profile& profile, const profile_row& row,
                    std::string& error) {
  staged_file file;
  if (!file.open(path, error)) return false;
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(write_to_stream, &file, plot_width, plot_height);
  cairo_t* context = cairo_create(surface);
  draw_plot(context, plot_width, plot_height, profile, row, plot_text::shown);
  cairo_destroy(context);
  // Finishing writes out the rest of the SVG, so the status read next covers every write.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // A write error is reported through commit, which supplies the file's own reason. Any other
  // Cairo failure uses Cairo's status text.
  if (status == CAIRO_STATUS_WRITE_ERROR) {
    file.commit(error);  // fails, and says why the file could not be written
    return false;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;  // the staged file removes its temporary file
  }
  return file.commit(error);
}

// ==== File names ==========================================================================

std::string plot_names::name_for(const std::string& id) {
  constexpr size_t longest_name = 100;
  std::string name;
  for (char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unsafe = byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    name += unsafe ? '_' : c;
  }
  if (name.size() > longest_name) {
    size_t cut = longest_name;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    name.resize(cut);
  }
  if (!name.empty() && name[0] == '.') name[0] = '_';
  if (name.empty()) name = "profile";

  // Only ASCII letters are folded, so names that differ only in case collide. Example: A and then
  // a gives A and then a-2.
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
  };
  std::string candidate = name;
  // Suffixes are tried from 2 upward until one is free, so a third B gives B-3. The chosen name is
  // stored in lower case for later calls.
  for (int number = 2; used_.count(lower(candidate)) != 0; ++number) candidate = name + "-" + std::to_string(number);
  used_.insert(lower(candidate));
  return candidate;
}

}  // namespace rt::batch
