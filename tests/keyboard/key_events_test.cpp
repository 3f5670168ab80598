// Key presses and releases, the key buffer in low memory, read_key, the
// program-wide keys and the seeding of the key state from the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "keyboard/keyboard_state.h"
#include "platform/scripted.h"
#include "tests/fresh_runtime.h"

namespace rt {
namespace {

class key_events : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;

  // Copies length bytes rather than stopping at a zero byte, so the leading zero of an extended
  // key stays in the string.
  static std::string read() {
    const rt_string* key = read_key();
    return std::string(string_chars(key), key->length);
  }
  // The entries in the buffer, oldest first, as (character, code) pairs.
  static std::vector<std::pair<int, int>> buffered() {
    std::vector<std::pair<int, int>> entries;
    const uint8_t* memory = low_memory();
    // Head and tail hold offsets from 0x400, and each entry is two bytes: the character, then the
    // scan code. After key_buffer_last the walk wraps to key_buffer_first. Head equal to tail
    // means the buffer is empty.
    for (int at = memory[key_buffer_head_offset]; at != memory[key_buffer_tail_offset];
         at = at == key_buffer_last ? key_buffer_first : at + 2) {
      entries.emplace_back(memory[0x400 + at], memory[0x400 + at + 1]);
    }
    return entries;
  }
  // The key goes down and then up, so it is buffered once and is no longer held afterwards.
  static void press(int32_t code) {
    key_down(code);
    key_up(code);
  }
};

// A key pressed with modifiers held: the entry it buffers, if any.
struct entry_case {
  const char* name;
  std::vector<int32_t> modifiers;
  int32_t code;
  bool buffered;
  int character;
  int scan;
};

TEST_F(key_events, a_press_buffers_the_entry_of_its_table_column) {
  const entry_case cases[] = {
      {"a plain", {}, 'a', true, 97, 30},
      {"A with Shift", {key_left_shift}, 'A', true, 65, 30},
      {"Ctrl+A", {key_right_ctrl}, 'a', true, 1, 30},
      {"Alt+A", {key_left_alt}, 'a', true, 0, 0x1E},
      {"Alt before Ctrl", {key_left_ctrl, key_right_alt}, 'a', true, 0, 0x1E},
      {"Ctrl+1 gives nothing", {key_left_ctrl}, '1', false, 0, 0},
      {"Alt+1", {key_left_alt}, '1', true, 0, 0x78},
      {"Ctrl+2", {key_left_ctrl}, '2', true, 0, 0x03},
      {"Backspace", {}, 8, true, 8, 14},
      {"Ctrl+Enter", {key_left_ctrl}, 13, true, 10, 28},
      {"Shift+Tab", {key_left_shift}, 9, true, 0, 0x0F},
      {"F1", {}, 0x3B00, true, 0, 0x3B},
      {"Shift+F1", {key_right_shift}, 0x3B00, true, 0, 0x54},
      {"Alt+F10", {key_left_alt}, 0x4400, true, 0, 0x71},
      {"Delete", {}, 0x5300, true, 0, 0x53},
      {"undefined character row", {key_left_alt}, 200, true, 200, 0},
      {"undefined extended row", {key_left_ctrl}, 0x7800, true, 0, 0x78},
      {"character 0", {}, 0, true, 0, 0},
      {"a lock key buffers nothing", {}, key_caps_lock, false, 0, 0},
  };
  for (const entry_case& c : cases) {
    // Each case starts from a cleared keyboard, so the modifiers and entries of earlier cases do
    // not carry over.
    reset_keyboard();
    for (int32_t modifier : c.modifiers) key_down(modifier);
    // The key is not released: the entry is buffered on the press.
    key_down(c.code);
    const std::vector<std::pair<int, int>> expected =
        c.buffered ? std::vector<std::pair<int, int>>{{c.character, c.scan}} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(buffered(), expected) << c.name;
  }
}

TEST_F(key_events, read_key_gives_one_byte_or_zero_and_the_extended_code) {
  // Code 0x8500 reads as a zero byte followed by 0x85. Code 0 reads as a single zero byte, and an
  // empty buffer reads as "".
  key_down('x');
  key_down(0x8500);
  key_down(0);
  EXPECT_EQ(read(), "x");
  EXPECT_EQ(read(), std::string("\0\x85", 2));
  EXPECT_EQ(read(), std::string(1, '\0'));
  EXPECT_EQ(read(), "");

  key_down('y');
  // While an error is pending, read_key returns empty and leaves the key buffered. Clearing the
  // error with set_pending_error(0) lets the key through.
  raise_error(9);
  EXPECT_EQ(read(), "");  // the key stays for later
  set_pending_error(0);
  EXPECT_EQ(read(), "y");
}

TEST_F(key_events, the_buffer_holds_fifteen_keys_and_wraps) {
  // Sixteen presses are made but only fifteen are kept. Fifteen reads return "a" and the sixteenth
  // returns empty.
  for (int i = 0; i < 16; ++i) press('a');
  for (int i = 0; i < 15; ++i) EXPECT_EQ(read(), "a") << i;
  EXPECT_EQ(read(), "");
  // Head and tail have moved on; the ring keeps its order across the end.
  for (char c : std::string("bcdefghij")) press(c);
  EXPECT_EQ(read(), "b");
  for (char c : std::string("klmnopq")) press(c);
  std::string all;
  for (std::string key = read(); !key.empty(); key = read()) all += key;
  EXPECT_EQ(all, "cdefghijklmnopq");
}

TEST_F(key_events, the_key_that_ends_a_pause_is_consumed) {
  // Pause sets the paused state and posts a statement event. The next press ends the pause and is
  // not buffered, so only '2' is read.
  key_down(key_pause);
  EXPECT_TRUE(program_paused());
  EXPECT_TRUE(statement_event_posted());
  press('1');
  EXPECT_FALSE(program_paused());
  press('2');
  EXPECT_EQ(read(), "2");
  EXPECT_EQ(read(), "");

  key_down(key_left_ctrl);
  key_down(key_num_lock);  // Ctrl+Num Lock pauses as well
  EXPECT_TRUE(program_paused());
}

TEST_F(key_events, break_and_alt_enter_buffer_nothing) {
  // Break alone requests an exit. After reset_control, trap_close_requests(true) lets the second
  // Break add to close_requests without an exit, and the count of 2 includes both presses.
  key_down(key_break);
  EXPECT_TRUE(exit_requested());
  reset_control();  // the exit request withdrawn
  trap_close_requests(true);
  key_down(key_break);
  EXPECT_EQ(close_requests(), 2);
  EXPECT_FALSE(exit_requested());

  // Alt+Enter only asks for the stretched, unsmoothed full screen; the Enter is not buffered.
  key_down(key_left_alt);
  key_down(13);
  EXPECT_EQ(full_screen_request(), full_screen_state::stretched);
  EXPECT_FALSE(full_screen_smooth());
  EXPECT_TRUE(buffered().empty());
}

TEST_F(key_events, alt_enter_cycles_the_full_screen_states) {
  using enum full_screen_state;
  struct state {
    full_screen_state mode;
    bool smooth;
    bool operator==(const state&) const = default;
  };
  // With Right Alt held, each Enter steps through stretched, stretched smooth, aspect kept, aspect
  // kept smooth and windowed (still smooth), and then back to stretched without smoothing.
  const state expected[] = {{stretched, false},   {stretched, true}, {aspect_kept, false},
                            {aspect_kept, true},  {windowed, true},  {stretched, false}};
  key_down(key_right_alt);
  for (const state& next : expected) {
    key_down(13);
    // The window carries the request out before the next press.
    if (const full_screen_state request = full_screen_request(); request != no_request) {
      set_full_screen_mode(request);
      full_screen_request_done(request);
    }
    EXPECT_EQ((state{full_screen_mode(), full_screen_smooth()}), next);
  }
}

// What the window's Ctrl letters, Delete and special keys become once in
// the runtime's codes (the window's own numbers are translated beside it).
TEST_F(key_events, ctrl_letters_delete_and_special_keys_in_runtime_codes) {
  key_down(key_left_ctrl);
  // Ctrl+M buffers 13 with scan 50 and reads as "\r". Ctrl+Enter then buffers (10, 28), and
  // Ctrl+Shift+A buffers (1, 30).
  key_down('m');  // Ctrl+M
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>{{13, 50}}));
  EXPECT_EQ(read(), "\r");
  key_down(key_enter);  // Ctrl+Enter
  key_down('A');        // Ctrl+Shift+A
  // Releasing Ctrl leaves 'A' held, since 'A' was never released.
  key_up(key_left_ctrl);
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>{{10, 28}, {1, 30}}));
  EXPECT_TRUE(is_key_held('A'));
  reset_keyboard();

  key_down(key_left_shift);
  // Shift+F11 reads as the extended 0x85, and Delete reads as the extended 0x53.
  key_down(key_f11);
  EXPECT_EQ(read(), std::string("\0\x85", 2));
  key_up(key_left_shift);
  key_down(key_delete);
  EXPECT_EQ(read(), std::string("\0\x53", 2));
  EXPECT_EQ(read(), "");
}

