// Frame production: the newest published picture into a frame in one of three slots,
// redrawing only the cells that changed since the newest finished frame.
//
// Sections: state | slot choice | change detection | frame_update | frame hand-over |
// reset
#include <cstring>

#include "display/display.h"
#include "display/state.h"
#include "platform/platform.h"

namespace rt {

// ==== State =========================================================================

display_state& display() {
  static display_state state;
  return state;
}

frame_slot* frame_slots() { return display().slots; }
std::atomic<int64_t>& last_frame_number() { return display().last_frame_number; }
void set_frame_listener(frame_listener listener) { display().listener.store(listener); }
void set_frame_pass_handler(frame_pass_handler handler) { display().pass_handler.store(handler); }

namespace {

// ==== Slot choice ===================================================================

// Takes a slot for production (state 2): the free slot with the highest
// index, else the oldest ready frame that has not been shown. The display
// callback may take a ready slot for showing at the same moment, so the
// change of state is a compare-and-exchange and a lost race chooses again.
frame_slot* take_slot(display_state& state) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    frame_slot* chosen = nullptr;
    int32_t chosen_state = 0;
    for (frame_slot& slot : state.slots) {
      if (slot.state.load() == slot_ready && (!chosen || slot.frame_number < chosen->frame_number)) {
        chosen = &slot;
        chosen_state = slot_ready;
      }
    }
    for (frame_slot& slot : state.slots) {
      if (slot.state.load() == slot_free) {
        chosen = &slot;  // the last one found has the highest index
        chosen_state = slot_free;
      }
    }
    if (!chosen) return nullptr;
    if (chosen->state.compare_exchange_strong(chosen_state, slot_in_production)) {
      chosen->frame_number = state.next_frame_number++;
      return chosen;
    }
  }
  return nullptr;
}

// The newest finished frame (ready or on display), or none.
const frame_slot* newest_finished(const display_state& state, const frame_slot* except) {
  const frame_slot* newest = nullptr;
  for (const frame_slot& slot : state.slots) {
    if (&slot == except) continue;
    const int32_t slot_state = slot.state.load();
    if ((slot_state == slot_ready || slot_state == slot_displayed) &&
        (!newest || slot.frame_number > newest->frame_number)) {
      newest = &slot;
    }
  }
  return newest;
}

// Makes room for a frame of width x height; the old block is replaced only by a larger one.
void size_slot(frame_slot& slot, int32_t width, int32_t height) {
  const int64_t bytes = static_cast<int64_t>(width) * height * 4;
  if (slot.capacity < bytes) {
    delete[] slot.pixels;
    slot.pixels = new uint32_t[static_cast<size_t>(width) * height];
    slot.capacity = static_cast<int32_t>(bytes);
  }
  slot.width = width;
  slot.height = height;
}

// ==== Change detection ==============================================================

// A text screen this rasteriser can draw, with a frame size a slot can hold.
bool drawable(const screen_watcher& shown) {
  if (!shown.is_text() || !is_builtin_font(shown.font())) return false;
  const int64_t bytes = static_cast<int64_t>(shown.width()) * font_width(shown.font()) * shown.height() *
                        font_height(shown.font()) * 4;
  return bytes <= INT32_MAX;
}

// Draws the newest picture into the slot; false when it cannot be drawn or
// nothing changed since the newest finished frame (the slot is then given
// back untouched).
bool draw_text_page(display_state& state, frame_slot& slot) {
  if (!frame_comparison_valid()) state.shown.forget();
  const screen_changes& changes = state.shown.look();
  if (!drawable(state.shown)) {
    // The next drawable picture is drawn whole.
    state.shown.forget();
    return false;
  }
  const int32_t font = state.shown.font();
  const int32_t width = state.shown.width();
  const int32_t height = state.shown.height();
  const int32_t cell_width = font_width(font);
  const int32_t cell_height = font_height(font);
  const int32_t frame_width = width * cell_width;
  const int32_t frame_height = height * cell_height;
  if (changes.everything) set_frame_comparison_valid(false);
  const uint32_t* palette = state.shown.seen_palette();

  bool compare = frame_comparison_valid();
  const int32_t blink_phase = changes.blink_phase;
  const cell_position cursor = changes.cursor.cell;
  const cell_position saved_cursor = changes.previous_cursor.cell;
  const bool blink_changed = changes.blink_changed;
  const bool cursor_moved = !(cursor == saved_cursor);

  if (compare && !blink_changed && !cursor_moved && changes.cells.empty()) return false;

  size_slot(slot, frame_width, frame_height);
  if (compare) {
    const frame_slot* previous = newest_finished(state, &slot);
    if (!previous) {
      show_alert("Text Screen Update: Failed to locate previous frame's data for comparison", "Alert", alert_ok);
      compare = false;
    } else if (previous->frame_number != state.newest_finished_number || previous->width != frame_width ||
               previous->height != frame_height) {
      // The frame that the watcher's last look describes is gone (the
      // display side released it while taking a newer one), or has another
      // size: the pixels at hand cannot be patched, so this frame is drawn in full.
      compare = false;
    } else if (changes.cells.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
      // Every cell changed: all of the previous frame would be drawn over.
      compare = false;
    } else {
      std::memcpy(slot.pixels, previous->pixels, static_cast<size_t>(frame_width) * frame_height * 4);
    }
  }

  const screen_cursor& shown_cursor = changes.cursor;
  auto draw = [&](cell_position here) {
    const screen_cell cell = state.shown.seen(here.column, here.row);
    const int32_t x = here.column * cell_width;
    const int32_t y = here.row * cell_height;
    draw_cell(slot.pixels, frame_width, cell.character, cell.attribute, x, y, font, palette, blink_phase);
    if (here == cursor && shown_cursor.visible && blink_phase == 1) {
      draw_cursor(slot.pixels, frame_width, cell.attribute, x, y, font, shown_cursor.start, shown_cursor.stop,
                  palette);
    }
  };
  if (!compare) {
    for (int32_t row = 0; row < height; ++row) {
      draw_cells(slot.pixels, frame_width, state.shown.seen_row(row), width, 0, row * cell_height, font, palette,
                 blink_phase);
    }
    if (cursor.column >= 0 && cursor.column < width && cursor.row >= 0 && cursor.row < height) draw(cursor);
  } else {
    // Changed cells; with the blink phase, blinking cells and the cursor
    // cell; and the cell the cursor left. Drawing a cell twice draws the same.
    for (const cell_position& here : changes.cells) draw(here);
    if (blink_changed) {
      for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
          const cell_position here{column, row};
          if ((state.shown.seen(column, row).attribute & 0x80) || here == cursor) draw(here);
        }
      }
    }
    if (cursor_moved && saved_cursor.column >= 0 && saved_cursor.column < width && saved_cursor.row >= 0 &&
        saved_cursor.row < height) {
      draw(saved_cursor);
    }
  }

  set_frame_comparison_valid(true);
  return true;
}

}  // namespace

