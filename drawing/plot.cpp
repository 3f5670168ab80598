// The profile plot.
//
// Sections: the plot's data | scales and ticks | drawing | cross-sections |
//           SVG files | file names
#include "drawing/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "drawing/canvas.h"
#include "files/files.h"
#include "messages/messages.h"

namespace rt::batch {

// ==== The plot's data ================================================================

namespace {

// Number of samples in each extended part: i runs from 0 to 23, so the share of the way goes from
// 0 to 1 in 23 equal steps, both ends included.
constexpr int extension_samples = 24;

// The two extended parts: from the bed up to the lowest point, and from
// the highest point up to the surface, each drawn by the rule alone.
void extend(plot_data& data, const measured_profile& profile, const hydrometry::extension_rules& rules) {
  const std::vector<float>& heights = profile.heights;
  const std::vector<float>& velocities = profile.velocities;
  const double depth = profile.depth;
  // Samples one extended part between heights from and to, passing extended_velocity only the
  // single measured point at index point. The bottom part is therefore driven by the first point
  // alone, and the top part by the last point alone.
  auto part = [&](size_t point, double from, double to) {
    const std::span<const float> one_height(&heights[point], 1), one_velocity(&velocities[point], 1);
    bool any = false;
    for (int i = 0; i <= extension_samples - 1; ++i) {
      // Near the bed a power law bends sharply: the samples crowd there.
      const double share = static_cast<double>(i) / (extension_samples - 1);
      // Only the bottom part starts at 0, so only it cubes the share. For example, sample 12 has
      // share 12/23 ≈ 0.522, and cubing gives about 0.142. The middle sample of the bottom part
      // thus sits 14% of the way up.
      const double y = from + (to - from) * (from == 0 ? share * share * share : share);
      const double v = hydrometry::extended_velocity(one_height, one_velocity, depth, rules, y);
      // A height where the rule gives no finite velocity is dropped. A part may therefore have
      // fewer than 24 samples, or none at all.
      if (!std::isfinite(v)) continue;
      data.extension_heights.push_back(static_cast<float>(y));
      data.extension_velocities.push_back(static_cast<float>(v));
      any = true;
    }
    // A NaN pair is pushed only after a bottom part that produced samples. draw_plot_on splits the
    // dashed line at NaN heights, so the two parts are never joined across the measured points.
    if (any && from == 0) {  // a break before the upper part
      data.extension_heights.push_back(NAN);
      data.extension_velocities.push_back(NAN);
    }
  };
  // heights must be non-empty here, which make_plot_data checks. The first and last heights are
  // treated as the lowest and highest points. Each part is drawn only when a gap to the bed or to
  // the depth actually exists.
  if (heights.front() > 0) part(0, 0, heights.front());
  if (heights.back() < depth) part(heights.size() - 1, heights.back(), depth);
}

}  // namespace

// Any top rule other than power or constant reads as "none". Likewise, any bottom rule other than
// power reads as "none".
std::string extension_rules_text(const hydrometry::extension_rules& rules) {
  // TRANSLATORS: the rules' names in "bottom power, top constant, p = 1/6".
  const char* top = rules.top == hydrometry::top_rule::power      ? translate_in_context("extension rule", "power")
                    : rules.top == hydrometry::top_rule::constant ? translate_in_context("extension rule", "constant")
                                                                   : translate_in_context("extension rule", "none");
  const char* bottom = rules.bottom == hydrometry::bottom_rule::power ? translate_in_context("extension rule", "power")
                                                                      : translate_in_context("extension rule", "none");
  // The exponent as 1/n when it is one.
  const double reciprocal = 1 / rules.exponent;
  // If the reciprocal is within 1e-9 of a whole number, the exponent is shown as a fraction. For
  // example, 1/6 gives reciprocal 6.000…, which prints "1/6", while 0.15 gives 6.667 and prints
  // rounded_text(0.15). An exponent of 0 gives an infinite reciprocal; inf − inf is NaN, the
  // comparison fails, and the rounded text is used.
  const std::string exponent = std::fabs(reciprocal - std::round(reciprocal)) < 1e-9
                                   ? "1/" + std::to_string(static_cast<long>(std::round(reciprocal)))
                                   : rounded_text(rules.exponent);
  return translate_with("bottom %s, top %s, p = %s", {bottom, top, exponent});
}

// Copies the row's figures and the fitted law into data. It then finds the ranges of the points
// that have a finite height and velocity, and keeps a thinned subset of those points in their
// original order.
plot_data make_plot_data(const measured_profile& profile, const profile_row& row,
                         const hydrometry::extension_rules& rules) {
  plot_data data;
  data.extension_rules = extension_rules_text(rules);
  // The extension is built only for extended rows that have points and a finite depth. In every
  // other case, extension_heights stays empty.
  if (row.extended && !profile.heights.empty() && std::isfinite(profile.depth)) extend(data, profile, rules);
  data.id = row.id;
  data.depth = profile.depth;
  data.mean_velocity = row.numbers.VM;
  data.alfa = row.numbers.ALFA;
  data.beta = row.numbers.BETA;
  data.law = fit_power_law(profile);
  const std::vector<float>& heights = profile.heights;
  const std::vector<float>& velocities = profile.velocities;
  auto drawable = [&](size_t i) { return std::isfinite(heights[i]) && std::isfinite(velocities[i]); };

  // The ranges cover drawable points only, and each range is seeded by the first such point. If no
  // point is drawable, data is returned with no points and the ranges as plot_data leaves them.
  bool any = false;
  for (size_t i = 0; i < heights.size(); ++i) {
    if (!drawable(i)) continue;
    data.lowest_velocity = any ? std::min(data.lowest_velocity, velocities[i]) : velocities[i];
    data.highest_velocity = any ? std::max(data.highest_velocity, velocities[i]) : velocities[i];
    data.lowest_height = any ? std::min(data.lowest_height, heights[i]) : heights[i];
    data.highest_height = any ? std::max(data.highest_height, heights[i]) : heights[i];
    any = true;
  }
  if (!any) return data;

  // Runs of consecutive points in one step of the height axis keep their
  // first, slowest, fastest and last points, in order.
  const double low = data.lowest_height;
  const double span = static_cast<double>(data.highest_height) - low;
  // Maps a height to one of plot_height_steps bins across the height range. When every height is
  // equal, span is 0 and all points fall in step 0. The highest height maps to plot_height_steps
  // itself, so min moves it into the last step.
  auto step_of = [&](size_t i) {
    if (!(span > 0)) return 0;
    return std::min(plot_height_steps - 1, static_cast<int>((heights[i] - low) / span * plot_height_steps));
  };
  std::vector<size_t> kept;
  // The four picks are already in index order, because slowest and fastest lie between first and
  // last. Any duplicates are therefore adjacent, and a run of one point is pushed once. Indices
  // also increase from run to run, so a pick never repeats across runs.
  auto keep_run = [&](size_t first, size_t last, size_t slowest, size_t fastest) {
    size_t picks[4] = {first, std::min(slowest, fastest), std::max(slowest, fastest), last};
    for (size_t pick : picks) {
      if (kept.empty() || kept.back() != pick) kept.push_back(pick);
    }
  };
  size_t first = 0, last = 0, slowest = 0, fastest = 0;
  int run_step = -1;
  // A run ends whenever the step changes. A profile that comes back to a step it left earlier
  // therefore starts a new run. Skipped non-finite points do not end a run.
  for (size_t i = 0; i < heights.size(); ++i) {
    if (!drawable(i)) continue;
    const int step = step_of(i);
    if (step != run_step) {
      if (run_step >= 0) keep_run(first, last, slowest, fastest);
      run_step = step;
      first = last = slowest = fastest = i;
      continue;
    }
    last = i;
    if (velocities[i] < velocities[slowest]) slowest = i;
    if (velocities[i] > velocities[fastest]) fastest = i;
  }
  // Flushes the final run. At least one point was drawable, so run_step is at least 0 by this
  // point.
  keep_run(first, last, slowest, fastest);

  // Heights that go up and down at every point leave too many runs: then
  // equal shares of the kept points keep their extremes alone.
  if (kept.size() > most_plot_points) {
    // share is kept.size() / (most_plot_points / 4), rounded up. This gives at most
    // most_plot_points / 4 groups with at most four picks each, so never more than
    // most_plot_points points. For example, were most_plot_points 400, 1000 kept points would give
    // share 10 and 100 groups. The division needs most_plot_points to be at least 4.
    const size_t share = (kept.size() + most_plot_points / 4 - 1) / (most_plot_points / 4);
    std::vector<size_t> fewer;
    for (size_t begin = 0; begin < kept.size(); begin += share) {
      const size_t end = std::min(kept.size(), begin + share);
      // Each group keeps its slowest, fastest, lowest and highest points. These are sorted by
      // index so the drawing order holds, and equal picks end up next to each other, where the
      // check below drops them.
      size_t picks[4] = {kept[begin], kept[begin], kept[begin], kept[begin]};
      for (size_t k = begin; k < end; ++k) {
        const size_t i = kept[k];
        if (velocities[i] < velocities[picks[0]]) picks[0] = i;
        if (velocities[i] > velocities[picks[1]]) picks[1] = i;
        if (heights[i] < heights[picks[2]]) picks[2] = i;
        if (heights[i] > heights[picks[3]]) picks[3] = i;
      }
      std::sort(std::begin(picks), std::end(picks));
      for (size_t pick : picks) {
        if (fewer.empty() || fewer.back() != pick) fewer.push_back(pick);
      }
    }
    kept = std::move(fewer);
  }
  // velocities and heights stay parallel, one entry per kept point in profile order.
  data.velocities.reserve(kept.size());
  data.heights.reserve(kept.size());
  for (size_t i : kept) {
    data.velocities.push_back(velocities[i]);
    data.heights.push_back(heights[i]);
  }
  return data;
}

namespace {

// The fixed part of the plot's data as stored.
struct stored_plot_data {
  // Length in bytes of the id string, which follows the header unterminated. rules_length does the
  // same for the rules text.
  uint64_t id_length;
  uint64_t rules_length;
  // count is the number of velocities, which are followed by the same number of heights.
  // extension_count works the same way for the extension arrays.
  uint64_t count;
  uint64_t extension_count;
  float depth, lowest_velocity, highest_velocity, lowest_height, highest_height;
  // has_law is 1 when a law was fitted and 0 otherwise; read_plot_data rejects any other value.
  // law_m and law_log_a are written as 0 when there is no law.
  uint32_t has_law;
  double mean_velocity, alfa, beta, law_m, law_log_a;
};

}  // namespace

// The header is written as one raw block, followed by the id, the rules text, velocities, heights,
// extension velocities and extension heights. read_plot_data reads them back in exactly this
// order, so the two functions must change together, along with the header's fields. The writes
// stop at the first short write, which may leave a partial record.
bool write_plot_data(std::FILE* file, const plot_data& data) {
  const stored_plot_data fixed{data.id.size(),
                               data.extension_rules.size(),
                               data.heights.size(),
                               data.extension_heights.size(),
                               data.depth,
                               data.lowest_velocity,
                               data.highest_velocity,
                               data.lowest_height,
                               data.highest_height,
                               data.law.has_value(),
                               data.mean_velocity,
                               data.alfa,
                               data.beta,
                               data.law ? data.law->m : 0,
                               data.law ? data.law->log_a : 0};
  const size_t count = data.heights.size();
  const size_t extension_count = data.extension_heights.size();
  return std::fwrite(&fixed, sizeof fixed, 1, file) == 1 &&
         std::fwrite(data.id.data(), 1, data.id.size(), file) == data.id.size() &&
         std::fwrite(data.extension_rules.data(), 1, data.extension_rules.size(), file) ==
             data.extension_rules.size() &&
         std::fwrite(data.velocities.data(), sizeof(float), count, file) == count &&
         std::fwrite(data.heights.data(), sizeof(float), count, file) == count &&
         std::fwrite(data.extension_velocities.data(), sizeof(float), extension_count, file) == extension_count &&
         std::fwrite(data.extension_heights.data(), sizeof(float), extension_count, file) == extension_count;
}

// Every header bound is checked before any resize, so a corrupt header cannot make the resizes
// exceed those limits. On failure, data may already be partly overwritten.
bool read_plot_data(std::FILE* file, plot_data& data) {
  stored_plot_data fixed{};
  if (std::fread(&fixed, sizeof fixed, 1, file) != 1 || fixed.count > most_plot_points || fixed.has_law > 1 ||
      fixed.id_length > longest_input_line || fixed.rules_length > 256 ||
      fixed.extension_count > most_extension_points) {
    return false;
  }
  data.id.resize(static_cast<size_t>(fixed.id_length));
  data.extension_rules.resize(static_cast<size_t>(fixed.rules_length));
  if (std::fread(data.id.data(), 1, data.id.size(), file) != data.id.size() ||
      std::fread(data.extension_rules.data(), 1, data.extension_rules.size(), file) != data.extension_rules.size()) {
    return false;
  }
  data.depth = fixed.depth;
  data.mean_velocity = fixed.mean_velocity;
  data.alfa = fixed.alfa;
  data.beta = fixed.beta;
  data.lowest_velocity = fixed.lowest_velocity;
  data.highest_velocity = fixed.highest_velocity;
  data.lowest_height = fixed.lowest_height;
  data.highest_height = fixed.highest_height;
  // The law is reset before being set, so a plot_data that is read into again does not keep an
  // earlier law.
  data.law.reset();
  if (fixed.has_law != 0) data.law = power_law{fixed.law_m, fixed.law_log_a};
  const auto count = static_cast<size_t>(fixed.count);
  const auto extension_count = static_cast<size_t>(fixed.extension_count);
  data.velocities.resize(count);
  data.heights.resize(count);
  data.extension_velocities.resize(extension_count);
  data.extension_heights.resize(extension_count);
  return std::fread(data.velocities.data(), sizeof(float), count, file) == count &&
         std::fread(data.heights.data(), sizeof(float), count, file) == count &&
         std::fread(data.extension_velocities.data(), sizeof(float), extension_count, file) == extension_count &&
         std::fread(data.extension_heights.data(), sizeof(float), extension_count, file) == extension_count;
}

namespace {

// Colour components run from 0 to 1.
constexpr colour black{0, 0, 0}, white{1, 1, 1};
constexpr colour marker_colour{marker_red, marker_green, marker_blue};
constexpr colour trapezoid_colour{0.1, 0.1, 0.1};
constexpr colour surface_colour{0.2, 0.4, 0.9};
constexpr colour mean_colour{0.1, 0.6, 0.2};
constexpr colour law_colour{0.6, 0.3, 0.7};

// ==== Scales and ticks ===========================================================

// The span one axis shows: zero and the finite values given, widened a
// little at the top and never empty.
struct axis_range {
  // Both ends start at 0, so zero is always inside the range whatever values are included.
  double low = 0;
  double high = 0;

