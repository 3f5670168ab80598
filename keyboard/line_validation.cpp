// The check that line entry runs after every keystroke: the line is split
// into fields, the field being typed is checked against the type of its
// variable and, when acceptable, converted and stored at once. The rules
// let the halfway states of a number pass (a sign alone, an exponent letter
// or sign with nothing after it) and refuse a keystroke as soon as the line
// can no longer become a value of the variable's type.
//
// Sections: storing | &H and &O forms | floating point | integers | texts |
// splitting the line
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "keyboard/keyboard_state.h"

namespace rt {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ==== Storing ======================================================================

enum class float_kind { single, double_precision, extended };

float_kind float_kind_of(uint32_t type_mask) {
  const uint32_t size = type_mask & type_size_mask;
  if (size == 32) return float_kind::single;
  if (size == 64) return float_kind::double_precision;
  return float_kind::extended;
}

// The low bytes of value over the variable's size (little endian).
void store_integer(const input_target& target, uint64_t value) {
  if (target.address == nullptr) return;
  const size_t bytes = variable_size(target.type_mask);
  auto* storage = static_cast<uint8_t*>(target.address);
  for (size_t i = 0; i < bytes; ++i) storage[i] = static_cast<uint8_t>(i < 8 ? value >> (8 * i) : 0);
}

void store_float(const input_target& target, long double value) {
  if (target.address == nullptr) return;
  switch (float_kind_of(target.type_mask)) {
    case float_kind::single: *static_cast<float*>(target.address) = static_cast<float>(value); break;
    case float_kind::double_precision: *static_cast<double*>(target.address) = static_cast<double>(value); break;
    case float_kind::extended: *static_cast<long double*>(target.address) = value; break;
  }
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

// ==== &H and &O forms ================================================================

struct based_value {
  uint64_t value = 0;
  int digits = 0;         // digits typed after the letter
  int bits_per_digit = 4; // 4 hexadecimal, 3 octal
};

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// field starts with '&'. An ampersand alone, or a letter alone, is 0.
std::optional<based_value> parse_based(std::string_view field) {
  based_value result;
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

// ==== Floating point ====================================================================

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

bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// The exponent is kept exactly up to far beyond every limit; a longer one
// saturates, which refuses it all the same.
constexpr int64_t exponent_ceiling = 1'000'000'000;

bool check_float(std::string_view field, const input_target& target) {
  const float_kind kind = float_kind_of(target.type_mask);
  store_float(target, 0);
  if (field.empty()) return true;
  if (field[0] == '&') {
    const std::optional<based_value> based = parse_based(field);
    if (!based) return false;
    switch (kind) {
      case float_kind::single: store_float(target, unsigned_to_real<float>(based->value)); break;
      case float_kind::double_precision: store_float(target, unsigned_to_real<double>(based->value)); break;
      case float_kind::extended: store_float(target, unsigned_to_real<long double>(based->value)); break;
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
  int integer_digits = 0;
  int fraction_digits = 0;
  int leading_zeros = 0;
  std::string digits;  // significant digits: integer digits, then the fraction's
  int64_t exponent = 0;
  size_t exponent_at = std::string::npos;
  bool fraction = false;

  if (text[pos] == '0') {
    if (pos + 1 == length) return true;  // a lone 0 needs no conversion
    if (text[pos + 1] != '.') return false;  // no leading zeros such as 01
    ++pos;
    fraction = true;
  } else {
    for (; pos < length; ++pos) {
      const char c = text[pos];
      if (is_digit(c)) {
        ++integer_digits;
        digits += c;
      } else if (is_exponent_letter(c)) {
        if (pos == first) return false;
        exponent_at = pos;
        break;
      } else if (c == '.') {
        fraction = true;
        break;
      } else {
        return false;
      }
    }
  }

  if (fraction) {
    const size_t point = pos++;
    bool nonzero_seen = false;
    for (; pos < length; ++pos) {
      const char c = text[pos];
      if (is_digit(c)) {
        ++fraction_digits;
        if (!nonzero_seen && c == '0') {
          ++leading_zeros;
        } else {
          nonzero_seen = true;
        }
        if (!(digits.empty() && c == '0')) digits += c;
      } else if (is_exponent_letter(c)) {
        if (digits.empty() || pos == point + 1) return false;
        exponent_at = pos;
        break;
      } else {
        return false;
      }
    }
  }

  if (exponent_at != std::string::npos) {
    pos = exponent_at;
    if (text[pos] == 'D' || text[pos] == 'd') {
      if (kind == float_kind::single) return false;
      text[pos] = 'E';
    }
    ++pos;
    bool negative = false;
    if (pos < length && (text[pos] == '-' || text[pos] == '+')) {
      negative = text[pos] == '-';
      ++pos;
    }
    if (pos < length && text[pos] == '0' && pos + 1 < length) return false;
    for (; pos < length; ++pos) {
      if (!is_digit(text[pos])) return false;
      exponent = std::min(exponent * 10 + (text[pos] - '0'), exponent_ceiling);
    }
    if (negative) exponent = -exponent;
  }

  if (kind != float_kind::extended) {
    const float_limits& limits = kind == float_kind::single ? single_limits : double_limits;
    if (leading_zeros == 1 && fraction_digits == 1) {  // a number ending in .0
      leading_zeros = 0;
      fraction_digits = 0;
    }
    if (leading_zeros > limits.most_leading_zeros) return false;
    if (!(integer_digits == 0 && fraction_digits == leading_zeros)) {
      const int64_t p = integer_digits != 0 ? integer_digits + exponent : exponent - leading_zeros;
      if (p > limits.largest_exponent) return false;
      if (p == limits.largest_exponent && compare_leading_digits(digits, limits.largest_digits) > 0) return false;
      if (fraction_digits != 0) {
        const int counted = integer_digits != 0 ? integer_digits + fraction_digits : fraction_digits - leading_zeros;
        if (counted > limits.most_digits) return false;
      }
      if (p < limits.smallest_exponent) return false;
      if (p == limits.smallest_exponent && compare_leading_digits(digits, limits.smallest_digits) < 0) return false;
    }
  }

  // A field such as "." or "-." converts to nothing and leaves the 0. The
  // limits compare only the leading digits, so a field such as 3.4028236E38
  // passes and the conversion rounds it to infinity, as IEEE rounding does
  // beyond the largest value; the calculator's arithmetic then meets it
  // like any other infinite value.
  char* end = nullptr;
  if (kind == float_kind::single) {
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str()) return true;
    store_float(target, value);
  } else {
    // Extended values are read as doubles and widened.
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return true;
    store_float(target, value);
  }
  return true;
}

// ==== Integers ============================================================================

// A decimal integer field split into its sign and digits: a minus sign
// only for signed types, no 0 in front of further digits, digits only.
// A minus sign alone gives no digits; an invalid field gives nothing.
struct decimal_field {
  bool negative = false;
  std::string_view digits;
};

std::optional<decimal_field> split_decimal(std::string_view field, bool is_unsigned) {
  decimal_field result;
  size_t pos = 0;
  if (field[0] == '-') {
    if (is_unsigned) return std::nullopt;
    result.negative = true;
    ++pos;
    if (pos == field.size()) return result;
  }
  if (field[pos] == '0' && pos + 1 < field.size()) return std::nullopt;
  result.digits = field.substr(pos);
  for (char c : result.digits) {
    if (!is_digit(c)) return std::nullopt;
  }
  return result;
}

// Digits needed for the largest value of size bits in base 2^bits_per_digit.
int digits_for_bits(uint32_t size, int bits_per_digit) {
  return static_cast<int>((size + static_cast<uint32_t>(bits_per_digit) - 1) / static_cast<uint32_t>(bits_per_digit));
}

// Integers of at most 32 bits.
bool check_small_integer(std::string_view field, const input_target& target) {
  const uint32_t size = target.type_mask & type_size_mask;
  const bool is_unsigned = (target.type_mask & type_unsigned) != 0;
  const bool store = (target.type_mask & type_no_store) == 0;
  const uint64_t all_ones = (uint64_t{1} << size) - 1;
  uint64_t value = 0;
  if (field.empty()) {
    if (store) store_integer(target, 0);
    return true;
  }
  if (field[0] == '&') {
    const std::optional<based_value> based = parse_based(field);
    if (!based) return false;
    if (based->value > all_ones || based->digits > digits_for_bits(size, based->bits_per_digit)) return false;
    if (store) store_integer(target, based->value & all_ones);
    return true;
  }
  const std::optional<decimal_field> decimal = split_decimal(field, is_unsigned);
  if (!decimal) return false;
  const bool negative = decimal->negative;
  if (decimal->digits.empty()) {  // a minus sign alone
    if (store) store_integer(target, 0);
    return true;
  }
  // Without leading zeros, more than ten digits exceed every 32-bit limit.
  if (decimal->digits.size() > 10) return false;
  for (char c : decimal->digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  const uint64_t half = size == 0 ? 0 : uint64_t{1} << (size - 1);
  const uint64_t limit = is_unsigned ? all_ones : negative ? half : (half == 0 ? 0 : half - 1);
  if (value > limit) return false;
  if (store) store_integer(target, (negative ? (~value + 1) : value) & all_ones);
  return true;
}

bool check_integer64(std::string_view field, const input_target& target) {
  const bool is_unsigned = (target.type_mask & type_unsigned) != 0;
  if (field.empty()) {
    store_integer(target, 0);
    return true;
  }
  if (field[0] == '&') {
    const std::optional<based_value> based = parse_based(field);
    if (!based) return false;
    store_integer(target, based->value);
    return true;
  }
  const std::optional<decimal_field> decimal = split_decimal(field, is_unsigned);
  if (!decimal) return false;
  const bool negative = decimal->negative;
  const std::string_view number = decimal->digits;
  if (number.empty()) {  // a minus sign alone
    store_integer(target, 0);
    return true;
  }
  const std::string_view limit =
      is_unsigned ? "18446744073709551615" : negative ? "9223372036854775808" : "9223372036854775807";
  if (number.size() > limit.size()) return false;
  if (number.size() == limit.size() && number > limit) return false;
  const std::string text(field);
  uint64_t value = 0;
  if (is_unsigned) {
    std::sscanf(text.c_str(), "%" SCNu64, &value);
  } else {
    int64_t signed_value = 0;
    std::sscanf(text.c_str(), "%" SCNd64, &signed_value);
    value = static_cast<uint64_t>(signed_value);
  }
  store_integer(target, value);
  return true;
}

// ==== Texts ================================================================================

bool check_text(std::string_view field, const input_target& target) {
  auto* dest = static_cast<rt_string*>(target.address);
  if (dest == nullptr) return true;
  if ((dest->flags & string_fixed_length) != 0 && field.size() > dest->length) return false;
  rt_string* value = string_new(static_cast<uint32_t>(field.size()), true);
  if (!field.empty()) std::memcpy(value->bytes, field.data(), field.size());
  string_assign(dest, value);
  return true;
}

bool check_field(std::string_view field, const input_target& target) {
  const uint32_t mask = target.type_mask;
  if ((mask & type_text) != 0) return check_text(field, target);
  if ((mask & type_float) != 0) return check_float(field, target);
  const uint32_t size = mask & type_size_mask;
  if (size <= 32) return check_small_integer(field, target);
  if (size == 64) return check_integer64(field, target);
  return true;  // other integer widths take anything and store nothing
}

}  // namespace

size_t variable_size(uint32_t type_mask) {
  if ((type_mask & type_text) != 0) return 0;
  if ((type_mask & type_float) != 0) {
    switch (float_kind_of(type_mask)) {
      case float_kind::single: return sizeof(float);
      case float_kind::double_precision: return sizeof(double);
      case float_kind::extended: return sizeof(long double);
    }
  }
  return ((type_mask & type_size_mask) + 7) / 8;
}

// ==== Splitting the line =======================================================================

bool validate_line(std::string_view line, std::span<const input_target> targets, bool line_mode) {
  if (targets.empty()) return false;
  enum class quote { none, open, closed };
  size_t field_number = 1;
  bool at_field_start = true;
  quote state = quote::none;
  std::string field;
  for (const char c : line) {
    if (!line_mode && c == ',' && state != quote::open) {
      ++field_number;
      if (field_number > targets.size()) return false;
      field.clear();
      state = quote::none;
      at_field_start = true;
      continue;
    }
    if (!line_mode && c == '"') {
      if (state == quote::open) {
        state = quote::closed;
        continue;
      }
      if (at_field_start && state == quote::none) {
        state = quote::open;
        continue;
      }
    }
    if (state == quote::closed) return false;  // after a closing quote only a comma
    field += c;
    at_field_start = false;
  }
  return check_field(field, targets[field_number - 1]);
}

}  // namespace rt
