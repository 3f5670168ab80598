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

// ==== Keyboard state ===============================================================

struct keyboard_state {
  // Guards every key structure; sync_lock_keys re-enters through key_down.
  std::recursive_mutex lock;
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
