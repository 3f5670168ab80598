// The two number grammars side by side on the same texts: the line entry's
// strict one (what a typed single-precision field stores, or its refusal)
// and the batch's lenient one (the number's parts as written, or its
// refusal). They differ on signs, leading zeros, unfinished numbers, the
// exponent's forms and the &H and &O forms, and agree on every plain decimal.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/kernel.h"

namespace rt {
namespace {

constexpr float infinity = INFINITY;

// What the line entry stores for a single field; nothing when refused.
std::optional<float> strict(std::string_view text) {
  long double value = -7;
  if (!read_entry_real(text, real_kind::single, value)) return std::nullopt;
  return static_cast<float>(value);
}

// The lenient reading's parts as "[-]integer.fraction e exponent"; nothing
// when refused.
std::optional<std::string> lenient(std::string_view text, bool decimal_comma = false) {
  written_decimal value;
  if (!read_written_decimal(text, decimal_comma, value)) return std::nullopt;
  return std::string(value.negative ? "-" : "") + std::string(value.integer_digits) + "." +
         std::string(value.fraction_digits) + "e" + std::to_string(value.exponent);
}

struct grammar_case {
  const char* text;
  std::optional<float> strict;          // stored single, or refused
  std::optional<std::string> lenient;   // parts, or refused
};

const grammar_case cases[] = {
    // Plain decimals: both read them.
    {"0.85", 0.85f, "0.85e0"},
    {"-0.25", -0.25f, "-0.25e0"},
    {"0", 0.0f, "0.e0"},
    {"12345678.0", 12345678.0f, "12345678.0e0"},
    // Signs and leading zeros: only the batch takes a plus sign or a 0 before digits.
    {"+0.5", std::nullopt, "0.5e0"},
    {"05", std::nullopt, "05.e0"},
    {"-007.5", std::nullopt, "-007.5e0"},
    // A point with no digits on one side.
    {".5", 0.5f, ".5e0"},
    {"-.5", -0.5f, "-.5e0"},
    {"5.", 5.0f, "5.e0"},
    // Exponents: D and a 0 before the exponent's digits are the batch's alone,
    // and so is an exponent after a bare point.
    {"1E5", 1e5f, "1.e5"},
    {"1e-5", 1e-5f, "1.e-5"},
    {"2.5E+3", 2500.0f, "2.5e3"},
    {"1D5", std::nullopt, "1.e5"},
    {"1E05", std::nullopt, "1.e5"},
    {"1.E5", std::nullopt, "1.e5"},
    {"0.E5", std::nullopt, "0.e5"},
    // Unfinished numbers: the line entry lets them pass as they are typed.
    {"", 0.0f, std::nullopt},
    {"-", 0.0f, std::nullopt},
    {".", 0.0f, std::nullopt},
    {"1E", 1.0f, std::nullopt},
    {"1E-", 1.0f, std::nullopt},
    // Range: the line entry refuses digits beyond a single's, the batch
    // reads them (and says later that the value is out of range).
    {"1E39", std::nullopt, "1.e39"},
    {"123456789.5", std::nullopt, "123456789.5e0"},
    {"1E99999999999", std::nullopt, "1.e100000"},
    {"3.4028236E38", infinity, "3.4028236e38"},
    // The line entry's own forms; what neither takes.
    {"&H10", 16.0f, std::nullopt},
    {"&O17", 15.0f, std::nullopt},
    {"0,85", std::nullopt, std::nullopt},
    {"1.2.3", std::nullopt, std::nullopt},
    {" 1", std::nullopt, std::nullopt},
    {"1x", std::nullopt, std::nullopt},
    {"inf", std::nullopt, std::nullopt},
};

TEST(number_grammar, strict_and_lenient_on_the_same_texts) {
  for (const grammar_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<float> entry = strict(c.text);
    ASSERT_EQ(entry.has_value(), c.strict.has_value());
    if (entry) {
      EXPECT_EQ(std::bit_cast<uint32_t>(*entry), std::bit_cast<uint32_t>(*c.strict));
    }
    EXPECT_EQ(lenient(c.text), c.lenient);
    // A whole field reads as the line entry stores it.
    float field = -7;
    EXPECT_EQ(read_single_field(c.text, field), entry.has_value());
    if (entry) {
      EXPECT_EQ(std::bit_cast<uint32_t>(field), std::bit_cast<uint32_t>(*entry));
    }
  }
}

TEST(number_grammar, lenient_takes_a_decimal_comma_only_when_asked) {
  EXPECT_EQ(lenient("0,85", true), "0.85e0");
  EXPECT_EQ(lenient("-1,5E2", true), "-1.5e2");
  EXPECT_EQ(lenient("1,5,0", true), std::nullopt);
  EXPECT_EQ(lenient("0,85", false), std::nullopt);
}

// The strict grammar's zeros: a lone 0 after a sign is stored as +0, a
// converted -0.0 keeps its sign.
TEST(number_grammar, strict_zeros_keep_the_line_entry_signs) {
  EXPECT_EQ(std::bit_cast<uint32_t>(*strict("-0")), std::bit_cast<uint32_t>(0.0f));
  EXPECT_EQ(std::bit_cast<uint32_t>(*strict("-0.0")), std::bit_cast<uint32_t>(-0.0f));
}

// Plain decimals read alike: the line entry's single and the batch's plain
// reading of any length.
TEST(number_grammar, plain_decimals_read_to_the_line_entry_single) {
  for (const char* text : {"0.85", "-0.25", "2.675", "16777217", "9999999.9", "0.30000001", "123.456"}) {
    SCOPED_TRACE(text);
    float plain = 0;
    ASSERT_EQ(batch::read_plain_single(text, plain), std::string_view(text).size());
    EXPECT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(*strict(text)));
  }
}

}  // namespace
}  // namespace rt
