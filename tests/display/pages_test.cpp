// Frames of the real text screen, and frame production running beside the
// printing thread and a display callback.
#include <atomic>
#include <chrono>
#include <thread>

#include "display_fixture.h"

namespace rt::testing {
namespace {

class screen_frames : public ::testing::Test {
 protected:
  void SetUp() override {
    start_display_tables();
    set_screen_mode(0, 0, 0, screen_mode_given);
    ASSERT_FALSE(error_pending());
    ASSERT_NE(display_page(), nullptr);
  }

  fresh_runtime runtime_;

  static frame_slot* newest(int32_t wanted_state) {
    frame_slot* found = nullptr;
    for (int i = 0; i < frame_slot_count; ++i) {
      frame_slot& slot = frame_slots()[i];
      if (slot.state == wanted_state && (!found || slot.frame_number > found->frame_number)) found = &slot;
    }
    return found;
  }

  static uint32_t pixel(const frame_slot& slot, int x, int y) {
    return slot.pixels[static_cast<size_t>(y) * slot.width + x];
  }
};

TEST_F(screen_frames, printed_text_appears_in_the_next_frame) {
  frame_update();
  frame_slot* blank = newest(slot_ready);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->width, 640);
  EXPECT_EQ(blank->height, 400);
  EXPECT_EQ(pixel(*blank, 3, 7), 0xFF000000u);

  print_text(string_from_text("A"), 0);
  frame_update();
  frame_slot* printed = newest(slot_ready);
  ASSERT_NE(printed, nullptr);
  ASSERT_NE(printed, blank);
  EXPECT_EQ(pixel(*printed, 3, 7), 0xFFAAAAAAu);  // the bar of the A, light grey
  EXPECT_EQ(pixel(*printed, 0, 0), 0xFF000000u);
  EXPECT_TRUE(shown_alerts().empty());
}

// The producer, the printing thread and a display callback at once: the
// callback never sees a slot being written, numbers only grow, and the last
// frame shows the finished page.
TEST_F(screen_frames, producer_printer_and_display_callback_together) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> shown{0};

  std::thread producer([&] {
    while (!stop) {
      frame_update();
      set_frame_passes(frame_passes() + 1);
      int in_production = 0;
      for (int i = 0; i < frame_slot_count; ++i) in_production += frame_slots()[i].state == slot_in_production;
      if (in_production != 0) bad++;  // nothing stays in production between passes
    }
  });
  std::thread display_callback([&] {
    int64_t last_shown = 0;
    while (!stop) {
      frame_slot* slots = frame_slots();
      frame_slot* pick = nullptr;
      for (int i = 0; i < frame_slot_count; ++i) {
        if (slots[i].state == slot_ready && slots[i].frame_number > last_shown &&
            (!pick || slots[i].frame_number > pick->frame_number)) {
          pick = &slots[i];
        }
      }
      int32_t ready = slot_ready;
      if (!pick || !pick->state.compare_exchange_strong(ready, slot_displayed)) continue;
      if (pick->frame_number <= last_shown) bad++;
      last_shown = pick->frame_number;
      // Read the whole frame while it is on display; the producer must not touch it.
      uint64_t sum = 0;
      for (int i = 0; i < pick->width * pick->height; i += 97) sum += pick->pixels[i];
      if (sum == 0) bad++;  // opaque pixels are never zero
      for (int i = 0; i < frame_slot_count; ++i) {
        int32_t old_state = slots[i].state;
        if (&slots[i] != pick && (old_state == slot_ready || old_state == slot_displayed) &&
            slots[i].frame_number < pick->frame_number && slots[i].state.compare_exchange_strong(old_state, slot_free) &&
            slots[i].frame_number > pick->frame_number) {
          int32_t freed = slot_free;  // reused for a newer frame meanwhile: not ours to drop
          slots[i].state.compare_exchange_strong(freed, slot_ready);
        }
      }
      shown++;
    }
  });

  for (int line = 0; line < 60; ++line) {
    print_text(string_from_text("The quick brown fox jumps over the lazy dog 0123456789"), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  print_text(string_from_text("END"), 0);
  // Let the callback show frames of the finished page; a loaded machine may
  // give the threads their turns late, so wait for it with a deadline.
  const int shown_at_end = shown.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((shown.load() == 0 || shown.load() <= shown_at_end) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  producer.join();
  display_callback.join();

  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(shown.load(), 0);
  EXPECT_TRUE(shown_alerts().empty());
  // One more pass on the settled page, then the frame must match the cells.
  frame_update();
  const frame_slot* last = nullptr;
  for (int i = 0; i < frame_slot_count; ++i) {
    const frame_slot& slot = frame_slots()[i];
    if ((slot.state == slot_ready || slot.state == slot_displayed) && (!last || slot.frame_number > last->frame_number))
      last = &slot;
  }
  ASSERT_NE(last, nullptr);
  const screen_page& page = *display_page();
  for (int row = 0; row < page.height; ++row) {
    for (int column = 0; column < page.width; ++column) {
      const uint8_t character = page.data[(row * page.width + column) * 2];
      // Cell drawn again on its own with the same glyph and colours must match the frame.
      uint32_t cell[8 * 16];
      draw_cell(cell, 8, character, page.data[(row * page.width + column) * 2 + 1], 0, 0, 16, page.palette,
                (frame_passes() >> 3) & 1);
      bool cursor_here = row == page.cursor_row - 1 && column == page.cursor_column - 1;
      for (int y = 0; y < 16 && !cursor_here; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(pixel(*last, column * 8 + x, row * 16 + y), cell[y * 8 + x]) << column << "," << row;
        }
      }
    }
  }
}

}  // namespace
}  // namespace rt::testing
