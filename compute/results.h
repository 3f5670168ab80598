// Private to compute/: the numbers and warnings of one profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calculator/calculator.h"
#include "compute/reader.h"
#include "hydrometry/hydrometry.h"

namespace rt::batch {

// Whether work may go to a second thread to be waited for. In the browser
// the batch page runs the command on the page's own thread, which cannot
// wait for a worker to start: there everything runs on the one thread.
#ifdef __EMSCRIPTEN__
inline constexpr bool second_thread_available = false;
#else
inline constexpr bool second_thread_available = true;
#endif

// What a profile may be warned of, in the order the warnings are listed.
enum class warning : int {
  fewer_than_two_points,
  heights_not_increasing,
  point_above_surface,
  point_below_bed,
  depth_extrapolated,  // more than half of the depth outside the points
  depth_left_out,      // a part outside the points that no rule covers
  negative_velocities,
  alfa_below_one,
  beta_below_one,
  infinite_input,
  zero_depth,
  zero_flow_area,
  all_velocities_zero,
  zero_mean_velocity,
  overflow,
  calculator_error,
  negative_slope,
  read_top_down,
  velocity_above_limit,
  depth_above_limit,
  heights_in_centimetres,
  count
};

// The short phrase of a warning, without the figures a row gives it.
const char* warning_text(warning which);

using hydrometry::power_law;

// One output row: small, kept for the report's summary.
struct profile_row {
  std::string id;
  uint64_t points = 0;
  float depth = 0, bottom_width = 0, slope = 0;
  profile_result numbers;
  float discharge = 0;
  std::optional<float> exponent, alfa_power_law, beta_power_law;
  // The profile extended to the bed and the surface, in double precision;
  // none when its heights do not strictly increase.
  std::optional<hydrometry::extended_figures> extended;
  float coverage = 0;
  // The shares of the depth outside the points that the rules extrapolate
  // and that they leave out.
  double extrapolated = 0, left_out = 0;
  uint32_t warnings = 0;  // bit k: warning k

  bool has(warning which) const { return (warnings >> static_cast<int>(which) & 1u) != 0; }
  // False where the calculator itself stops with a runtime error (VM, ALFA
  // or BETA not finite): VM, ALFA, BETA and Q are then not results.
  bool calculated() const { return !has(warning::calculator_error); }
};

// True when the row holds at least one figure of the profile.
bool yields_figure(const profile_row& row);

// The power law fitted to the profile's points (see hydrometry.h).
std::optional<power_law> fit_power_law(const measured_profile& profile);

// A warning's phrase with the row's figures in it.
std::string warning_text(const profile_row& row, warning which);

// Computes a profile's row, its profile extended by the rules; the calling
// thread has set the extended precision.
profile_row compute_row(const measured_profile& profile, const hydrometry::extension_rules& rules = {});

}  // namespace rt::batch
