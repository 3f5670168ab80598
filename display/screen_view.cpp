// The screen view: the watchers that tell each front end what changed
// between two of the pictures that the program thread publishes.
//
// Sections: blink phase | screen_watcher
#include <algorithm>

#include "display/display.h"
#include "text/text.h"

namespace rt {

// ==== Blink phase ====================================================================

int32_t blink_phase() { return (frame_passes() >> 3) & 1; }

// ==== screen_watcher ================================================================

const screen_changes& screen_watcher::look() {
  screen_changes& changes = changes_;
  changes.cells.clear();
  changes.everything = false;
  changes.previous_cursor = seen_cursor_;
  changes.blink_phase = blink_phase();
  changes.blink_changed = changes.blink_phase != seen_blink_phase_;
  seen_blink_phase_ = changes.blink_phase;

  // An unchanged generation is an unchanged picture: nothing to read.
  if (!remembered_ || newest_screen_generation() != generation_) {
    const held_screen picture;
    generation_ = picture->generation;
    text_ = picture->text;
    if (!text_) {
      remembered_ = false;
      changes.cursor = seen_cursor_;
      return changes;
    }
    font_ = picture->font;
    if (picture->width != width_ || picture->height != height_) {
      width_ = picture->width;
      height_ = picture->height;
      seen_cells_.assign(static_cast<size_t>(width_) * height_, screen_cell{});
      remembered_ = false;
    }
    bool everything = !remembered_ || !std::equal(picture->palette, picture->palette + 256, seen_palette_);
    std::copy(picture->palette, picture->palette + 256, seen_palette_);
    changes.everything = everything;

    screen_cell* seen = seen_cells_.data();
    const int32_t count = width_ * height_;
    for (int32_t i = 0; i < count; ++i) {
      const screen_cell cell = picture->cells[i];
      if (cell == seen[i]) [[likely]] {
        continue;
      }
      seen[i] = cell;
      if (!everything) changes.cells.push_back({i % width_, i / width_});
    }
    seen_cursor_ = picture->cursor;
    remembered_ = true;
  }
  changes.cursor = seen_cursor_;
  return changes;
}

void screen_watcher::forget() { remembered_ = false; }

}  // namespace rt