  void include(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // An empty or inverted range becomes one unit wide. A 5% margin is then added at the top always,
  // and at the bottom only below zero. For example, 0..2 becomes 0..2.1, and −1..3 becomes
  // −1.2..3.2.
  void finish() {
    if (!(high > low)) high = low + 1;
    const double margin = (high - low) * 0.05;
    low -= low < 0 ? margin : 0;
    high += margin;
  }
};

// A step of 1, 2 or 5 times a power of ten giving about six ticks.
double tick_step(const axis_range& range) {
  const double rough = (range.high - range.low) / 6;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10 * power;
}

// Margins are in the same units as the canvas width and height. The bottom margin holds the tick
// labels, the axis name and the legend.
constexpr double margin_left = 72, margin_right = 20, margin_top = 44;
constexpr double legend_row_height = 14;
constexpr int legend_rows = 3;  // two columns
// 48 + 3 × 14 = 90.
constexpr double margin_bottom = 48 + legend_rows * legend_row_height;
constexpr double tick_length = 5;
// Caps every tick loop, whatever step tick_step returns.
constexpr int most_ticks = 40;
constexpr double marker_radius = 3.5;
constexpr int law_samples = 64;

struct plot_area {
  double left, top, width, height;
  axis_range velocity, height_range;

  // Velocity grows to the right, and height grows upward from the area's bottom edge. Both
  // mappings need finished ranges so they never divide by zero.
  double x(double velocity_value) const {
    return left + (velocity_value - velocity.low) / (velocity.high - velocity.low) * width;
  }
  double y(double height_value) const {
    return top + height - (height_value - height_range.low) / (height_range.high - height_range.low) * height;
  }
  // Far outside points are brought near the area, so that every drawing
  // program clips them alike.
  point at(double velocity_value, double height_value) const {
    // Clamps to one area width or height beyond each side. For example, with left 72 and width
    // 400, x stays within −328..872.
    return {std::clamp(x(velocity_value), left - width, left + 2 * width),
            std::clamp(y(height_value), top - height, top + 2 * height)};
  }
};

std::string tick_text(double value, double step) {
  // Values within 1e-9 of a step from zero print as "0". Without this, a sum like 0.1 + 0.2 − 0.3
  // would print as a tiny exponent.
  if (std::fabs(value) < step * 1e-9) value = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return with_decimal_separator(text);
}

// Ticks start at the first multiple of the step at or above the low end and stop at the high end
// or after most_ticks. Each tick adds two points to tick_ends, and all of them are stroked in one
// segments call. Labels and axis names appear only when text is shown.
void draw_axes(canvas& on, const plot_area& area, plot_text text) {
  on.stroke_rectangle(area.left, area.top, area.width, area.height, black);
  constexpr double tick_font = 10;
  const double bottom = area.top + area.height;
  std::vector<point> tick_ends;
  const double x_step = tick_step(area.velocity);
  int ticks = 0;
  for (double v = std::ceil(area.velocity.low / x_step) * x_step; v <= area.velocity.high && ticks < most_ticks;
       v += x_step, ++ticks) {
    const double x = area.x(v);
    tick_ends.insert(tick_ends.end(), {{x, bottom}, {x, bottom + tick_length}});
    if (text == plot_text::shown) on.text(tick_text(v, x_step), x, bottom + 8 + tick_font * 0.75, tick_font, black, 0.5);
  }
  const double y_step = tick_step(area.height_range);
  ticks = 0;
  for (double h = std::ceil(area.height_range.low / y_step) * y_step; h <= area.height_range.high && ticks < most_ticks;
       h += y_step, ++ticks) {
    const double y = area.y(h);
    tick_ends.insert(tick_ends.end(), {{area.left - tick_length, y}, {area.left, y}});
    if (text == plot_text::shown) on.text(tick_text(h, y_step), area.left - 8, y + tick_font * 0.36, tick_font, black, 1);
  }
  on.segments(tick_ends, black, 1);
  if (text == plot_text::shown) {
    on.text(translate("velocity V (m/s)"), area.left + area.width / 2, bottom + 36, tick_font, black, 0.5);
    on.text(translate("height above the bed Y (m)"), area.left - 44, area.top + area.height / 2, tick_font, black, 0.5, true);
  }
}

// The legend below the axes: a sample of each line and what it shows.
struct legend_entry {
  std::string label;
  colour shade;
  enum { line, dashed_line, marker, none } sample;
};

// Entry i goes in column i / legend_rows and row i % legend_rows. Six entries therefore fill two
// half-width columns of three rows; for example, entry 4 lands in column 1, row 1. Rows sit 54, 68
// and 82 below the area, inside the 90 of bottom margin.
void draw_legend(canvas& on, const plot_area& area, const std::vector<legend_entry>& entries) {
  constexpr double font = 8.5, sample_width = 22;
  const double column_width = area.width / 2;
  for (size_t i = 0; i < entries.size(); ++i) {
    const legend_entry& entry = entries[i];
    const double x = area.left + column_width * static_cast<double>(i / legend_rows);
    const double y = area.top + area.height + 54 + legend_row_height * static_cast<double>(i % legend_rows);
    // Raises the sample slightly above the text baseline so it lines up with the label's middle.
    const double middle = y - font * 0.33;
    if (entry.sample == legend_entry::marker) {
      on.markers({{x + sample_width / 2, middle}}, marker_radius, entry.shade);
    } else if (entry.sample != legend_entry::none) {
      on.polyline({{x, middle}, {x + sample_width, middle}}, entry.shade, 1.2,
                  entry.sample == legend_entry::dashed_line ? line_style::dashed : line_style::solid);
    }
    on.text(entry.label, x + sample_width + 6, y, font, black, 0);
  }
}

// ==== Drawing ========================================================================

void draw_plot_on(canvas& on, double width, double height, const plot_data& data, plot_text text) {
  plot_area area{margin_left, margin_top, width - margin_left - margin_right, height - margin_top - margin_bottom,
                 {}, {}};
  const bool has_points = !data.heights.empty();
  if (has_points) {
    area.velocity.include(data.lowest_velocity);
    area.velocity.include(data.highest_velocity);
    area.height_range.include(data.lowest_height);
    area.height_range.include(data.highest_height);
  }
  area.velocity.include(data.mean_velocity);
  for (float v : data.extension_velocities) area.velocity.include(v);
  area.height_range.include(data.depth);
  area.velocity.finish();
  area.height_range.finish();

  on.fill_rectangle(0, 0, width, height, white);
  draw_axes(on, area, text);

  // Lines are clipped to the area; markers are drawn after the clip ends.
  on.clip(area.left, area.top, area.width, area.height);
  const bool surface_shown = std::isfinite(data.depth) && data.depth > 0;
  if (surface_shown) {
    on.polyline({{area.left, area.y(data.depth)}, {area.left + area.width, area.y(data.depth)}}, surface_colour, 1.2,
                line_style::solid);
  }
  const bool mean_shown = std::isfinite(data.mean_velocity);
  if (mean_shown) {
    on.polyline({{area.x(data.mean_velocity), area.top}, {area.x(data.mean_velocity), area.top + area.height}}, mean_colour,
                1.2, line_style::solid);
  }
  // The fitted power law, from the bed to the surface.
  const bool law_shown = data.law && std::isfinite(data.law->m) && surface_shown;
  if (law_shown) {
    std::vector<point> curve;
    // Closer together near the bed, where the law bends most.
    for (int i = 1; i <= law_samples; ++i) {
      const double share = static_cast<double>(i) / law_samples;
      const double y = data.depth * share * share;
      const double v = std::exp(data.law->log_a + std::log(y) / data.law->m);
      if (std::isfinite(v)) curve.push_back(area.at(v, y));
    }
    on.polyline(curve, law_colour, 1.2, line_style::solid);
  }
  // The profile extended to the bed and the surface, dashed.
  std::vector<point> extended;
  // The loop runs one index past the end so the last part is drawn. A NaN height draws and clears
  // the points gathered so far, which keeps the bottom and top parts apart.
  for (size_t i = 0; i <= data.extension_heights.size(); ++i) {
    if (i == data.extension_heights.size() || std::isnan(data.extension_heights[i])) {
      on.polyline(extended, trapezoid_colour, 1.2, line_style::dashed);
      extended.clear();
    } else {
      extended.push_back(area.at(data.extension_velocities[i], data.extension_heights[i]));
    }
  }
  // The calculator's trapezoids: straight lines through the points, in their order.
  std::vector<point> points;
  points.reserve(data.heights.size());
  for (size_t i = 0; i < data.heights.size(); ++i) points.push_back(area.at(data.velocities[i], data.heights[i]));
  // Joins the kept points in their stored order, which is the profile's order.
  on.polyline(points, trapezoid_colour, 1.2, line_style::solid);
  on.end_clip();

  // One marker per point (outside the clip, so none is lost at the edge).
  on.markers(points, marker_radius, marker_colour);

  if (text == plot_text::shown) {
    const std::string title = translate_with("%s: VM = %s m/s, ALFA = %s, BETA = %s",
                                             {data.id, rounded_text(data.mean_velocity), rounded_text(data.alfa),
                                              rounded_text(data.beta)});
    on.text(title, width / 2, 24, 13, black, 0.5);
    // There are at most six entries: two always, plus extension, law, mean and surface when shown.
    // They fit the legend's two columns of three.
    std::vector<legend_entry> legend = {
        {translate("measured points"), marker_colour, legend_entry::marker},
        {translate("the calculator's trapezoids"), trapezoid_colour, legend_entry::line},
    };
    if (!data.extension_heights.empty()) {
      legend.push_back({translate_with("extended: %s", {data.extension_rules}), trapezoid_colour, legend_entry::dashed_line});
    }
    if (law_shown) {
      legend.push_back({translate_with("fitted law v = a y^(1/m), m = %s", {rounded_text(data.law->m)}), law_colour,
                        legend_entry::line});
    }
    if (mean_shown) legend.push_back({translate_with("mean velocity VM = %s m/s", {rounded_text(data.mean_velocity)}), mean_colour,
                                      legend_entry::line});
    if (surface_shown) legend.push_back({translate_with("surface, H = %s m", {rounded_text(data.depth)}), surface_colour,
                                         legend_entry::line});
    draw_legend(on, area, legend);
  }
}

// ==== Cross-sections ===================================================================

// The colours of the velocity classes, slow to fast (a perceptually even
// scale from dark blue through green to yellow).
constexpr colour velocity_scale[] = {
    {0.267, 0.005, 0.329}, {0.229, 0.322, 0.546}, {0.128, 0.567, 0.551}, {0.369, 0.789, 0.383}, {0.993, 0.906, 0.144},
};
constexpr colour bed_colour{0.15, 0.1, 0.05}, ground_colour{0.86, 0.82, 0.74}, vertical_colour{0.45, 0.45, 0.45};

// Interpolates linearly between neighbouring stops. below is capped at stops − 2, so share 1 uses
// the last pair with t = 1. For example, share 0.6 gives at = 2.4, which is 40% of the way from
// stop 2 to stop 3.
colour scale_colour(double share) {
  constexpr size_t stops = std::size(velocity_scale);
  const double at = std::clamp(share, 0.0, 1.0) * (stops - 1);
  const size_t below = std::min(static_cast<size_t>(at), stops - 2);
  const double t = at - static_cast<double>(below);
  const colour& a = velocity_scale[below];
  const colour& b = velocity_scale[below + 1];
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

// The water is drawn as cells: columns across (the stations among their
// edges, so the bed is exact) and layers of equal shares of the depth.
constexpr int section_columns_across = 200;
// Each layer is 1/40 of the local depth, measured down from the surface.
constexpr int section_layers = 40;
constexpr int most_velocity_classes = 12;

// The velocity field of a section at a station and a share of the depth
// below the surface.
class section_field {
 public:
  // Holds references only, so the section and the rules must outlive the field.
  section_field(const measured_section& section, const hydrometry::extension_rules& rules)
      : section_(section), rules_(rules) {}

  // The interval of verticals [i, i + 1] holding x, and where in it (0 to 1):
  // the first whose right end is at or past x (the last one past the last
  // station), found by halving, as the stations increase.
  std::pair<size_t, double> place(double x) const {
    const std::vector<measured_vertical>& v = section_.verticals;
    // Needs at least two verticals with increasing stations. With stations 0, 2 and 5: x = 3 gives
    // interval 1 with t = 1/3; x = −1 gives interval 0 with t clamped to 0; x = 9 gives interval 1
    // with t clamped to 1. An interval of zero span gives t = 0.
    const auto right = std::lower_bound(v.begin() + 1, v.end() - 1, x,
                                        [](const measured_vertical& vertical, double at) { return vertical.station < at; });
    const auto i = static_cast<size_t>(right - v.begin()) - 1;
    const double span = v[i + 1].station - v[i].station;
    return {i, span > 0 ? std::clamp((x - v[i].station) / span, 0.0, 1.0) : 0.0};
  }
  double depth_at(double x) const {
    const auto [i, t] = place(x);
    return section_.verticals[i].depth * (1 - t) + section_.verticals[i + 1].depth * t;
  }
  // Both neighbouring verticals are taken at the same share of their own depth. A NaN from either
  // one makes the result NaN even when its weight is 0, since NaN × 0 is NaN.
  double velocity_at(double x, double share_of_depth) const {
    const auto [i, t] = place(x);
    return vertical_velocity(i, share_of_depth) * (1 - t) + vertical_velocity(i + 1, share_of_depth) * t;
  }

 private:
  // A bank carries nothing; NaN where the rules give nothing.
  double vertical_velocity(size_t i, double share_of_depth) const {
    const measured_vertical& v = section_.verticals[i];
    // A depth that is zero, negative or NaN gives 0. Otherwise, share 0 is taken at the surface
    // (height = depth) and share 1 at the bed (height 0).
    if (!(v.depth > 0)) return 0;
    return hydrometry::extended_velocity(v.heights, v.velocities, v.depth, rules_, v.depth * (1 - share_of_depth));
  }

  const measured_section& section_;
  const hydrometry::extension_rules& rules_;
};

// Velocity classes of a step of 1, 2 or 5 times a power of ten from a
// multiple of the step at or below the slowest.
struct velocity_classes {
  double low = 0;
  double step = 1;
  int count = 1;

  // Class k covers [low + k·step, low + (k + 1)·step). Values outside the classes fall into the
  // first or the last class.
  int of(double v) const { return std::clamp(static_cast<int>(std::floor((v - low) / step)), 0, count - 1); }
  // Uses the middle of class k's slice of the colour scale.
  colour shade(int k) const { return scale_colour((k + 0.5) / count); }
};

// The classes always start at or below zero. For example, slowest 0.12 and fastest 1.37 become 0
// and 1.37, so rough is 0.137, the step is 0.2 and count is ceil(6.85) = 7, covering 0..1.4. The
// 1e-9 stops a fastest value at an exact bound from adding an empty class. The count is then
// clamped to between 1 and 12.
velocity_classes classes_for(double slowest, double fastest) {
  velocity_classes classes;
  slowest = std::min(slowest, 0.0);
  if (!(fastest > slowest)) fastest = slowest + 1;
  const double rough = (fastest - slowest) / (most_velocity_classes - 2);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  classes.step = 10 * power;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      classes.step = factor * power;
      break;
    }
  }
  classes.low = std::floor(slowest / classes.step) * classes.step;
  classes.count = std::clamp(static_cast<int>(std::ceil((fastest - classes.low) / classes.step - 1e-9)), 1,
                             most_velocity_classes);
  return classes;
}

// Width reserved to the right of the section for the colour bar and its labels.
constexpr double colour_bar_width = 64;

struct section_area {
  double left, top, width, height;
  double first_station, last_station, deepest;

