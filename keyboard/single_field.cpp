// One whole field read by the line check's single-precision rules, for
// readers of values that were not typed key by key.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "keyboard/keyboard.h"
#include "keyboard/keyboard_state.h"

namespace rt {

namespace {

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int most_fraction_digits = static_cast<int>(std::size(exact_powers_of_ten)) - 1;
// Powers of ten that a single holds exactly.
constexpr float exact_single_powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

// The commonest fields, read without the general check: -?(0|[1-9][0-9]*)(.[0-9]+)?
// whose value is not 0, whose digits make at most 2^53, and which has at
// most 8 significant digits when a fraction follows (a lone ".0" is no
// fraction). Every such field passes the line check, which then stores the
// correctly rounded single of its decimal; that single is formed here
// directly. Reads such a number from the start of text up to the first
// byte that cannot go on with it, and returns its length; 0 when text does
// not start with one or its rounding needs the general reading.
size_t read_plain_decimal(std::string_view field, float& value) {
  size_t at = 0;
  const bool negative = !field.empty() && field[0] == '-';
  at += negative;
  const size_t integer_start = at;
  uint64_t digits = 0;
  while (at < field.size() && field[at] >= '0' && field[at] <= '9') digits = digits * 10 + static_cast<uint64_t>(field[at++] - '0');
  const size_t integer_digits = at - integer_start;
  if (integer_digits == 0 || integer_digits > 18) return 0;
  const bool zero_integer = field[integer_start] == '0';
  if (zero_integer && integer_digits > 1) return 0;  // 01 is refused by the check
  int fraction_digits = 0;
  int significant_digits = zero_integer ? 0 : static_cast<int>(integer_digits);
  if (at < field.size() && field[at] == '.') {
    const size_t fraction_start = ++at;
    for (; at < field.size(); ++at) {
      const char c = field[at];
      if (c < '0' || c > '9') break;
      if (fraction_digits == most_fraction_digits) return 0;
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++fraction_digits;
      if (digits != 0) ++significant_digits;
      // Too many already (a lone zero after the point aside): the rest is not read.
      if (significant_digits > 8 && !(fraction_digits == 1 && c == '0')) return 0;
    }
    if (fraction_digits == 0) return 0;
    // digits wraps only past 19 significant digits, which the count refuses.
    // "12345678.0": the check counts a lone zero after the point as no fraction.
    const bool lone_zero = fraction_digits == 1 && field[fraction_start] == '0';
    if (!lone_zero && significant_digits > 8) return 0;
  }
  if (digits == 0) return 0;  // the check's zeros keep their own signs
  // Up to 2^24 digits over up to 10^10, both exact singles: the single
  // division rounds the decimal once, to single (where singles are
  // computed as singles).
  if constexpr (FLT_EVAL_METHOD == 0) {
    if (digits < uint64_t{1} << 24 && fraction_digits < static_cast<int>(std::size(exact_single_powers_of_ten))) {
      const float rounded = static_cast<float>(digits) / exact_single_powers_of_ten[fraction_digits];
      value = negative ? -rounded : rounded;
      return at;
    }
  }
  // digits and the power of ten are exact doubles, so the quotient is the
  // decimal rounded once to double. Rounding that double to single gives the
  // decimal's own single unless the division was inexact and its double
  // fell exactly halfway between two singles (every value here is a normal
  // single, whose halfway points end in a 1 bit and 28 zero bits of the
  // double's significand).
  if (digits > uint64_t{1} << 53) return 0;
  const double power = exact_powers_of_ten[fraction_digits];
  const double quotient = static_cast<double>(digits) / power;
  uint64_t bits = 0;
  std::memcpy(&bits, &quotient, sizeof bits);
  constexpr uint64_t below_single = (uint64_t{1} << 29) - 1;
  if ((bits & below_single) == uint64_t{1} << 28 && std::fma(quotient, power, -static_cast<double>(digits)) != 0) {
    return 0;
  }
  const float rounded = static_cast<float>(quotient);
  value = negative ? -rounded : rounded;
  return at;
}

bool read_single_field(std::string_view field, float& value) {
  const size_t plain = read_plain_decimal(field, value);
  if (plain != 0 && plain == field.size()) return true;
  // Line mode keeps commas and quotes inside the one field, so the field
  // meets the number rules exactly as written.
  const input_target target{type_single, &value};
  value = 0.0f;
  return validate_line(field, std::span<const input_target>(&target, 1), true);
}

}  // namespace rt
