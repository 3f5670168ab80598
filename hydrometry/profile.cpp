// A vertical's profile extended to the bed and the surface, its figures,
// and the velocity of the extended profile for plots.
#include <algorithm>
#include <cmath>
#include <limits>

#include "hydrometry/hydrometry.h"

namespace rt::hydrometry {

namespace {

// Quiet NaN marks a figure that cannot be formed; it also seeds the power cache below, where it
// compares unequal to everything.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Only called with k from 1 to 3; any k other than 1 or 2 yields the cube.
double power_of(double velocity, int k) {
  return k == 1 ? velocity : k == 2 ? velocity * velocity : velocity * velocity * velocity;
}

// True only for a non-empty, strictly rising run whose first and last heights are finite, so every
// height between is finite too; a NaN fails the > test, and {0.1, 0.1} fails as not rising.
template <typename Number>
bool extendable_points(std::span<const Number> heights) {
  if (heights.empty()) return false;
  for (size_t i = 0; i + 1 < heights.size(); ++i) {
    if (!(heights[i + 1] > heights[i])) return false;
  }
  return std::isfinite(static_cast<double>(heights.front())) && std::isfinite(static_cast<double>(heights.back()));
}

// (H/yn)^(kp+1) and (H/yn)^(kp+2) for k = 1, 2, 3, from the C library's
// pow, kept from the profile before: where the points lie at the same
// shares of the depth, H/yn is the same from one profile to the next.
class surface_powers {
 public:
  using powers = double[2];
  // Recomputes only when ratio or p differs from the last call; returns a reference to this
  // thread's own table, which the next call with other arguments overwrites.
  const powers (&of(double ratio, double p))[3] {
    if (!(ratio == ratio_ && p == p_)) {
      ratio_ = ratio;
      p_ = p;
      for (int k = 1; k <= 3; ++k) {
        const double kp = k * p;
        values_[k - 1][0] = std::pow(ratio, kp + 1);
        values_[k - 1][1] = std::pow(ratio, kp + 2);
      }
    }
    return values_;
  }

