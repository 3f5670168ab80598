// Private to display: the process-wide state of frame production and the
// working glyph buffers, one struct with one owner (display()).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "display/display.h"

namespace rt {

inline constexpr int glyph_count = 256;
inline constexpr int font_8x16_bytes = glyph_count * 128;  // one byte per pixel
inline constexpr int font_8x8_bytes = glyph_count * 64;

struct display_state {
  frame_slot slots[frame_slot_count];
  int64_t next_frame_number = 1;           // given to the next slot taken
  std::atomic<int64_t> last_frame_number{0};  // read whole by the display callback
  std::atomic<frame_listener> listener{nullptr};  // told of each published frame
  std::atomic<frame_pass_handler> pass_handler{nullptr};  // where frame passes run; nullptr here
  std::mutex production;  // one frame_update at a time (the window takes production over from housekeeping)

  // What the newest finished frame shows (cells, palette, blink phase,
  // cursor), for change detection.
  screen_watcher shown;
  int64_t newest_finished_number = 0;  // the frame that the watcher's last look describes

  // Working glyph buffers that drawing reads (init_fonts fills them).
  uint8_t font_8x16[font_8x16_bytes] = {};
  uint8_t font_8x8[font_8x8_bytes] = {};
};

display_state& display();

// Cells are drawn with AVX2 where the processor has it (chosen at start);
// wanted false draws them with SSE2 alone. Returns whether AVX2 is used now.
bool use_wide_glyph_rows(bool wanted);

// Fonts 8, 9, 14, 15, 16 and 17: the ones drawn from the built-in glyph sets.
bool is_builtin_font(int32_t font);

}  // namespace rt