// ==== frame_update ==================================================================

void frame_update() {
  display_state& state = display();
  const std::lock_guard<std::mutex> one_at_a_time(state.production);

  frame_slot* slot = take_slot(state);
  if (!slot) {
    show_alert("Software frame buffer: Failed to find available frame", "Alert", alert_ok);
  } else if (draw_text_page(state, *slot)) {
    // Finished: the number is published after the slot, so a reader that
    // sees the new number finds the frame ready.
    state.newest_finished_number = slot->frame_number;
    slot->state.store(slot_ready);
    state.last_frame_number.store(slot->frame_number);
    if (frame_listener listener = state.listener.load()) listener();
  } else {
    // Nothing new to show: the slot goes back and nothing is published,
    // so the window has nothing to redraw.
    int32_t in_production = slot_in_production;
    slot->state.compare_exchange_strong(in_production, slot_free);
  }

  one_more_frame_made();
}

void frame_pass() {
  if (frame_pass_handler handler = display().pass_handler.load()) {
    handler();
  } else {
    frame_update();
  }
}

void frame_pass_without_pixels() { one_more_frame_made(); }

// ==== Frame hand-over ===============================================================

frame_choice take_newest_frame() {
  frame_slot* slots = frame_slots();
  frame_slot* shown = nullptr;
  for (int i = 0; i < frame_slot_count; ++i) {
    if (slots[i].state.load() == slot_displayed) shown = &slots[i];
  }
  int64_t floor = shown ? shown->frame_number.load() : 0;
  frame_slot* newest = nullptr;
  for (int i = 0; i < frame_slot_count; ++i) {
    frame_slot& slot = slots[i];
    if (slot.state.load() == slot_ready && slot.frame_number.load() > floor &&
        (!newest || slot.frame_number.load() > newest->frame_number.load())) {
      newest = &slot;
    }
  }
  if (!newest) return {shown, false};

  // Take the newest first: once it is ours the producer never writes it.
  // If the producer took it back meanwhile, the shown frame stays.
  int32_t expected = slot_ready;
  if (!newest->state.compare_exchange_strong(expected, slot_displayed)) return {shown, false};
  int64_t number = newest->frame_number.load();
  for (int i = 0; i < frame_slot_count; ++i) {
    frame_slot& slot = slots[i];
    if (&slot == newest || slot.frame_number.load() >= number) continue;
    int32_t state = slot.state.load();
    if ((state == slot_ready || state == slot_displayed) && slot.state.compare_exchange_strong(state, slot_free) &&
        state == slot_ready && slot.frame_number.load() > number) {
      // The producer reused the slot for a newer frame between the two
      // reads: that frame is not ours to drop, so it goes back to ready.
      int32_t freed = slot_free;
      slot.state.compare_exchange_strong(freed, slot_ready);
    }
  }
  return {newest, true};
}

// ==== Reset =========================================================================

void reset_display() {
  display_state& state = display();
  for (frame_slot& slot : state.slots) {
    delete[] slot.pixels;
    slot.pixels = nullptr;
    slot.state = slot_free;
    slot.frame_number = 0;
    slot.width = slot.height = slot.capacity = 0;
  }
  state.next_frame_number = 1;
  state.last_frame_number = 0;
  state.listener = nullptr;
  state.pass_handler = nullptr;
  state.shown = screen_watcher{};
  state.newest_finished_number = 0;
  std::memset(state.font_8x16, 0, sizeof state.font_8x16);
  std::memset(state.font_8x8, 0, sizeof state.font_8x8);
}

namespace {
// A fresh runtime (reset_runtime) puts this folder back too.
[[maybe_unused]] const bool reset_registered = (register_reset(reset_layer::display, reset_display), true);
}  // namespace

}  // namespace rt
