// The number grammars: the line entry's strict one and the batch's lenient
// one, on the same digit scanning, and the plain decimals that both read
// alike.
//
// Sections: digit scanning | plain decimals | the line entry's grammar |
// the batch's grammar
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "kernel/kernel.h"

namespace rt {

namespace {

// ==== Digit scanning ===============================================================

// Where the run of digits that starts at text[at] ends (at itself when
// there is none).
size_t digits_end(std::string_view text, size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// E and e, D and d (double precision) start an exponent in both grammars.
bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The value of the exponent digits text[at, end), held at ceiling once it
// passes it: a longer exponent saturates, and is refused or read as out of
// range all the same.
int64_t exponent_value(std::string_view text, size_t at, size_t end, int64_t ceiling) {
  int64_t exponent = 0;
  for (; at < end; ++at) exponent = std::min<int64_t>(exponent * 10 + (text[at] - '0'), ceiling);
  return exponent;
}

// ==== Plain decimals ================================================================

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
  at = digits_end(field, at);
  const size_t integer_digits = at - integer_start;
  if (integer_digits == 0 || integer_digits > 18) return 0;
  const bool zero_integer = field[integer_start] == '0';
  if (zero_integer && integer_digits > 1) return 0;  // 01 is refused by the check
  uint64_t digits = 0;
  for (size_t i = integer_start; i < at; ++i) digits = digits * 10 + static_cast<uint64_t>(field[i] - '0');
  int fraction_digits = 0;
  int significant_digits = zero_integer ? 0 : static_cast<int>(integer_digits);
  if (at < field.size() && field[at] == '.') {
    const size_t fraction_start = ++at;
    for (; at < field.size(); ++at) {
      const char c = field[at];
      if (!is_digit(c)) break;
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

namespace batch {

size_t read_plain_single(std::string_view text, float& value) {
  // Up to eight significant digits: the line entry's reading, at once.
  if (const size_t length = read_plain_decimal(text, value)) return length;
#ifdef __EMSCRIPTEN__
  return 0;  // the web build's C++ library reads no doubles with from_chars: the exact reading does
#else
  // The library reads digits with at most one point, signed or not; the
  // text must also start with a digit after the sign, have none after a
  // leading 0 but the point, and end in a digit.
  const size_t integer_start = !text.empty() && text[0] == '-';
  if (integer_start >= text.size() || !is_digit(text[integer_start])) return 0;
  if (text[integer_start] == '0' && integer_start + 1 < text.size() && is_digit(text[integer_start + 1])) return 0;
  // The double nearest the decimal (the library's reading is correctly
  // rounded) rounds to the single nearest the decimal, unless the double
  // is itself halfway between two singles (a normal single's halfway
  // points end in a 1 bit and 28 zero bits of the double's significand):
  // the decimal, on one side of that point or on it, rounds to the double
  // on the same side or on it.
  double wide = 0;
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), wide, std::chars_format::fixed);
  if (read.ec != std::errc() || read.ptr[-1] == '.') return 0;
  const size_t at = static_cast<size_t>(read.ptr - text.data());
  const double magnitude = std::fabs(wide);
  if (!(magnitude >= FLT_MIN && magnitude <= FLT_MAX)) return 0;
  uint64_t bits = 0;
  std::memcpy(&bits, &wide, sizeof bits);
  constexpr uint64_t below_single = (uint64_t{1} << 29) - 1;
  if ((bits & below_single) == uint64_t{1} << 28) return 0;
  value = static_cast<float>(wide);
  return at;
#endif
}

}  // namespace batch

// ==== The line entry's grammar ==========================================================

namespace {

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An unsigned 64-bit value in a floating type, added in parts of at most
// 2^63 - 1 so that every part converts as a signed integer.
template <typename real>
real unsigned_to_real(uint64_t value) {
  constexpr uint64_t part = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  real result = 0;
  while (value > part) {
    result += static_cast<real>(static_cast<int64_t>(part));
    value -= part;
  }
  result += static_cast<real>(static_cast<int64_t>(value));
  return result;
}

struct float_limits {
  int most_leading_zeros;      // zeros after the point before its first nonzero digit
  int largest_exponent;        // of the number written as 0.d1d2... x 10^p
  const char* largest_digits;  // the leading digits at the largest exponent
  int most_digits;             // digits allowed when there is a fraction
  int smallest_exponent;
  const char* smallest_digits;
};
constexpr float_limits single_limits{43, 39, "3402823", 8, -44, "1401298"};
constexpr float_limits double_limits{322, 309, "17976931", 16, -323, "4940656"};

// Compares the leading digits with the limit's digits (as many as both
// have): negative, 0 or positive at the first that differs.
int compare_leading_digits(const std::string& digits, const char* limit) {
  const size_t count = std::min(digits.size(), std::strlen(limit));
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] != limit[i]) return digits[i] < limit[i] ? -1 : 1;
  }
  return 0;
}

// The exponent is kept exactly up to far beyond every limit; a longer one
// saturates, which refuses it all the same.
constexpr int64_t entry_exponent_ceiling = 1'000'000'000;

// A decimal field as the line entry splits it: its significant digits, how
// many the integer and the fraction have, the fraction's zeros before its
// first nonzero digit, and the exponent.
struct entry_decimal {
  std::string digits;  // significant digits: integer digits, then the fraction's
  int integer_digits = 0;
  int fraction_digits = 0;
  int leading_zeros = 0;
  int64_t exponent = 0;
};

// Whether the digits stay within the type's range (the leading digits
// compared at the largest and the smallest exponent) and its count of
// digits when there is a fraction.
bool within_limits(entry_decimal decimal, const float_limits& limits) {
  if (decimal.leading_zeros == 1 && decimal.fraction_digits == 1) {  // a number ending in .0
    decimal.leading_zeros = 0;
    decimal.fraction_digits = 0;
  }
  if (decimal.leading_zeros > limits.most_leading_zeros) return false;
  if (decimal.integer_digits == 0 && decimal.fraction_digits == decimal.leading_zeros) return true;  // a zero
  const int64_t p = decimal.integer_digits != 0 ? decimal.integer_digits + decimal.exponent
                                                : decimal.exponent - decimal.leading_zeros;
  if (p > limits.largest_exponent) return false;
  if (p == limits.largest_exponent && compare_leading_digits(decimal.digits, limits.largest_digits) > 0) return false;
  if (decimal.fraction_digits != 0) {
    const int counted = decimal.integer_digits != 0 ? decimal.integer_digits + decimal.fraction_digits
                                                    : decimal.fraction_digits - decimal.leading_zeros;
    if (counted > limits.most_digits) return false;
  }
  if (p < limits.smallest_exponent) return false;
  if (p == limits.smallest_exponent && compare_leading_digits(decimal.digits, limits.smallest_digits) < 0) return false;
  return true;
}

}  // namespace

