// The one check of a channel that every face makes before computing.
#include <gtest/gtest.h>

#include <string>

#include "kernel/kernel.h"

namespace {

TEST(channel, water_stands_only_in_a_channel_of_depth_and_width) {
  struct channel_case {
    float depth, bottom_width, slope;
    bool point_above;
    const char* fault;  // empty: computed
  };
  const channel_case cases[] = {
      {1.2f, 3, 1.5f, false, ""},
      {1.2f, 3, 1.5f, true, ""},  // a point above H > 0 is a warning, not a fault
      {1.2f, 0, 1.5f, false, ""},  // a triangle
      {1, 1, -0.25f, false, ""},   // sides leaning in, the surface still wider than 0
      {0, 2, 1, false, ""},        // dry: computes to no figure
      {-1.2f, 3, 1.5f, false, "H is negative"},
      {0, 2, 1, true, "H is 0 but a point lies above it"},
      {1.2f, -3, 1.5f, false, "B is negative"},  // T = 0.6, A = -1.44 once
      {1, 1, -1, false, "the top width T = B + 2 Z H is not above 0"},
      {1, 1, -0.5f, false, "the top width T = B + 2 Z H is not above 0"},  // T = 0 exactly
      {1, 0, 0, false, "the top width T = B + 2 Z H is not above 0"},
  };
  for (const channel_case& c : cases) {
    const char* fault = rt::batch::channel_fault(c.depth, c.bottom_width, c.slope, c.point_above);
    EXPECT_EQ(std::string(fault == nullptr ? "" : fault), c.fault)
        << c.depth << " " << c.bottom_width << " " << c.slope << " " << c.point_above;
  }
  EXPECT_EQ(rt::surface_width_of(1.2f, 3, 1.5f), 6.6000004f);  // as the calculator's T
}

}  // namespace
