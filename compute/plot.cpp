// The profile plot.
//
// Sections: the plot's data | scales and ticks | drawing | SVG files |
//           file names
#include "compute/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "compute/canvas.h"
#include "compute/staged_file.h"

namespace rt::batch {

// ==== The plot's data ================================================================

namespace {

constexpr int extension_samples = 24;

// The two extended parts: from the bed up to the lowest point, and from
// the highest point up to the surface, each drawn by the rule alone.
void extend(plot_data& data, const measured_profile& profile, const hydrometry::extension_rules& rules) {
  const std::vector<float>& heights = profile.heights;
  const std::vector<float>& velocities = profile.velocities;
  const double depth = profile.depth;
  auto part = [&](size_t point, double from, double to) {
    const std::span<const float> one_height(&heights[point], 1), one_velocity(&velocities[point], 1);
    bool any = false;
    for (int i = 0; i <= extension_samples - 1; ++i) {
      // Near the bed a power law bends sharply: the samples crowd there.
      const double share = static_cast<double>(i) / (extension_samples - 1);
      const double y = from + (to - from) * (from == 0 ? share * share * share : share);
      const double v = hydrometry::extended_velocity(one_height, one_velocity, depth, rules, y);
      if (!std::isfinite(v)) continue;
      data.extension_heights.push_back(static_cast<float>(y));
      data.extension_velocities.push_back(static_cast<float>(v));
      any = true;
    }
    if (any && from == 0) {  // a break before the upper part
      data.extension_heights.push_back(NAN);
      data.extension_velocities.push_back(NAN);
    }
  };
  if (heights.front() > 0) part(0, 0, heights.front());
  if (heights.back() < depth) part(heights.size() - 1, heights.back(), depth);
}

}  // namespace

std::string extension_rules_text(const hydrometry::extension_rules& rules) {
  const char* top = rules.top == hydrometry::top_rule::power      ? "power"
                    : rules.top == hydrometry::top_rule::constant ? "constant"
                                                                   : "none";
  const char* bottom = rules.bottom == hydrometry::bottom_rule::power ? "power" : "none";
  // The exponent as 1/n when it is one.
  const double reciprocal = 1 / rules.exponent;
  const std::string exponent = std::fabs(reciprocal - std::round(reciprocal)) < 1e-9
                                   ? "1/" + std::to_string(static_cast<long>(std::round(reciprocal)))
                                   : rounded_text(rules.exponent);
  return std::string("bottom ") + bottom + ", top " + top + ", p = " + exponent;
}

plot_data make_plot_data(const measured_profile& profile, const profile_row& row,
                         const hydrometry::extension_rules& rules) {
  plot_data data;
  data.extension_rules = extension_rules_text(rules);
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
  auto step_of = [&](size_t i) {
    if (!(span > 0)) return 0;
    return std::min(plot_height_steps - 1, static_cast<int>((heights[i] - low) / span * plot_height_steps));
  };
  std::vector<size_t> kept;
  auto keep_run = [&](size_t first, size_t last, size_t slowest, size_t fastest) {
    size_t picks[4] = {first, std::min(slowest, fastest), std::max(slowest, fastest), last};
    for (size_t pick : picks) {
      if (kept.empty() || kept.back() != pick) kept.push_back(pick);
    }
  };
  size_t first = 0, last = 0, slowest = 0, fastest = 0;
  int run_step = -1;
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
  keep_run(first, last, slowest, fastest);

  // Heights that go up and down at every point leave too many runs: then
  // equal shares of the kept points keep their extremes alone.
  if (kept.size() > most_plot_points) {
    const size_t share = (kept.size() + most_plot_points / 4 - 1) / (most_plot_points / 4);
    std::vector<size_t> fewer;
    for (size_t begin = 0; begin < kept.size(); begin += share) {
      const size_t end = std::min(kept.size(), begin + share);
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
  uint64_t id_length;
  uint64_t rules_length;
  uint64_t count;
  uint64_t extension_count;
  float depth, lowest_velocity, highest_velocity, lowest_height, highest_height;
  uint32_t has_law;
  double mean_velocity, alfa, beta, law_m, law_log_a;
};

}  // namespace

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
  double low = 0;
  double high = 0;

  void include(double value) {
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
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

constexpr double margin_left = 72, margin_right = 20, margin_top = 44;
constexpr double legend_row_height = 14;
constexpr int legend_rows = 3;  // two columns
constexpr double margin_bottom = 48 + legend_rows * legend_row_height;
constexpr double tick_length = 5;
constexpr int most_ticks = 40;
constexpr double marker_radius = 3.5;
constexpr int law_samples = 64;

struct plot_area {
  double left, top, width, height;
  axis_range velocity, height_range;

  double x(double velocity_value) const {
    return left + (velocity_value - velocity.low) / (velocity.high - velocity.low) * width;
  }
  double y(double height_value) const {
    return top + height - (height_value - height_range.low) / (height_range.high - height_range.low) * height;
  }
  // Far outside points are brought near the area, so that every drawing
  // program clips them alike.
  point at(double velocity_value, double height_value) const {
    return {std::clamp(x(velocity_value), left - width, left + 2 * width),
            std::clamp(y(height_value), top - height, top + 2 * height)};
  }
};

std::string tick_text(double value, double step) {
  if (std::fabs(value) < step * 1e-9) value = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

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
    on.text("velocity V (m/s)", area.left + area.width / 2, bottom + 36, tick_font, black, 0.5);
    on.text("height above the bed Y (m)", area.left - 44, area.top + area.height / 2, tick_font, black, 0.5, true);
  }
}

// The legend below the axes: a sample of each line and what it shows.
struct legend_entry {
  std::string label;
  colour shade;
  enum { line, dashed_line, marker } sample;
};

void draw_legend(canvas& on, const plot_area& area, const std::vector<legend_entry>& entries) {
  constexpr double font = 8.5, sample_width = 22;
  const double column_width = area.width / 2;
  for (size_t i = 0; i < entries.size(); ++i) {
    const legend_entry& entry = entries[i];
    const double x = area.left + column_width * static_cast<double>(i / legend_rows);
    const double y = area.top + area.height + 54 + legend_row_height * static_cast<double>(i % legend_rows);
    const double middle = y - font * 0.33;
    if (entry.sample == legend_entry::marker) {
      on.markers({{x + sample_width / 2, middle}}, marker_radius, entry.shade);
    } else {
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
  on.polyline(points, trapezoid_colour, 1.2, line_style::solid);
  on.end_clip();

  // One marker per point (outside the clip, so none is lost at the edge).
  on.markers(points, marker_radius, marker_colour);

  if (text == plot_text::shown) {
    const std::string title = data.id + ": VM = " + rounded_text(data.mean_velocity) + " m/s, ALFA = " +
                              rounded_text(data.alfa) + ", BETA = " + rounded_text(data.beta);
    on.text(title, width / 2, 24, 13, black, 0.5);
    std::vector<legend_entry> legend = {
        {"measured points", marker_colour, legend_entry::marker},
        {"the calculator's trapezoids", trapezoid_colour, legend_entry::line},
    };
    if (!data.extension_heights.empty()) {
      legend.push_back({"extended: " + data.extension_rules, trapezoid_colour, legend_entry::dashed_line});
    }
    if (law_shown) {
      legend.push_back({"fitted law v = a y^(1/m), m = " + rounded_text(data.law->m), law_colour,
                        legend_entry::line});
    }
    if (mean_shown) legend.push_back({"mean velocity VM = " + rounded_text(data.mean_velocity) + " m/s", mean_colour,
                                      legend_entry::line});
    if (surface_shown) legend.push_back({"surface, H = " + rounded_text(data.depth) + " m", surface_colour,
                                         legend_entry::line});
    draw_legend(on, area, legend);
  }
}

}  // namespace

void draw_plot(cairo_t* context, double width, double height, const plot_data& data, plot_text text) {
  cairo_canvas on(context);
  draw_plot_on(on, width, height, data, text);
}

// ==== SVG files ===========================================================================

bool write_plot_svg(const std::string& path, const plot_data& data, std::string& error) {
  svg_canvas on(plot_width, plot_height);
  draw_plot_on(on, plot_width, plot_height, data, plot_text::shown);
  const std::string& document = on.finish();
  staged_file file;
  if (!file.open(path, error)) return false;
  if (!file.write(reinterpret_cast<const unsigned char*>(document.data()), document.size())) {
    file.commit(error);  // fails, and says why the file could not be written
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

  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
  };
  std::string candidate = name;
  for (int number = 2; used_.count(lower(candidate)) != 0; ++number) candidate = name + "-" + std::to_string(number);
  used_.insert(lower(candidate));
  return candidate;
}

}  // namespace rt::batch
