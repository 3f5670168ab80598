// Exact decimals: reading (the kernel's lenient grammar), scaling by a
// unit, subtracting, and the one rounding to single.
#include "reading/decimal.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/kernel.h"
#include "messages/messages.h"

namespace rt::batch {

namespace {

// Beyond these powers of ten a value is out of the single's range whatever
// its digits.
constexpr int largest_power = 39;
constexpr int smallest_power = -46;

// Only ASCII A to Z are lowered; every other byte, including each byte of a UTF-8 letter, passes
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Why a text that is no plain decimal was refused, in the words a user of
// spreadsheets and scripts needs.
std::string refusal(std::string_view text) {
  std::string lowered;
  for (char c : text) lowered += lower(c);
  std::string_view bare = lowered;
  // One sign is dropped, so "-inf" and "+NaN" get the same reason as "inf".
  if (!bare.empty() && (bare.front() == '+' || bare.front() == '-')) bare.remove_prefix(1);
  if (bare == "nan" || bare == "inf" || bare == "infinity") return translatable("not-a-number and infinity are no measurements");
  if (bare.starts_with("0x")) return translatable("hexadecimal numbers are not read");
  const size_t digits = static_cast<size_t>(std::count_if(bare.begin(), bare.end(), is_digit));
  const size_t separators = static_cast<size_t>(std::count_if(bare.begin(), bare.end(), [](char c) {
    return c == ',' || c == '.' || c == ' ' || c == '\'';
  }));
  const bool spaced = bare.find_first_of(" '") != std::string_view::npos;
  // Only digits and separators may appear: "1,200.5" has two separators and "1 200" a space, so
  // both get this reason, while "1,2a" has a letter and falls through.
  if (digits > 0 && (separators >= 2 || spaced) && digits + separators == bare.size()) {
    return translatable("thousands separators are not read");
  }
  // A text such as "12m", which starts with a digit and ends in a letter, is taken for a number
  // written with its unit.
  if (!bare.empty() && is_digit(bare.front()) && std::isalpha(static_cast<unsigned char>(bare.back()))) {
    return translatable("a unit belongs in the column's name, as in V (m/s)");
  }
  return translatable("expected a plain decimal such as 0.85 or 8.5E-1");
}

// The digits of a times b, for a small b.
std::string multiplied(const std::string& digits, int factor) {
  // The ten spare places take the final carry, which is smaller than factor and so has at most ten
  // digits. For "25" × 3048: 5 × 3048 = 15240 writes 0 and carries 1524, 2 × 3048 + 1524 = 7620
  // writes 0 and carries 762, and 762 is written whole, giving "76200".
  std::string out(digits.size() + 10, '0');
  long carry = 0;
  size_t at = out.size();
  for (size_t i = digits.size(); i-- > 0;) {
    const long product = static_cast<long>(digits[i] - '0') * factor + carry;
    out[--at] = static_cast<char>('0' + product % 10);
    carry = product / 10;
  }
  while (carry > 0) {
    out[--at] = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  // Empty digits leave only padding, which is erased here, so zero stays empty.
  out.erase(0, at);
  return out;
}

// a - b for digit strings of the same length with a >= b.
std::string subtracted(const std::string& a, const std::string& b) {
  // With a >= b and equal lengths no borrow is left after the top digit; leading zeros in the
  // result are left for strip_leading_zeros.
  std::string out(a.size(), '0');
  int borrow = 0;
  for (size_t i = a.size(); i-- > 0;) {
    int digit = (a[i] - '0') - (b[i] - '0') - borrow;
    borrow = digit < 0;
    if (borrow) digit += 10;
    out[i] = static_cast<char>('0' + digit);
  }
  return out;
}

// Both inputs must have the same length; the extra leading place holds the last carry, or '0' when
// there is none: "95" + "07" gives "102".
std::string added(const std::string& a, const std::string& b) {
  std::string out(a.size() + 1, '0');
  int carry = 0;
  for (size_t i = a.size(); i-- > 0;) {
    const int digit = (a[i] - '0') + (b[i] - '0') + carry;
    carry = digit / 10;
    out[i + 1] = static_cast<char>('0' + digit % 10);
  }
  out[0] = static_cast<char>('0' + carry);
  return out;
}

// An all-zero string becomes empty, which is how zero is held.
void strip_leading_zeros(exact_decimal& value) {
  const size_t first = value.digits.find_first_not_of('0');
  value.digits.erase(0, first == std::string::npos ? value.digits.size() : first);
}

}  // namespace

bool parse_decimal(std::string_view text, bool decimal_comma, exact_decimal& value, std::string& why) {
  value = {};
  written_decimal written;
  if (!read_written_decimal(text, decimal_comma, written)) {
    why = refusal(text);
    return false;
  }
  value.negative = written.negative;
  value.digits.reserve(written.integer_digits.size() + written.fraction_digits.size());
  value.digits.append(written.integer_digits).append(written.fraction_digits);
  // The fraction's digits move the exponent down: "12.5E3" gives digits "125" and exponent 3 - 1 =
  // 2, that is 12500.
  value.exponent = static_cast<int>(written.exponent - static_cast<int64_t>(written.fraction_digits.size()));
  strip_leading_zeros(value);
  return true;
}

// For 2.5 ft, digits "25" at exponent -1 become "76200" at -1 - 4 = -5, which is 0.762 m.
exact_decimal scaled(exact_decimal value, unit_factor unit) {
  if (unit.multiplier != 1) value.digits = multiplied(value.digits, unit.multiplier);
  value.exponent += unit.exponent;
  strip_leading_zeros(value);
  return value;
}

exact_decimal difference(const exact_decimal& minuend, const exact_decimal& subtrahend) {
  // Subtracting zero returns the minuend as it is; zero minus b is b with its sign flipped.
  if (subtrahend.digits.empty()) return minuend;
  exact_decimal negated = subtrahend;
  negated.negative = !negated.negative;
  if (minuend.digits.empty()) return negated;
  // Both on the smaller exponent, padded to one length.
  const int exponent = std::min(minuend.exponent, subtrahend.exponent);
  std::string a = minuend.digits + std::string(static_cast<size_t>(minuend.exponent - exponent), '0');
  std::string b = subtrahend.digits + std::string(static_cast<size_t>(subtrahend.exponent - exponent), '0');
  const size_t length = std::max(a.size(), b.size());
  a.insert(0, length - a.size(), '0');
  b.insert(0, length - b.size(), '0');
  exact_decimal result;
  result.exponent = exponent;
  if (minuend.negative != subtrahend.negative) {
    result.digits = added(a, b);  // a - (-b) or -a - b
    result.negative = minuend.negative;
  } else if (a >= b) {
    result.digits = subtracted(a, b);
    result.negative = minuend.negative;
  } else {
    result.digits = subtracted(b, a);
    result.negative = !minuend.negative;
  }
  strip_leading_zeros(result);
  return result;
}

bool round_to_single(const exact_decimal& value, float& result, std::string& why) {
  if (value.digits.empty()) {
    result = 0.0f;  // as the line entry stores -0
    return true;
  }
  // This is the power of ten of the leading digit: "125"e-2 gives 0. The sum is taken in long so
  // that it cannot overflow int.
  const long leading_power = static_cast<long>(value.exponent) + static_cast<long>(value.digits.size()) - 1;
  if (leading_power <= largest_power && leading_power >= smallest_power) {
    // glibc's strtof rounds the whole decimal text correctly.
    const std::string text = (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
    result = std::strtof(text.c_str(), nullptr);
    // Near the range's ends strtof can still give infinity or 0, as for 4e38 with leading power
    // 38; such results fall through to the refusal.
    if (std::isfinite(result) && result != 0) return true;
  }
  // The sign of leading_power chooses between too large and too small.
  why = leading_power > 0 ? translatable("a single holds at most 3.4028235E38")
                          : translatable("a single holds no value but 0 below 1.4E-45");
  return false;
}

double nearest_double(const exact_decimal& value) {
  // There is no range check here; the zero case returns 0 before any text is built.
  if (value.digits.empty()) return 0;
  // glibc's strtod rounds the whole decimal text correctly.
  const std::string text = (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace rt::batch