TEST_F(key_events, insert_repeats_toggle_insert_mode_once) {
  // Three presses of Insert (0x5200) without a release each buffer (0, 0x52), but insert mode
  // toggles only on the first. Bit 0x80 of the first flags byte shows the mode; bit 0x80 of the
  // second shows that Insert is held.
  for (int i = 0; i < 3; ++i) key_down(0x5200);
  EXPECT_TRUE(is_key_held(key_insert_mode_on));
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>(3, {0, 0x52})));
  EXPECT_EQ(low_memory()[keyboard_flags_offset] & 0x80, 0x80);
  EXPECT_EQ(low_memory()[keyboard_flags2_offset] & 0x80, 0x80);
  key_up(0x5200);
  EXPECT_EQ(low_memory()[keyboard_flags2_offset] & 0x80, 0);
  // After the release a new press toggles insert mode off.
  key_down(0x5200);
  EXPECT_FALSE(is_key_held(key_insert_mode_on));
}

TEST_F(key_events, flag_bytes_follow_the_held_keys) {
  // Left Shift, Ctrl, Alt and Scroll Lock on set the bits 2, 4, 8 and 16 of the first flags byte.
  // The second and third flags bytes get their own bits from the same keys.
  key_down(key_left_shift);
  key_down(key_scroll_lock);  // turns Scroll Lock on
  key_down(key_scroll_lock);  // a repeat does not turn it off
  key_down(key_right_ctrl);
  key_down(key_left_alt);
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 2 | 4 | 8 | 16);
  EXPECT_EQ(low_memory()[keyboard_flags2_offset], 2 | 16);
  EXPECT_EQ(low_memory()[keyboard_flags3_offset], 16 | 1);
  key_up(key_scroll_lock);
  // While Ctrl is held, a Scroll Lock press does not toggle the lock. Once Ctrl is up, the next
  // press turns it off.
  key_down(key_scroll_lock);  // with Ctrl held Scroll Lock stays on
  EXPECT_TRUE(is_key_held(key_scroll_lock_on));
  key_up(key_scroll_lock);
  key_up(key_right_ctrl);
  key_down(key_scroll_lock);  // now it turns off
  key_up(key_left_alt);
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 2);
  EXPECT_EQ(low_memory()[keyboard_flags3_offset], 16);
}

