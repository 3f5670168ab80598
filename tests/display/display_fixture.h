// A display page made by hand (80 x 25 text, font 16) and helpers that play
// the housekeeping thread and the display callback around frame_update.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"
#include "display/display.h"
#include "platform/scripted.h"
#include "text/text.h"
#include "tests/display/hand_page.h"
#include "tests/fresh_runtime.h"

namespace rt::testing {

inline constexpr uint32_t marker = 0x12345678;  // no colour the text path writes (alpha 0x12)

// The built-in glyphs drawn into their buffers, and scripted boxes, on a
// runtime that a fresh_runtime has put back to its start.
inline void start_display_tables() {
  init_fonts();
  install_scripted_alerts();
}

class display_test : public ::testing::Test, protected hand_page {
 protected:
  void SetUp() override {
    start_display_tables();
    make_page(80, 25, 16);
  }

  // The hand-made page is not the text folder's: nothing shows it after the test.
  void TearDown() override { show_record(nullptr); }

  fresh_runtime runtime_;

  // A blank text page: spaces in light grey on black, cursor at (1, 1)
  // shaped as the default underline and visible.
  void make_page(int width, int height, int font) { make(width, height, font); }

  void put(int column, int row, uint8_t character, uint8_t attribute) {
    const size_t offset = (static_cast<size_t>(row) * page.width + column) * 2;
    cells[offset] = character;
    cells[offset + 1] = attribute;
  }

  // The ready slot with the highest frame number, or none.
  frame_slot* newest_ready() {
    frame_slot* newest = nullptr;
    for (int i = 0; i < frame_slot_count; ++i) {
      frame_slot& slot = frame_slots()[i];
      if (slot.state == slot_ready && (!newest || slot.frame_number > newest->frame_number)) newest = &slot;
    }
    return newest;
  }

  // What a display callback does: show the newest ready frame, free the rest.
  frame_slot* show_newest() {
    frame_slot* newest = newest_ready();
    if (!newest) return nullptr;
    for (int i = 0; i < frame_slot_count; ++i) {
      frame_slot& slot = frame_slots()[i];
      if (&slot != newest && (slot.state == slot_ready || slot.state == slot_displayed)) slot.state = slot_free;
    }
    newest->state = slot_displayed;
    return newest;
  }

  // The page as the program thread publishes it, then one frame_update;
  // returns the slot it finished, or none when discarded.
  frame_slot* produce() {
    const int64_t before = last_frame_number().load();
    publish_screen();
    frame_update();
    frame_slot* newest = newest_ready();
    if (newest && newest->frame_number > before) return newest;
    return nullptr;
  }

  static int slot_index(const frame_slot* slot) { return static_cast<int>(slot - frame_slots()); }

  static uint32_t pixel(const frame_slot& slot, int x, int y) {
    return slot.pixels[static_cast<size_t>(y) * slot.width + x];
  }

  // Whether any pixel of the cell differs from value.
  bool cell_differs(const frame_slot& slot, int column, int row, uint32_t value) const {
    const int cell_width = font_width(page.font);
    const int cell_height = font_height(page.font);
    for (int y = row * cell_height; y < (row + 1) * cell_height; ++y) {
      for (int x = column * cell_width; x < (column + 1) * cell_width; ++x) {
        if (pixel(slot, x, y) != value) return true;
      }
    }
    return false;
  }

};

}  // namespace rt::testing