std::optional<based_number> read_based_number(std::string_view field) {
  based_number result;
  if (field.size() == 1) return result;
  const char letter = field[1];
  const std::string_view digits = field.substr(2);
  if (letter == 'H' || letter == 'h') {
    if (digits.size() > 16) return std::nullopt;
    for (char c : digits) {
      const int digit = hex_digit(c);
      if (digit < 0) return std::nullopt;
      result.value = (result.value << 4) | static_cast<uint64_t>(digit);
    }
  } else if (letter == 'O' || letter == 'o') {
    result.bits_per_digit = 3;
    // 22 octal digits hold 64 bits only when the first is 0 or 1.
    if (digits.size() > 22 || (digits.size() == 22 && digits[0] > '1')) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '7') return std::nullopt;
      result.value = (result.value << 3) | static_cast<uint64_t>(c - '0');
    }
  } else {
    return std::nullopt;
  }
  result.digits = static_cast<int>(digits.size());
  return result;
}

bool read_entry_real(std::string_view field, real_kind kind, long double& value) {
  value = 0;
  if (field.empty()) return true;
  if (field[0] == '&') {
    const std::optional<based_number> based = read_based_number(field);
    if (!based) return false;
    switch (kind) {
      case real_kind::single: value = unsigned_to_real<float>(based->value); break;
      case real_kind::double_precision: value = unsigned_to_real<double>(based->value); break;
      case real_kind::extended: value = unsigned_to_real<long double>(based->value); break;
    }
    return true;
  }

  std::string text(field);
  const size_t length = text.size();
  size_t pos = 0;
  if (text[pos] == '-') {
    ++pos;
    if (pos == length) return true;
  }
  const size_t first = pos;
  entry_decimal decimal;
  size_t exponent_at = std::string::npos;
  bool fraction = false;

  if (text[pos] == '0') {
    if (pos + 1 == length) return true;  // a lone 0 needs no conversion
    if (text[pos + 1] != '.') return false;  // no leading zeros such as 01
    ++pos;
    fraction = true;
  } else {
    const size_t end = digits_end(text, pos);
    decimal.integer_digits = static_cast<int>(end - pos);
    decimal.digits.assign(text, pos, end - pos);
    pos = end;
    if (pos < length) {
      if (is_exponent_letter(text[pos])) {
        if (pos == first) return false;
        exponent_at = pos;
      } else if (text[pos] == '.') {
        fraction = true;
      } else {
        return false;
      }
    }
  }

  if (fraction) {
    const size_t point = pos++;
    const size_t end = digits_end(text, pos);
    bool nonzero_seen = false;
    for (; pos < end; ++pos) {
      const char c = text[pos];
      ++decimal.fraction_digits;
      if (!nonzero_seen && c == '0') {
        ++decimal.leading_zeros;
      } else {
        nonzero_seen = true;
      }
      if (!(decimal.digits.empty() && c == '0')) decimal.digits += c;
    }
    if (pos < length) {
      if (!is_exponent_letter(text[pos])) return false;
      if (decimal.digits.empty() || pos == point + 1) return false;
      exponent_at = pos;
    }
  }

  if (exponent_at != std::string::npos) {
    pos = exponent_at;
    if (text[pos] == 'D' || text[pos] == 'd') {
      if (kind == real_kind::single) return false;
      text[pos] = 'E';
    }
    ++pos;
    bool negative = false;
    if (pos < length && (text[pos] == '-' || text[pos] == '+')) {
      negative = text[pos] == '-';
      ++pos;
    }
    if (pos < length && text[pos] == '0' && pos + 1 < length) return false;
    const size_t end = digits_end(text, pos);
    if (end != length) return false;
    decimal.exponent = exponent_value(text, pos, end, entry_exponent_ceiling);
    if (negative) decimal.exponent = -decimal.exponent;
  }

  if (kind != real_kind::extended && !within_limits(decimal, kind == real_kind::single ? single_limits : double_limits)) {
    return false;
  }

  // A field such as "." or "-." converts to nothing and leaves the 0. The
  // limits compare only the leading digits, so a field such as 3.4028236E38
  // passes and the conversion rounds it to infinity, as IEEE rounding does
  // beyond the largest value; the calculator's arithmetic then meets it
  // like any other infinite value.
  char* end = nullptr;
  if (kind == real_kind::single) {
    const float single = std::strtof(text.c_str(), &end);
    if (end != text.c_str()) value = single;
  } else {
    // Extended values are read as doubles and widened.
    const double wide = std::strtod(text.c_str(), &end);
    if (end != text.c_str()) value = wide;
  }
  return true;
}