TEST_F(key_events, releases_buffer_nothing_and_the_zero_key_buffers_zero) {
  // Releases never buffer, not even of a key that was never pressed or of Break; only the press of
  // code 0 adds its (0, 0) entry.
  key_up('a');  // never pressed
  key_down(0);
  key_up(0);
  key_up(key_break);
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(key_events, init_key_state_with_ctrl_held_and_num_lock_on_pauses) {
  // The system reports Left Ctrl down with Num Lock and Scroll Lock on. init_key_state seeds those
  // as held, pauses as Ctrl+Num Lock does, and empties the buffer, so the earlier 'q' is dropped
  // and head and tail both stand at 30.
  system_key_states system;
  system.left_ctrl_down = true;
  system.num_lock_on = true;
  system.scroll_lock_on = true;
  install_scripted_key_states(system);
  key_down('q');
  init_key_state();
  EXPECT_TRUE(program_paused());
  EXPECT_TRUE(is_key_held(key_left_ctrl));
  EXPECT_TRUE(is_key_held(key_num_lock));
  EXPECT_TRUE(is_key_held(key_scroll_lock_on));
  EXPECT_EQ(low_memory()[key_buffer_head_offset], 30);
  EXPECT_EQ(low_memory()[key_buffer_tail_offset], 30);
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 4 | 16 | 32);
  // The first press after the seeding ends the pause and is not buffered.
  press('z');  // ends the pause, buffers nothing
  EXPECT_FALSE(program_paused());
  EXPECT_EQ(read(), "");
}

TEST_F(key_events, sync_lock_keys_follows_the_system_toggles) {
  system_key_states system;
  system.caps_lock_on = true;
  system.scroll_lock_on = true;
  install_scripted_key_states(system);
  // sync_lock_keys copies the system's Caps Lock and Scroll Lock toggles into the held keys and
  // the flags bits 64 and 16. Installing the default states, all off, clears them again.
  sync_lock_keys();
  EXPECT_TRUE(is_key_held(key_caps_lock));
  EXPECT_TRUE(is_key_held(key_scroll_lock_on));
  EXPECT_FALSE(is_key_held(key_num_lock));
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 16 | 64);

  install_scripted_key_states({});
  sync_lock_keys();
  EXPECT_FALSE(is_key_held(key_caps_lock));
  EXPECT_FALSE(is_key_held(key_scroll_lock_on));
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 0);
}

}  // namespace
}  // namespace rt
