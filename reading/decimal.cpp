// Exact decimals: reading, scaling by a unit, subtracting, and the one
// rounding to single.
#include "reading/decimal.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "keyboard/keyboard.h"

namespace rt::batch {

namespace {

// Beyond these powers of ten a value is out of the single's range whatever
// its digits; the bound keeps aligned digit strings short.
constexpr int largest_power = 39;
constexpr int smallest_power = -46;
constexpr int exponent_bound = 100000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Why a text that is no plain decimal was refused, in the words a user of
// spreadsheets and scripts needs.
std::string refusal(std::string_view text) {
  std::string lowered;
  for (char c : text) lowered += lower(c);
  std::string_view bare = lowered;
  if (!bare.empty() && (bare.front() == '+' || bare.front() == '-')) bare.remove_prefix(1);
  if (bare == "nan" || bare == "inf" || bare == "infinity") return "not-a-number and infinity are no measurements";
  if (bare.starts_with("0x")) return "hexadecimal numbers are not read";
  const size_t digits = static_cast<size_t>(std::count_if(bare.begin(), bare.end(), is_digit));
  const size_t separators = static_cast<size_t>(std::count_if(bare.begin(), bare.end(), [](char c) {
    return c == ',' || c == '.' || c == ' ' || c == '\'';
  }));
  const bool spaced = bare.find_first_of(" '") != std::string_view::npos;
  if (digits > 0 && (separators >= 2 || spaced) && digits + separators == bare.size()) {
    return "thousands separators are not read";
  }
  if (!bare.empty() && is_digit(bare.front()) && std::isalpha(static_cast<unsigned char>(bare.back()))) {
    return "a unit belongs in the column's name, as in V (m/s)";
  }
  return "expected a plain decimal such as 0.85 or 8.5E-1";
}

// The digits of a times b, for a small b.
std::string multiplied(const std::string& digits, int factor) {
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
  out.erase(0, at);
  return out;
}

// a - b for digit strings of the same length with a >= b.
std::string subtracted(const std::string& a, const std::string& b) {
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

void strip_leading_zeros(exact_decimal& value) {
  const size_t first = value.digits.find_first_not_of('0');
  value.digits.erase(0, first == std::string::npos ? value.digits.size() : first);
}

}  // namespace

bool parse_decimal(std::string_view text, bool decimal_comma, exact_decimal& value, std::string& why) {
  value = {};
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) value.negative = text[at++] == '-';
  size_t integer_digits = 0, fraction_digits = 0;
  bool separator_seen = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (is_digit(c)) {
      value.digits += c;
      (separator_seen ? fraction_digits : integer_digits) += 1;
    } else if ((c == '.' || (decimal_comma && c == ',')) && !separator_seen) {
      separator_seen = true;
    } else {
      break;
    }
  }
  long exponent = 0;
  if (at < text.size() && integer_digits + fraction_digits > 0 && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
    ++at;
    bool negative_exponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative_exponent = text[at++] == '-';
    const size_t first = at;
    for (; at < text.size() && is_digit(text[at]); ++at) exponent = std::min<long>(exponent * 10 + (text[at] - '0'), exponent_bound);
    if (at == first) at = text.size() + 1;  // an exponent letter without digits
    if (negative_exponent) exponent = -exponent;
  }
  if (integer_digits + fraction_digits == 0 || at != text.size()) {
    why = refusal(text);
    return false;
  }
  value.exponent = static_cast<int>(exponent - static_cast<long>(fraction_digits));
  strip_leading_zeros(value);
  return true;
}

exact_decimal scaled(exact_decimal value, unit_factor unit) {
  if (unit.multiplier != 1) value.digits = multiplied(value.digits, unit.multiplier);
  value.exponent += unit.exponent;
  strip_leading_zeros(value);
  return value;
}

exact_decimal difference(const exact_decimal& minuend, const exact_decimal& subtrahend) {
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

bool round_to_single(const exact_decimal& value, float& result, std::string& why) {
  if (value.digits.empty()) {
    result = 0.0f;  // as the line entry stores -0
    return true;
  }
  const long leading_power = static_cast<long>(value.exponent) + static_cast<long>(value.digits.size()) - 1;
  if (leading_power <= largest_power && leading_power >= smallest_power) {
    // glibc's strtof rounds the whole decimal text correctly.
    const std::string text = (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
    result = std::strtof(text.c_str(), nullptr);
    if (std::isfinite(result) && result != 0) return true;
  }
  why = leading_power > 0 ? "a single holds at most 3.4028235E38" : "a single holds no value but 0 below 1.4E-45";
  return false;
}

double nearest_double(const exact_decimal& value) {
  if (value.digits.empty()) return 0;
  // glibc's strtod rounds the whole decimal text correctly.
  const std::string text = (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace rt::batch
