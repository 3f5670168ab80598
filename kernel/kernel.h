// The arithmetic every face of the program shares (the calculator, the
// batch command, the Python module, the page), on
// extended/ alone: no runtime; a failure is returned as a value.
//
// Sections: profile arithmetic | shortest forms
#pragma once

#include <cstddef>
#include <span>

#include "extended/extended.h"
#include "kernel/profile_math.h"  // the statements' arithmetic, inline for the loops over points

// ==== Profile arithmetic ========================================================

namespace rt {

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

// ==== Shortest forms ============================================================
// Numbers in the shortest decimal form that reads back to them, laid out as
// the C++ library's std::to_chars lays them out without a format: fixed or
// scientific, whichever is shorter (fixed on a tie), a fixed integer
// written exactly.

namespace rt::batch {

// Room the writers need at out: they write up to this many bytes, some of
// them past the end they return.
inline constexpr size_t shortest_form_room = 32;

// Writes value's shortest form at out and returns its end; inf, -inf and
// nan as std::to_chars writes them.
char* write_shortest_form(char* out, float value);
char* write_shortest_form(char* out, double value);

}  // namespace rt::batch
