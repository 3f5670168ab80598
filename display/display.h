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
  // Atomic because the display callback compares the numbers of ready slots
  // while the producer may be taking one of them.
  std::atomic<int64_t> frame_number{0};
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
// Only text pages in a built-in font make frames; for any other display page
// the attempt is discarded (last_frame_number still advances).
void frame_update();

// ==== Rasteriser ===================================================================

// Copies the built-in glyph sets into their working buffers (start-up).
void init_fonts();
// The working glyph buffers, one byte (0x00 or 0xFF) per pixel, row after
// row: 256 glyphs of 8 x 16 (128 bytes each) and of 8 x 8 (64 bytes each).
uint8_t* font_8x16();
uint8_t* font_8x8();
// Draws one cell at pixel (x, y) of a frame frame_width pixels wide: fonts
// 8, 9, 14, 15, 16 and 17; blink_phase 1 hides blinking characters.
void draw_cell(uint32_t* frame, int32_t frame_width, uint8_t character, uint8_t attribute,
               int32_t x, int32_t y, int32_t font, const uint32_t* palette, int32_t blink_phase);
// Draws the cursor of shape (cursor_start, cursor_stop) over the cell at
// (x, y) in the cell's foreground colour.
void draw_cursor(uint32_t* frame, int32_t frame_width, uint8_t attribute, int32_t x, int32_t y,
                 int32_t font, int32_t cursor_start, int32_t cursor_stop, const uint32_t* palette);

// ==== Reset ==========================================================================

// Frees the slots' pixels and puts frame production and the glyph buffers
// back to their start-up state (tests; call init_fonts again to draw).
void reset_display();

}  // namespace rt
