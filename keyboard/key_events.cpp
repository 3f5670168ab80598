// Key presses and releases: the held set, the program-wide keys (Break,
// Pause, Alt+Enter), the key buffer in low memory and the records kept for
// other runtime services; read_key; the start-up seeding of the key state
// and the lock-key sync.
//
// Sections: state | held set | queues | key buffer | flag bytes |
// key_down | key_up | read_key | waiting for a key | system key states | reset
#include <algorithm>
#include <utility>

#include "keyboard/keyboard_state.h"
#include "platform/platform.h"

namespace rt {

// ==== State ======================================================================

keyboard_state& keyboard() {
  static keyboard_state state;
  return state;
}

namespace {

using guard = std::lock_guard<std::mutex>;

// ==== Held set =====================================================================

bool held(const keyboard_state& state, int32_t code) {
  return std::find(state.held_keys.begin(), state.held_keys.end(), code) != state.held_keys.end();
}

void add_held(keyboard_state& state, int32_t code) {
  if (!held(state, code)) state.held_keys.push_back(code);
}

void remove_held(keyboard_state& state, int32_t code) {
  auto found = std::find(state.held_keys.begin(), state.held_keys.end(), code);
  if (found != state.held_keys.end()) state.held_keys.erase(found);
}

void toggle_held(keyboard_state& state, int32_t code) {
  if (held(state, code)) {
    remove_held(state, code);
  } else {
    state.held_keys.push_back(code);
  }
}

bool either_ctrl(const keyboard_state& state) { return held(state, key_right_ctrl) || held(state, key_left_ctrl); }
bool either_shift(const keyboard_state& state) { return held(state, key_right_shift) || held(state, key_left_shift); }
bool either_alt(const keyboard_state& state) { return held(state, key_right_alt) || held(state, key_left_alt); }

// ==== Modifier keys ====================================================================

// The modifier and lock keys, which change the held set and the flag bytes
// but buffer nothing.
constexpr int32_t modifier_keys[] = {
    key_left_shift, key_right_shift, key_left_alt, key_right_alt, key_left_ctrl,
    key_right_ctrl, key_num_lock,    key_caps_lock, key_scroll_lock,
};
static_assert(sizeof(modifier_keys) / sizeof(modifier_keys[0]) == 9);

bool is_modifier_key(int32_t code) {
  for (const int32_t key : modifier_keys) {
    if (key == code) return true;
  }
  return false;
}

// ==== Key buffer ======================================================================

uint8_t* bios_byte(size_t offset) { return low_memory() + offset; }

uint8_t buffer_successor(uint8_t offset) {
  return offset >= key_buffer_last ? key_buffer_first : static_cast<uint8_t>(offset + 2);
}

// A head or tail outside 30, 32, ..., 60 would point outside the buffer;
// such a word is taken as the buffer's start.
uint8_t buffer_word(size_t offset) {
  const uint8_t value = *bios_byte(offset);
  if (value < key_buffer_first || value > key_buffer_last || (value & 1) != 0) return key_buffer_first;
  return value;
}

void set_buffer_word(size_t offset, uint8_t value) {
  bios_byte(offset)[0] = value;
  bios_byte(offset)[1] = 0;
}

// The buffer holds 15 keys; a press that finds it full is lost.
void append_to_buffer(uint8_t character, uint8_t code) {
  const uint8_t head = buffer_word(key_buffer_head_offset);
  const uint8_t tail = buffer_word(key_buffer_tail_offset);
  const uint8_t next = buffer_successor(tail);
  if (next == head) return;
  uint8_t* entry = bios_byte(bios_data_offset + tail);
  entry[0] = character;
  entry[1] = code;
  set_buffer_word(key_buffer_tail_offset, next);
}

// ==== Full-screen cycle =================================================================

// Windowed, stretched, stretched and smoothed, aspect kept, aspect kept and
// smoothed, and back to windowed.
// The cycle steps to the next state by adding one.
static_assert(static_cast<int32_t>(full_screen_state::stretched) ==
                  static_cast<int32_t>(full_screen_state::windowed) + 1 &&
              static_cast<int32_t>(full_screen_state::aspect_kept) ==
                  static_cast<int32_t>(full_screen_state::stretched) + 1);

void advance_full_screen() {
  const full_screen_state request = full_screen_request();
  const full_screen_state mode = request != full_screen_state::no_request ? request : full_screen_mode();
  const bool smooth = full_screen_smooth();
  full_screen_state new_mode = static_cast<full_screen_state>(static_cast<int32_t>(mode) + 1);
  bool new_smooth = false;
  if (mode == full_screen_state::aspect_kept && smooth) {
    new_mode = full_screen_state::windowed;
    new_smooth = smooth;
  } else if (!smooth && mode != full_screen_state::windowed) {
    new_mode = mode;
    new_smooth = true;
  }
  set_full_screen_smooth(new_smooth);
  if (new_mode != full_screen_mode()) request_full_screen(new_mode);
}

// The entry a defined row gives with the held modifiers (Alt before Ctrl
// before Shift); false when that combination produces nothing.
bool entry_from_row(const keyboard_state& state, const key_row& row, uint8_t& character, uint8_t& code) {
  int column = column_plain;
  if (either_alt(state)) {
    column = column_alt;
  } else if (either_ctrl(state)) {
    column = column_ctrl;
  } else if (either_shift(state)) {
    column = column_shift;
  }
  const int32_t value = row[column];
  if (value == 0) return false;
  if ((value & 0xFF00) != 0) {
    character = 0;
    code = static_cast<uint8_t>(value >> 8);
  } else {
    character = static_cast<uint8_t>(value);
    code = static_cast<uint8_t>(row[column_scan]);
  }
  return true;
}

// The lock keys count as held while their lock is on (sync_lock_keys).
void update_flags_locked(const keyboard_state& state) {
  uint8_t flags = 0;
  if (held(state, key_right_shift)) flags |= shift_flags::right_shift_down;
  if (held(state, key_left_shift)) flags |= shift_flags::left_shift_down;
  if (either_ctrl(state)) flags |= shift_flags::ctrl_down;
  if (either_alt(state)) flags |= shift_flags::alt_down;
  if (held(state, key_scroll_lock_on)) flags |= shift_flags::scroll_lock_on;
  if (held(state, key_num_lock)) flags |= shift_flags::num_lock_on;
  if (held(state, key_caps_lock)) flags |= shift_flags::caps_lock_on;
  if (held(state, key_insert_mode_on)) flags |= shift_flags::insert_mode_on;
  uint8_t flags2 = 0;
  if (held(state, key_left_ctrl)) flags2 |= held_flags::left_ctrl_down;
  if (held(state, key_left_alt)) flags2 |= held_flags::left_alt_down;
  if (held(state, key_pause)) flags2 |= held_flags::paused;
  if (held(state, key_scroll_lock)) flags2 |= held_flags::scroll_lock_down;
  if (held(state, key_insert)) flags2 |= held_flags::insert_down;
  uint8_t flags3 = extended_flags::enhanced_keyboard;
  if (held(state, key_right_ctrl)) flags3 |= extended_flags::right_ctrl_down;
  if (held(state, key_right_alt)) flags3 |= extended_flags::right_alt_down;
  *bios_byte(keyboard_flags_offset) = flags;
  *bios_byte(keyboard_flags2_offset) = flags2;
  *bios_byte(keyboard_flags3_offset) = flags3;
}

void key_down_locked(keyboard_state& state, int32_t code) {
  if (code == 0) code = key_code_zero;
  const bool insert_was_held = code == key_insert && held(state, key_insert);
  const bool scroll_was_held = code == key_scroll_lock && held(state, key_scroll_lock);
  add_held(state, code);

  if (code == key_break) {
    if (close_requests_trapped()) {
      request_close(close_by_break);
    } else {
      request_exit();
    }
    return;
  }
  if (code == key_pause || (code == key_num_lock && either_ctrl(state))) {
    pause_program();
    return;
  }
  // The key that ends a pause is consumed and reaches no buffer.
  if (program_paused()) {
    end_pause();
    return;
  }
  if (code == key_enter && either_alt(state)) {
    advance_full_screen();
    return;
  }
  if (code == key_code_zero) code = 0;

  uint8_t character = 0;
  uint8_t entry_code = 0;
  if (code > 0xFFFF) {
    if (!is_modifier_key(code)) return;
    if (code == key_scroll_lock && !scroll_was_held && !either_ctrl(state)) toggle_held(state, key_scroll_lock_on);
    update_flags_locked(state);
    return;
  }
  if (code >= 256) {
    const key_row& row = key_translation_table[256 + code / 256];
    character = 0;
    entry_code = static_cast<uint8_t>(code / 256);
    if (row[column_scan] != 0) {
      if (code == key_insert && !insert_was_held && !either_alt(state) && !either_shift(state) &&
          !either_ctrl(state)) {
        toggle_held(state, key_insert_mode_on);
        update_flags_locked(state);
      }
      if (!entry_from_row(state, row, character, entry_code)) return;
    }
  } else if (code >= 0) {
    const key_row& row = key_translation_table[code];
    character = static_cast<uint8_t>(code);
    entry_code = 0;
    if (row[column_scan] != 0) {
      if (!entry_from_row(state, row, character, entry_code)) return;
    }
  } else {
    return;  // a negative code names no key
  }
  append_to_buffer(character, entry_code);
}

void key_up_locked(keyboard_state& state, int32_t code) {
  if (code == 0) code = key_code_zero;
  remove_held(state, code);
  if (code == key_code_zero) return;
  if (code >= 0 && code <= 0xFFFF) {
    const int row = code >= 256 ? 256 + code / 256 : code;
    if (key_translation_table[row][column_scan] == 0) return;  // an undefined row
    if (code == key_insert) update_flags_locked(state);
    return;
  }
  if (!is_modifier_key(code)) return;
  update_flags_locked(state);
}

}  // namespace

// ==== key_down, key_up, flags ============================================================

void key_down(int32_t code) {
  keyboard_state& state = keyboard();
  {
    guard lock(state.lock);
    key_down_locked(state, code);
  }
  wake_key_waiters();
  // Break asks for the end of the program: the housekeeping thread acts on it at once.
  if (code == key_break) request_frame();
}

void key_up(int32_t code) {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  key_up_locked(state, code);
}

void hand_over_key(int32_t code, bool pressed) {
  if (pressed) {
    key_down(code);
  } else {
    key_up(code);
  }
}

bool is_key_held(int32_t code) {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  return held(state, code);
}

void update_keyboard_flags() {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  update_flags_locked(state);
}

// ==== read_key ============================================================================

rt_string* read_key() {
  if (error_pending()) return string_new(0, true);
  uint8_t bytes[2] = {0, 0};
  uint32_t length = 0;
  auto take = [&] {
    keyboard_state& state = keyboard();
    guard lock(state.lock);
    const uint8_t head = buffer_word(key_buffer_head_offset);
    const uint8_t tail = buffer_word(key_buffer_tail_offset);
    if (head != tail) {
      const uint8_t* entry = bios_byte(bios_data_offset + head);
      bytes[0] = entry[0];
      bytes[1] = entry[1];
      length = (bytes[0] != 0 || bytes[1] == 0) ? 1 : 2;
      set_buffer_word(key_buffer_head_offset, buffer_successor(head));
    }
  };
  // A key in the buffer is taken at once; an empty buffer gives the other
  // threads their turn (a key on its way is delivered) and is looked at again.
  take();
  if (length == 0) {
    sleep_ms(0);
    take();
  }
  rt_string* result = string_new(length, true);
  for (uint32_t i = 0; i < length; ++i) result->bytes[i] = bytes[i];
  return result;
}

bool key_buffer_has_room() {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  return buffer_successor(buffer_word(key_buffer_tail_offset)) != buffer_word(key_buffer_head_offset);
}

// ==== Waiting for a key ======================================================================

uint32_t key_arrival_count() { return keyboard().key_arrivals.load(); }

void wait_for_key_arrival(uint32_t seen, int timeout_ms) {
  wait_for_change(keyboard().key_arrivals, seen, std::chrono::milliseconds(timeout_ms));
}

void wake_key_waiters() {
  std::atomic<uint32_t>& arrivals = keyboard().key_arrivals;
  arrivals.fetch_add(1);
  wake_waiters(arrivals);
}

// ==== System key states ======================================================================

// Both press keys under the lock that they hold already; each press then
// wakes the waits for a key, as key_down does, once the lock is given back.

void init_key_state() {
  keyboard_state& state = keyboard();
  int presses = 0;
  {
    guard lock(state.lock);
    const system_key_states system = query_key_states();
    if (system.scroll_lock_on) add_held(state, key_scroll_lock_on);
    const std::pair<bool, int32_t> held_keys[] = {
        {system.scroll_lock_down, key_scroll_lock}, {system.left_shift_down, key_left_shift},
        {system.right_shift_down, key_right_shift}, {system.left_ctrl_down, key_left_ctrl},
        {system.right_ctrl_down, key_right_ctrl},   {system.left_alt_down, key_left_alt},
        {system.right_alt_down, key_right_alt},     {system.caps_lock_on, key_caps_lock},
        {system.num_lock_on, key_num_lock},
    };
    for (const auto& [down, code] : held_keys) {
      if (!down) continue;
      key_down_locked(state, code);
      ++presses;
    }
    update_flags_locked(state);
    set_buffer_word(key_buffer_head_offset, key_buffer_first);
    set_buffer_word(key_buffer_tail_offset, key_buffer_first);
  }
  for (int i = 0; i < presses; ++i) wake_key_waiters();
}

void sync_lock_keys() {
  keyboard_state& state = keyboard();
  int presses = 0;
  {
    guard lock(state.lock);
    const system_key_states system = query_key_states();
    if (system.scroll_lock_on != held(state, key_scroll_lock_on)) {
      toggle_held(state, key_scroll_lock_on);
      update_flags_locked(state);
    }
    const std::pair<bool, int32_t> locks[] = {{system.caps_lock_on, key_caps_lock},
                                              {system.num_lock_on, key_num_lock}};
    for (const auto& [on, code] : locks) {
      if (on == held(state, code)) continue;
      if (held(state, code)) {
        key_up_locked(state, code);
      } else {
        key_down_locked(state, code);
        ++presses;
      }
      update_flags_locked(state);
    }
  }
  for (int i = 0; i < presses; ++i) wake_key_waiters();
}

// ==== Reset =====================================================================================

void reset_keyboard() {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  state.held_keys.clear();
  state.input_targets.clear();
  set_buffer_word(key_buffer_head_offset, key_buffer_first);
  set_buffer_word(key_buffer_tail_offset, key_buffer_first);
  update_flags_locked(state);
}

namespace {
// A fresh runtime (reset_runtime) puts this folder back too.
[[maybe_unused]] const bool reset_registered = (register_reset(reset_layer::keyboard, reset_keyboard), true);
}  // namespace

}  // namespace rt
