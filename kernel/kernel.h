// The arithmetic every face of the program shares, with no dependency on
// the runtime: numbers in the shortest decimal form that reads back to
// them, laid out as the C++ library's std::to_chars lays them out without a
// format: fixed or scientific, whichever is shorter (fixed on a tie), a
// fixed integer written exactly.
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

}  // namespace rt::batch
