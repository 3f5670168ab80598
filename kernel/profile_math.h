// Part of the kernel's interface (kernel.h includes it): the arithmetic of
// the calculator's assignment statements, one function per statement
// shape. Operands come in as the stored singles; every operation runs in
// extended precision (the x87 format, 64-bit significand) and the result
// is rounded to single where it is stored. The extra roundings that a
// statement makes on the way are part of its result and are kept exactly.
//
// On x86-64 extended is long double, the x87 80-bit format, so every
// operation below is an x87 operation whose result the precision control
// rounds to a 64-bit significand; every thread that computes sets that
// control first (set_extended_precision). Elsewhere extended is the
// software type with the same results. A static_cast to float or double
// stores through memory and rounds exactly once from the extended value,
// which is the s() and d() of the formulas.
//
// The functions are defined here so that a loop over many points inlines
// them: the section width shared by W1, W2 and W3 and the square shared by
// v^2 and v^3 are then formed once a point, with the same values.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "extended/extended.h"

namespace rt {

namespace profile_math_detail {

inline float to_single(extended x) { return static_cast<float>(x); }
inline double to_double(extended x) { return static_cast<double>(x); }

// How near halfway (as a share of half a unit in the last place) an exact
// cube must lie for pow to be asked.
constexpr double near_halfway = 1.0 / 16;

// The width of the section at height y, with the doubled slope rounded to
// single first, as W1, W2 and W3 form it.
inline extended width_at_height(float y, float slope, float bottom_width) {
  const extended doubled_slope = to_single(static_cast<extended>(slope) + slope);
  return static_cast<extended>(y) * doubled_slope + bottom_width;
}

}  // namespace profile_math_detail

// x to the power e, the C library's double pow; nothing for a negative x
// with a fractional (or NaN) exponent, which has no real power (the
// calculator makes that its runtime error 5).
std::optional<extended> checked_power(extended x, extended e);

// A single squared or cubed (exponent 2 or 3) in double: the same value as
// power(x, exponent), from multiplications.
//
// The square of a finite single is exact in double, and its cube is rounded
// once from the exact value (at most 72 significant bits), so both are the
// correctly rounded powers. The C library's pow is the correctly rounded
// power too except where the exact cube lies very near halfway between two
// doubles (checked over every single): there, and for a zero, subnormal,
// infinite or NaN single, pow itself is called, so the value is pow's in
// every case.
inline extended whole_power(float x, int exponent) {
  using profile_math_detail::near_halfway;
  const double base = x;
  const auto library_power = [&] { return static_cast<extended>(std::pow(base, static_cast<double>(exponent))); };
  if (!std::isnormal(x)) return library_power();
  const double square = base * base;
  if (exponent == 2) return static_cast<extended>(square);
  const double cube = square * base;
  // The exact cube is cube + error (both exact doubles); halfway points lie
  // half a unit in the last place from cube, a normal double. The error is
  // found without a fused multiply-add: the square (at most 48 significant
  // bits) splits into two halves of at most 26 bits, whose products with
  // the base (24 bits) are exact, and so are the two differences below.
  constexpr double splitter = 0x1p27 + 1;
  const double scaled = square * splitter;
  const double high = scaled - (scaled - square);
  const double low = square - high;
  const double error = (high * base - cube) + low * base;
  uint64_t bits = 0;
  std::memcpy(&bits, &cube, sizeof bits);
  bits &= uint64_t{0x7FF0'0000'0000'0000};  // the power of two at or below cube
  double power_of_two = 0;
  std::memcpy(&power_of_two, &bits, sizeof power_of_two);
  const double half_unit = power_of_two * 0x1p-53;
  if (half_unit - std::fabs(error) < half_unit * near_halfway) return library_power();
  return static_cast<extended>(cube);
}

// W1, W2, W3 at one point (statements 26, 27, 28): the width of the section
// at height y times v to the given exponent (1, 2 or 3). The doubled slope
// is rounded to single before use.
inline float weighted_width(float y, float slope, float bottom_width, float velocity, int exponent) {
  using namespace profile_math_detail;
  const extended factor = exponent == 1 ? static_cast<extended>(velocity) : whole_power(velocity, exponent);
  return to_single(width_at_height(y, slope, bottom_width) * factor);
}

// T (statement 30): the water-surface width; the doubled slope is not rounded.
inline float surface_width(float bottom_width, float slope, float depth) {
  const extended doubled_slope = static_cast<extended>(slope) + slope;
  return profile_math_detail::to_single(bottom_width + doubled_slope * depth);
}

// A (statement 31): the flow area of the full depth.
inline float flow_area(float surface, float bottom_width, float depth) {
  const extended half_sum = (static_cast<extended>(surface) + bottom_width) * extended(0.5);
  return profile_math_detail::to_single(half_sum * depth);
}

// DY (statement 33): the step between two consecutive heights.
inline float height_step(float next_height, float height) {
  return profile_math_detail::to_single(static_cast<extended>(next_height) - height);
}

// M1 (statement 34): the mean of two neighbouring values, rounded once.
inline float mean_of_pair(float value, float next_value) {
  return profile_math_detail::to_single((static_cast<extended>(value) + next_value) * extended(0.5));
}

// P1 (statement 35): a step times its mean.
inline float step_product(float step, float mean) {
  return profile_math_detail::to_single(static_cast<extended>(step) * mean);
}

// P2, P3 (statements 36, 37): a step times the mean of two neighbouring
// values, that mean rounded to double first.
inline float step_with_double_mean(float step, float value, float next_value) {
  using namespace profile_math_detail;
  const extended mean = to_double((static_cast<extended>(value) + next_value) * extended(0.5));
  return to_single(static_cast<extended>(step) * mean);
}

// S1, S2, S3 (statements 38, 39, 40): one step of a running integral.
inline float running_sum(float sum, float contribution) {
  return profile_math_detail::to_single(static_cast<extended>(sum) + contribution);
}

// VM (statement 42): the integral times the reciprocal of the area, the
// reciprocal rounded to single.
inline float mean_velocity(float integral, float area) {
  using namespace profile_math_detail;
  const extended reciprocal = to_single(extended(1.0) / static_cast<extended>(area));
  return to_single(static_cast<extended>(integral) * reciprocal);
}

// ALFA and BETA (statements 43, 44): the integral times the reciprocal of
// VM^exponent times the area, the reciprocal kept in extended precision.
inline float correction_coefficient(float integral, float mean, float area, int exponent) {
  const extended reciprocal = extended(1.0) / (whole_power(mean, exponent) * static_cast<extended>(area));
  return profile_math_detail::to_single(static_cast<extended>(integral) * reciprocal);
}

}  // namespace rt
