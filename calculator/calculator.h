// The velocity-profile calculator: its 49 numbered statements, variables,
// arrays and arithmetic.
#pragma once

#include <span>

namespace rt {

// Runs the calculator once, on the program thread; never returns.
[[noreturn]] void calculator_main();

// Forgets the calculator's variables, arrays and loop records (tests).
void reset_calculator();

// What the calculation gives for one profile: the surface width, the flow
// area, the three integrals over the points' span, the mean velocity and
// the two coefficients, each the single that the dialogue would store.
struct profile_result {
  float T = 0, A = 0, S1 = 0, S2 = 0, S3 = 0, VM = 0, ALFA = 0, BETA = 0;
};

// The dialogue's calculation over a profile of any length (velocities and
// heights of the same length, in the order measured), with the same
// operations and roundings; the calling thread must have set the extended
// precision first. Any length works: the 11-point limit is the dialogue's.
profile_result integrate_profile(std::span<const float> velocities, std::span<const float> heights, float depth,
                                 float bottom_width, float slope);

// T alone: the water-surface width that integrate_profile gives for the
// same channel.
float surface_width_of(float depth, float bottom_width, float slope);

}  // namespace rt
