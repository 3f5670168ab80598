// Display: the screen as front ends see it, frame production from the
// published pictures of the display page, text rasterisation with the
// built-in glyphs and colours. Needs no OpenGL; the window and GL
// presentation are display/gl/gl.h.
//
// Sections: screen view | frame slots | frame production | rasteriser | reset
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "text/text.h"

namespace rt {

// ==== Screen view ==================================================================
// What every front end shows (frame production for the window, and the
// terminal): the newest picture that the program thread published (see
// text/text.h), never the pages themselves.

// 1 in the half of the blink cycle that hides blinking text and shows the cursor.
int32_t blink_phase();

// What changed on the screen between two looks of one watcher.
struct screen_changes {
  bool everything = false;      // no earlier look to compare with, another size, or another palette
  std::vector<cell_position> cells;  // cells whose character or attribute changed (empty with everything)
  int32_t blink_phase = 0;
  bool blink_changed = false;
  screen_cursor cursor;
  screen_cursor previous_cursor;  // as the last look saw it
  bool any() const { return everything || blink_changed || !cells.empty() || !(cursor == previous_cursor); }
};

// What one consumer has seen of the screen. Each consumer keeps its own
// watcher and learns at every look what changed since its own last look.
class screen_watcher {
 public:
  // Takes the newest published picture when its generation is new and
  // records it, with the blink phase; returns what differs from the last
  // look. The result stays valid until the next call. A picture that is
  // not a text screen leaves the record as it was (see is_text) and the
  // next text picture is reported whole.
  const screen_changes& look();
  // The next look reports everything changed.
  void forget();
  // Whether the last look found a text screen; the rest below describes
  // the last text screen seen.
  bool is_text() const { return text_; }
  // The font number of the screen, which gives the cell size in pixels.
  int32_t font() const { return font_; }
  // The size of the screen as the last look read it.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // A cell as the last look read it.
  screen_cell seen(int32_t column, int32_t row) const {
    return seen_cells_[static_cast<size_t>(row) * width_ + column];
  }
  // A row's cells as the last look read them, left to right.
  const screen_cell* seen_row(int32_t row) const { return seen_cells_.data() + static_cast<size_t>(row) * width_; }
  // The palette as the last look read it.
  const uint32_t* seen_palette() const { return seen_palette_; }
  // The generation of the picture that the last look took (0 none).
  uint64_t generation() const { return generation_; }

 private:
  uint64_t generation_ = 0;
  bool text_ = false;
  int32_t font_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool remembered_ = false;  // a look has been recorded and not forgotten
  std::vector<screen_cell> seen_cells_;
  uint32_t seen_palette_[256] = {};
  int32_t seen_blink_phase_ = 0;
  screen_cursor seen_cursor_;
  screen_changes changes_;
};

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
// frame_number of the most recent frame published (read and written whole).
std::atomic<int64_t>& last_frame_number();

// The slot a front end shows: the newest finished frame, taken for display
// (ready -> displayed) with the older ones given back, or the slot already
// shown. One thread of a front end calls this; while a slot is displayed the
// producer never writes it, so its pixels can be read until the next call.
struct frame_choice {
  frame_slot* slot = nullptr;  // nullptr: no frame at all yet
  bool is_new = false;         // a newer frame than the one shown before
};
frame_choice take_newest_frame();

// Called on the producing thread right after each frame is published (a new
// last_frame_number): the window wakes its event loop with it. nullptr: none.
using frame_listener = void (*)();
void set_frame_listener(frame_listener listener);

// ==== Frame production =============================================================

// Makes a frame of the newest published picture in a free slot, redrawing
// changed cells. Only text screens in a built-in font make frames; for any
// other picture the attempt is discarded, as is one that finds nothing
// changed: neither publishes a frame. Any thread; one at a time.
void frame_update();

// While the screen keeps changing, frames follow each other at most this
// often; eight passes make one phase of the blink.
inline constexpr std::chrono::microseconds frame_pass_period{33125};

// Where frame passes run. The housekeeping thread decides when one is due
// (the blink, a request, a changed screen) and calls frame_pass, which by
// default makes the frame at once. A front end that makes its frames on its
// own thread (the window, which shows them there) hands over a function
// that wakes that thread, which then calls frame_update. nullptr: the default.
using frame_pass_handler = void (*)();
void set_frame_pass_handler(frame_pass_handler handler);
void frame_pass();
// The pass of a front end that shows the published pictures without pixel
// frames (the terminal): no frame is made, and a wait for one more frame
// (the line entry's) ends as if it had been.
void frame_pass_without_pixels();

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
// Draws count cells of a row side by side, the first at pixel (x, y), as
// draw_cell draws each.
void draw_cells(uint32_t* frame, int32_t frame_width, const screen_cell* cells, int32_t count, int32_t x, int32_t y,
                int32_t font, const uint32_t* palette, int32_t blink_phase);
// Draws the cursor of shape (cursor_start, cursor_stop) over the cell at
// (x, y) in the cell's foreground colour.
void draw_cursor(uint32_t* frame, int32_t frame_width, uint8_t attribute, int32_t x, int32_t y,
                 int32_t font, int32_t cursor_start, int32_t cursor_stop, const uint32_t* palette);

// ==== Reset ==========================================================================

// Frees the slots' pixels and puts frame production and the glyph buffers
// back to their start-up state (tests; call init_fonts again to draw).
void reset_display();

}  // namespace rt
