// Key presses and releases, the key buffer in low memory, read_key, the
// program-wide keys and the seeding of the key state from the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "keyboard/keyboard_state.h"
#include "platform/scripted.h"

namespace rt {
namespace {

class key_events : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core();
    install_scripted_key_states({});
    reset_keyboard();
  }
  void TearDown() override {
    set_key_state_function(nullptr);
    reset_keyboard();
    reset_core();
  }

  static std::string read() {
    const rt_string* key = read_key();
    return std::string(string_chars(key), key->length);
  }
  // The entries in the buffer, oldest first, as (character, code) pairs.
  static std::vector<std::pair<int, int>> buffered() {
    std::vector<std::pair<int, int>> entries;
    const uint8_t* memory = low_memory();
    for (int at = memory[key_buffer_head_offset]; at != memory[key_buffer_tail_offset];
         at = at == key_buffer_last ? key_buffer_first : at + 2) {
      entries.emplace_back(memory[0x400 + at], memory[0x400 + at + 1]);
    }
    return entries;
  }
  static void press(int32_t code) {
    key_down(code);
    key_up(code);
  }
  static std::vector<uint8_t> scan_codes() {
    const keyboard_state& state = keyboard();
    return std::vector<uint8_t>(state.scan_code_queue.begin(), state.scan_code_queue.begin() + state.scan_code_count);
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
    reset_keyboard();
    for (int32_t modifier : c.modifiers) key_down(modifier);
    key_down(c.code);
    const std::vector<std::pair<int, int>> expected =
        c.buffered ? std::vector<std::pair<int, int>>{{c.character, c.scan}} : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(buffered(), expected) << c.name;
  }
}

TEST_F(key_events, read_key_gives_one_byte_or_zero_and_the_extended_code) {
  key_down('x');
  key_down(0x8500);
  key_down(0);
  EXPECT_EQ(read(), "x");
  EXPECT_EQ(read(), std::string("\0\x85", 2));
  EXPECT_EQ(read(), std::string(1, '\0'));
  EXPECT_EQ(read(), "");

  key_down('y');
  raise_error(9);
  EXPECT_EQ(read(), "");  // the key stays for later
  errors().runtime_error = 0;
  EXPECT_EQ(read(), "y");
}

TEST_F(key_events, the_buffer_holds_fifteen_keys_and_wraps) {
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
  key_down(key_pause);
  EXPECT_EQ(control().paused.load() & 1, 1);
  EXPECT_EQ(control().statement_event.load(), 1);
  press('1');
  EXPECT_EQ(control().paused.load() & 1, 0);
  press('2');
  EXPECT_EQ(read(), "2");
  EXPECT_EQ(read(), "");

  key_down(key_left_ctrl);
  key_down(key_num_lock);  // Ctrl+Num Lock pauses as well
  EXPECT_EQ(control().paused.load() & 1, 1);
}

TEST_F(key_events, break_and_alt_enter_buffer_nothing) {
  key_down(key_break);
  EXPECT_EQ(control().exit_requested.load(), 1);
  control().exit_requested = 0;
  control().close_trapped = 1;
  key_down(key_break);
  EXPECT_EQ(control().close_requested.load(), 2);
  EXPECT_EQ(control().exit_requested.load(), 0);

  key_down(key_left_alt);
  key_down(13);
  EXPECT_EQ(display_flags().full_screen_request.load(), 1);
  EXPECT_EQ(display_flags().full_screen_smooth.load(), 0);
  EXPECT_EQ(display_flags().refresh_pixel_frame.load(), 1);
  EXPECT_TRUE(buffered().empty());
  EXPECT_EQ(keyboard().key_event_flag.load(), 1);
}

TEST_F(key_events, alt_enter_cycles_the_full_screen_states) {
  struct state {
    int mode;
    int smooth;
    bool operator==(const state&) const = default;
  };
  const state expected[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}};
  key_down(key_right_alt);
  display_control& flags = display_flags();
  for (const state& next : expected) {
    key_down(13);
    // The window carries the request out before the next press.
    if (flags.full_screen_request.load() != -1) flags.full_screen_mode.store(flags.full_screen_request.exchange(-1));
    EXPECT_EQ((state{flags.full_screen_mode.load(), flags.full_screen_smooth.load()}), next);
  }
}

// What the window's Ctrl letters, Delete and special keys become once in
// the runtime's codes (the window's own numbers are translated beside it).
TEST_F(key_events, ctrl_letters_delete_and_special_keys_in_runtime_codes) {
  key_down(key_left_ctrl);
  key_down('m');  // Ctrl+M
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>{{13, 50}}));
  EXPECT_EQ(read(), "\r");
  key_down(key_enter);  // Ctrl+Enter
  key_down('A');        // Ctrl+Shift+A
  key_up(key_left_ctrl);
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>{{10, 28}, {1, 30}}));
  EXPECT_TRUE(is_key_held('A'));
  reset_keyboard();

  key_down(key_left_shift);
  key_down(key_f11);
  EXPECT_EQ(read(), std::string("\0\x85", 2));
  key_up(key_left_shift);
  key_down(key_delete);
  EXPECT_EQ(read(), std::string("\0\x53", 2));
  EXPECT_EQ(read(), "");
}

