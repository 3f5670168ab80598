// Number text: the printed text of a single, the one numeric type the
// calculator prints. The text starts with a sign position (a space or a
// minus), so that a printed number, followed by its one space, stands apart
// from its neighbours.
//
// Sections: helpers | single text

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/text.h"

namespace rt {

// ==== Helpers ================================================================

namespace {

rt_string* make_text(const char* chars, int length) {
  if (length < 0) length = 0;
  rt_string* text = string_new(static_cast<uint32_t>(length), true);
  if (length > 0) std::memcpy(text->bytes, chars, static_cast<size_t>(length));
  return text;
}

rt_string* make_text(const char* chars) { return make_text(chars, static_cast<int>(std::strlen(chars))); }

// How a single is shown.
struct real_layout {
  int digits;              // significant digits kept
  int fixed_max_exponent;  // fixed notation only up to this power of ten
  int fixed_min_gap;       // ... and while exponent - significant digits is at least this
  char letter;             // exponent letter
};

inline constexpr real_layout single_layout{7, 6, -8, 'E'};

// The value rounded to a number of significant digits: sign position,
// digits d1..dn and the power of ten of d1.
struct exponent_form {
  char sign = ' ';
  char digits[8] = {};
  int exponent = 0;
};

// Reads " d.ddddE+xx" as printed by the C conversion; false for the texts
// of infinities and values that are not numbers.
bool read_exponent_form(const char* printed, int digits, exponent_form& form) {
  form.sign = printed[0];
  if (printed[1] < '0' || printed[1] > '9') return false;
  form.digits[0] = printed[1];
  const char* cursor = printed + 2;
  if (digits > 1) {
    if (*cursor != '.') return false;
    ++cursor;
    for (int i = 1; i < digits; ++i, ++cursor) {
      if (*cursor < '0' || *cursor > '9') return false;
      form.digits[i] = *cursor;
    }
  }
  if (*cursor != 'E') return false;
  form.exponent = static_cast<int>(std::strtol(cursor + 1, nullptr, 10));
  return true;
}

rt_string* real_to_text(double x, const real_layout& layout) {
  char printed[64];
  std::snprintf(printed, sizeof printed, "% .*E", layout.digits - 1, x);
  exponent_form form;
  if (!read_exponent_form(printed, layout.digits, form)) return make_text(printed);

  int significant = layout.digits;
  while (significant > 0 && form.digits[significant - 1] == '0') --significant;
  if (significant == 0) return make_text(" 0");

  const int exponent = form.exponent;
  if (exponent <= layout.fixed_max_exponent && exponent - significant >= layout.fixed_min_gap) {
    int places = significant - exponent - 1;
    if (places < 0) places = 0;
    int length = std::snprintf(printed, sizeof printed, "% .*f", places, x);
    // Values below 1 in size are shown without the 0 before the point.
    if (printed[1] == '0') {
      std::memmove(printed + 1, printed + 2, static_cast<size_t>(length - 1));
      --length;
    }
    return make_text(printed, length);
  }

  char text[32];
  int length = 0;
  text[length++] = form.sign;
  text[length++] = form.digits[0];
  if (significant > 1) {
    text[length++] = '.';
    for (int i = 1; i < significant; ++i) text[length++] = form.digits[i];
  }
  text[length++] = layout.letter;
  text[length++] = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude >= 100) text[length++] = static_cast<char>('0' + magnitude / 100);
  text[length++] = static_cast<char>('0' + magnitude / 10 % 10);
  text[length++] = static_cast<char>('0' + magnitude % 10);
  return make_text(text, length);
}

}  // namespace

// ==== Single text ============================================================

rt_string* single_to_text(float x) { return real_to_text(static_cast<double>(x), single_layout); }

}  // namespace rt
