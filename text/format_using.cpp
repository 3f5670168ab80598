// Formatted numbers: the format-template engine and its entries per type,
// and the formatted print statement built on them.
//
// A template holds runs of field characters (#, point, comma, signs, $$,
// **, **$, carets; &, ! and backslash pairs for strings) among literal
// text. One call places one value: it copies the literal text before the
// value's field, the field, and the literal text up to the next field, and
// returns where that next field begins (0 when the template is used up).
//
// Sections: engine state | field scanners | numeric fields | the engine |
// entries | formatted print statement

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace rt {

namespace {

// ==== Engine state ===========================================================

// The longest digit string; the extended entry's 255 fraction digits leave
// room for 769 integer digits.
inline constexpr int32_t max_digits = 1024;
inline constexpr int32_t fraction_places = 255;


// The number an entry hands to the engine: the digit string read as an
// integer, times ten to the power exponent.
struct prepared_number {
  bool negative = false;
  int32_t count = 1;
  char digits[max_digits + 1] = {'0'};  // one more for the carry of rounding
  int32_t exponent = 0;
  char exponent_letter = 'E';
};

// Owned here: the entries prepare the number, the engine reads (and may
// round) it during the one call that follows.
prepared_number& prepared() {
  static prepared_number number;
  return number;
}

enum class call_mode { number, string, placed };

// ==== Field scanners =========================================================

struct numeric_field {
  int32_t end = 0;                  // first position after the field
  int32_t integer_positions = 0;    // #, comma, $$ and ** positions before the point
  int32_t fraction_digits = 0;      // # after the point
  int32_t exponent_digits = 0;      // 2 for ^^^^, 3 for ^^^^^
  bool comma = false, point = false, fill = false, dollar = false;
  bool leading_plus = false, trailing_plus = false, trailing_minus = false;

  bool has_sign() const { return leading_plus || trailing_plus || trailing_minus; }
};

bool text_at(const uint8_t* text, int32_t at, const char* wanted) {
  return std::memcmp(text + at, wanted, std::strlen(wanted)) == 0;
}

// The numeric field starting at position, if any.
std::optional<numeric_field> scan_numeric_field(const uint8_t* text, int32_t length, int32_t position) {
  // 0 nothing seen, 1 leading plus, 2 integer part, 3 fraction, 4 exponent
  int state = 0;
  numeric_field field;
  int32_t i = position;
  while (i < length) {
    const uint8_t c = text[i];
    const int32_t left = length - i;
    if (state >= 2 && (c == '+' || c == '-')) {
      (c == '+' ? field.trailing_plus : field.trailing_minus) = true;
      ++i;
      break;
    }
    if ((state == 2 || state == 3) && left > 4 && text_at(text, i, "^^^^^")) {
      field.exponent_digits = 3;
      state = 4;
      i += 5;
    } else if ((state == 2 || state == 3) && left > 3 && text_at(text, i, "^^^^")) {
      field.exponent_digits = 2;
      state = 4;
      i += 4;
    } else if (state == 3 && c == '#') {
      ++field.fraction_digits;
      ++i;
    } else if (state == 2 && c == ',') {
      field.comma = true;
      ++field.integer_positions;
      ++i;
    } else if (state <= 2 && c == '#') {
      ++field.integer_positions;
      state = 2;
      ++i;
    } else if (state <= 2 && c == '.') {
      field.point = true;
      state = 3;
      ++i;
    } else if (state <= 1 && left > 2 && text_at(text, i, "**$")) {
      field.fill = field.dollar = true;
      field.integer_positions = 2;
      state = 2;
      i += 3;
    } else if (state <= 1 && left > 1 && text_at(text, i, "**")) {
      field.fill = true;
      field.integer_positions = 2;
      state = 2;
      i += 2;
    } else if (state <= 1 && left > 1 && text_at(text, i, "$$")) {
      field.dollar = true;
      field.integer_positions = 1;
      state = 2;
      i += 2;
    } else if (state == 0 && c == '+') {
      field.leading_plus = true;
      state = 1;
      ++i;
    } else {
      break;
    }
  }
  if (state < 2 || (field.integer_positions == 0 && field.fraction_digits == 0)) return std::nullopt;
  field.end = i;
  return field;
}

struct string_field {
  bool whole = false;  // & takes the whole string
  int32_t length = 0;  // positions of ! and backslash fields
};

// The string field starting at position, if any: &, ! or a backslash pair
// with only spaces between (a backslash left open is literal text).
std::optional<string_field> scan_string_field(const uint8_t* text, int32_t length, int32_t position) {
  const uint8_t c = text[position];
  if (c == '&') return string_field{true, 1};
  if (c == '!') return string_field{false, 1};
  if (c != '\\') return std::nullopt;
  int32_t i = position + 1;
  while (i < length && text[i] == ' ') ++i;
  if (i >= length || text[i] != '\\') return std::nullopt;
  return string_field{false, i - position + 1};
}

// ==== Numeric fields =========================================================

// Rounds half away from zero at the last digit taken, decided by the first
// digit not shown. A carry out of the leading digit lengthens the string,
// so the value then needs one more integer digit.
void round_digits(prepared_number& number, int32_t taken) {
  std::memmove(number.digits + 1, number.digits, static_cast<size_t>(number.count));
  number.digits[0] = '0';
  int32_t i = taken;
  while (number.digits[i] == '9') number.digits[i--] = '0';
  ++number.digits[i];
  if (number.digits[0] == '0') {
    std::memmove(number.digits, number.digits + 1, static_cast<size_t>(number.count));
  } else {
    ++number.count;
  }
}

// The field's positions as laid out for one value: the digits before and
// after the point, the sign's place, the exponent, and whether the value
// overflows the field (it is then shown whole after a %).
struct field_layout {
  int32_t integers = 0;
  int32_t fractions = 0;
  int32_t exponent_digits = 0;
  bool point = false;
  int sign_slot = 0;      // 0 none, 1 sign or space, 2 the digit 0 in place of the sign
  int32_t width = 0;      // printed integer positions, commas included (comma fields)
  int32_t exponent = 0;   // the number's, one less for a zero shown without an integer digit
  bool overflow = false;
  int32_t printed_exponent = 0;
  std::string exponent_text;  // its digits, without sign
};

// A field without a sign of its own gives one of its positions to the sign:
// always in the exponent form, for a negative value in the fixed form.
void place_sign(const numeric_field& field, bool negative, field_layout& layout) {
  if (layout.exponent_digits > 0 && !field.has_sign()) {
    --layout.integers;
    if (layout.integers == -1) {
      --layout.fractions;
      layout.integers = 0;
      if (layout.fractions == 0) {
        layout.point = false;
        layout.integers = 1;
      }
    }
    layout.sign_slot = 1;
  }
  if (layout.exponent_digits == 0) {
    if (negative && !field.has_sign()) {
      --layout.integers;
      layout.sign_slot = 1;
    }
    if (field.comma) {
      layout.width = layout.integers;
      layout.integers -= layout.integers / 4;  // every fourth position is a comma
    }
  }
}

// The exponent form: a positive value takes the sign's place back for a
// digit, and the exponent shown is what puts the first digit in place.
void lay_out_exponent(const prepared_number& number, field_layout& layout) {
  if (layout.sign_slot == 1 && !number.negative && layout.integers <= 0) {
    layout.sign_slot = 0;
    ++layout.integers;
    if (layout.integers == 1 && layout.fractions > 0) {
      --layout.integers;
      layout.sign_slot = 2;
    }
  }
  if (layout.integers == 0 && layout.fractions == 0) {
    layout.overflow = true;
    layout.integers = 1;
  }
  const int32_t first_digit_power = number.count + layout.exponent - 1;
  const int32_t last_integer_power = layout.integers == 0 ? -1 : layout.integers - 1;
  layout.printed_exponent = first_digit_power - last_integer_power;
  layout.exponent_text = std::to_string(std::abs(layout.printed_exponent));
  if (static_cast<int32_t>(layout.exponent_text.size()) > layout.exponent_digits) {
    layout.overflow = true;
    layout.exponent_digits = static_cast<int32_t>(layout.exponent_text.size());
  }
}

field_layout lay_out_field(const numeric_field& field, const prepared_number& number) {
  field_layout layout;
  layout.integers = field.integer_positions;
  layout.fractions = field.fraction_digits;
  layout.exponent_digits = field.exponent_digits;
  layout.point = field.point;
  layout.exponent = number.exponent;
  place_sign(field, number.negative, layout);
  // A zero gets no integer digit when the field has none.
  if (layout.integers == 0 && number.count + layout.exponent == 1 && number.digits[0] == '0') --layout.exponent;
  if (layout.exponent_digits > 0) {
    lay_out_exponent(number, layout);
  } else {
    // The fixed form widens to every integer digit of the value.
    const int32_t needed = number.count + layout.exponent;
    if (layout.integers < needed) {
      layout.integers = needed;
      layout.overflow = true;
      if (field.comma) layout.width = layout.integers + (layout.integers - 1) / 3;
    }
  }
  return layout;
}

// The prepared number's digits in turn, zeros past its end.
struct digit_reader {
  const prepared_number& number;
  int32_t taken = 0;

  char next() { return taken < number.count ? number.digits[taken++] : '0'; }
  // The first digit not shown rounds the value up.
  bool rounds_up() const { return taken < number.count && number.digits[taken] >= '5'; }
};

// The exponent form up to its exponent: dollar, sign, digits and point.
void append_exponent_digits(std::string& text, const numeric_field& field, const field_layout& layout,
                            digit_reader& digits) {
  const bool negative = digits.number.negative;
  if (field.dollar) text += '$';
  if (layout.sign_slot != 0) text += negative ? '-' : (layout.sign_slot == 2 ? '0' : ' ');
  for (int32_t i = 0; i < layout.integers; ++i) text += digits.next();
  if (layout.point) text += '.';
  for (int32_t i = 0; i < layout.fractions; ++i) text += digits.next();
}

void append_exponent(std::string& text, const field_layout& layout, char letter) {
  text += letter;
  text += layout.printed_exponent < 0 ? '-' : '+';
  text.append(static_cast<size_t>(layout.exponent_digits) - layout.exponent_text.size(), '0');
  text += layout.exponent_text;
}

// The fixed form: fill, sign, dollar, the integer digits with their commas,
// point and fraction digits.
void append_fixed_digits(std::string& text, const numeric_field& field, const field_layout& layout,
                         digit_reader& digits) {
  const int32_t width = field.comma ? layout.width : layout.integers;
  int32_t shown = digits.number.count + layout.exponent;  // integer digits of the value
  int32_t leading_zeros = shown < 0 ? -shown : 0;         // fraction zeros before the first digit
  if (field.comma) shown += (shown - 1) / 3;
  if (shown < 0) shown = 0;
  int32_t pad = width - shown;
  const bool zero_before_point = shown == 0 && pad > 0;
  if (zero_before_point) --pad;
  const char fill = field.fill ? '*' : ' ';
  for (int32_t i = 0; i < pad; ++i) text += fill;
  if (layout.sign_slot != 0) text += '-';
  if (field.dollar) text += '$';
  if (zero_before_point) text += '0';
  for (int32_t j = 0; j < shown; ++j) {
    text += field.comma && (shown - j) % 4 == 0 ? ',' : digits.next();
  }
  if (layout.point) text += '.';
  for (int32_t i = 0; i < layout.fractions; ++i) {
    if (leading_zeros > 0) {
      --leading_zeros;
      text += '0';
    } else {
      text += digits.next();
    }
  }
}

// The text of the prepared number in the field. The value is rounded at
// most once; a rounding lays out the same field again.
std::string field_text(const numeric_field& field, prepared_number& number, bool& rounded) {
  for (;;) {
    const field_layout layout = lay_out_field(field, number);
    const bool negative = number.negative;
    digit_reader digits{number};
    std::string text;
    if (layout.overflow) text += '%';
    if (field.leading_plus) text += negative ? '-' : '+';
    if (layout.exponent_digits > 0) {
      append_exponent_digits(text, field, layout, digits);
    } else {
      append_fixed_digits(text, field, layout, digits);
    }
    if (!rounded && digits.rounds_up()) {
      round_digits(number, digits.taken);
      rounded = true;
      continue;
    }
    if (layout.exponent_digits > 0) append_exponent(text, layout, number.exponent_letter);
    if (field.trailing_plus) text += negative ? '-' : '+';
    if (field.trailing_minus) text += negative ? '-' : ' ';
    return text;
  }
}

// Appends bytes to out as one piece.
void append_text(rt_string* out, const std::string& text) {
  if (text.empty()) return;
  rt_string* piece = string_new(static_cast<uint32_t>(text.size()), true);
  std::memcpy(piece->bytes, text.data(), text.size());
  string_assign(out, string_concat(out, piece));
}

// ==== The engine =============================================================

int32_t run_engine(rt_string* format, int32_t position, rt_string* out, const rt_string* value) {
  const int32_t length = static_cast<int32_t>(format->length);
  if (length == 0) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  // The template is copied, as no string may be made while its bytes are read.
  const std::vector<uint8_t> text(format->bytes, format->bytes + length);
  const uint8_t* chars = text.data();
  std::string produced;  // appended to out in one piece when the call ends
  auto finish = [&](int32_t next, std::optional<error> failure) {
    append_text(out, produced);
    if (failure) raise_error(*failure);
    return next;
  };

  call_mode mode = value != nullptr ? call_mode::string : call_mode::number;
  bool rounded = false;
  int32_t p = position > 0 && position < length ? position : 0;
  int32_t start = p;
  for (;;) {
    if (const auto field = scan_numeric_field(chars, length, p)) {
      if (mode == call_mode::placed) return finish(p, std::nullopt);
      if (mode == call_mode::string) return finish(0, error::type_mismatch);
      produced += field_text(*field, prepared(), rounded);
      p = field->end;
      mode = call_mode::placed;
      if (p >= length) return finish(0, std::nullopt);
      continue;
    }
    if (const auto field = scan_string_field(chars, length, p)) {
      if (mode == call_mode::placed) return finish(p, std::nullopt);
      if (mode == call_mode::number) return finish(0, error::type_mismatch);
      const char* string_chars = reinterpret_cast<const char*>(value->bytes);
      if (field->whole) {
        produced.append(string_chars, value->length);
      } else {
        const int32_t taken = std::min<int32_t>(field->length, static_cast<int32_t>(value->length));
        produced.append(string_chars, static_cast<size_t>(taken));
        produced.append(static_cast<size_t>(field->length - taken), ' ');
      }
      p += field->length;
      mode = call_mode::placed;
      if (p < length) continue;
      return finish(0, std::nullopt);
    }
    // An underscore makes the next character literal; a final one is itself.
    if (chars[p] == '_' && p < length - 1) ++p;
    produced += static_cast<char>(chars[p]);
    ++p;
    if (p >= length) {
      p = 0;
      if (mode == call_mode::placed) return finish(0, std::nullopt);
      // Used again from its start for a later value; a second pass that
      // finds no field either means the template has none.
      if (start == 0) return finish(0, error::illegal_function_call);
      start = 0;
    }
  }
}

// ==== Entries ================================================================

// Reads the exact expansion "[ -]d.ddd...E+xx" of a double; false for the
// texts of infinities and values that are not numbers.
bool prepare_double(double x) {
  char printed[300];
  std::snprintf(printed, sizeof printed, "% .255E", x);
  prepared_number& number = prepared();
  if (printed[1] < '0' || printed[1] > '9' || printed[2] != '.') return false;
  number.digits[0] = printed[1];
  for (int32_t i = 1; i <= fraction_places; ++i) {
    const char c = printed[2 + i];
    if (c < '0' || c > '9') return false;
    number.digits[i] = c;
  }
  const char* exponent_text = printed + 3 + fraction_places;
  if (exponent_text[0] != 'E' || (exponent_text[1] != '+' && exponent_text[1] != '-')) return false;
  number.negative = printed[0] == '-';
  number.count = fraction_places + 1;
  number.exponent = static_cast<int32_t>(std::strtol(exponent_text + 1, nullptr, 10)) - fraction_places;
  return true;
}

// Reads the fixed expansion "[ -]ddd.ddd..." (255 places) of an extended
// value. Values with more than 769 integer digits do not fit the digit
// string and are refused like infinities.
bool prepare_extended(long double x) {
  const int needed = std::snprintf(nullptr, 0, "% .255Lf", x);
  if (needed <= 0) return false;
  std::vector<char> printed(static_cast<size_t>(needed) + 1);
  std::snprintf(printed.data(), printed.size(), "% .255Lf", x);
  const int32_t integer_digits = needed - 2 - fraction_places;
  if (integer_digits < 1 || integer_digits + fraction_places > max_digits) return false;
  if (printed[static_cast<size_t>(1 + integer_digits)] != '.') return false;

  prepared_number& number = prepared();
  int32_t count = 0;
  bool nonzero = false;
  for (int i = 1; i < needed; ++i) {
    const char c = printed[static_cast<size_t>(i)];
    if (i == 1 + integer_digits) continue;
    if (c < '0' || c > '9') return false;
    nonzero = nonzero || c != '0';
    number.digits[count++] = c;
  }
  number.count = count;
  // Zeros before the first digit of a value below 1 carry no weight (kept,
  // they would count as an integer digit); a zero keeps its one integer 0.
  if (nonzero) {
    int32_t skip = 0;
    while (number.digits[skip] == '0') ++skip;
    std::memmove(number.digits, number.digits + skip, static_cast<size_t>(count - skip));
    number.count = count - skip;
  }
  number.negative = printed[0] == '-';
  number.exponent = -fraction_places;
  return true;
}

void prepare_integer(const char* printed, bool negative) {
  prepared_number& number = prepared();
  number.negative = negative;
  number.count = static_cast<int32_t>(std::strlen(printed));
  std::memcpy(number.digits, printed, static_cast<size_t>(number.count));
  number.exponent = 0;
}

// Formats the prepared number with the type's exponent letter for this
// one call.
int32_t format_prepared(rt_string* format, int32_t position, rt_string* out, char letter) {
  prepared().exponent_letter = letter;
  const int32_t next = format_using(format, position, out, nullptr);
  prepared().exponent_letter = 'E';
  return next;
}

}  // namespace

int32_t format_using(rt_string* format, int32_t position, rt_string* out, const rt_string* value) {
  if (error_pending()) return 0;
  return run_engine(format, position, out, value);
}

int32_t print_formatted_single(rt_string* format, float x, int32_t position, rt_string* out) {
  if (error_pending()) return 0;
  if (!prepare_double(static_cast<double>(x))) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  return format_prepared(format, position, out, 'E');
}

int32_t print_formatted_double(rt_string* format, double x, int32_t position, rt_string* out) {
  if (error_pending()) return 0;
  if (!prepare_double(x)) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  return format_prepared(format, position, out, 'D');
}

int32_t print_formatted_extended(rt_string* format, long double x, int32_t position, rt_string* out) {
  if (error_pending()) return 0;
  if (!prepare_extended(x)) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  return format_prepared(format, position, out, 'F');
}

int32_t print_formatted_int64(rt_string* format, int64_t n, int32_t position, rt_string* out) {
  if (error_pending()) return 0;
  char printed[32];
  std::snprintf(printed, sizeof printed, "% " PRId64, n);
  prepare_integer(printed + 1, printed[0] == '-');
  return format_prepared(format, position, out, 'E');
}

int32_t print_formatted_uint64(rt_string* format, uint64_t n, int32_t position, rt_string* out) {
  if (error_pending()) return 0;
  char printed[32];
  std::snprintf(printed, sizeof printed, "%" PRIu64, n);
  prepare_integer(printed, false);
  return format_prepared(format, position, out, 'E');
}

// ==== Formatted print statement ==============================================

void print_formatted_line(const char* format_text, const std::vector<format_value>& values) {
  const uint32_t mark = temporaries_mark();
  rt_string* out = string_new(0, false);
  const uint32_t format_length = static_cast<uint32_t>(std::strlen(format_text));
  rt_string* format = string_new(format_length, false);
  if (format_length > 0) std::memcpy(format->bytes, format_text, format_length);

  int32_t position = 0;
  for (const format_value& value : values) {
    if (error_pending()) break;
    switch (value.type) {
      case format_value::kind::single:
        position = print_formatted_single(format, static_cast<float>(value.real), position, out);
        break;
      case format_value::kind::double_:
        position = print_formatted_double(format, static_cast<double>(value.real), position, out);
        break;
      case format_value::kind::extended:
        position = print_formatted_extended(format, value.real, position, out);
        break;
      case format_value::kind::int64:
        position = print_formatted_int64(format, value.integer, position, out);
        break;
      case format_value::kind::uint64:
        position = print_formatted_uint64(format, value.unsigned_integer, position, out);
        break;
      case format_value::kind::text:
        position = format_using(format, position, out,
                                value.string != nullptr ? value.string : string_from_text(""));
        break;
    }
  }

  // What was formatted before a failure is shown without a new line; the
  // error then stays pending for the statement boundary.
  const uint32_t saved_error = pending_error();
  if (saved_error != 0) {
    set_pending_error(0);
    print_text(out, no_new_line);
    set_pending_error(0);
    raise_error(static_cast<int32_t>(saved_error));
  } else {
    print_text(out, with_new_line);
  }
  string_free(out);
  string_free(format);
  free_temporaries(mark);
}

}  // namespace rt
