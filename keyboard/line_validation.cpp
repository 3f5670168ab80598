// The check that line entry runs after every keystroke: the line is split
// into fields, the field being typed is checked against the type of its
// variable and, when acceptable, converted and stored at once. The rules
// let the halfway states of a number pass (a sign alone, an exponent letter
// or sign with nothing after it) and refuse a keystroke as soon as the line
// can no longer become a value of the variable's type.
//
// Sections: storing | floating point | integers | texts | splitting the line
//
// The numbers' grammar (digits, signs, exponents, the &H and &O forms, the
// floating types' limits) is the kernel's.
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "keyboard/keyboard_state.h"
#include "kernel/kernel.h"

namespace rt {
namespace {

// ==== Storing ======================================================================

real_kind float_kind_of(uint32_t type_mask) {
  const uint32_t size = type_mask & type_size_mask;
  if (size == 32) return real_kind::single;
  if (size == 64) return real_kind::double_precision;
  return real_kind::extended;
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
    case real_kind::single: *static_cast<float*>(target.address) = static_cast<float>(value); break;
    case real_kind::double_precision: *static_cast<double*>(target.address) = static_cast<double>(value); break;
    case real_kind::extended: *static_cast<long double*>(target.address) = value; break;
  }
}

// ==== Floating point ====================================================================

// The kernel's reading of the line entry's grammar, stored in the variable's type.
bool check_float(std::string_view field, const input_target& target) {
  store_float(target, 0);
  long double value = 0;
  if (!read_entry_real(field, float_kind_of(target.type_mask), value)) return false;
  store_float(target, value);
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
    const std::optional<based_number> based = read_based_number(field);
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
    const std::optional<based_number> based = read_based_number(field);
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
      case real_kind::single: return sizeof(float);
      case real_kind::double_precision: return sizeof(double);
      case real_kind::extended: return sizeof(long double);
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
