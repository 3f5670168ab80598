// Private to keyboard/: the keyboard's process-wide state, the key
// translation table and the line check used by line entry.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "keyboard/keyboard.h"

namespace rt {

// ==== Key translation table ======================================================

// Columns of a row.
inline constexpr int column_base = 0;  // the row's base character (not read here)
inline constexpr int column_scan = 1;  // PC scan code, 0 for an undefined row
inline constexpr int column_plain = 2;
inline constexpr int column_shift = 3;
inline constexpr int column_ctrl = 4;
inline constexpr int column_alt = 5;
inline constexpr int key_table_columns = 10;
// Rows 0..255 for character codes, 256 + k for the extended code k * 256.
inline constexpr int key_table_rows = 512;

using key_row = std::array<int32_t, key_table_columns>;
extern const std::array<key_row, key_table_rows> key_translation_table;

// ==== Key buffer in low memory =====================================================

inline constexpr size_t key_buffer_head_offset = 0x41A;
inline constexpr size_t key_buffer_tail_offset = 0x41C;
inline constexpr uint8_t key_buffer_first = 30;  // offsets from 0x400 of entries
inline constexpr uint8_t key_buffer_last = 60;
inline constexpr size_t bios_data_offset = 0x400;
inline constexpr size_t keyboard_flags_offset = 0x417;
inline constexpr size_t keyboard_flags2_offset = 0x418;
inline constexpr size_t keyboard_flags3_offset = 0x496;

// The bits of the three flag bytes, at the places where programs that read
// low memory look for them.
namespace shift_flags {  // keyboard_flags_offset: shift keys and toggles
inline constexpr uint8_t right_shift_down = 0x01;
inline constexpr uint8_t left_shift_down = 0x02;
inline constexpr uint8_t ctrl_down = 0x04;  // either Ctrl
inline constexpr uint8_t alt_down = 0x08;   // either Alt
inline constexpr uint8_t scroll_lock_on = 0x10;
inline constexpr uint8_t num_lock_on = 0x20;
inline constexpr uint8_t caps_lock_on = 0x40;
inline constexpr uint8_t insert_mode_on = 0x80;
}  // namespace shift_flags
namespace held_flags {  // keyboard_flags2_offset: keys held down
inline constexpr uint8_t left_ctrl_down = 0x01;
inline constexpr uint8_t left_alt_down = 0x02;
inline constexpr uint8_t paused = 0x08;  // Pause held
inline constexpr uint8_t scroll_lock_down = 0x10;
inline constexpr uint8_t insert_down = 0x80;
}  // namespace held_flags
namespace extended_flags {  // keyboard_flags3_offset: the right-hand keys
inline constexpr uint8_t right_ctrl_down = 0x01;
inline constexpr uint8_t right_alt_down = 0x02;
// Always set: the keyboard is the 101/102-key one, with its separate
// arrows and right-hand Ctrl and Alt.
inline constexpr uint8_t enhanced_keyboard = 0x10;
}  // namespace extended_flags

// ==== Keyboard state ===============================================================

struct keyboard_state {
  // Guards the held set and the key buffer. Nothing done under it takes it
  // again: the public key functions take it once and work through the
  // *_locked steps of key_events.cpp.
  std::mutex lock;
  std::vector<int32_t> held_keys;
  // Counts key presses (and wake_key_waiters calls) so that a wait for a key
  // sleeps on it and wakes when one arrives.
  std::atomic<uint32_t> key_arrivals{0};
  // The input-target table; a deque keeps slot references valid as it grows.
  std::deque<input_target> input_targets;
};
keyboard_state& keyboard();

// Slot i (1-based) of the input-target table.
input_target& input_slot(int32_t i);

// ==== Line check ===================================================================

// Splits line into fields and checks the last one against its variable in
// targets (targets[0] is slot 1); a valid last field has been stored.
bool validate_line(std::string_view line, std::span<const input_target> targets, bool line_mode);

// Storage bytes of a variable of this type mask (0 for texts).
size_t variable_size(uint32_t type_mask);

}  // namespace rt
