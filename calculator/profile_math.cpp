// The per-statement arithmetic of the profile integration.
//
// On x86-64 extended is long double, the x87 80-bit format, so every
// operation below is an x87 operation whose result the precision control
// rounds to a 64-bit significand; the program thread sets that control
// before the first statement. Elsewhere extended is the software type with
// the same results. A static_cast to float or double stores through memory and
// rounds exactly once from the extended value, which is the s() and d() of
// the formulas.
#include "calculator/profile_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/core.h"

namespace rt {

namespace {

inline float to_single(extended x) { return static_cast<float>(x); }
inline double to_double(extended x) { return static_cast<double>(x); }

// How near halfway (as a share of half a unit in the last place) an exact
// cube must lie for pow to be asked.
constexpr double near_halfway = 1.0 / 16;

}  // namespace

extended power(extended x, extended e) {
  // A negative base has a real power only for whole exponents.
  if (x < 0 && !is_whole(e)) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  return static_cast<extended>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}

// The square of a finite single is exact in double, and its cube is rounded
// once from the exact value (at most 72 significant bits), so both are the
// correctly rounded powers. The C library's pow is the correctly rounded
// power too except where the exact cube lies very near halfway between two
// doubles (checked over every single): there, and for a zero, subnormal,
// infinite or NaN single, pow itself is called, so the value is pow's in
// every case.
extended whole_power(float x, int exponent) {
  const double base = x;
  const auto library_power = [&] { return static_cast<extended>(std::pow(base, static_cast<double>(exponent))); };
  if (!std::isnormal(x)) return library_power();
  const double square = base * base;
  if (exponent == 2) return static_cast<extended>(square);
  const double cube = square * base;
  // The exact cube is cube + error (both exact doubles); halfway points lie
  // half a unit in the last place from cube, a normal double.
  const double error = std::fma(square, base, -cube);
  uint64_t bits = 0;
  std::memcpy(&bits, &cube, sizeof bits);
  bits &= uint64_t{0x7FF0'0000'0000'0000};  // the power of two at or below cube
  double power_of_two = 0;
  std::memcpy(&power_of_two, &bits, sizeof power_of_two);
  const double half_unit = power_of_two * 0x1p-53;
  if (half_unit - std::fabs(error) < half_unit * near_halfway) return library_power();
  return static_cast<extended>(cube);
}

float weighted_width(float y, float slope, float bottom_width, float velocity, int exponent) {
  extended doubled_slope = to_single(static_cast<extended>(slope) + slope);
  extended width = static_cast<extended>(y) * doubled_slope + bottom_width;
  extended factor = exponent == 1 ? static_cast<extended>(velocity) : whole_power(velocity, exponent);
  return to_single(width * factor);
}

float surface_width(float bottom_width, float slope, float depth) {
  extended doubled_slope = static_cast<extended>(slope) + slope;
  return to_single(bottom_width + doubled_slope * depth);
}

float flow_area(float surface, float bottom_width, float depth) {
  extended half_sum = (static_cast<extended>(surface) + bottom_width) * extended(0.5);
  return to_single(half_sum * depth);
}

float height_step(float next_height, float height) {
  return to_single(static_cast<extended>(next_height) - height);
}

float mean_of_pair(float value, float next_value) {
  return to_single((static_cast<extended>(value) + next_value) * extended(0.5));
}

float step_product(float step, float mean) { return to_single(static_cast<extended>(step) * mean); }

float step_with_double_mean(float step, float value, float next_value) {
  extended mean = to_double((static_cast<extended>(value) + next_value) * extended(0.5));
  return to_single(static_cast<extended>(step) * mean);
}

float running_sum(float sum, float contribution) {
  return to_single(static_cast<extended>(sum) + contribution);
}

float mean_velocity(float integral, float area) {
  extended reciprocal = to_single(extended(1.0) / static_cast<extended>(area));
  return to_single(static_cast<extended>(integral) * reciprocal);
}

float correction_coefficient(float integral, float mean, float area, int exponent) {
  extended reciprocal = extended(1.0) / (whole_power(mean, exponent) * static_cast<extended>(area));
  return to_single(static_cast<extended>(integral) * reciprocal);
}

}  // namespace rt
