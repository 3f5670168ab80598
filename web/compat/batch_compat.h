// The floating-point std::to_chars that the web build's C++ library
// (emscripten 3.1.6) lacks, with the results the native library gives:
// the shortest digits that read back to the value (the fewest significant
// digits for which the correctly rounded decimal reads back), laid out
// fixed or scientific, whichever is shorter (fixed on a tie; a fixed
// integer is written exactly); general uses fixed for exponents -4 to 5;
// a precision gives the correctly rounded printf form. Included ahead of
// every source of the batch command in the web build only, with unistd.h,
// which glibc's headers bring in by the way and these do not. Natively only
// web_charconv is defined, for the check against the native library.
#pragma once

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace web_charconv {

// The shortest significant digits of a finite, nonzero, positive value and
// its decimal exponent.
template <typename Number>
void shortest_digits(Number value, std::string& digits, int& exponent) {
  constexpr int most = sizeof(Number) == 4 ? 9 : 17;
  char text[64];
  for (int precision = 1;; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(value));
    const Number back = sizeof(Number) == 4 ? static_cast<Number>(std::strtof(text, nullptr))
                                            : static_cast<Number>(std::strtod(text, nullptr));
    if (back == value || precision == most) break;
  }
  const char* e = std::strchr(text, 'e');
  digits.clear();
  for (const char* c = text; c != e; ++c) {
    if (*c != '.') digits += *c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exponent = std::atoi(e + 1);
}

inline std::string scientific(const std::string& digits, int exponent) {
  std::string out(1, digits[0]);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + tail;
}

template <typename Number>
std::string fixed(Number value, const std::string& digits, int exponent) {
  const int count = static_cast<int>(digits.size());
  if (exponent >= count - 1) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
  }
  if (exponent >= 0) return digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  return "0." + std::string(-exponent - 1, '0') + digits;
}

inline std::to_chars_result put(char* first, char* last, const std::string& text) {
  if (last - first < static_cast<std::ptrdiff_t>(text.size())) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

enum class layout { shorter, general, fixed, scientific };

template <typename Number>
std::to_chars_result shortest(char* first, char* last, Number value, layout form) {
  std::string sign = std::signbit(value) ? "-" : "";
  const Number magnitude = std::fabs(value);
  if (std::isnan(value)) return put(first, last, sign + "nan");
  if (std::isinf(value)) return put(first, last, sign + "inf");
  std::string digits = "0";
  int exponent = 0;
  if (magnitude != 0) shortest_digits(magnitude, digits, exponent);
  const std::string as_fixed = fixed(magnitude, digits, exponent);
  const std::string as_scientific = scientific(digits, exponent);
  bool use_fixed = form == layout::fixed;
  if (form == layout::general) use_fixed = exponent >= -4 && exponent < 6;
  if (form == layout::shorter) use_fixed = as_fixed.size() <= as_scientific.size();
  return put(first, last, sign + (use_fixed ? as_fixed : as_scientific));
}

}  // namespace web_charconv

#ifdef __EMSCRIPTEN__
namespace std {

inline to_chars_result to_chars(char* first, char* last, float value) {
  return web_charconv::shortest(first, last, value, web_charconv::layout::shorter);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return web_charconv::shortest(first, last, value, web_charconv::layout::shorter);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  using web_charconv::layout;
  const layout form = format == chars_format::general ? layout::general
                      : format == chars_format::fixed ? layout::fixed
                                                      : layout::scientific;
  return web_charconv::shortest(first, last, value, form);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
  char text[400];
  std::snprintf(text, sizeof text, format == chars_format::fixed ? "%.*f" : format == chars_format::scientific ? "%.*e" : "%.*g",
                precision, value);
  return web_charconv::put(first, last, text);
}

}  // namespace std
#endif  // __EMSCRIPTEN__
