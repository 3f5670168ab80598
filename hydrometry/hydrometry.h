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

// ==== A vertical's mean velocity by the standard's rules ======================================

// How a vertical's mean velocity is found, as the verticals' rule column
// names it: its extended profile, a standard layout of points, a wall edge
// or a bank.
enum class vertical_rule : int {
  profile,      // the extended profile: J1 / H
  one_point,    // 0.6: v0.6
  two_point,    // 0.2, 0.8: (v0.2 + v0.8) / 2
  three_point,  // 0.2, 0.6, 0.8: (v0.2 + 2 v0.6 + v0.8) / 4
  five_point,   // surface, 0.2, 0.6, 0.8, bed: (vs + 3 v0.2 + 3 v0.6 + 2 v0.8 + vb) / 10
  six_point,    // surface, 0.2, 0.4, 0.6, 0.8, bed: (vs + 2 v0.2 + 2 v0.4 + 2 v0.6 + 2 v0.8 + vb) / 10
  surface,      // a surface point alone: K vs
  edge,         // a wall: K times its neighbour's
  bank,         // H = 0: nothing
  count
};

// "profile", "one-point", ..., "bank".
const char* vertical_rule_name(vertical_rule rule);

// --vertical-rule: the standard's rule where the points form one of its
// layouts and the extended profile elsewhere, the standard's rule or a
// refusal, or the extended profile throughout.
enum class vertical_rule_choice { automatic, standard, profile };

// A coefficient's range: 0 < K <= 1 (0 stands for one not given).
bool valid_coefficient(double coefficient);

// A vertical's mean velocity by a standard layout of its points.
struct standard_mean {
  vertical_rule layout = vertical_rule::profile;
  double velocity = 0;
};

// The layout the points of a vertical of depth H form, and its mean
// velocity; none when they form none. With r = D / H, D = H - y: the
// highest point at 0 <= r <= 0.1 is the surface point, the lowest at
// 0.9 <= r <= 1 the bed point, and every other point is the nearest of
// 0.2, 0.4, 0.6 and 0.8 within |D - r0 H| <= max(0.01 m, 0.02 H). A
// surface point alone is a layout only with a surface coefficient
// (0: none). The heights increase.
std::optional<standard_mean> standard_vertical(std::span<const double> heights, std::span<const double> velocities,
                                               double depth, double surface_coefficient = 0);

// ==== A cross-section: the mid-section method =================================================

// One vertical: its station across the section (m), its depth (m) and its
// points (none at a bank, where the depth is 0, and at a wall edge).
struct vertical {
  double station = 0;
  double depth = 0;
  std::span<const double> heights;
  std::span<const double> velocities;
};

// How the verticals' flows are summed: each vertical over the strip
// halfway to its neighbours, or each panel between two verticals by their
// means.
enum class section_method { mid_section, mean_section };

// How the section's verticals are taken and summed.
struct section_rules {
  vertical_rule_choice choice = vertical_rule_choice::automatic;
  double surface_coefficient = 0;  // --surface-coefficient; 0: not given
  double edge_coefficient = 0;     // --edge-coefficient; 0: not given
  section_method method = section_method::mid_section;
  double systematic_uncertainty = 0.01;  // u_s of Q, a fraction (--systematic-uncertainty, in percent)
};

// What one vertical carries. Its figures are NaN where it has none: at a
// bank, and where the rules keep no part of its depth.
struct vertical_share {
  double station = 0;
  double depth = 0;
  double width = 0;           // b: half the distance between its neighbours
  double unit_discharge = 0;  // q = v H (m2/s)
  double mean_velocity = 0;   // v by its rule (m/s)
  double share = 0;           // b q / Q
  vertical_rule rule = vertical_rule::profile;
  double left_out = 0;        // the share of its depth the extended profile leaves out
  std::array<double, 3> integrals{};  // J1, J2, J3 of its extended profile over a unit width
};

// The section's figures; NaN where there is none (Q and V when a vertical
// of depth above 0 has no mean velocity, ALFA and BETA when Vx is 0).
struct section_figures {
  size_t verticals = 0;
  double width = 0;      // from the first station to the last (m)
  double area = 0;       // A = sum b H (m2)
  double discharge = 0;  // Q = sum b q (m3/s)
  double velocity = 0;   // V = Q / A (m/s)
  double alfa = 0;       // sum b J3 / (Vx^3 A), Vx = sum b J1 / A
  double beta = 0;       // sum b J2 / (Vx^2 A)
  // Under the standard rule alone, the first vertical whose points form
  // no standard layout: then no Q, V, ALFA or BETA.
  std::optional<double> refused_station;
  section_method method = section_method::mid_section;
  // u(Q), one standard deviation as a fraction of Q; NaN where fewer than
  // three verticals and their neighbours are measured, or Q is 0.
  double uncertainty = 0;
};

// A panel between two neighbouring verticals, by the mean-section method.
struct panel {
  double from = 0, to = 0;    // the verticals' stations (m)
  double width = 0;           // to - from
  double depth = 0;           // (H_i + H_i+1) / 2
  double velocity = 0;        // (v_i + v_i+1) / 2, v = 0 at a bank
  double unit_discharge = 0;  // velocity x depth (m2/s)
  double share = 0;           // width x unit_discharge / Q
};

// The section's figures by the mid-section method: each vertical's mean
// velocity by its rule, its profile extended by the extension rules over a
// unit width for ALFA and BETA; the stations increase. A first or last
// vertical of depth above 0 without points is a wall edge. When shares is
// given it receives one entry per vertical.
section_figures mid_section(std::span<const vertical> verticals, const extension_rules& rules,
                            std::vector<vertical_share>* shares = nullptr, const section_rules& section = {});

// The same verticals summed by the method the section rules name, with the
// uncertainty of Q.
section_figures sum_section(std::span<const vertical> verticals, const extension_rules& rules,
                            std::vector<vertical_share>* shares, const section_rules& section);

// The section's figures by the mean-section method from its verticals'
// shares (as mid_section gives them), and its panels when asked.
section_figures mean_section(std::span<const vertical_share> shares, const section_figures& mid,
                             std::vector<panel>* panels = nullptr);

// u(Q) as a fraction of Q from the verticals' shares: the interpolated
// variance of the depths and mean velocities, the systematic part u_s and
// 0.5 % for the meter; NaN where fewer than three verticals and their two
// neighbours are measured, or Q is 0 or none.
double discharge_uncertainty(std::span<const vertical_share> shares, double discharge, double systematic);

}  // namespace rt::hydrometry