 private:
  // Starting at NaN makes the first call always compute, since NaN equals nothing.
  double ratio_ = not_a_number;
  double p_ = not_a_number;
  powers values_[3] = {};
};

// One cache per thread, so concurrent profiles need no locking.
thread_local surface_powers surface_powers_lately;

// Checks no ordering: figures_of_points tests the points first, while integrate_extended passes
// them straight in; surplus entries of the longer span are ignored.
template <typename Number>
profile_integrals integrals_of(std::span<const Number> heights, std::span<const Number> velocities,
                               const channel& section, const extension_rules& rules) {
  profile_integrals integrals;
  const size_t count = std::min(heights.size(), velocities.size());
  if (count == 0) return integrals;
  const double B = section.bottom_width;
  const double Z = section.slope;
  const double H = section.depth;
  const double p = rules.exponent;

  // Between the points: trapezoids of the products w v^k, as the calculator
  // sums them; each point's width and powers are formed once and carried to
  // the next step.
  struct point {
    // y, the width at y, and v, v^2, v^3 in v[0..2].
    double y, w, v[3];
  };
  const auto point_at = [&](size_t i) {
    const double y = heights[i];
    const double v = velocities[i];
    return point{y, width_at(section, y), {power_of(v, 1), power_of(v, 2), power_of(v, 3)}};
  };
  // Trapezoid example for k = 0: width 3 at y = 0.2 with v = 1 and y = 0.4 with v = 2 gives (3 +
  // 6) / 2 * 0.2 = 0.9.
  point here = point_at(0);
  for (size_t i = 0; i + 1 < count; ++i) {
    const point next = point_at(i + 1);
    for (int k = 0; k < 3; ++k) {
      integrals.measured[k] += (here.w * here.v[k] + next.w * next.v[k]) / 2 * (next.y - here.y);
    }
    here = next;
  }

  // Below the lowest point: v1 (y / y1)^p integrated exactly from the bed.
  const double lowest = heights[0];
  const double lowest_velocity = velocities[0];
  // With any other bottom rule, or the lowest point at the bed, the bottom part stays as
  // constructed. Example for k = 1, B = 1, Z = 0, y1 = 0.1, v1 = 0.5, p = 1/6: 0.5 * 0.1 / (7/6) ≈
  // 0.0429.
  if (rules.bottom == bottom_rule::power && lowest > 0) {
    for (int k = 1; k <= 3; ++k) {
      const double kp = k * p;
      integrals.bottom[k - 1] =
          power_of(lowest_velocity, k) * (B * lowest / (kp + 1) + 2 * Z * lowest * lowest / (kp + 2));
    }
  }

  // Above the highest point, up to the surface.
  const double highest = heights[count - 1];
  const double highest_velocity = velocities[count - 1];
  // A highest point at or above the surface leaves the top part as constructed.
  if (highest < H) {
    for (int k = 1; k <= 3; ++k) {
      const double vk = power_of(highest_velocity, k);
      double part = 0;
      if (rules.top == top_rule::power) {
        // Also taken for a NaN height; the NaN then flows into the totals.
        if (!(highest > 0)) {
          part = not_a_number;  // no power law passes through a point at the bed
        } else {
          // yn^(-kp) (H^(kp+1) - yn^(kp+1)) = yn ((H/yn)^(kp+1) - 1), and so on.
          const double kp = k * p;
          // H / yn exceeds 1 here; the cache pays off when successive profiles share it.
          const surface_powers::powers& powers = surface_powers_lately.of(H / highest, p)[k - 1];
          // Check with p = 1, k = 1, B = 1, Z = 0, yn = 0.5, H = 1: 0.5 * (4 - 1) / 2 = 0.75 v,
          // the integral of v y / 0.5 from 0.5 to 1.
          part = vk * (B * highest * (powers[0] - 1) / (kp + 1) + 2 * Z * highest * highest * (powers[1] - 1) / (kp + 2));
        }
      } else if (rules.top == top_rule::constant) {
        // The width integrated from yn to H times the top velocity to the power k; top_rule::none
        // stores 0.
        part = vk * (B * (H - highest) + Z * (H * H - highest * highest));
      }
      integrals.top[k - 1] = part;
    }
  }
  return integrals;
}

template <typename Number>
std::optional<extended_figures> figures_of_points(std::span<const Number> heights, std::span<const Number> velocities,
                                                  const channel& section, const extension_rules& rules) {
  // Both spans must have the same length here, unlike integrals_of.
  if (!extendable_points(heights) || velocities.size() != heights.size()) return std::nullopt;
  return figures_of(integrals_of(heights, velocities, section, rules), flow_area(section));
}

template <typename Number>
double velocity_at(std::span<const Number> heights, std::span<const Number> velocities, double depth,
                   const extension_rules& rules, double height) {
  if (!extendable_points(heights) || velocities.size() != heights.size()) return not_a_number;
  const double lowest = heights.front();
  const double highest = heights.back();
  // Accepts heights from 0 up to the larger of the depth and the top point; a NaN height fails.
  if (!(height >= 0) || height > std::max(depth, highest)) return not_a_number;
  // Every bottom rule but none extends by the power law, which reaches 0 at the bed for a positive
  // exponent.
  if (height < lowest) {
    if (rules.bottom == bottom_rule::none) return not_a_number;
    return velocities.front() * std::pow(height / lowest, rules.exponent);
  }
  if (height > highest) {
    switch (rules.top) {
      case top_rule::power: return velocities.back() * std::pow(height / highest, rules.exponent);
      case top_rule::constant: return velocities.back();
      case top_rule::none: return not_a_number;
    }
  }
  // Between the points (or at the one point): a straight line.
  const auto above =
      std::upper_bound(heights.begin(), heights.end(), height, [](double y, Number point) { return y < point; });
  // Reached when the height equals the top point; otherwise height >= lowest guarantees i >= 1.
  if (above == heights.end()) return velocities.back();
  const size_t i = static_cast<size_t>(above - heights.begin());
  const double y0 = heights[i - 1], y1 = heights[i];
  const double v0 = velocities[i - 1], v1 = velocities[i];
  // Example: (0.2, 1) and (0.4, 2) at 0.3 give 1.5.
  return v0 + (v1 - v0) * (height - y0) / (y1 - y0);
}

}  // namespace

// Example: B = 2, Z = 1.5, y = 1 gives 2 + 3 = 5, each bank adding Z per unit of height.
double width_at(const channel& section, double height) {
  return section.bottom_width + 2 * section.slope * height;
}

// The integral of width_at from 0 to H; B = 2, Z = 1.5, H = 1 gives 3.5.
double flow_area(const channel& section) {
  return section.bottom_width * section.depth + section.slope * section.depth * section.depth;
}

// Accepts the range (0, 1]; NaN fails.
bool valid_exponent(double exponent) { return exponent > 0 && exponent <= 1; }

bool extendable(std::span<const double> heights) { return extendable_points(heights); }
bool extendable(std::span<const float> heights) { return extendable_points(heights); }

profile_integrals integrate_extended(std::span<const double> heights, std::span<const double> velocities,
                                     const channel& section, const extension_rules& rules) {
  return integrals_of(heights, velocities, section, rules);
}

profile_integrals integrate_extended(std::span<const float> heights, std::span<const float> velocities,
                                     const channel& section, const extension_rules& rules) {
  return integrals_of(heights, velocities, section, rules);
}

// When total(k) equals A v^k, as for a uniform velocity v, ALFA and BETA both come to 1.
extended_figures figures_of(const profile_integrals& integrals, double area) {
  extended_figures figures;
  figures.discharge = integrals.total(1);
  figures.mean_velocity = figures.discharge / area;
  const double vm = figures.mean_velocity;
  figures.alfa = (integrals.total(3) / area) / (vm * vm * vm);
  figures.beta = (integrals.total(2) / area) / (vm * vm);
  return figures;
}

std::optional<extended_figures> extended_profile(std::span<const double> heights, std::span<const double> velocities,
                                                 const channel& section, const extension_rules& rules) {
  return figures_of_points(heights, velocities, section, rules);
}

std::optional<extended_figures> extended_profile(std::span<const float> heights, std::span<const float> velocities,
                                                 const channel& section, const extension_rules& rules) {
  return figures_of_points(heights, velocities, section, rules);
}

double extended_velocity(std::span<const double> heights, std::span<const double> velocities, double depth,
                         const extension_rules& rules, double height) {
  return velocity_at(heights, velocities, depth, rules, height);
}

double extended_velocity(std::span<const float> heights, std::span<const float> velocities, double depth,
                         const extension_rules& rules, double height) {
  return velocity_at(heights, velocities, depth, rules, height);
}

// Shares of the depth below the lowest and above the highest point, each clamped to [0, 1]; a
// depth that is not positive leaves both as constructed. Example: lowest 0.1, highest 0.9, depth 1
// gives 0.1 and 0.1.
uncovered_depth depth_not_measured(double lowest, double highest, double depth) {
  uncovered_depth left;
  if (!(depth > 0)) return left;
  left.bottom = std::clamp(lowest, 0.0, depth) / depth;
  left.top = std::clamp(depth - highest, 0.0, depth) / depth;
  return left;
}

}  // namespace rt::hydrometry