bool read_single_field(std::string_view field, float& value) {
  const size_t plain = read_plain_decimal(field, value);
  if (plain != 0 && plain == field.size()) return true;
  value = 0.0f;
  long double entry = 0;
  if (!read_entry_real(field, real_kind::single, entry)) return false;
  value = static_cast<float>(entry);
  return true;
}

// ==== The batch's grammar =================================================================

namespace {

// Beyond this the exponent saturates: every value is then out of a single's
// range whatever its digits.
constexpr int64_t written_exponent_ceiling = 100000;

}  // namespace

bool read_written_decimal(std::string_view text, bool decimal_comma, written_decimal& value) {
  value = {};
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) value.negative = text[at++] == '-';
  size_t end = digits_end(text, at);
  value.integer_digits = text.substr(at, end - at);
  at = end;
  if (at < text.size() && (text[at] == '.' || (decimal_comma && text[at] == ','))) {
    end = digits_end(text, ++at);
    value.fraction_digits = text.substr(at, end - at);
    at = end;
  }
  const bool has_digits = !value.integer_digits.empty() || !value.fraction_digits.empty();
  if (at < text.size() && has_digits && is_exponent_letter(text[at])) {
    ++at;
    bool negative_exponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative_exponent = text[at++] == '-';
    end = digits_end(text, at);
    if (end == at) return false;  // an exponent letter without digits
    value.exponent = exponent_value(text, at, end, written_exponent_ceiling);
    if (negative_exponent) value.exponent = -value.exponent;
    at = end;
  }
  return has_digits && at == text.size();
}

}  // namespace rt
