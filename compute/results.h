// Private to compute/: the numbers and warnings of one profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calculator/calculator.h"
#include "compute/reader.h"

namespace rt::batch {

// What a profile may be warned of, in the order the warnings are listed.
enum class warning : int {
  fewer_than_two_points,
  heights_not_increasing,
  point_above_surface,
  point_below_bed,
  bed_not_reached,
  surface_not_reached,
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

// The short phrase of a warning.
const char* warning_text(warning which);

// The power law v = a y^(1/m) fitted by least squares on log v over log y.
struct power_law {
  double m = 0;
  double log_a = 0;
};

// One output row: small, kept for the report's summary.
struct profile_row {
  std::string id;
  uint64_t points = 0;
  float depth = 0, bottom_width = 0, slope = 0;
  profile_result numbers;
  float discharge = 0;
  std::optional<float> exponent, alfa_power_law, beta_power_law;
  float coverage = 0;
  uint32_t warnings = 0;  // bit k: warning k

  bool has(warning which) const { return (warnings >> static_cast<int>(which) & 1u) != 0; }
  // False where the calculator itself stops with a runtime error (VM, ALFA
  // or BETA not finite): VM, ALFA, BETA and Q are then not results.
  bool calculated() const { return !has(warning::calculator_error); }
};

// True when the row holds at least one figure of the profile.
bool yields_figure(const profile_row& row);

// The fit over the points with y > 0 and v > 0; none for fewer than 3 such
// points or when their heights are all one.
std::optional<power_law> fit_power_law(const measured_profile& profile);

// Computes a profile's row; the calling thread has set the extended precision.
profile_row compute_row(const measured_profile& profile);

}  // namespace rt::batch
