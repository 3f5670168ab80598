// The arithmetic every face of the program shares (the calculator, the
// line entry, the batch command, the Python module, the page), on
// extended/ alone: no runtime; a failure is returned as a value.
//
// Sections: profile arithmetic | number grammars | shortest forms | channels
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

// ==== Number grammars ===========================================================
// Two grammars read decimal numbers, on the same digit scanning. The line
// entry's strict one checks a field as it is typed: a minus sign but no
// plus, no zero before further digits (05), exponents with E or D (D not
// for singles), the halfway states of a number (-, 1E, 1E-) taken as 0 or
// what they hold so far, digits held to the type's range. The batch's
// lenient one reads a whole number as programs write it: a plus or minus
// sign, leading zeros, a decimal comma where asked, nothing unfinished.
// Both read the plain decimals -?(0|[1-9][0-9]*)(.[0-9]+)? to the same
// single.

namespace rt {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- Plain decimals

// The commonest numbers, -?(0|[1-9][0-9]*)(.[0-9]+)? with few enough
// digits, read from the start of text up to the first byte that cannot go
// on with them: the length read, and in value what line entry would store
// for that text; 0 where text does not start with such a number (the
// general reading of read_single_field then decides).
size_t read_plain_decimal(std::string_view text, float& value);

namespace batch {
// The plain decimal at the start of text, -?(0|[1-9][0-9]*)(.[0-9]+)? with
// any number of digits, as the single nearest to it (the line entry's, for
// the texts it takes); returns its length. 0 where text does not start
// with one, or where the value is 0, outside the singles' normal range or
// exactly halfway between two singles as a double: those need the batch's
// exact reading.
size_t read_plain_single(std::string_view text, float& value);
}  // namespace batch

// ---- The line entry's grammar

// The floating types the line entry stores.
enum class real_kind { single, double_precision, extended };

// A field in &H (hexadecimal) or &O (octal), which the line entry takes for
// every numeric type: its value and the count of digits typed after the
// letter; an ampersand alone, or a letter alone, is 0.
struct based_number {
  uint64_t value = 0;
  int digits = 0;
  int bits_per_digit = 4;  // 4 hexadecimal, 3 octal
};
// Reads a field that starts with '&'; nothing where it is no such form.
std::optional<based_number> read_based_number(std::string_view field);

// The line entry's check of a field of a floating type: false where the
// field can no longer become a value of that type (the keystroke is
// refused); true with what the entry stores in value (0 for an empty or
// halfway field). Digits beyond the type's range are refused; a decimal
// within the digits' limits that rounds beyond the range is infinite.
bool read_entry_real(std::string_view field, real_kind kind, long double& value);

// Reads a whole field as line entry reads a typed single-precision value:
// true when every rule accepts it, and value holds what line entry would
// store. False when line entry would refuse it (value is then unspecified).
bool read_single_field(std::string_view field, float& value);

// ---- The batch's grammar

// A number as written: its sign, its integer and fraction digits as they
// stand in the text (leading zeros kept), and the exponent written after
// E, e, D or d (beyond +-100000 held there: out of every range anyway).
struct written_decimal {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  int64_t exponent = 0;
};

// Reads the whole of text as the batch reads a number: an optional sign,
// digits with at most one decimal separator (the point, or the comma when
// decimal_comma), at least one digit, an optional exponent with its sign
// and at least one digit. False where text is no such number.
bool read_written_decimal(std::string_view text, bool decimal_comma, written_decimal& value);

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

// ==== Channels ==================================================================

namespace rt::batch {

// Why water cannot stand in a channel of depth H, bottom width B and side
// slope Z, or null when it can: H below 0; H of 0 with a point measured
// above it (has_points_above: a point's height Y is above H); B below 0; a
// top width T not above 0 (T as surface_width_of forms it). A profile in
// such a channel is refused, never computed.
const char* channel_fault(float depth, float bottom_width, float slope, bool has_points_above);

}  // namespace rt::batch
