// A profile's row: the calculator's numbers, the discharge, the fitted
// power law and its coefficients, the depth covered, and the warnings.
#include "results/results.h"
#include "messages/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <iterator>
#include <system_error>


namespace rt::batch {

namespace {

constexpr const char* warning_texts[] = {
    translatable("fewer than 2 points"),                 // fewer_than_two_points
    translatable("heights not strictly increasing"),     // heights_not_increasing
    translatable("a point above H"),                     // point_above_surface
    translatable("a point below the bed"),               // point_below_bed
    translatable("depth extrapolated"),                  // depth_extrapolated
    translatable("depth left out"),                      // depth_left_out
    translatable("negative velocities"),                 // negative_velocities
    translatable("ALFA below 1"),                        // alfa_below_one
    translatable("BETA below 1"),                        // beta_below_one
    translatable("an infinite value read"),              // infinite_input
    translatable("zero depth"),                          // zero_depth
    translatable("zero flow area"),                      // zero_flow_area
    translatable("all velocities zero"),                 // all_velocities_zero
    translatable("VM is zero"),                          // zero_mean_velocity
    translatable("a value overflows single precision"),  // overflow
    // The calculator prints VM, ALFA and BETA with PRINT USING at statement
    // 48, which refuses a number that is not finite.
    translatable("Illegal function call at statement 48"),  // calculator_error
    translatable("negative side slope"),                    // negative_slope
    translatable("a velocity above 10 m/s"),                // velocity_above_limit
    translatable("a depth above 50 m"),                     // depth_above_limit
    translatable("heights look like centimetres (all above H)"),  // heights_in_centimetres
};

// Beyond these a value is more likely a slip of units than a river.
constexpr float plausible_velocity = 10;  // m/s
constexpr float plausible_depth = 50;     // m
static_assert(std::size(warning_texts) == static_cast<size_t>(warning::count));

// From this length on, a profile's fit runs beside its sums.
constexpr size_t points_fitted_apart = 1 << 16;

// Field verticals of two or three points leave 40 % of the depth to the
// rules; only a vertical that leaves more than half is warned of.
constexpr double most_extrapolated_share = 0.5;

// The single-precision sums leave the coefficients of a uniform profile a
// few units in the last place either side of 1; only a larger shortfall is
// a sign of a data or span problem.
constexpr float coefficient_rounding = 1e-5f;

void add(profile_row& row, warning which) { row.warnings |= 1u << static_cast<int>(which); }

bool finite(float x) { return std::isfinite(x); }

// Why a result is infinite or not a number: the first cause that holds.
void explain_non_finite(profile_row& row, const measured_profile& profile) {
  const profile_result& n = row.numbers;
  if (finite(n.T) && finite(n.A) && finite(n.VM) && finite(n.ALFA) && finite(n.BETA)) return;
  auto infinite = [](float x) { return std::isinf(x); };
  if (infinite(profile.depth) || infinite(profile.bottom_width) || infinite(profile.slope) ||
      std::any_of(profile.heights.begin(), profile.heights.end(), infinite) ||
      std::any_of(profile.velocities.begin(), profile.velocities.end(), infinite)) {
    add(row, warning::infinite_input);
  } else if (profile.depth == 0) {
    add(row, warning::zero_depth);
  } else if (n.A == 0) {
    add(row, warning::zero_flow_area);
  } else if (n.VM == 0) {
    if (row.points < 2) return;  // fewer than 2 points says why
    const bool all_zero =
        std::all_of(profile.velocities.begin(), profile.velocities.end(), [](float v) { return v == 0; });
    add(row, all_zero ? warning::all_velocities_zero : warning::zero_mean_velocity);
  } else {
    add(row, warning::overflow);
  }
}

}  // namespace

const char* warning_text(warning which) { return warning_texts[static_cast<int>(which)]; }

std::string warning_text(const profile_row& row, warning which) {
  auto share_of_depth = [](double share, const char* what) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3g%% of the depth %s", share * 100, what);
    return std::string(text);
  };
  if (which == warning::depth_extrapolated) return share_of_depth(row.extrapolated, "extrapolated");
  if (which == warning::depth_left_out) return share_of_depth(row.left_out, "left out");
  return warning_text(which);
}

std::string shown_warning_text(const profile_row& row, warning which) {
  auto share_of_depth = [](double share, const char* what) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", share * 100);
    return translate_with(what, {with_decimal_separator(text)});
  };
  if (which == warning::depth_extrapolated) {
    return share_of_depth(row.extrapolated, translatable("%s%% of the depth extrapolated"));
  }
  if (which == warning::depth_left_out) return share_of_depth(row.left_out, translatable("%s%% of the depth left out"));
  return translate(warning_text(which));
}

namespace {

// The row's warnings, each as text() gives it, joined by "; ".
std::string joined(const profile_row& row, std::string (*text)(const profile_row&, warning)) {
  std::string warnings;
  for (int i = 0; i < static_cast<int>(warning::count); ++i) {
    if (!row.has(static_cast<warning>(i))) continue;
    if (!warnings.empty()) warnings += "; ";
    warnings += text(row, static_cast<warning>(i));
  }
  return warnings;
}

}  // namespace

std::string joined_warnings(const profile_row& row) { return joined(row, warning_text); }

