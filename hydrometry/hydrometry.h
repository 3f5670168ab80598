// Hydrometry: the figures a hydrologist takes from field verticals and from
// a whole cross-section. Pure functions in double precision over spans of
// measured values; no input or output, no state. The formulas are written
// out in README.md.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace rt::hydrometry {

// ==== A channel ===========================================================================

// A trapezoidal channel: depth H (m), bottom width B (m), side slope Z
// (horizontal per 1 vertical). A unit-width vertical is {H, 1, 0}.
struct channel {
  double depth = 0;
  double bottom_width = 0;
  double slope = 0;
};

// The width at height y above the bed: B + 2 Z y.
double width_at(const channel& section, double height);
// The flow area: B H + Z H^2.
double flow_area(const channel& section);

// ==== The profile extended to the bed and the surface =========================================

// How the profile goes on above its highest point, up to the surface.
enum class top_rule {
  power,     // v = vn (y / yn)^p
  constant,  // v = vn
  none,      // nothing added
};

// How the profile goes on below its lowest point, down to the bed.
enum class bottom_rule {
  power,  // v = v1 (y / y1)^p
  none,   // nothing added
};

struct extension_rules {
  top_rule top = top_rule::power;
  bottom_rule bottom = bottom_rule::power;
  double exponent = 1.0 / 6;  // p; 0 < p <= 1
};

// The exponent's range.
bool valid_exponent(double exponent);

// The integrals of w(y) v(y)^k over the depth for k = 1, 2, 3 (index
// k - 1), by part: below the lowest point, between the points (the
// calculator's trapezoids of the products), above the highest point.
struct profile_integrals {
  std::array<double, 3> bottom{};
  std::array<double, 3> measured{};
  std::array<double, 3> top{};

  double total(int k) const { return bottom[k - 1] + measured[k - 1] + top[k - 1]; }
};

// True when there is a point and the heights strictly increase: the
// profile can be extended.
bool extendable(std::span<const double> heights);
bool extendable(std::span<const float> heights);

// The three parts of each integral. Heights and velocities have the same
// length and the heights strictly increase (see extendable). No top part
// when yn >= H, no bottom part when y1 <= 0; a power law from a point at
// the bed (yn <= 0) has no value and gives NaN.
profile_integrals integrate_extended(std::span<const double> heights, std::span<const double> velocities,
                                     const channel& section, const extension_rules& rules);
profile_integrals integrate_extended(std::span<const float> heights, std::span<const float> velocities,
                                     const channel& section, const extension_rules& rules);

// Q_x, VM_x, ALFA_x and BETA_x. They are infinite or NaN where the area or
// the flow is zero.
struct extended_figures {
  double discharge = 0;      // Q_x = I1 (m3/s)
  double mean_velocity = 0;  // VM_x = I1 / A (m/s)
  double alfa = 0;           // ALFA_x = (I3 / A) / VM_x^3
  double beta = 0;           // BETA_x = (I2 / A) / VM_x^2
};

extended_figures figures_of(const profile_integrals& integrals, double area);

// The figures of a profile; none when it is not extendable.
std::optional<extended_figures> extended_profile(std::span<const double> heights, std::span<const double> velocities,
                                                 const channel& section, const extension_rules& rules);
std::optional<extended_figures> extended_profile(std::span<const float> heights, std::span<const float> velocities,
                                                 const channel& section, const extension_rules& rules);

// The velocity of the extended profile at height y, for plots: the bottom
// rule below the lowest point, straight lines between the points, the top
// rule above the highest point up to the surface. NaN where the rules add
// nothing, outside [0, max(H, yn)], or when the profile is not extendable.
double extended_velocity(std::span<const double> heights, std::span<const double> velocities, double depth,
                         const extension_rules& rules, double height);
double extended_velocity(std::span<const float> heights, std::span<const float> velocities, double depth,
                         const extension_rules& rules, double height);

// The parts of the depth the points leave out, as fractions of H: from
// the bed up to the lowest point, and from the highest point up to the
// surface (0 where the points reach them).
struct uncovered_depth {
  double bottom = 0;
  double top = 0;
};

uncovered_depth depth_not_measured(double lowest, double highest, double depth);

// ==== The fitted power law ==================================================================

// The power law v = a y^(1/m) fitted by least squares on log v over log y.
struct power_law {
  double m = 0;  // infinite for a flat profile
  double log_a = 0;
};

// The fit over the points with y > 0 and v > 0, both finite; none for
// fewer than 3 such points or when their heights are all one.
std::optional<power_law> fit_power_law(std::span<const double> heights, std::span<const double> velocities);
std::optional<power_law> fit_power_law(std::span<const float> heights, std::span<const float> velocities);

struct power_law_coefficients {
  double alfa = 0;
  double beta = 0;
};

// ALFA and BETA of the law v = a y^(1/m) over the trapezoid; none when
// 3/m + 1 <= 0 (the integrals diverge at the bed). The wide-rectangle
// formulas when Z = 0; 1 and 1 for a flat profile (infinite m).
std::optional<power_law_coefficients> power_law_coefficients_of(double m, const channel& section);

// ==== A cross-section: the mid-section method =================================================

// One vertical: its station across the section (m), its depth (m) and its
// points (none at a bank or an edge, where the depth is 0).
struct vertical {
  double station = 0;
  double depth = 0;
  std::span<const double> heights;
  std::span<const double> velocities;
};

// What one vertical carries.
struct vertical_share {
  double station = 0;
  double depth = 0;
  double width = 0;            // b: half the distance between its neighbours
  double unit_discharge = 0;   // q = J1 (m2/s)
  double mean_velocity = 0;    // J1 / H (m/s); NaN where H = 0
  double share = 0;            // b q / Q
};

struct section_figures {
  size_t verticals = 0;
  double width = 0;      // from the first station to the last (m)
  double area = 0;       // A = sum b H (m2)
  double discharge = 0;  // Q = sum b J1 (m3/s)
  double velocity = 0;   // V = Q / A (m/s)
  double alfa = 0;       // sum b J3 / (V^3 A)
  double beta = 0;       // sum b J2 / (V^2 A)
};

// The section's figures by the mid-section method, each vertical's profile
// extended by the rules over a unit width; the stations increase. A
// vertical of depth 0 carries nothing. When shares is given it receives
// one entry per vertical.
section_figures mid_section(std::span<const vertical> verticals, const extension_rules& rules,
                            std::vector<vertical_share>* shares = nullptr);

}  // namespace rt::hydrometry
