// The dialogue's integration as one pure function over arrays of any
// length. The statements run in the dialogue's order with the same
// arithmetic functions; the widths of point i + 1 are formed as the step
// from i reaches them, which gives the same singles as forming all widths
// first, since each is a function of its own point alone.
#include <cstddef>

#include "kernel/kernel.h"

namespace rt {

namespace {

struct point_widths {
  float w1, w2, w3;
};

point_widths widths_at(float height, float velocity, float slope, float bottom_width) {
  return {weighted_width(height, slope, bottom_width, velocity, 1),
          weighted_width(height, slope, bottom_width, velocity, 2),
          weighted_width(height, slope, bottom_width, velocity, 3)};
}

}  // namespace

profile_result integrate_profile(std::span<const float> velocities, std::span<const float> heights, float depth,
                                 float bottom_width, float slope) {
  profile_result result;
  result.T = surface_width(bottom_width, slope, depth);
  result.A = flow_area(result.T, bottom_width, depth);

  // Each sum starts at 0.0 as element 1 does, and takes one rounding per step.
  const size_t count = velocities.size() < heights.size() ? velocities.size() : heights.size();
  if (count > 0) {
    point_widths here = widths_at(heights[0], velocities[0], slope, bottom_width);
    for (size_t i = 0; i + 1 < count; ++i) {
      const point_widths next = widths_at(heights[i + 1], velocities[i + 1], slope, bottom_width);
      const float step = height_step(heights[i + 1], heights[i]);
      const float p1 = step_product(step, mean_of_pair(here.w1, next.w1));
      const float p2 = step_with_double_mean(step, here.w2, next.w2);
      const float p3 = step_with_double_mean(step, here.w3, next.w3);
      result.S1 = running_sum(result.S1, p1);
      result.S2 = running_sum(result.S2, p2);
      result.S3 = running_sum(result.S3, p3);
      here = next;
    }
  }

  result.VM = mean_velocity(result.S1, result.A);
  result.ALFA = correction_coefficient(result.S3, result.VM, result.A, 3);
  result.BETA = correction_coefficient(result.S2, result.VM, result.A, 2);
  return result;
}

float surface_width_of(float depth, float bottom_width, float slope) {
  return surface_width(bottom_width, slope, depth);
}

}  // namespace rt
