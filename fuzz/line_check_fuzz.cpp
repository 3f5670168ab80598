// The keystroke check, typed one byte at a time as line entry types it,
// for every type of variable. Beyond the sanitizers, it checks what line
// entry relies on and what a person would expect:
// - a refused byte leaves a line that still passes (line entry checks the
//   shorter line again and stores it);
// - a complete plain decimal field that passed stores exactly what the C
//   library's conversion gives: strtof for a single, strtod for a double
//   and for an extended (which is read as a double and widened); integers
//   store the number typed;
// - a text in line mode holds the whole line.
//
// Input: one byte for the number of variables (1 to 3) and line mode, one
// byte per variable for its type, then the bytes typed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "keyboard/keyboard_state.h"

namespace {

using namespace rt;

enum class variable_kind { integer, real, text, fixed_text };

struct variable_type {
  uint32_t mask;
  variable_kind kind;
};

// Every type the check knows, with a fixed-length text beside the others.
constexpr variable_type variable_types[] = {
    {8, variable_kind::integer},
    {16, variable_kind::integer},
    {32, variable_kind::integer},
    {64, variable_kind::integer},
    {type_unsigned | 8, variable_kind::integer},
    {type_unsigned | 16, variable_kind::integer},
    {type_unsigned | 32, variable_kind::integer},
    {type_unsigned | 64, variable_kind::integer},
    {type_no_store | 16, variable_kind::integer},
    {type_no_store | type_unsigned | 32, variable_kind::integer},
    {128, variable_kind::integer},  // a width without a store
    {type_single, variable_kind::real},
    {type_single_element, variable_kind::real},
    {type_float | 64, variable_kind::real},
    {type_float | 256, variable_kind::real},
    {type_text, variable_kind::text},
    {type_text | type_line_flag, variable_kind::text},
    {type_text, variable_kind::fixed_text},
};
constexpr size_t variable_type_count = sizeof variable_types / sizeof variable_types[0];

struct variable {
  alignas(16) uint8_t bytes[32] = {};
  rt_string text;
};

template <typename value_type>
value_type stored_as(const variable& v) {
  value_type value;
  std::memcpy(&value, v.bytes, sizeof value);
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t digit_run(const std::string& s, size_t at) {
  size_t end = at;
  while (end < s.size() && is_digit(s[end])) ++end;
  return end - at;
}

// -?(digits[.digits?] | .digits)([EeDd][+-]?digits)? : a finished number.
bool is_plain_decimal(const std::string& s) {
  size_t at = 0;
  if (at < s.size() && s[at] == '-') ++at;
  const size_t integer = digit_run(s, at);
  at += integer;
  size_t fraction = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    fraction = digit_run(s, at);
    at += fraction;
  }
  if (integer == 0 && fraction == 0) return false;
  if (at < s.size() && (s[at] == 'E' || s[at] == 'e' || s[at] == 'D' || s[at] == 'd')) {
    ++at;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    const size_t exponent = digit_run(s, at);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == s.size();
}

// -?digits
bool is_plain_integer(const std::string& s) {
  const size_t sign = !s.empty() && s[0] == '-' ? 1 : 0;
  return s.size() > sign && digit_run(s, sign) == s.size() - sign;
}

void check_stored_number(const std::string& field, uint32_t mask, const variable& v) {
  if ((mask & type_float) != 0) {
    if (!is_plain_decimal(field)) return;
    std::string c_text = field;
    for (char& c : c_text) {
      if (c == 'D' || c == 'd') c = 'E';
    }
    // Compared as numbers: a 0 after a minus sign is stored without a
    // conversion, as +0, which equals the -0 that the conversion gives.
    const uint32_t size = mask & type_size_mask;
    bool same = false;
    if (size == 32) {
      same = std::strtof(c_text.c_str(), nullptr) == stored_as<float>(v);
    } else if (size == 64) {
      same = std::strtod(c_text.c_str(), nullptr) == stored_as<double>(v);
    } else {
      same = static_cast<long double>(std::strtod(c_text.c_str(), nullptr)) == stored_as<long double>(v);
    }
    if (!same) std::abort();
    return;
  }
  const uint32_t size = mask & type_size_mask;
  if ((mask & type_no_store) != 0 || size > 64 || !is_plain_integer(field)) return;
  // The number typed, as its bit pattern over the type's size.
  const uint64_t expected = (mask & type_unsigned) != 0 ? std::strtoull(field.c_str(), nullptr, 10)
                                                         : static_cast<uint64_t>(std::strtoll(field.c_str(), nullptr, 10));
  uint64_t stored = 0;
  std::memcpy(&stored, v.bytes, size / 8);
  const uint64_t low_bits = size == 64 ? ~uint64_t{0} : (uint64_t{1} << size) - 1;
  if (stored != (expected & low_bits)) std::abort();
}

// A text variable gives its storage back (the storage area would otherwise
// keep pointing at a variable that is gone).
void release_text(rt_string& text) {
  text.flags = 0;
  string_assign(&text, string_new(0, true));
}

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started) {
    reset_core();  // once: a fresh storage area is costly to set up
    started = true;
  }
  if (size < 2) return 0;
  const uint32_t mark = temporaries_mark();
  const size_t count = data[0] % 3 + 1;
  const bool line_mode = (data[0] & 0x80) != 0;
  if (size < 1 + count) return 0;
  std::vector<variable> variables(count);
  std::vector<input_target> targets(count);
  for (size_t i = 0; i < count; ++i) {
    const variable_type& type = variable_types[data[1 + i] % variable_type_count];
    targets[i].type_mask = type.mask;
    if (type.kind == variable_kind::text || type.kind == variable_kind::fixed_text) {
      targets[i].address = &variables[i].text;
      if (type.kind == variable_kind::fixed_text) {
        string_resize(&variables[i].text, data[1 + i] % 7);
        variables[i].text.flags |= string_fixed_length;
      }
    } else {
      targets[i].address = variables[i].bytes;
    }
  }
  // Line mode needs a text in the first slot, as line entry decides.
  const bool whole_line = line_mode && (targets[0].type_mask & type_text) != 0 &&
                          (targets[0].type_mask & type_line_flag) != 0;

  const std::string typed(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);
  std::string accepted;
  for (const char c : typed) {
    const std::string working = accepted + c;
    if (validate_line(working, targets, whole_line)) {
      accepted = working;
    } else if (!validate_line(accepted, targets, whole_line)) {
      std::abort();  // the line before the refused byte must pass again
    }
  }

  if (whole_line) {
    const rt_string& text = variables[0].text;
    if (std::string(string_chars(&text), text.length) != accepted) std::abort();
  } else if (accepted.find('"') == std::string::npos) {
    size_t field_start = 0;
    size_t field_number = 0;
    for (size_t i = 0; i < accepted.size(); ++i) {
      if (accepted[i] == ',') {
        field_start = i + 1;
        ++field_number;
      }
    }
    const input_target& target = targets[field_number];
    if ((target.type_mask & type_text) == 0) {
      check_stored_number(accepted.substr(field_start), target.type_mask, variables[field_number]);
    }
  }
  for (variable& v : variables) release_text(v.text);
  free_temporaries(mark);
  return 0;
}
