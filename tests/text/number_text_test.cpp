// The text of a single: sign position, fixed or exponent form, digit counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/core.h"
#include "tests/fresh_runtime.h"
#include "text/text.h"

namespace rt {
namespace {

// Each test starts from a fresh runtime held by the fixture.
class number_text_test : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;

  // Checks that single_to_text hands back a temporary string (string_temporary set) and copies out
  // its bytes.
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

// The whole numbers 1 to 11 print as a leading space and the digits, with no point or exponent.
TEST_F(number_text_test, single_point_numbers_of_the_prompts) {
  for (int point = 1; point <= 11; ++point) {
    std::string expected = " ";
    expected += std::to_string(point);
    EXPECT_EQ(chars(single_to_text(static_cast<float>(point))), expected);
  }
}

// Infinity and NaN keep the sign column (space or minus) and are spelled in capitals.
TEST_F(number_text_test, values_that_are_not_finite_take_the_c_library_text) {
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(chars(single_to_text(infinity)), " INF");
  EXPECT_EQ(chars(single_to_text(-infinity)), "-INF");
  EXPECT_EQ(chars(single_to_text(std::numeric_limits<float>::quiet_NaN())), " NAN");
}

}  // namespace
}  // namespace rt