std::string shown_warnings(const profile_row& row) { return joined(row, shown_warning_text); }

std::optional<power_law> fit_power_law(const measured_profile& profile) {
  return hydrometry::fit_power_law(profile.heights, profile.velocities);
}

profile_row compute_row(const measured_profile& profile, const hydrometry::extension_rules& rules) {
  profile_row row;
  row.id = profile.id;
  row.points = profile.heights.size();
  row.depth = profile.depth;
  row.bottom_width = profile.bottom_width;
  row.slope = profile.slope;
  // A long profile's power law and extended figures are formed on a second
  // thread while the calculator's sums run; the two only read the points.
  const hydrometry::channel channel = {profile.depth, profile.bottom_width, profile.slope};
  struct fitted_figures {
    std::optional<power_law> law;
    std::optional<hydrometry::extended_figures> extended;
  };
  const auto fit_and_extend = [&] {
    return fitted_figures{fit_power_law(profile),
                          hydrometry::extended_profile(profile.heights, profile.velocities, channel, rules)};
  };
  std::future<fitted_figures> fitting;
  if (second_thread_available && profile.heights.size() >= points_fitted_apart) {
    try {
      fitting = std::async(std::launch::async, [&fit_and_extend] {
        set_extended_precision();
        return fit_and_extend();
      });
    } catch (const std::system_error&) {
      // No thread to be had: formed below on this one.
    }
  }
  row.numbers =
      integrate_profile(profile.velocities, profile.heights, profile.depth, profile.bottom_width, profile.slope);
  row.discharge = static_cast<float>(static_cast<double>(row.numbers.VM) * row.numbers.A);

  const fitted_figures fitted = fitting.valid() ? fitting.get() : fit_and_extend();
  if (const std::optional<power_law>& law = fitted.law) {
    row.exponent = static_cast<float>(law->m);
    if (const auto coefficients = hydrometry::power_law_coefficients_of(law->m, channel)) {
      row.alfa_power_law = static_cast<float>(coefficients->alfa);
      row.beta_power_law = static_cast<float>(coefficients->beta);
    }
  }
  row.extended = fitted.extended;

  const std::vector<float>& heights = profile.heights;
  const std::vector<float>& velocities = profile.velocities;
  if (!heights.empty()) {
    row.coverage = static_cast<float>((static_cast<double>(heights.back()) - heights.front()) / profile.depth);
  }

  if (row.points < 2) add(row, warning::fewer_than_two_points);
  for (size_t i = 0; i + 1 < heights.size(); ++i) {
    if (!(heights[i + 1] > heights[i])) {
      add(row, warning::heights_not_increasing);
      break;
    }
  }
  if (std::any_of(heights.begin(), heights.end(), [&](float y) { return y > profile.depth; })) {
    add(row, warning::point_above_surface);
  }
  if (std::any_of(heights.begin(), heights.end(), [](float y) { return y < 0; })) add(row, warning::point_below_bed);
  if (!heights.empty()) {
    const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
    const hydrometry::uncovered_depth outside = hydrometry::depth_not_measured(*lowest, *highest, profile.depth);
    (rules.bottom == hydrometry::bottom_rule::none ? row.left_out : row.extrapolated) += outside.bottom;
    (rules.top == hydrometry::top_rule::none ? row.left_out : row.extrapolated) += outside.top;
    if (row.extrapolated > most_extrapolated_share) add(row, warning::depth_extrapolated);
    if (row.left_out > 0) add(row, warning::depth_left_out);
  }
  if (std::any_of(velocities.begin(), velocities.end(), [](float v) { return v < 0; })) {
    add(row, warning::negative_velocities);
  }
  if (row.numbers.ALFA < 1 - coefficient_rounding) add(row, warning::alfa_below_one);
  if (row.numbers.BETA < 1 - coefficient_rounding) add(row, warning::beta_below_one);
  if (profile.slope < 0) add(row, warning::negative_slope);
  if (std::any_of(velocities.begin(), velocities.end(), [](float v) { return std::fabs(v) > plausible_velocity; })) {
    add(row, warning::velocity_above_limit);
  }
  if (profile.depth > plausible_depth) add(row, warning::depth_above_limit);
  if (!heights.empty() && profile.depth > 0 &&
      std::all_of(heights.begin(), heights.end(), [&](float y) { return y > profile.depth; })) {
    add(row, warning::heights_in_centimetres);
  }
  explain_non_finite(row, profile);
  const profile_result& n = row.numbers;
  if (!finite(n.VM) || !finite(n.ALFA) || !finite(n.BETA)) add(row, warning::calculator_error);
  return row;
}

bool yields_figure(const profile_row& row) {
  const bool extended = row.extended && std::isfinite(row.extended->mean_velocity);
  return row.calculated() || row.exponent.has_value() || extended;
}

hydrometry::section_figures compute_section(const measured_section& section, const hydrometry::extension_rules& rules,
                                            std::vector<hydrometry::vertical_share>* shares,
                                            const hydrometry::section_rules& section_rules) {
  std::vector<hydrometry::vertical> verticals;
  verticals.reserve(section.verticals.size());
  for (const measured_vertical& v : section.verticals) verticals.push_back({v.station, v.depth, v.heights, v.velocities});
  return hydrometry::sum_section(verticals, rules, shares, section_rules);
}

}  // namespace rt::batch
