// The arithmetic of the profile integration, statement by statement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace rt {
namespace {

// The statements 26 to 44 for a profile of N whole points, as the
// calculator's integration over arrays runs them.
struct profile {
  float B, Z, H;
  std::vector<float> V, Y;
};
using profile_results = profile_result;

profile_results integrate(const profile& p) { return integrate_profile(p.V, p.Y, p.H, p.B, p.Z); }

// A value to seven significant digits, as "d.dddddde±xx".
std::string seven_digits(float x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", static_cast<double>(x));
  return text;
}

class profile_math : public ::testing::Test {
 protected:
  void SetUp() override { set_extended_precision(); }
};

TEST_F(profile_math, worked_examples) {
  struct example {
    const char* name;
    profile input;
    profile_results expected;
  };
  const example examples[] = {
      {"uniform", {2, 1, 1, {1, 1}, {0, 1}}, {4, 3, 3, 3, 3, 1, 1, 1}},
      {"trapezoid",
       {3, 1.5f, 1.2f, {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, {0.1f, 0.3f, 0.6f, 0.9f, 1.2f}},
       {6.6f, 5.76f, 4.344f, 3.519225f, 2.884819f, 0.7541667f, 1.1676f, 1.074212f}},
      {"rectangle",
       {10, 0, 2, {0.4f, 0.6f, 0.7f, 0.75f}, {0.2f, 0.8f, 1.4f, 2.0f}},
       {10, 20, 11.25f, 0, 0, 0.5625f, 1.351743f, 1.148444f}},
      // Entered from the top down: the steps and the sums are negative, and
      // so are VM and BETA, while ALFA (odd powers twice) stays positive.
      {"trapezoid reversed",
       {3, 1.5f, 1.2f, {0.9f, 0.85f, 0.8f, 0.7f, 0.5f}, {1.2f, 0.9f, 0.6f, 0.3f, 0.1f}},
       {6.6f, 5.76f, -4.344f, -3.519225f, -2.884819f, -0.7541667f, 1.1676f, -1.074212f}},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.name);
    profile_results r = integrate(e.input);
    EXPECT_EQ(seven_digits(r.T), seven_digits(e.expected.T));
    EXPECT_EQ(seven_digits(r.A), seven_digits(e.expected.A));
    EXPECT_EQ(seven_digits(r.S1), seven_digits(e.expected.S1));
    if (e.expected.S2 != 0) {
      EXPECT_EQ(seven_digits(r.S2), seven_digits(e.expected.S2));
      EXPECT_EQ(seven_digits(r.S3), seven_digits(e.expected.S3));
    }
    EXPECT_EQ(seven_digits(r.VM), seven_digits(e.expected.VM));
    EXPECT_EQ(seven_digits(r.ALFA), seven_digits(e.expected.ALFA));
    EXPECT_EQ(seven_digits(r.BETA), seven_digits(e.expected.BETA));
  }
}

TEST_F(profile_math, uniform_profile_is_exactly_one) {
  profile_results r = integrate({2, 1, 1, {1, 1}, {0, 1}});
  EXPECT_EQ(r.VM, 1.0f);
  EXPECT_EQ(r.ALFA, 1.0f);
  EXPECT_EQ(r.BETA, 1.0f);
  profile_results rectangle = integrate({10, 0, 2, {0.4f, 0.6f, 0.7f, 0.75f}, {0.2f, 0.8f, 1.4f, 2.0f}});
  EXPECT_EQ(rectangle.A, 20.0f);
  EXPECT_EQ(rectangle.S1, 11.25f);
  EXPECT_EQ(rectangle.VM, 0.5625f);
}

TEST_F(profile_math, degenerate_profiles_give_zero_infinity_or_nan) {
  // One point integrates nothing: VM is zero, the coefficients 0 times an
  // infinite reciprocal.
  profile_results one_point = integrate({2, 1, 1, {1}, {0}});
  EXPECT_EQ(one_point.VM, 0.0f);
  EXPECT_TRUE(std::isnan(one_point.ALFA));
  EXPECT_TRUE(std::isnan(one_point.BETA));
  // No depth: no area, so VM is infinite.
  profile_results no_depth = integrate({2, 1, 0, {1, 1}, {0, 1}});
  EXPECT_EQ(no_depth.A, 0.0f);
  EXPECT_TRUE(std::isinf(no_depth.VM));
  EXPECT_TRUE(std::isnan(no_depth.ALFA));
  EXPECT_TRUE(std::isnan(no_depth.BETA));
  EXPECT_TRUE(std::isnan(mean_velocity(0, 0)));
  profile_results still = integrate({2, 1, 1, {0, 0}, {0, 1}});
  EXPECT_EQ(still.VM, 0.0f);
  EXPECT_TRUE(std::isnan(still.ALFA));
  // A cube beyond the single range is stored as an infinity.
  EXPECT_TRUE(std::isinf(weighted_width(1, 0, 10, 1e13f, 3)));
}

TEST_F(profile_math, roundings_stand_where_the_statements_make_them) {
  // The doubled slope is rounded to single for the widths (2 x 3E38 is
  // infinite there) but not for the surface width (2 x 3E38 x 0.5 fits).
  EXPECT_TRUE(std::isinf(weighted_width(0.5f, 3e38f, 0, 1, 1)));
  EXPECT_EQ(surface_width(0, 3e38f, 0.5f), 3e38f);
  // VM multiplies by the single reciprocal of A, not by the exact one.
  EXPECT_EQ(mean_velocity(4.2003746f, 5.45194483f), 0.770436049f);
  EXPECT_NE(static_cast<float>(4.2003746L / 5.45194483L), 0.770436049f);
  // P2 and P3 take the mean of the neighbours unrounded to single.
  EXPECT_EQ(step_with_double_mean(1.66171098f, 0.941937625f, 8.31307316f), 7.68957663f);
  EXPECT_EQ(step_product(1.66171098f, mean_of_pair(0.941937625f, 8.31307316f)), 7.68957615f);
}

TEST_F(profile_math, power_of_a_negative_base_is_whole_or_nothing) {
  EXPECT_EQ(checked_power(-2, 3), std::optional<extended>(-8.0L));
  EXPECT_EQ(checked_power(-2, 2), std::optional<extended>(4.0L));
  EXPECT_EQ(checked_power(2, 0.5L), std::optional<extended>(std::sqrt(2.0)));
  EXPECT_FALSE(checked_power(-2, 0.5L));
  EXPECT_FALSE(checked_power(-2, NAN));
}

// Squares and cubes give the C library's pow: at the ends of the range, for
// singles that are not normal, and where the exact cube lies closest to
// halfway between two doubles (one unit of its 72 bits away), where the
// library's rounding is not the correct one.
TEST_F(profile_math, whole_powers_equal_the_library_pow) {
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.3f, 0.85f, 1.0000001f, 16777215.0f, 3.4028235e38f, -3.4028235e38f,
                          1.17549435e-38f, 1.4e-45f, -1.4e-45f, 0.99999994f, 1.00781238f, 1.00781262f, -1.03906238f,
                          1.02343762f * 0x1p-60f, INFINITY, -INFINITY};
  volatile double exponents[] = {2.0, 3.0};  // a real call, not one the compiler folds
  for (const float x : values) {
    for (const int exponent : {2, 3}) {
      SCOPED_TRACE(::testing::Message() << x << "^" << exponent);
      const double expected = std::pow(static_cast<double>(x), exponents[exponent - 2]);
      EXPECT_EQ(static_cast<double>(whole_power(x, exponent)), expected);
      EXPECT_EQ(std::signbit(static_cast<double>(whole_power(x, exponent))), std::signbit(expected));
    }
  }
}

}  // namespace
}  // namespace rt
