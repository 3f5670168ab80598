// The line check, fed one byte at a time as line entry feeds it: a byte
// whose line fails the check is taken back and the shorter line is checked
// (and stored) again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/fresh_runtime.h"
#include "keyboard/keyboard_state.h"

namespace rt {
namespace {

// Storage big enough for any variable type.
struct variable {
  // The 32 zeroed bytes, aligned to 16, fit every type read back through as<T>() below, long
  // double included. A target that stores nothing leaves them at zero for the test to read.
  alignas(16) uint8_t bytes[32] = {};
  template <typename value_type>
  value_type as() const {
    value_type value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
};

// Types the line byte by byte into the targets; returns the accepted line.
std::string type_line(const std::string& typed, std::span<const input_target> targets, bool line_mode = false) {
  // The longest prefix of the typed text that has passed so far. Each new byte is tried on top of
  // it, never on top of a refused line.
  std::string accepted;
  for (char c : typed) {
    const std::string working = accepted + c;
    // A passing call also stores the line's fields into the targets, so the last passing call
    // decides what the variables hold. For "1.2.", the line "1.2" is the last to pass and 1.2 is
    // stored.
    if (validate_line(working, targets, line_mode)) {
      accepted = working;
    } else {
      // After a refusal the accepted line is checked again, which stores its values once more.
      // This keeps the variables matching the returned text. The line must still pass, since it
      // passed before the refused byte was added.
      EXPECT_TRUE(validate_line(accepted, targets, line_mode)) << "after refusing a byte of " << typed;
    }
  }
  return accepted;
}

// The fixture only holds a testing::fresh_runtime, which gtest constructs before each test body
// and destroys after it.
class line_check : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;
};

// A single-precision variable: what is kept of the typed line and the value.
struct single_case {
  const char* typed;
  const char* accepted;  // the typed line less the refused keystrokes
  // The float read back from the variable after the whole line is typed. EXPECT_EQ compares it
  // exactly, so the rows give the value the conversion rounds to, e.g. 123456792 for "123456789".
  float value;
};

// Each row is traced through type_line. In "01" the 1 is refused after a lone zero, so 0 is
// stored. In "E5" the E is refused on an empty line and only "5" is kept. In "1.E5" the E is
// refused after "1." and the 5 then joins the fraction, giving 1.5.
TEST_F(line_check, single_precision_refuses_the_keystroke_that_breaks_a_rule) {
  // The expected value of rows whose accepted text passes the check but lies beyond float's
  // largest finite value once converted.
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const single_case cases[] = {
      // signs, zeros and points
      {"-", "-", 0.0f},
      {"0", "0", 0.0f},
      {"01", "0", 0.0f},
      {"+1", "1", 1.0f},
      {" 1", "1", 1.0f},
      {"1 ", "1", 1.0f},
      {".5", ".5", 0.5f},
      {"5.", "5.", 5.0f},
      {"0.5", "0.5", 0.5f},
      {"-0.25", "-0.25", -0.25f},
      {".", ".", 0.0f},
      {"-.", "-.", 0.0f},
      {"1.2.", "1.2", 1.2f},
      {"x", "", 0.0f},
      {"1,", "1", 1.0f},
      // exponents and their halfway states
      {"1E5", "1E5", 1e5f},
      {"1e-5", "1e-5", 1e-5f},
      {"2.5E+3", "2.5E+3", 2500.0f},
      {"1E", "1E", 1.0f},
      {"1E-", "1E-", 1.0f},
      {"2.5E+", "2.5E+", 2.5f},
      {"E5", "5", 5.0f},
      {"1D5", "15", 15.0f},
      {"1.E5", "1.5", 1.5f},
      {"0.0E5", "0.05", 0.05f},
      {"1E05", "1E0", 1.0f},
      {"1E0", "1E0", 1.0f},
      {"1E+-5", "1E+5", 1e5f},
      // digit counts
      {"123456789", "123456789", 123456792.0f},
      {"1.23456789", "1.2345678", 1.2345678f},
      {"12345678.0", "12345678.0", 12345678.0f},
      {"12345678.00", "12345678.0", 12345678.0f},
      {"0.000123456789", "0.00012345678", 0.00012345678f},
      // largest values
      {"1E38", "1E38", 1e38f},
      {"1E39", "1E3", 1000.0f},
      {"3.5E38", "3.5E3", 3500.0f},
      {"3.402823E38", "3.402823E38", 3.402823e38f},
      {"3.4028235E38", "3.4028235E38", 3.4028235e38f},
      // Only the first seven digits meet the limit: the further ones pass and
      // the conversion rounds to infinity.
      {"3.4028236E38", "3.4028236E38", infinity},
      {"0.34028236E39", "0.34028236E39", infinity},
      {"34.028236E37", "34.028236E37", infinity},
      {"-3.4028236E38", "-3.4028236E38", -infinity},
      {"340282360000000000000000000000000000000", "340282360000000000000000000000000000000", infinity},
      {"340282356779733661637539395458142568448", "340282356779733661637539395458142568448", infinity},
      {"340282356779733661637539395458142568447", "340282356779733661637539395458142568447",
       std::numeric_limits<float>::max()},
      {"3.4028242E38", "3.4028242E3", 3402.8242f},
      // smallest values
      {"1.4E-45", "1.4E-45", 1.4e-45f},
      {"1.3E-45", "1.3E-4", 1.3e-4f},
      {"1E-46", "1E-4", 1e-4f},
      {"1E-45", "1E-45", 1e-45f},  // its one digit equals the limit's first
      {"1E-99999999999999999999", "1E-9", 1e-9f},
      // &H and &O forms
      {"&H10", "&H10", 16.0f},
      {"&O17", "&O17", 15.0f},
      {"&", "&", 0.0f},
      {"&h", "&h", 0.0f},
      {"&B1", "&", 0.0f},
      {"&HG", "&H", 0.0f},
      {"&O8", "&O", 0.0f},
      {"&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", 18446744073709551615.0f},
      {"&H10000000000000000", "&H1000000000000000", 1152921504606846976.0f},
      // quoted fields
      {"\"12\"", "\"12\"", 12.0f},
      {"\"12\"3", "\"12\"", 12.0f},
      {"\"1", "\"1", 1.0f},
  };
  // Each row gets a fresh zeroed variable, so a row that keeps nothing reads 0. For example, "x"
  // keeps "" and reads 0.0f.
  for (const single_case& c : cases) {
    variable v;
    // One target per row: the single-precision mask and the address of the row's bytes, which
    // validate_line writes through.
    const input_target targets[] = {{type_single, v.bytes}};
    EXPECT_EQ(type_line(c.typed, targets), c.accepted) << c.typed;
    EXPECT_EQ(v.as<float>(), c.value) << c.typed;
  }
}

// The element mask is checked like type_single: in "2.5x" the x is refused and 2.5 is stored.
TEST_F(line_check, an_array_element_follows_the_same_rules) {
  variable v;
  const input_target targets[] = {{type_single_element, v.bytes}};
  EXPECT_EQ(type_line("2.5x", targets), "2.5");
  EXPECT_EQ(v.as<float>(), 2.5f);
}

// Double and extended precision differ from single in their limits.
struct real_case {
  // type_float joined with a size of 64 or 256 in the type_size_mask bits. The check below tells
  // the two sizes apart by that field alone.
  uint32_t mask;
  const char* typed;
  const char* accepted;
  // Held as long double so one column serves both sizes. The loop narrows it to double for either
  // target before comparing.
  long double value;
};

TEST_F(line_check, double_and_extended_precision) {
  constexpr uint32_t double_mask = type_float | 64;
  constexpr uint32_t extended_mask = type_float | 256;
  constexpr long double infinity = std::numeric_limits<long double>::infinity();
  // Double keeps one more digit before the limit than the row's last: "1.2345678901234567" loses
  // its final 7 and stores 1.234567890123456. "1.8E308" loses its 8, and 1.8E30 is stored.
  const real_case cases[] = {
      {double_mask, "1D5", "1D5", 1e5},
      {double_mask, "1.2345678901234567", "1.234567890123456", 1.234567890123456},
      {double_mask, "1E308", "1E308", 1e308},
      {double_mask, "1.8E308", "1.8E30", 1.8e30},
      {double_mask, "1.7976931E308", "1.7976931E308", 1.7976931e308},
      {double_mask, "1.79769314E308", "1.79769314E308", infinity},  // the first eight digits meet the limit
      {double_mask, "1.797693134862316E308", "1.797693134862316E308", infinity},
      {double_mask, "1.797693134862315E308", "1.797693134862315E308", 1.797693134862315e308},
      {double_mask, "1.7976932E308", "1.7976932E30", 1.7976932e30},
      {double_mask, "4.94E-324", "4.94E-324", 4.94e-324},
      {double_mask, "4.8E-324", "4.8E-32", 4.8e-32},
      {extended_mask, "1d400", "1d400", infinity},  // read as a double, which overflows
      {extended_mask, "-1E99999", "-1E99999", -infinity},
      {extended_mask, "0.25", "0.25", 0.25L},
      {extended_mask, "12345678901234567890.5", "12345678901234567890.5", 12345678901234567890.5},
  };
  for (const real_case& c : cases) {
    variable v;
    const input_target targets[] = {{c.mask, v.bytes}};
    EXPECT_EQ(type_line(c.typed, targets), c.accepted) << c.typed;
    // A size of 64 reads the variable as double. Any other size, here 256, reads it as long
    // double.
    if ((c.mask & type_size_mask) == 64) {
      EXPECT_EQ(v.as<double>(), static_cast<double>(c.value)) << c.typed;
    } else {
      // The expected value is rounded to double and then widened, so an extended target must hold
      // exactly what reading its text as a double gives. That is why "1d400" and "-1E99999" come
      // back as infinities.
      EXPECT_EQ(v.as<long double>(), static_cast<long double>(static_cast<double>(c.value))) << c.typed;
    }
  }
}

// Integers: the stored bit pattern over the type's size.
struct integer_case {
  uint32_t mask;
  const char* typed;
  const char* accepted;
  int64_t value;  // read back as the type's own signed or unsigned value
};

// Widens a stored integer to int64_t, with sign extension or zero extension chosen by
// type_unsigned. The default case reads eight bytes as signed, so unsigned 64-bit
// 18446744073709551615 is compared as -1.
int64_t read_integer(const variable& v, uint32_t mask) {
  const bool is_unsigned = (mask & type_unsigned) != 0;
  switch (mask & type_size_mask) {
    case 8: return is_unsigned ? int64_t{v.as<uint8_t>()} : int64_t{v.as<int8_t>()};
    case 16: return is_unsigned ? int64_t{v.as<uint16_t>()} : int64_t{v.as<int16_t>()};
    case 32: return is_unsigned ? int64_t{v.as<uint32_t>()} : int64_t{v.as<int32_t>()};
    default: return v.as<int64_t>();
  }
}

// In "32768" for 16 bits, the 8 is refused, so 3276 is stored. "&HFFFF" fits 16 bits and reads
// back as -1 when signed. In "&H0FFFF" the last F is refused because the leading zero counts
// toward the digits. A point is refused, so "1.5" keeps "15". A minus is refused for unsigned
// types.
TEST_F(line_check, integers_of_every_width) {
  constexpr uint32_t u = type_unsigned;
  const integer_case cases[] = {
      {16, "-", "-", 0},
      {16, "32767", "32767", 32767},
      {16, "32768", "3276", 3276},
      {16, "-32768", "-32768", -32768},
      {16, "-32769", "-3276", -3276},
      {16, "012", "0", 0},
      {16, "1.5", "15", 15},
      {16, "&HFFFF", "&HFFFF", -1},
      {16, "&H0FFFF", "&H0FFF", 0xFFF},
      {16, "&O177777", "&O177777", -1},
      {16, "&O277777", "&O27777", 0x2FFF},
      {u | 16, "-5", "5", 5},
      {u | 16, "65535", "65535", 65535},
      {u | 16, "65536", "6553", 6553},
      {8, "-128", "-128", -128},
      {8, "128", "12", 12},
      {u | 8, "255", "255", 255},
      {32, "2147483647", "2147483647", 2147483647},
      {32, "21474836470", "2147483647", 2147483647},
      {32, "-2147483648", "-2147483648", -2147483648LL},
      {u | 32, "4294967295", "4294967295", 4294967295LL},
      {u | 32, "&HFFFFFFFF1", "&HFFFFFFFF", 4294967295LL},
      {64, "9223372036854775807", "9223372036854775807", INT64_MAX},
      {64, "9223372036854775808", "922337203685477580", 922337203685477580LL},
      {64, "-9223372036854775808", "-9223372036854775808", INT64_MIN},
      {64, "&HFFFFFFFFFFFFFFFF", "&HFFFFFFFFFFFFFFFF", -1},
      {64, "&O1777777777777777777777", "&O1777777777777777777777", -1},
      {64, "&O2777777777777777777777", "&O277777777777777777777", 0x2FFFFFFFFFFFFFFFLL},
      {u | 64, "18446744073709551615", "18446744073709551615", -1},
      {u | 64, "18446744073709551616", "1844674407370955161", 1844674407370955161LL},
      {u | 64, "-1", "1", 1},
  };
  // A fresh zeroed variable per row. read_integer looks only at the bytes of the row's size, so
  // the zeros above them do not matter.
  for (const integer_case& c : cases) {
    variable v;
    const input_target targets[] = {{c.mask, v.bytes}};
    EXPECT_EQ(type_line(c.typed, targets), c.accepted) << c.typed;
    EXPECT_EQ(read_integer(v, c.mask), c.value) << c.typed;
  }
}

// The x is still refused and "123" still passes, but the first byte keeps the 0xAA marker. So the
// no-store flag stops the write, not the check.
TEST_F(line_check, no_store_integers_are_checked_but_not_written) {
  variable v;
  v.bytes[0] = 0xAA;
  const input_target targets[] = {{type_no_store | 16, v.bytes}};
  EXPECT_EQ(type_line("12x3", targets), "123");
  EXPECT_EQ(v.bytes[0], 0xAA);
}

// A size of 128 takes every byte of the field, but the comma is refused. As in the several-field
// test, a comma past the last target starts a field nobody takes. The variable keeps its zeros.
TEST_F(line_check, other_integer_widths_take_anything_and_store_nothing) {
  variable v;
  const input_target targets[] = {{128, v.bytes}};
  EXPECT_EQ(type_line("any thing, at all", targets), "any thing at all");
  EXPECT_EQ(v.as<int64_t>(), 0);
}

TEST_F(line_check, texts_quotes_fixed_length_and_line_mode) {
  rt_string name;
  const input_target text_target[] = {{type_text, &name}};
  // Inside quotes the comma belongs to the text. After the closing quote the space and the c are
  // refused. The stored text is a,b, without its quotes.
  EXPECT_EQ(type_line("\"a,b\" c", text_target), "\"a,b\"");
  EXPECT_EQ(std::string(string_chars(&name), name.length), "a,b");

  // In line mode commas and quotes are ordinary bytes.
  const input_target line_target[] = {{type_text | type_line_flag, &name}};
  // Line mode needs both the flag in the mask and true passed to validate_line. With them, the
  // comma, space and quotes are all kept and stored as typed.
  EXPECT_EQ(type_line("x, \"y\"", line_target, true), "x, \"y\"");
  EXPECT_EQ(std::string(string_chars(&name), name.length), "x, \"y\"");

  rt_string fixed;
  string_resize(&fixed, 3);
  fixed.flags |= string_fixed_length;
  const input_target fixed_target[] = {{type_text, &fixed}};
  // With the length fixed at 3, the fourth byte is refused and "abc" is stored.
  EXPECT_EQ(type_line("abcd", fixed_target), "abc");
  EXPECT_EQ(std::string(string_chars(&fixed), fixed.length), "abc");
  // An empty line makes no validate_line call at all, so fixed still holds "abc" here.
  EXPECT_EQ(type_line("", fixed_target), "");
  EXPECT_TRUE(validate_line("a", fixed_target, false));
  // A shorter line is padded with spaces up to the fixed length of 3, so "a" is stored as "a  ".
  EXPECT_EQ(std::string(string_chars(&fixed), fixed.length), "a  ");
}

TEST_F(line_check, each_field_goes_to_its_own_variable) {
  variable first, second;
  rt_string name;
  const input_target targets[] = {{type_single, first.bytes}, {16, second.bytes}, {type_text, &name}};
  // The x after -7 is refused, then the comma before 9 is refused because there is no fourth
  // target. After that the 9 is refused right after the closing quote.
  EXPECT_EQ(type_line("1.5,-7x,\"hi\",9", targets), "1.5,-7,\"hi\"");
  EXPECT_EQ(first.as<float>(), 1.5f);
  EXPECT_EQ(second.as<int16_t>(), -7);
  EXPECT_EQ(std::string(string_chars(&name), name.length), "hi");
  // A field left empty is 0.
  variable third;
  const input_target two[] = {{type_single, first.bytes}, {type_single, third.bytes}};
  // Only third is read back here: it holds 2 from the second field.
  EXPECT_EQ(type_line(",2", two), ",2");
  EXPECT_EQ(third.as<float>(), 2.0f);
}

}  // namespace
}  // namespace rt