  double x(double station) const {
    return left + (station - first_station) / (last_station - first_station) * width;
  }
  // Depth grows downward from the surface at the area's top.
  double y(double depth) const { return top + depth / deepest * height; }
};

// Ticks of a step of 1, 2 or 5 times a power of ten from low to high.
void for_each_tick(double low, double high, const std::function<void(double value, double step)>& use) {
  const axis_range range{low, high};
  const double step = tick_step(range);
  int ticks = 0;
  // The 1e-9 step of slack keeps a tick that falls exactly on the high end despite float error.
  // Callers must pass high above low.
  for (double value = std::ceil(low / step) * step; value <= high + step * 1e-9 && ticks < most_ticks;
       value += step, ++ticks) {
    use(value, step);
  }
}

// The water's cells: columns across (the stations among their edges, so
// the bed is exact) and layers of equal shares of the depth, each with the
// velocity at its middle; the velocity classes that colour them.
struct section_cells {
  std::vector<double> edges;
  // Column c's layers sit at c × section_layers up to c × section_layers + section_layers − 1,
  // from the surface down.
  std::vector<double> velocities;  // column by column, section_layers each
  velocity_classes classes;
  bool coloured = false;  // some cell has a velocity

  size_t columns() const { return edges.size() - 1; }
  double velocity(size_t column, int layer) const {
    return velocities[column * section_layers + static_cast<size_t>(layer)];
  }
};

// The cells of a section; false when a close signal stops the work.
bool fill_section_cells(section_cells& cells, const std::vector<measured_vertical>& verticals,
                        const section_field& field, double across) {
  // The cells' column edges: the stations, and equal steps between them.
  cells.edges = {verticals.front().station};
  for (size_t i = 0; i + 1 < verticals.size(); ++i) {
    const double span = verticals[i + 1].station - verticals[i].station;
    // Columns are shared out by span, about 200 across the whole width. For example, a span of 2.5
    // in a width of 10 gets 50 columns. Every interval gets at least one column, even a zero-width
    // one from a repeated station.
    const int steps = std::max(1, static_cast<int>(std::lround(section_columns_across * span / across)));
    for (int k = 1; k <= steps; ++k) cells.edges.push_back(verticals[i].station + span * k / steps);
  }
  cells.velocities.resize(cells.columns() * section_layers);
  double slowest = INFINITY, fastest = -INFINITY;
  for (size_t c = 0; c < cells.columns(); ++c) {
    // Checked once per column, so a close signal leaves cells half filled and the caller draws
    // nothing more.
    if (close_signal_received()) return false;
    for (int layer = 0; layer < section_layers; ++layer) {
      // Each cell's velocity is taken at the middle of its column and of its layer. For example,
      // layer 0 is sampled at share 0.0125.
      const double v = field.velocity_at((cells.edges[c] + cells.edges[c + 1]) / 2, (layer + 0.5) / section_layers);
      cells.velocities[c * section_layers + static_cast<size_t>(layer)] = v;
      if (std::isfinite(v)) {
        slowest = std::min(slowest, v);
        fastest = std::max(fastest, v);
      }
    }
  }
  // Non-finite cells are left out of the extremes. If none is finite, the water stays uncoloured
  // and classes keep their defaults.
  cells.coloured = std::isfinite(slowest);
  if (cells.coloured) cells.classes = classes_for(slowest, fastest);
  return true;
}

// Each layer's runs of cells of one class as one polygon; its corners at
// the run's ends and at the stations inside it, where the bed bends. False
// when a close signal stops the drawing.
bool draw_water(canvas& on, const section_area& area, const section_cells& cells,
                const std::vector<measured_vertical>& verticals, const section_field& field) {
  auto station_below = [](double at, const measured_vertical& vertical) { return at < vertical.station; };
  auto station_above = [](const measured_vertical& vertical, double at) { return vertical.station < at; };
  // When no cell is coloured, nothing is drawn.
  for (int layer = 0; layer < section_layers && cells.coloured; ++layer) {
    const double upper = static_cast<double>(layer) / section_layers;
    const double lower = static_cast<double>(layer + 1) / section_layers;
    size_t c = 0;
    while (c < cells.columns()) {
      if (close_signal_received()) return false;
      const double v = cells.velocity(c, layer);
      size_t end = c + 1;
      // A NaN cell is skipped, leaving a gap in the layer.
      if (!std::isfinite(v)) {
        c = end;
        continue;
      }
      const int k = cells.classes.of(v);
      while (end < cells.columns()) {
        const double next = cells.velocity(end, layer);
        if (!std::isfinite(next) || cells.classes.of(next) != k) break;
        ++end;
      }
      std::vector<double> corners = {cells.edges[c]};
      // The stations strictly between the run's ends.
      const auto first = std::upper_bound(verticals.begin(), verticals.end(), cells.edges[c], station_below);
      const auto last = std::lower_bound(first, verticals.end(), cells.edges[end], station_above);
      for (auto vertical = first; vertical < last; ++vertical) corners.push_back(vertical->station);
      corners.push_back(cells.edges[end]);
      std::vector<point> outline;
      // Depth is linear between stations, and so is each layer's bound, a fixed share of that
      // depth. Corners at the run's ends and its inner stations therefore trace the bed's shape
      // exactly. The upper edge runs left to right and the lower edge back right to left, closing
      // the polygon.
      for (double x : corners) outline.push_back({area.x(x), area.y(field.depth_at(x) * upper)});
      for (auto x = corners.rbegin(); x != corners.rend(); ++x) {
        outline.push_back({area.x(*x), area.y(field.depth_at(*x) * lower)});
      }
      on.fill_polygon(outline, cells.classes.shade(k));
      c = end;
    }
  }
  return true;
}

// The axes (stations along the foot, depth down the left) and, where the
// water is coloured, the colour bar: one box per class, slow at the foot,
// with the classes' bounds.
void draw_section_scales(canvas& on, const section_area& area, const velocity_classes* coloured, plot_text text) {
  on.stroke_rectangle(area.left, area.top, area.width, area.height, black);
  constexpr double tick_font = 10;
  const double bottom = area.top + area.height;
  std::vector<point> tick_ends;
  for_each_tick(area.first_station, area.last_station, [&](double station, double step) {
    const double x = area.x(station);
    tick_ends.insert(tick_ends.end(), {{x, bottom}, {x, bottom + tick_length}});
    if (text == plot_text::shown) on.text(tick_text(station, step), x, bottom + 8 + tick_font * 0.75, tick_font, black, 0.5);
  });
  for_each_tick(0, area.deepest, [&](double depth, double step) {
    const double y = area.y(depth);
    tick_ends.insert(tick_ends.end(), {{area.left - tick_length, y}, {area.left, y}});
    if (text == plot_text::shown) on.text(tick_text(depth, step), area.left - 8, y + tick_font * 0.36, tick_font, black, 1);
  });
  on.segments(tick_ends, black, 1);

  if (coloured == nullptr) return;
  const velocity_classes& classes = *coloured;
  const double bar_left = area.left + area.width + 18, bar_width = 14;
  const double box = std::min(22.0, area.height / classes.count);
  const double bar_bottom = area.top + box * classes.count;
  for (int k = 0; k < classes.count; ++k) {
    on.fill_rectangle(bar_left, bar_bottom - box * (k + 1), bar_width, box, classes.shade(k));
  }
  on.stroke_rectangle(bar_left, area.top, bar_width, box * classes.count, black);
  if (text == plot_text::shown) {
    for (int k = 0; k <= classes.count; ++k) {
      const double bound = classes.low + classes.step * k;
      on.text(tick_text(bound, classes.step), bar_left + bar_width + 4, bar_bottom - box * k + 3, 8.5, black, 0);
    }
  }
}

// The title with the section's figures, the axes' names and the legend.
void draw_section_texts(canvas& on, double width, const section_area& area, const computed_section& computed,
                        const hydrometry::extension_rules& rules, bool coloured) {
  constexpr double tick_font = 10;
  const double bottom = area.top + area.height;
  const double bar_left = area.left + area.width + 18;
  const hydrometry::section_figures& f = computed.figures;
  // NaN figures print as "-".
  auto shown = [](double value) { return std::isnan(value) ? std::string("-") : rounded_text(value); };
  on.text(translate_with("%s: Q = %s m³/s, A = %s m², V = %s m/s, ALFA = %s, BETA = %s",
                         {computed.section.id, shown(f.discharge), shown(f.area), shown(f.velocity), shown(f.alfa),
                          shown(f.beta)}),
          width / 2, 24, 13, black, 0.5);
  on.text(translate("station across the section (m)"), area.left + area.width / 2, bottom + 36, tick_font, black, 0.5);
  on.text(translate("depth below the surface (m)"), area.left - 44, area.top + area.height / 2, tick_font, black, 0.5, true);
  if (coloured) on.text("V (m/s)", bar_left, area.top - 8, tick_font, black, 0);
  std::vector<legend_entry> legend = {
      {translate("measured points"), marker_colour, legend_entry::marker},
      {translate("verticals"), vertical_colour, legend_entry::line},
      {translate("bed, through the verticals' depths"), bed_colour, legend_entry::line},
      {translate("surface"), surface_colour, legend_entry::line},
      {translate("colour: velocity V (m/s), between verticals"), velocity_scale[2], legend_entry::line},
      {translate_with("verticals extended: %s", {extension_rules_text(rules)}), black, legend_entry::none},
  };
  // draw_legend uses only the position and size of the area, so the ranges are left empty. Six
  // entries fill its two columns of three.
  draw_legend(on, {area.left, area.top, area.width, area.height, {}, {}}, legend);
}

// Draws the section; false when a close signal stopped the drawing (what
// is drawn is then incomplete). Every step is n log n or better in the
// verticals.
bool draw_section_on(canvas& on, double width, double height, const computed_section& computed,
                     const hydrometry::extension_rules& rules, plot_text text) {
  const measured_section& section = computed.section;
  const std::vector<measured_vertical>& verticals = section.verticals;
  on.fill_rectangle(0, 0, width, height, white);
  // With fewer than two verticals, only the background is drawn; this still counts as done.
  if (verticals.size() < 2) return true;
  section_area area{margin_left, margin_top, width - margin_left - margin_right - colour_bar_width,
                    height - margin_top - margin_bottom, verticals.front().station, verticals.back().station, 0};
  // std::max keeps the running value over a NaN depth, so NaN depths are ignored. The 1.08 factor
  // leaves room below the deepest bed. With no positive depth, the scale falls back to a depth of
  // 1.
  for (const measured_vertical& v : verticals) area.deepest = std::max(area.deepest, v.depth);
  area.deepest = area.deepest > 0 ? area.deepest * 1.08 : 1;
  // Equal stations would make x divide by zero, so the width is widened by one unit.
  if (!(area.last_station > area.first_station)) area.last_station = area.first_station + 1;

  const section_field field(section, rules);
  section_cells cells;
  // The cells are filled before anything but the background is drawn, so an interruption here
  // leaves only the background.
  if (!fill_section_cells(cells, verticals, field, area.last_station - area.first_station)) return false;

  on.clip(area.left, area.top, area.width, area.height);
  // The ground below the bed.
  std::vector<point> bed;
  for (const measured_vertical& v : verticals) bed.push_back({area.x(v.station), area.y(v.depth)});
  // The bed line is closed down to the area's foot, and this polygon is filled as ground. The
  // water, the surface, the verticals and the bed are then drawn over it.
  std::vector<point> ground = bed;
  ground.push_back({bed.back().x, area.top + area.height});
  ground.push_back({bed.front().x, area.top + area.height});
  on.fill_polygon(ground, ground_colour);
  if (!draw_water(on, area, cells, verticals, field)) return false;
  // The surface, the verticals and the bed.
  on.polyline({{area.left, area.y(0)}, {area.left + area.width, area.y(0)}}, surface_colour, 1.2, line_style::solid);
  std::vector<point> vertical_lines;
  for (const measured_vertical& v : verticals) {
    if (v.depth > 0) vertical_lines.insert(vertical_lines.end(), {{area.x(v.station), area.y(0)}, {area.x(v.station), area.y(v.depth)}});
  }
  on.segments(vertical_lines, vertical_colour, 0.8);
  on.polyline(bed, bed_colour, 1.6, line_style::solid);
  on.end_clip();
  std::vector<point> measured;
  for (const measured_vertical& v : verticals) {
    // Heights are above the bed, so a point's depth below the surface is depth − height.
    for (double y : v.heights) measured.push_back({area.x(v.station), area.y(v.depth - y)});
  }
  // Drawn after the clip ends, so markers at the edges stay whole.
  on.markers(measured, marker_radius, marker_colour);

  draw_section_scales(on, area, cells.coloured ? &cells.classes : nullptr, text);
  if (text == plot_text::shown) draw_section_texts(on, width, area, computed, rules, cells.coloured);
  return true;
}

}  // namespace

// Draws the profile plot on a cairo context at the given size.
void draw_plot(cairo_t* context, double width, double height, const plot_data& data, plot_text text) {
  cairo_canvas on(context);
  draw_plot_on(on, width, height, data, text);
}

// ==== SVG files ===========================================================================

namespace {

// An SVG document written through a staged file.
bool write_svg(const std::string& path, const std::string& document, std::string& error) {
  // Nothing reaches path unless commit succeeds.
  staged_file file;
  if (!file.open(path, error)) return false;
  if (!file.write(reinterpret_cast<const unsigned char*>(document.data()), document.size())) {
    file.commit(error);  // fails, and says why the file could not be written
    return false;  // the staged file removes its temporary file
  }
  return file.commit(error);
}

}  // namespace

bool write_plot_svg(const std::string& path, const plot_data& data, std::string& error) {
  // SVG plots always have the fixed size plot_width × plot_height and always show their texts.
  svg_canvas on(plot_width, plot_height);
  draw_plot_on(on, plot_width, plot_height, data, plot_text::shown);
  return write_svg(path, on.finish(), error);
}

// Returns false when a close signal stopped the drawing part way.
bool draw_section_plot(cairo_t* context, double width, double height, const computed_section& section,
                       const hydrometry::extension_rules& rules) {
  cairo_canvas on(context);
  return draw_section_on(on, width, height, section, rules, plot_text::shown);
}

bool write_section_svg(const std::string& path, const computed_section& section,
                       const hydrometry::extension_rules& rules, std::string& error) {
  svg_canvas on(plot_width, plot_height);
  // The section is drawn in full before any file is opened.
  if (!draw_section_on(on, plot_width, plot_height, section, rules, plot_text::shown)) {
    error = translate("interrupted");
    return false;  // nothing was written
  }
  return write_svg(path, on.finish(), error);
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
  // A leading '.' becomes '_', so a name can be neither "." nor ".." nor start with a dot.
  if (!name.empty() && name[0] == '.') name[0] = '_';
  if (name.empty()) name = "profile";

  // Lowers ASCII letters only. Names that differ only in ASCII case therefore collide, while the
  // name returned keeps its case.
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
  };
  // The first of name, name-2, name-3, ... not used yet. Names are never
  // given back, so every number below the one a name reached last time is
  // still used: the search goes on from there.
  const std::string base = lower(name);
  // used_ and next_number_ persist across calls, so every name given out stays taken for this
  // plot_names.
  if (used_.insert(base).second) return name;
  // The first time a base collides, the count starts at 2. For example, "P1" then "p1" yields "P1"
  // and then "p1-2", leaving 3 as the next number.
  uint64_t& number = next_number_.try_emplace(base, 2).first->second;
  std::string candidate;
  for (;; ++number) {
    candidate = name + "-" + std::to_string(number);
    // Skips suffixed names already taken, for instance by an id that was literally "p1-2".
    if (used_.insert(lower(candidate)).second) break;
  }
  // Leaves number one past the name just given, so the next search for this base starts there.
  ++number;
  return candidate;
}

}  // namespace rt::batch
