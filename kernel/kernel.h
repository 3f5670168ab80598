// The arithmetic every face of the program shares, with no dependency on
// the runtime: numbers in the shortest decimal form that reads back to
// them, laid out as the C++ library's std::to_chars lays them out without a
// format: fixed or scientific, whichever is shorter (fixed on a tie), a
// fixed integer written exactly; and the one check of a channel before a
// profile in it is computed.
#pragma once

#include <cstddef>

namespace rt::batch {

// Room the writers need at out: they write up to this many bytes, some of
// them past the end they return.
inline constexpr size_t shortest_form_room = 32;

// Writes value's shortest form at out and returns its end; inf, -inf and
// nan as std::to_chars writes them.
char* write_shortest_form(char* out, float value);
char* write_shortest_form(char* out, double value);

// The top width T = B + 2 Z H of a trapezoidal channel, formed as the
// calculator forms it (2 Z and the sum in extended precision, rounded once).
float channel_top_width(float depth, float bottom_width, float slope);

// Why water cannot stand in a channel of depth H, bottom width B and side
// slope Z, or null when it can: H below 0; H of 0 with a point measured
// above it (has_points_above: a point's height Y is above H); B below 0; a
// top width T not above 0. A profile in such a channel is refused, never
// computed.
const char* channel_fault(float depth, float bottom_width, float slope, bool has_points_above);

}  // namespace rt::batch
