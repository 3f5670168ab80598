// The power law fitted to a profile, and its ALFA and BETA over the trapezoid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "hydrometry/hydrometry.h"

namespace rt::hydrometry {

namespace {

// The C library's logarithms of the positive singles a thread fitted
// lately, by their bits: measured heights and velocities repeat from one
// profile to the next (the same depths, a meter read to a few decimals),
// and the logarithm is the costliest step of a fit.
class logarithms {
 public:
  double of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    entry& kept = entries_[(bits * 0x9E3779B1u) >> (32 - index_bits)];
    if (kept.bits != bits) kept = {bits, std::log(static_cast<double>(value))};
    return kept.logarithm;
  }
  static double of(double value) { return std::log(value); }

 private:
  static constexpr int index_bits = 10;
  struct entry {
    uint32_t bits = 0;  // 0, the bits of +0, is never asked
    double logarithm = 0;
  };
  entry entries_[1 << index_bits];
};

thread_local logarithms lately_taken;

template <typename Number>
std::optional<power_law> fit_points(std::span<const Number> heights, std::span<const Number> velocities) {
  double count = 0, sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0;
  const size_t points = std::min(heights.size(), velocities.size());
  logarithms& log = lately_taken;
  for (size_t i = 0; i < points; ++i) {
    const double height = heights[i];
    const double velocity = velocities[i];
    if (!(height > 0 && velocity > 0) || std::isinf(height) || std::isinf(velocity)) continue;
    const double x = log.of(heights[i]);
    const double y = log.of(velocities[i]);
    count += 1;
    sum_x += x;
    sum_y += y;
    sum_xx += x * x;
    sum_xy += x * y;
  }
  if (count < 3) return std::nullopt;
  const double spread = count * sum_xx - sum_x * sum_x;
  if (!(spread > 1e-12 * count * sum_xx)) return std::nullopt;  // heights all one
  const double slope = (count * sum_xy - sum_x * sum_y) / spread;
  power_law law;
  law.m = 1.0 / slope;  // a flat profile gives an infinite m
  law.log_a = (sum_y - slope * sum_x) / count;
  return law;
}

}  // namespace

std::optional<power_law> fit_power_law(std::span<const double> heights, std::span<const double> velocities) {
  return fit_points(heights, velocities);
}

std::optional<power_law> fit_power_law(std::span<const float> heights, std::span<const float> velocities) {
  return fit_points(heights, velocities);
}

std::optional<power_law_coefficients> power_law_coefficients_of(double m, const channel& section) {
  if (std::isinf(m)) return power_law_coefficients{1, 1};  // the limit for a flat profile
  const double q = 1 / m;
  if (!(3 * q + 1 > 0)) return std::nullopt;  // v^3 is not integrable down to the bed
  power_law_coefficients coefficients;
  if (section.slope == 0) {
    // A rectangle: the width cancels.
    coefficients.alfa = (m + 1) * (m + 1) * (m + 1) / (m * m * (m + 3));
    coefficients.beta = (m + 1) * (m + 1) / (m * (m + 2));
  } else {
    // I(k): the integral of w(y) y^(kq) from the bed to the surface.
    const double B = section.bottom_width, Z = section.slope, H = section.depth;
    auto integral = [&](int k) {
      const double kq = k * q;
      return B * std::pow(H, kq + 1) / (kq + 1) + 2 * Z * std::pow(H, kq + 2) / (kq + 2);
    };
    const double i0 = integral(0), i1 = integral(1), i2 = integral(2), i3 = integral(3);
    coefficients.alfa = i3 * i0 * i0 / (i1 * i1 * i1);
    coefficients.beta = i2 * i0 / (i1 * i1);
  }
  if (!std::isfinite(coefficients.alfa) || !std::isfinite(coefficients.beta)) return std::nullopt;
  return coefficients;
}

}  // namespace rt::hydrometry
