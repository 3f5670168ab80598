// The text of numbers: sign position, fixed or exponent form, digit counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/core.h"
#include "tests/fresh_runtime.h"
#include "text/text.h"

namespace rt {
namespace {

class number_text_test : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;

  static std::string chars(const rt_string* s) {
    EXPECT_NE(s->flags & string_temporary, 0u) << "number texts are temporaries";
    return std::string(string_chars(s), s->length);
  }
};

struct single_case {
  float value;
  const char* text;
};

TEST_F(number_text_test, single_values) {
  const single_case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {100.0f, " 100"},
      {0.5f, " .5"},
      {0.1f, " .1"},
      {0.25f, " .25"},
      {-0.25f, "-.25"},
      {-2.5f, "-2.5"},
      {2.0f / 3.0f, " .6666667"},
      {0.0001f, " .0001"},
      {1e-07f, " .0000001"},
      {1.5e-07f, " 1.5E-07"},
      {1e-08f, " 1E-08"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {1e+07f, " 1E+07"},
      {999999.9f, " 999999.9"},
      {3.4e+38f, " 3.4E+38"},
      {9999999.0f, " 9999999"},
      {-0.0000123f, "-.0000123"},
      {-0.00000123f, "-1.23E-06"},
      {1e-45f, " 1.401298E-45"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chars(single_to_text(c.value)), c.text) << "value " << c.value;
  }
}

TEST_F(number_text_test, single_point_numbers_of_the_prompts) {
  for (int point = 1; point <= 11; ++point) {
    std::string expected = " ";
    expected += std::to_string(point);
    EXPECT_EQ(chars(single_to_text(static_cast<float>(point))), expected);
  }
}

struct double_case {
  double value;
  const char* text;
};

TEST_F(number_text_test, double_values) {
  const double_case cases[] = {
      {0.0, " 0"},
      {-0.0, " 0"},
      {0.1, " .1"},
      {1.0 / 3.0, " .3333333333333333"},
      {-2.0 / 3.0, "-.6666666666666666"},
      {1e+16, " 1D+16"},
      {1e+15, " 1000000000000000"},
      {1234567890123456.0, " 1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1e-300, " 1D-300"},
      {-1.5e+300, "-1.5D+300"},
      {1e-16, " .0000000000000001"},
      {1e-17, " 1D-17"},
      {0.7999999999999999, " .8"},  // 16th digit 9: shown with 15 digits
      {0.9999999999999999, " 1"},
      {123.456, " 123.456"},
      {std::numeric_limits<double>::max(), " 1.797693134862316D+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chars(double_to_text(c.value)), c.text) << "value " << c.value;
  }
}

TEST_F(number_text_test, extended_is_shown_as_its_double) {
  EXPECT_EQ(chars(extended_to_text(1.0L / 3.0L)), " .3333333333333333");
  EXPECT_EQ(chars(extended_to_text(-2.5L)), "-2.5");
  EXPECT_EQ(chars(extended_to_text(1e+20L)), " 1D+20");
}

TEST_F(number_text_test, values_that_are_not_finite_take_the_c_library_text) {
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(chars(single_to_text(infinity)), " INF");
  EXPECT_EQ(chars(single_to_text(-infinity)), "-INF");
  EXPECT_EQ(chars(double_to_text(std::numeric_limits<double>::quiet_NaN())), " NAN");
  EXPECT_EQ(chars(extended_to_text(1e+4000L)), " INF");  // beyond the double range
}

TEST_F(number_text_test, integers) {
  EXPECT_EQ(chars(int64_to_text(0)), " 0");
  EXPECT_EQ(chars(int64_to_text(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(chars(int64_to_text(std::numeric_limits<int64_t>::max())), " 9223372036854775807");
  EXPECT_EQ(chars(int32_to_text(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(chars(int32_to_text(42)), " 42");
  EXPECT_EQ(chars(int16_to_text(-32768)), "-32768");
  EXPECT_EQ(chars(int8_to_text(-128)), "-128");
  EXPECT_EQ(chars(int8_to_text(127)), " 127");
  EXPECT_EQ(chars(uint64_to_text(std::numeric_limits<uint64_t>::max())), " 18446744073709551615");
  EXPECT_EQ(chars(uint32_to_text(0)), " 0");
  EXPECT_EQ(chars(uint32_to_text(4294967295u)), " 4294967295");
  EXPECT_EQ(chars(uint16_to_text(65535)), " 65535");
  const int three_hundred = 300;
  EXPECT_EQ(chars(uint8_to_text(static_cast<uint8_t>(three_hundred))), " 44");
}

}  // namespace
}  // namespace rt
