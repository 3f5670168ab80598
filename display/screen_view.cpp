// The screen view: the display page read cell by cell with relaxed atomic
// loads, and the watchers that tell each consumer what changed.
//
// Sections: loads | screen_view | screen_watcher
#include <algorithm>
#include <atomic>

#include "display/display.h"
#include "text/text.h"

namespace rt {
namespace {

// ==== Loads =========================================================================

// One field of the page as the program thread last wrote it. Another thread
// may be writing it at this moment; the load is whole and race-free.
template <typename T>
T load(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
template <typename T>
T load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

}  // namespace

// ==== screen_view ===================================================================

screen_view screen_view::of_display_page() {
  screen_view view;
  view.page_ = load(text().display_page);
  return view;
}

bool screen_view::is_text() const {
  return page_ && load(page_->mode) == 0 && load(page_->data) && load(page_->width) != 0 &&
         load(page_->height) != 0;
}

int32_t screen_view::width() const { return load(page_->width); }
int32_t screen_view::height() const { return load(page_->height); }
int32_t screen_view::font() const { return load(page_->font); }

screen_cell screen_view::cell(int32_t column, int32_t row) const {
  uint8_t* cells = load(page_->data);
  const size_t offset = (static_cast<size_t>(row) * load(page_->width) + column) * 2;
  return {load(cells[offset]), load(cells[offset + 1])};
}

void screen_view::copy_palette(uint32_t (&colours)[256]) const {
  uint32_t* palette = load(page_->palette);
  if (!palette) palette = default_palette_256;
  for (int i = 0; i < 256; ++i) colours[i] = load(palette[i]);
}

screen_cursor screen_view::cursor() const {
  screen_cursor cursor;
  cursor.cell = {load(page_->cursor_column) - 1, load(page_->cursor_row) - 1};
  // A cursor held past the last column with a wrap pending shows at the
  // start of the next row, unless there is none.
  if (load(page_->wrap_pending) == 2 && cursor.cell.row < load(page_->height) - 1) {
    cursor.cell = {0, cursor.cell.row + 1};
  }
  cursor.visible = load(page_->cursor_visible) != 0;
  cursor.start = load(page_->cursor_start);
  cursor.stop = load(page_->cursor_stop);
  return cursor;
}

int32_t screen_view::blink_phase() { return (display_flags().frame_counter.load() >> 3) & 1; }

// ==== screen_watcher ================================================================

const screen_changes& screen_watcher::look(const screen_view& view) {
  screen_changes& changes = changes_;
  changes.cells.clear();
  const int32_t width = view.width();
  const int32_t height = view.height();
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    seen_cells_.assign(static_cast<size_t>(width) * height, screen_cell{});
    remembered_ = false;
  }
  uint32_t palette[256];
  view.copy_palette(palette);
  bool everything = !remembered_;
  for (int i = 0; i < 256 && !everything; ++i) everything = palette[i] != seen_palette_[i];
  std::copy(palette, palette + 256, seen_palette_);
  changes.everything = everything;

  // Each cell is read once: what is recorded is what the consumer draws.
  const uint8_t* cells = load(view.page_->data);
  screen_cell* seen = seen_cells_.data();
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column, ++seen, cells += 2) {
      const screen_cell now{load(cells[0]), load(cells[1])};
      if (now == *seen) [[likely]] continue;
      *seen = now;
      if (!everything) changes.cells.push_back({column, row});
    }
  }

  changes.blink_phase = screen_view::blink_phase();
  changes.blink_changed = changes.blink_phase != seen_blink_phase_;
  seen_blink_phase_ = changes.blink_phase;
  changes.previous_cursor = seen_cursor_;
  changes.cursor = view.cursor();
  seen_cursor_ = changes.cursor;
  remembered_ = true;
  return changes;
}

void screen_watcher::forget() { remembered_ = false; }

}  // namespace rt
