// Line entry on the 80 x 25 text screen: the entry runs on its own thread,
// as on the program thread, while the test presses keys as the window would.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "kernel/kernel.h"
#include "keyboard/keyboard_state.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "text/text.h"
#include "tests/text/page_fixture.h"

namespace rt {
namespace {


class line_entry_test : public testing::page_test {
 protected:
  void TearDown() override {
    if (entry_.joinable()) {
      begin_closing();
      entry_.join();
    }
  }

  void start(uint32_t mask, void* address, uint8_t new_line = 1) {
    set_input_target(1, input_target{mask, address});
    entry_ = std::thread([new_line] { input_values(1, new_line); });
  }
  static int keys_waiting() {
    std::lock_guard<std::mutex> lock(keyboard().lock);
    const int head = low_memory()[key_buffer_head_offset];
    const int tail = low_memory()[key_buffer_tail_offset];
    return ((tail - head + 32) % 32) / 2;
  }
  // Presses and releases each key, never overfilling the key buffer.
  static void type(const std::vector<int32_t>& keys) {
    for (int32_t key : keys) {
      while (keys_waiting() >= 12) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      key_down(key);
      key_up(key);
    }
  }
  static void type_chars(const std::string& keys) {
    type(std::vector<int32_t>(keys.begin(), keys.end()));
  }
  // Waits until the entry has read every key typed so far and acted on it.
  // The last look into the key buffer, under the buffer's lock, comes after
  // the entry's own next look, which follows its drawing: what the test
  // reads next is what the entry drew.
  static void settle() {
    while (keys_waiting() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    keys_waiting();
  }
  void finish() {
    type({13});
    entry_.join();
  }

  std::thread entry_;
};

TEST_F(line_entry_test, enter_at_once_stores_zero_and_starts_a_new_line) {
  print("N=? ");
  const uint8_t cursor_visible = page().cursor_visible;
  const int32_t source = get_source();
  float value = 7.0f;
  start(type_single, &value);
  finish();
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(cursor(), (testing::cursor_state{2, 1, 0}));
  EXPECT_EQ(page().cursor_visible, cursor_visible);
  EXPECT_EQ(get_source(), source);

  // The scratch pages come back: a second entry takes no new image slots.
  const uint32_t slots = image_slots_handed_out();
  start(type_single, &value);
  finish();
  EXPECT_EQ(image_slots_handed_out(), slots);
}

TEST_F(line_entry_test, a_refused_key_leaves_the_screen_as_it_was) {
  print("N=? ");
  std::vector<uint8_t> expected = screen();
  float value = 0.0f;
  start(type_single, &value, 0);
  type_chars("5x,0");  // the x is not a number; the comma would start a second field
  finish();
  expected[4 * 2] = '5';
  expected[5 * 2] = '0';
  EXPECT_EQ(screen(), expected);
  EXPECT_EQ(cursor(), (testing::cursor_state{1, 7, 0}));
  EXPECT_EQ(value, 50.0f);
}

TEST_F(line_entry_test, editing_keys_and_keys_without_effect) {
  print("? ");
  float value = 0.0f;
  start(type_single, &value);
  type_chars("1.5");
  // Tab feeds five spaces, each refused; arrows, function keys, Delete,
  // bell and the ignored control bytes leave the line alone.
  type({9, key_arrow_up, key_f1, key_delete, 7, 10, 28});
  type({8, 8, 8, 8});  // the fourth Backspace finds the line empty
  type_chars("2.25");
  finish();
  EXPECT_EQ(row_trimmed(1), "? 2.25");
  EXPECT_EQ(value, 2.25f);
}

TEST_F(line_entry_test, backspace_over_the_wrap_restores_the_scrolled_screen) {
  print("top");
  page().cursor_row = 24;  // the last row of the print window
  page().cursor_column = 77;
  print("? ");
  const std::vector<uint8_t> prompt_screen = screen();
  float value = 0.0f;
  start(type_single, &value, 0);
  type_chars("123");  // the 3 wraps onto a new line and scrolls the page
  settle();
  EXPECT_EQ(row_trimmed(23), std::string(76, ' ') + "? 12");
  type({8});
  finish();
  EXPECT_EQ(row_trimmed(1), "top");
  EXPECT_EQ(row_trimmed(24), std::string(76, ' ') + "? 12");
  EXPECT_EQ(cursor(), (testing::cursor_state{24, 80, 1}));
  EXPECT_EQ(value, 12.0f);
  std::vector<uint8_t> expected = prompt_screen;
  expected[(23 * 80 + 78) * 2] = '1';
  expected[(23 * 80 + 79) * 2] = '2';
  EXPECT_EQ(screen(), expected);
}

// A whole field read at once agrees with the same field typed key by key:
// accepted exactly when no keystroke of it is refused, with the same single.
TEST_F(line_entry_test, a_whole_field_reads_as_the_typed_entry_stores_it) {
  const char* fields[] = {"0.85", "-0.25", ".5", "5.", "0", "-", ".", "1E5", "1e-5", "2.5E+3", "1E",
                          "123456789", "12345678.0", "3.402823E38", "3.4028236E38", "1.4E-45", "&H10", "&O17", "01",
                          "+1", " 1", "1 ", "1D5", "1.E5", "1E05", "1.23456789", "1E39", "3.5E38",
                          "1.3E-45", "0,85", "1x", "16777217", "-16777219.0", "0.1", "2.675", "9999999.9",
                          "99999999", "0.00000001", "9007199254740993", "0.30000001", "-0.0", "0.000"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    move_cursor(1, 1);
    print(std::string(79, ' '));
    move_cursor(1, 1);
    float typed = -7.0f;
    start(type_single, &typed, 0);
    type_chars(field);
    finish();
    const bool accepted = row_trimmed(1) == field;
    float read = -7.0f;
    EXPECT_EQ(read_single_field(field, read), accepted);
    if (accepted) {
      EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(typed));
    }
  }
}

TEST_F(line_entry_test, a_text_line_holds_at_most_255_bytes) {
  rt_string name;
  start(type_text, &name, 0);
  type_chars(std::string(256, 'a') + "b");
  type({8});
  type_chars("c");
  finish();
  EXPECT_EQ(std::string(string_chars(&name), name.length), std::string(254, 'a') + "c");
  EXPECT_EQ(cursor(), (testing::cursor_state{4, 16, 0}));
}

TEST_F(line_entry_test, closing_ends_the_wait_without_a_new_line) {
  print("? ");
  float value = 0.0f;
  start(type_single, &value);
  type_chars("12");
  settle();
  begin_closing();
  entry_.join();
  EXPECT_EQ(value, 12.0f);
  EXPECT_EQ(row_trimmed(1), "? 12");
  EXPECT_EQ(cursor(), (testing::cursor_state{1, 5, 0}));
}

TEST_F(line_entry_test, nothing_happens_while_an_error_is_pending) {
  float value = 3.0f;
  set_input_target(1, input_target{type_single, &value});
  raise_error(9);
  const std::vector<uint8_t> before = screen();
  input_values(1, 1);
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(screen(), before);
  EXPECT_EQ(cursor(), (testing::cursor_state{1, 1, 0}));
}

TEST_F(line_entry_test, without_automatic_frames_enter_asks_for_one_more_frame) {
  set_automatic_frames(automatic_frame_mode::off);
  float value = 0.0f;
  start(type_single, &value);
  type_chars("4");
  type({13});
  // Frame production's answer to the request for one more frame.
  while (automatic_frames() != automatic_frame_mode::one_more) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  set_automatic_frames(automatic_frame_mode::off);
  entry_.join();
  EXPECT_EQ(value, 4.0f);
  EXPECT_EQ(automatic_frames(), automatic_frame_mode::off);
}

TEST_F(line_entry_test, a_pixel_page_shows_an_inverted_cell_while_waiting) {
  const int32_t image = new_image(320, 200, 13, 1);
  ASSERT_LT(image, 0);
  set_dest(image);
  screen_page& canvas = page();
  ASSERT_EQ(canvas.text_mode, 0);
  const int32_t cell_width = font_width(canvas.font);
  const int32_t cell_height = font_height(canvas.font);
  ASSERT_GT(cell_width, 0);
  canvas.cursor_column = 2;
  canvas.cursor_row = 3;
  canvas.foreground = 5;
  // The entry's scratch copies may move the records; the pixels stay put.
  uint8_t* pixels = canvas.data;
  const int width = canvas.width;
  auto pixel = [&](int x, int y) { return pixels[y * width + x]; };
  float value = 0.0f;
  start(type_single, &value, 0);
  settle();
  const int x0 = cell_width, y0 = 2 * cell_height;
  EXPECT_EQ(pixel(x0, y0), 5);
  EXPECT_EQ(pixel(x0 + cell_width - 1, y0 + cell_height - 1), 5);
  EXPECT_EQ(pixel(x0 - 1, y0), 0);
  EXPECT_EQ(pixel(x0 + cell_width, y0), 0);
  EXPECT_EQ(pixel(x0, y0 + cell_height), 0);
  finish();
  EXPECT_EQ(pixel(x0, y0), 0);
}

}  // namespace
}  // namespace rt
