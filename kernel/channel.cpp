// The one check of a channel that every face makes before it computes a
// profile: the batch command's reader, the Python module and the page.
#include "kernel/kernel.h"

namespace rt::batch {

namespace {

// Marks a fault for the message catalog (po/): the batch command shows it
// translated, the other faces as it is. The kernel links nothing else.
constexpr const char* translatable(const char* message) { return message; }

}  // namespace

const char* channel_fault(float depth, float bottom_width, float slope, bool has_points_above) {
  // H = 0 with nothing above the bed is a dry channel, which computes to
  // no figure; water measured above a surface at the bed is a mistake.
  if (depth < 0) return translatable("H is negative");
  if (depth == 0 && has_points_above) return translatable("H is 0 but a point lies above it");
  if (bottom_width < 0) return translatable("B is negative");
  if (!(surface_width_of(depth, bottom_width, slope) > 0)) return translatable("the top width T = B + 2 Z H is not above 0");
  return nullptr;
}

}  // namespace rt::batch
