// Private to reading/: numbers as programs write them, held as exact
// decimals so that a unit's scale and H - D are done without rounding, and
// then rounded once, correctly, to single precision.
#pragma once

#include <string>
#include <string_view>

namespace rt::batch {

// digits x 10^exponent, with a sign; digits has no leading zeros and is
// empty for zero.
struct exact_decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// A unit as an exact factor: multiplier x 10^exponent (the foot is 3048 x 10^-4 m).
struct unit_factor {
  int multiplier = 1;
  int exponent = 0;
  bool is_identity() const { return multiplier == 1 && exponent == 0; }
};

// Reads a plain decimal: an optional sign, digits with at most one decimal
// separator (the point, or the comma when decimal_comma), an optional
// exponent with E, e, D or d and its sign. False with the reason in why
// (the words after "is not a number").
bool parse_decimal(std::string_view text, bool decimal_comma, exact_decimal& value, std::string& why);

exact_decimal scaled(exact_decimal value, unit_factor unit);
exact_decimal difference(const exact_decimal& minuend, const exact_decimal& subtrahend);

// Rounds to the nearest single (ties to even); false with the reason in
// why when the value is beyond the single's range (too large, or so small
// that it would read as 0).
bool round_to_single(const exact_decimal& value, float& result, std::string& why);

// The double nearest the value (ties to even); infinite beyond the
// double's range.
double nearest_double(const exact_decimal& value);

}  // namespace rt::batch
