// What plots and reports draw with: numbers rounded for reading.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "drawing/canvas.h"

namespace {

namespace batch = rt::batch;

// Each case pairs a double with the exact string rounded_text must give; the float literals keep
// their float error, which the rounding must hide.
TEST(canvas, figures_are_rounded_to_four_significant_digits) {
  const std::pair<double, const char*> cases[] = {
      {6.6000004f, "6.600"},  {0.72473955f, "0.7247"}, {9.99996, "10.00"},     {1234.5678, "1235"},
      {-0.5, "-0.5000"},      {0, "0"},                {12345.6, "12346"},     {1234567, "1.235e+06"},
      {0.00001234, "1.234e-05"}, {NAN, "-"},           {-INFINITY, "-"},
  };
  // The value is streamed on failure, so a failing case names its input, including NaN and
  // infinity, which both print as a dash.
  for (const auto& [value, expected] : cases) EXPECT_EQ(batch::rounded_text(value), expected) << value;
}

}  // namespace
