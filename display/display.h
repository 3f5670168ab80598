// Display: frame production from the display page, text rasterisation with
// the built-in glyphs and colours. Needs no OpenGL; the window and GL
// presentation are display/gl/gl.h.
//
// Sections: frame slots | frame production | rasteriser | reset
#pragma once

#include <atomic>
#include <cstdint>

#include "core/core.h"

namespace rt {

// ==== Frame slots ==================================================================

inline constexpr int32_t slot_free = 1;
inline constexpr int32_t slot_in_production = 2;
inline constexpr int32_t slot_ready = 3;
inline constexpr int32_t slot_displayed = 4;

struct frame_slot {
  std::atomic<int32_t> state{slot_free};
  int64_t frame_number = 0;
  uint32_t* pixels = nullptr;  // 0xAARRGGBB, row after row
  int32_t width = 0;
  int32_t height = 0;
  int32_t capacity = 0;  // bytes
};

inline constexpr int frame_slot_count = 3;
frame_slot* frame_slots();  // the three slots
// frame_number of the most recent production attempt (read and written whole).
std::atomic<int64_t>& last_frame_number();

// ==== Frame production =============================================================

// Makes a frame of the display page in a free slot, redrawing changed cells.
void frame_update();

// ==== Rasteriser ===================================================================

// Copies the built-in glyph sets into their working buffers (start-up).
void init_fonts();
void draw_cell(uint32_t* frame, int32_t frame_width, uint8_t character, uint8_t attribute,
               int32_t x, int32_t y, int32_t font, const uint32_t* palette, int32_t blink_phase);
void draw_cursor(uint32_t* frame, int32_t frame_width, uint8_t attribute, int32_t x, int32_t y,
                 int32_t font, int32_t cursor_start, int32_t cursor_stop, const uint32_t* palette);

// ==== Reset ==========================================================================

void reset_display();

}  // namespace rt
