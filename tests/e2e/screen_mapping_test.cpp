// Where the frame lands in the window, for the window and the full-screen
// states on common screens.
#include <gtest/gtest.h>

#include "display/gl/gl.h"

namespace rt {
namespace {

using enum full_screen_state;

// Each case pairs a window size, a full-screen state and a requested smoothing flag with the
// expected picture rectangle, whose corners are inclusive pixel positions, its scales, its bars
// and its effective smoothing. In these cases bars is 1 where the bars are left and right, and 2
// where they are above and below.
struct mapping_case {
  const char* name;
  int32_t window_width, window_height;
  full_screen_state mode;
  int32_t smooth;
  int32_t x0, y0, x1, y1;
  float scale_x, scale_y;
  int32_t bars, expected_smooth;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const mapping_case& c, std::ostream* out) { *out << c.name; }

class screen_mapping_cases : public ::testing::TestWithParam<mapping_case> {};

TEST_P(screen_mapping_cases, places_the_640_by_400_frame) {
  const mapping_case& c = GetParam();
  screen_mapping m = compute_screen_mapping(640, 400, c.window_width, c.window_height, c.mode, c.smooth);
  EXPECT_EQ(m.x0, c.x0);
  EXPECT_EQ(m.y0, c.y0);
  EXPECT_EQ(m.x1, c.x1);
  EXPECT_EQ(m.y1, c.y1);
  // The corners are inclusive, so the width is x1 - x0 + 1: for example 96..1823 gives 1728
  // columns, which is 640 × 2.7.
  EXPECT_EQ(m.width, c.x1 - c.x0 + 1);
  EXPECT_EQ(m.height, c.y1 - c.y0 + 1);
  EXPECT_FLOAT_EQ(m.scale_x, c.scale_x);
  EXPECT_FLOAT_EQ(m.scale_y, c.scale_y);
  EXPECT_EQ(m.bars, c.bars);
  EXPECT_EQ(m.smooth, c.expected_smooth);
}

// The requested smoothing is dropped wherever the frame is shown at 1:1, and kept only where it is
// scaled. For 1920 × 1080 with aspect kept, the scale is min(3.0, 2.7) = 2.7. That gives 1728
// columns, centred with (1920 - 1728) / 2 = 96 on each side.
INSTANTIATE_TEST_SUITE_P(
    screens, screen_mapping_cases,
    ::testing::Values(
        // The window at the frame size: 1:1, never smoothed.
        mapping_case{"window_1_to_1", 640, 400, windowed, 0, 0, 0, 639, 399, 1.0f, 1.0f, 0, 0},
        mapping_case{"full_screen_same_size_is_not_smoothed", 640, 400, stretched, 1, 0, 0, 639, 399, 1.0f, 1.0f, 0, 0},
        // A window of another size while windowed: unscaled at the top left.
        mapping_case{"window_larger", 800, 600, windowed, 0, 0, 0, 639, 399, 1.0f, 1.0f, 0, 0},
        mapping_case{"stretched_1920x1080", 1920, 1080, stretched, 0, 0, 0, 1919, 1079, 3.0f, 2.7f, 0, 0},
        mapping_case{"stretched_smooth_1920x1080", 1920, 1080, stretched, 1, 0, 0, 1919, 1079, 3.0f, 2.7f, 0, 1},
        mapping_case{"aspect_1920x1080", 1920, 1080, aspect_kept, 0, 96, 0, 1823, 1079, 2.7f, 2.7f, 1, 0},
        // 1280 / 1.6f is just below 800: the picture is 799 rows high.
        mapping_case{"aspect_1280x1024", 1280, 1024, aspect_kept, 1, 0, 113, 1279, 911, 2.0f, 1.9975f, 2, 1},
        mapping_case{"aspect_1920x1200_fills", 1920, 1200, aspect_kept, 0, 0, 0, 1919, 1199, 3.0f, 3.0f, 0, 0}),
    [](const ::testing::TestParamInfo<mapping_case>& info) { return std::string(info.param.name); });

// At 1:1 a frame rectangle maps to the same pixel rectangle, corners included.
TEST(map_frame_rect, one_to_one_covers_exactly_the_frame_pixels) {
  screen_mapping m = compute_screen_mapping(640, 400, 640, 400, windowed, 0);
  EXPECT_EQ(map_frame_rect(m, 0, 0, 639, 399), (pixel_rect{0, 0, 639, 399}));
  EXPECT_EQ(map_frame_rect(m, 8, 16, 15, 31), (pixel_rect{8, 16, 15, 31}));
}

// For each row of 16-pixel cells, the next row must start on the last pixel of the row above or
// just after it. A larger gap would leave a blank line, and an earlier start would overlap by more
// than one pixel.
TEST(map_frame_rect, scaled_cells_leave_no_gaps_and_overlap_by_at_most_one_pixel) {
  for (auto [width, height, mode] : {std::tuple{1920, 1080, stretched}, std::tuple{1280, 1024, aspect_kept}, std::tuple{1920, 1080, aspect_kept}}) {
    screen_mapping m = compute_screen_mapping(640, 400, width, height, mode, 0);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " mode " + std::to_string(static_cast<int>(mode)));
    // The whole frame maps to exactly the picture rectangle of the mapping.
    EXPECT_EQ(map_frame_rect(m, 0, 0, 639, 399), (pixel_rect{m.x0, m.y0, m.x1, m.y1}));
    for (int32_t row = 0; row + 1 < 25; ++row) {
      pixel_rect upper = map_frame_rect(m, 0, row * 16, 7, row * 16 + 15);
      pixel_rect lower = map_frame_rect(m, 0, (row + 1) * 16, 7, (row + 1) * 16 + 15);
      EXPECT_LE(lower.y0, upper.y1 + 1) << "row " << row;
      EXPECT_GE(lower.y0, upper.y1) << "row " << row;
    }
  }
}

TEST(bar_frame_rects, cover_the_screen_beside_the_picture) {
  // Top and bottom on 1280 x 1024: rows 0-112 and 912-1023.
  screen_mapping tall = compute_screen_mapping(640, 400, 1280, 1024, aspect_kept, 0);
  // The bars come back in frame coordinates and are mapped to pixels here. They may reach past the
  // screen's edges, hence the inequalities at the outer sides.
  auto bars = bar_frame_rects(tall, 640, 400, 1280, 1024);
  ASSERT_EQ(bars.size(), 2u);
  pixel_rect top = map_frame_rect(tall, bars[0].x0, bars[0].y0, bars[0].x1, bars[0].y1);
  pixel_rect bottom = map_frame_rect(tall, bars[1].x0, bars[1].y0, bars[1].x1, bars[1].y1);
  EXPECT_LE(top.y0, 0);
  EXPECT_EQ(top.y1, 112);
  EXPECT_EQ(bottom.y0, 912);
  EXPECT_GE(bottom.y1, 1023);

  // Left and right on 1920 x 1080 around columns 96-1823.
  screen_mapping wide = compute_screen_mapping(640, 400, 1920, 1080, aspect_kept, 0);
  bars = bar_frame_rects(wide, 640, 400, 1920, 1080);
  ASSERT_EQ(bars.size(), 2u);
  pixel_rect left = map_frame_rect(wide, bars[0].x0, bars[0].y0, bars[0].x1, bars[0].y1);
  pixel_rect right = map_frame_rect(wide, bars[1].x0, bars[1].y0, bars[1].x1, bars[1].y1);
  EXPECT_LE(left.x0, 0);
  EXPECT_GE(left.x1, 95);
  EXPECT_LE(right.x0, 1824);
  EXPECT_GE(right.x1, 1919);

  // Stretching fills the whole screen, so there is nothing to cover beside the picture.
  EXPECT_TRUE(bar_frame_rects(compute_screen_mapping(640, 400, 1920, 1080, stretched, 0), 640, 400, 1920, 1080).empty());
}

}  // namespace
}  // namespace rt
