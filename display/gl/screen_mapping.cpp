// Where the frame is placed in the window: unscaled, stretched over the
// whole window, or stretched with its aspect ratio kept and black bars.
//
// Aspect ratios and scales are single precision, but the picture's height
// (or width) divides in wider precision: 1280 / 1.6f is 799.99998..., which
// a float would round up to 800 and a 1024-row screen would lose its last
// bar row.
#include <cmath>
#include <cstdlib>

#include "display/gl/gl.h"

namespace rt {

screen_mapping compute_screen_mapping(int32_t frame_width, int32_t frame_height, int32_t window_width,
                                      int32_t window_height, full_screen_state full_screen_mode,
                                      int32_t full_screen_smooth, int32_t resize_mode) {
  screen_mapping m;
  bool stretch = false;
  bool keep_aspect = false;
  if (full_screen_mode == full_screen_state::windowed) {
    if (resize_mode > 0) {
      stretch = true;
      m.smooth = resize_mode == 2 ? 1 : 0;
    }
  } else {
    stretch = true;
    keep_aspect = full_screen_mode == full_screen_state::aspect_kept;
    m.smooth = full_screen_smooth != 0 ? 1 : 0;
  }

  if (frame_width == window_width && frame_height == window_height) {
    m.x1 = frame_width - 1;
    m.y1 = frame_height - 1;
    m.width = frame_width;
    m.height = frame_height;
    m.smooth = 0;
    return m;
  }

  float window_aspect = static_cast<float>(window_width) / static_cast<float>(window_height);
  float frame_aspect = static_cast<float>(frame_width) / static_cast<float>(frame_height);

  if (!stretch) {
    m.x1 = frame_width - 1;
    m.y1 = frame_height - 1;
  } else if (!keep_aspect || frame_aspect == window_aspect) {
    m.x1 = window_width - 1;
    m.y1 = window_height - 1;
  } else if (window_aspect <= frame_aspect) {
    auto h = static_cast<int32_t>(static_cast<double>(window_width) / static_cast<double>(frame_aspect));
    m.y0 = window_height / 2 - h / 2;
    m.x1 = window_width - 1;
    m.y1 = m.y0 + h - 1;
    m.bars = 2;
  } else {
    auto w = static_cast<int32_t>(static_cast<double>(frame_aspect) * static_cast<double>(window_height));
    m.x0 = window_width / 2 - w / 2;
    m.x1 = m.x0 + w - 1;
    m.y1 = window_height - 1;
    m.bars = 1;
  }
  m.width = m.x1 - m.x0 + 1;
  m.height = m.y1 - m.y0 + 1;
  m.scale_x = static_cast<float>(m.width) / static_cast<float>(frame_width);
  m.scale_y = static_cast<float>(m.height) / static_cast<float>(frame_height);
  return m;
}

pixel_rect map_frame_rect(const screen_mapping& m, int32_t a, int32_t b, int32_t c, int32_t d) {
  // The start rounds to the nearest pixel (ties to even); the extent rounds
  // up unless it is within 0.01 of a whole pixel, so neighbouring
  // rectangles never leave a gap (they may share a pixel).
  auto start = [](float scale, int32_t at, int32_t origin) {
    float scaled = scale * static_cast<float>(at);
    return static_cast<int32_t>(std::nearbyint(scaled)) + origin;
  };
  auto extent = [](float scale, int32_t from, int32_t to) {
    double cells = std::abs(static_cast<double>(to) - static_cast<double>(from)) + 1.0;
    return static_cast<int32_t>(static_cast<double>(scale) * cells + 0.99);
  };
  pixel_rect r;
  r.x0 = start(m.scale_x, a, m.x0);
  r.y0 = start(m.scale_y, b, m.y0);
  r.x1 = r.x0 + extent(m.scale_x, a, c) - 1;
  r.y1 = r.y0 + extent(m.scale_y, b, d) - 1;
  return r;
}

std::vector<pixel_rect> bar_frame_rects(const screen_mapping& m, int32_t frame_width, int32_t frame_height,
                                        int32_t window_width, int32_t window_height) {
  std::vector<pixel_rect> bars;
  if (m.bars == 1) {
    auto left = static_cast<int32_t>(-static_cast<double>(m.x0) / m.scale_x - 1.0);
    auto right = static_cast<int32_t>(static_cast<double>(window_width - m.x0 - 1) / m.scale_x + 1.0);
    bars.push_back({left, 0, -1, frame_height - 1});
    bars.push_back({frame_width, 0, right, frame_height - 1});
  } else if (m.bars == 2) {
    auto top = static_cast<int32_t>(-static_cast<double>(m.y0) / m.scale_y - 1.0);
    auto bottom = static_cast<int32_t>(static_cast<double>(window_height - m.y0 - 1) / m.scale_y + 1.0);
    bars.push_back({0, top, frame_width - 1, -1});
    bars.push_back({0, frame_height, frame_width - 1, bottom});
  }
  return bars;
}

}  // namespace rt