TEST_F(key_events, insert_repeats_toggle_insert_mode_once) {
  for (int i = 0; i < 3; ++i) key_down(0x5200);
  EXPECT_TRUE(is_key_held(key_insert_mode_on));
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>(3, {0, 0x52})));
  EXPECT_EQ(low_memory()[keyboard_flags_offset] & 0x80, 0x80);
  EXPECT_EQ(low_memory()[keyboard_flags2_offset] & 0x80, 0x80);
  EXPECT_EQ(scan_codes(), std::vector<uint8_t>{82});  // repeats add no scan code
  key_up(0x5200);
  EXPECT_EQ(low_memory()[keyboard_flags2_offset] & 0x80, 0);
  key_down(0x5200);
  EXPECT_FALSE(is_key_held(key_insert_mode_on));
}

TEST_F(key_events, flag_bytes_follow_the_held_keys) {
  key_down(key_left_shift);
  key_down(key_scroll_lock);  // turns Scroll Lock on
  key_down(key_scroll_lock);  // a repeat does not turn it off
  key_down(key_right_ctrl);
  key_down(key_left_alt);
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 2 | 4 | 8 | 16);
  EXPECT_EQ(low_memory()[keyboard_flags2_offset], 2 | 16);
  EXPECT_EQ(low_memory()[keyboard_flags3_offset], 16 | 1);
  key_up(key_scroll_lock);
  key_down(key_scroll_lock);  // with Ctrl held Scroll Lock stays on
  EXPECT_TRUE(is_key_held(key_scroll_lock_on));
  key_up(key_scroll_lock);
  key_up(key_right_ctrl);
  key_down(key_scroll_lock);  // now it turns off
  key_up(key_left_alt);
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 2);
  EXPECT_EQ(low_memory()[keyboard_flags3_offset], 16);
  EXPECT_EQ(scan_codes(),
            (std::vector<uint8_t>{42, 70, 29, 56, 70 + 128, 70, 70 + 128, 29 + 128, 70, 56 + 128}));
}

TEST_F(key_events, releases_and_zero_codes_in_the_key_hit_queue) {
  key_up('a');  // never pressed
  key_down(0);
  key_up(0);
  key_up(key_break);
  const keyboard_state& state = keyboard();
  ASSERT_EQ(state.key_hit_write, 4u);
  EXPECT_EQ(state.key_hit_queue[0].code, -'a');
  EXPECT_EQ(state.key_hit_queue[1].code, key_code_zero);
  EXPECT_EQ(state.key_hit_queue[2].code, -key_code_zero);
  EXPECT_EQ(state.key_hit_queue[3].code, -key_break);
  EXPECT_EQ(scan_codes(), std::vector<uint8_t>{30 + 128});
  EXPECT_EQ(buffered(), (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST_F(key_events, full_queues_lose_their_oldest_records) {
  for (int i = 0; i < 8191 + 5; ++i) key_up('a');
  const keyboard_state& state = keyboard();
  EXPECT_EQ((state.key_hit_write + key_hit_queue_size - state.key_hit_read) % key_hit_queue_size, 8191u);

  for (int i = 0; i < 300; ++i) press(i % 2 ? 'a' : 'b');
  EXPECT_EQ(state.scan_code_count, 256u);
  EXPECT_EQ(state.scan_code_queue[scan_code_queue_size - 1], 30 + 128);
}

TEST_F(key_events, init_key_state_with_ctrl_held_and_num_lock_on_pauses) {
  system_key_states system;
  system.left_ctrl_down = true;
  system.num_lock_on = true;
  system.scroll_lock_on = true;
  install_scripted_key_states(system);
  key_down('q');
  init_key_state();
  EXPECT_EQ(control().paused.load() & 1, 1);
  EXPECT_TRUE(is_key_held(key_left_ctrl));
  EXPECT_TRUE(is_key_held(key_num_lock));
  EXPECT_TRUE(is_key_held(key_scroll_lock_on));
  EXPECT_EQ(low_memory()[key_buffer_head_offset], 30);
  EXPECT_EQ(low_memory()[key_buffer_tail_offset], 30);
  EXPECT_EQ(keyboard().key_hit_read, keyboard().key_hit_write);
  EXPECT_EQ(low_memory()[keyboard_flags_offset], 4 | 16 | 32);
  press('z');  // ends the pause, buffers nothing
  EXPECT_EQ(control().paused.load() & 1, 0);
  EXPECT_EQ(read(), "");
}

TEST_F(key_events, sync_lock_keys_follows_the_system_toggles) {
  system_key_states system;
  system.caps_lock_on = true;
  system.scroll_lock_on = true;
  install_scripted_key_states(system);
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
  EXPECT_EQ(scan_codes(), (std::vector<uint8_t>{58, 58 + 128}));
}

TEST_F(key_events, key_traps_start_with_the_function_and_arrow_keys) {
  const keyboard_state& state = keyboard();
  EXPECT_EQ(state.key_traps[1].code, 0x3B00);
  EXPECT_EQ(state.key_traps[10].code, 0x4400);
  EXPECT_EQ(state.key_traps[11].code, 0x4800);
  EXPECT_EQ(state.key_traps[14].code, 0x5000);
  EXPECT_EQ(state.key_traps[30].code, 0x8500);
  EXPECT_EQ(state.key_traps[31].code, 0x8600);
  EXPECT_EQ(state.key_traps[15].code, 0);
  for (const key_trap& trap : state.key_traps) EXPECT_FALSE(trap.active);
}

}  // namespace
}  // namespace rt
