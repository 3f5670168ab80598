// The arithmetic of the calculator's assignment statements, one function per
// statement shape. Operands come in as the stored singles; every operation
// runs in extended precision (the x87 format, 64-bit significand) and the
// result is rounded to single where it is stored. The extra roundings that
// a statement makes on the way are part of its result and are kept exactly.
#pragma once

#include "extended/extended.h"

namespace rt {

// x to the power e: runtime error 5 and 0 for a negative x with a
// fractional (or NaN) exponent; otherwise the C library's double pow.
extended power(extended x, extended e);

// A single squared or cubed (exponent 2 or 3) in double: the same value as
// power(x, exponent), from multiplications (pow is called only where a cube
// lies very near halfway between two doubles, and for singles that are not
// normal numbers).
extended whole_power(float x, int exponent);

// W1, W2, W3 at one point (statements 26, 27, 28): the width of the section
// at height y times v to the given exponent (1, 2 or 3). The doubled slope
// is rounded to single before use.
float weighted_width(float y, float slope, float bottom_width, float velocity, int exponent);

// T (statement 30): the water-surface width; the doubled slope is not rounded.
float surface_width(float bottom_width, float slope, float depth);

// A (statement 31): the flow area of the full depth.
float flow_area(float surface, float bottom_width, float depth);

// DY (statement 33): the step between two consecutive heights.
float height_step(float next_height, float height);

// M1 (statement 34): the mean of two neighbouring values, rounded once.
float mean_of_pair(float value, float next_value);

// P1 (statement 35): a step times its mean.
float step_product(float step, float mean);

// P2, P3 (statements 36, 37): a step times the mean of two neighbouring
// values, that mean rounded to double first.
float step_with_double_mean(float step, float value, float next_value);

// S1, S2, S3 (statements 38, 39, 40): one step of a running integral.
float running_sum(float sum, float contribution);

// VM (statement 42): the integral times the reciprocal of the area, the
// reciprocal rounded to single.
float mean_velocity(float integral, float area);

// ALFA and BETA (statements 43, 44): the integral times the reciprocal of
// VM^exponent times the area, the reciprocal kept in extended precision.
float correction_coefficient(float integral, float mean, float area, int exponent);

}  // namespace rt
