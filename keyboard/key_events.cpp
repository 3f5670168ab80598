// Key presses and releases: the held set, the program-wide keys (Break,
// Pause, Alt+Enter), the key buffer in low memory and the records kept for
// other runtime services; read_key; the start-up seeding of the key state
// and the lock-key sync.
//
// Sections: state | held set | queues | key buffer | flag bytes |
// key_down | key_up | read_key | waiting for a key | system key states | reset
#include <algorithm>

#include "keyboard/keyboard_state.h"
#include "platform/platform.h"

namespace rt {

// ==== State ======================================================================

keyboard_state& keyboard() {
  static keyboard_state state;
  static const bool traps_set = (state.key_traps = default_key_traps(), true);
  (void)traps_set;
  return state;
}

std::array<key_trap, key_trap_slots> default_key_traps() {
  std::array<key_trap, key_trap_slots> traps{};
  for (int i = 0; i < 10; ++i) traps[1 + i].code = key_f1 + i * 0x100;  // F1..F10
  traps[11].code = key_arrow_up;
  traps[12].code = key_arrow_left;
  traps[13].code = key_arrow_right;
  traps[14].code = key_arrow_down;
  traps[30].code = key_f11;
  traps[31].code = key_f12;
  return traps;
}

namespace {

using guard = std::lock_guard<std::recursive_mutex>;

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

// ==== Queues =========================================================================

void store_key_hit(keyboard_state& state, int32_t code) {
  const uint32_t next = (state.key_hit_write + 1) % key_hit_queue_size;
  if (next == state.key_hit_read) state.key_hit_read = (state.key_hit_read + 1) % key_hit_queue_size;
  state.key_hit_queue[state.key_hit_write] = key_hit_record{code, 0};
  state.key_hit_write = next;
}

void push_scan_code(keyboard_state& state, uint8_t byte) {
  // Auto-repeat adds nothing: the same byte twice in a row is kept once.
  if (state.scan_code_count > 0 && state.scan_code_queue[state.scan_code_count - 1] == byte) return;
  if (state.scan_code_count == scan_code_queue_size) {
    std::copy(state.scan_code_queue.begin() + 1, state.scan_code_queue.end(), state.scan_code_queue.begin());
    --state.scan_code_count;
  }
  state.scan_code_queue[state.scan_code_count++] = byte;
}

// Scan codes of the modifier and lock keys; 0 for other runtime codes.
struct modifier_scan {
  int32_t code;
  uint8_t scan;
};
constexpr modifier_scan modifier_scans[] = {
    {key_left_shift, 42}, {key_right_shift, 54}, {key_left_alt, 56},  {key_right_alt, 56},
    {key_left_ctrl, 29},  {key_right_ctrl, 29},  {key_num_lock, 69},  {key_caps_lock, 58},
    {key_scroll_lock, 70},
};
static_assert(sizeof(modifier_scans) / sizeof(modifier_scans[0]) == 9);

uint8_t modifier_scan_code(int32_t code) {
  for (const modifier_scan& entry : modifier_scans) {
    if (entry.code == code) return entry.scan;
  }
  return 0;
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
void advance_full_screen() {
  display_control& flags = display_flags();
  const int32_t request = flags.full_screen_request.load();
  const int32_t mode = request != -1 ? request : flags.full_screen_mode.load();
  const int32_t smooth = flags.full_screen_smooth.load();
  int32_t new_mode = mode + 1;
  int32_t new_smooth = 0;
  if (mode == 2 && smooth != 0) {
    new_mode = 0;
    new_smooth = smooth;
  } else if (smooth == 0 && mode != 0) {
    new_mode = mode;
    new_smooth = 1;
  }
  flags.full_screen_smooth.store(new_smooth);
  if (new_mode != flags.full_screen_mode.load()) flags.full_screen_request.store(new_mode);
  flags.refresh_pixel_frame.store(1);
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

void update_flags_locked(const keyboard_state& state) {
  uint8_t flags = 0;
  if (held(state, key_right_shift)) flags |= 1;
  if (held(state, key_left_shift)) flags |= 2;
  if (either_ctrl(state)) flags |= 4;
  if (either_alt(state)) flags |= 8;
  if (held(state, key_scroll_lock_on)) flags |= 16;
  if (held(state, key_num_lock)) flags |= 32;
  if (held(state, key_caps_lock)) flags |= 64;
  if (held(state, key_insert_mode_on)) flags |= 128;
  uint8_t flags2 = 0;
  if (held(state, key_left_ctrl)) flags2 |= 1;
  if (held(state, key_left_alt)) flags2 |= 2;
  if (held(state, key_pause)) flags2 |= 8;
  if (held(state, key_scroll_lock)) flags2 |= 16;
  if (held(state, key_insert)) flags2 |= 128;
  uint8_t flags3 = 16;
  if (held(state, key_right_ctrl)) flags3 |= 1;
  if (held(state, key_right_alt)) flags3 |= 2;
  *bios_byte(keyboard_flags_offset) = flags;
  *bios_byte(keyboard_flags2_offset) = flags2;
  *bios_byte(keyboard_flags3_offset) = flags3;
}

void key_down_locked(keyboard_state& state, int32_t code) {
  if (code == 0) code = key_code_zero;
  const bool insert_was_held = code == key_insert && held(state, key_insert);
  const bool scroll_was_held = code == key_scroll_lock && held(state, key_scroll_lock);
  add_held(state, code);

  control_flags& flags = control();
  if (code == key_break) {
    if (flags.close_trapped.load() != 0) {
      flags.close_requested.fetch_or(close_by_break);
    } else {
      flags.exit_requested.store(1);
    }
    return;
  }
  if (code == key_pause || (code == key_num_lock && either_ctrl(state))) {
    flags.paused.store(1);
    flags.statement_event.store(1);
    return;
  }
  // The key that ends a pause is consumed and reaches no buffer.
  if (flags.paused.load() != 0) {
    flags.paused.store(0);
    wake_waiters(flags.paused);
    return;
  }
  if (code == key_enter && either_alt(state)) {
    advance_full_screen();
    return;
  }
  // No key trap is ever active on this road, so the trap table is passed by.
  store_key_hit(state, code);
  if (code == key_code_zero) code = 0;

  uint8_t character = 0;
  uint8_t entry_code = 0;
  if (code > 0xFFFF) {
    const uint8_t scan = modifier_scan_code(code);
    if (scan == 0) return;
    push_scan_code(state, scan);
    if (code == key_scroll_lock && !scroll_was_held && !either_ctrl(state)) toggle_held(state, key_scroll_lock_on);
    update_flags_locked(state);
    return;
  }
  if (code >= 256) {
    const key_row& row = key_translation_table[256 + code / 256];
    character = 0;
    entry_code = static_cast<uint8_t>(code / 256);
    if (row[column_scan] != 0) {
      push_scan_code(state, static_cast<uint8_t>(row[column_scan]));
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
      push_scan_code(state, static_cast<uint8_t>(row[column_scan]));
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
  store_key_hit(state, -code);
  if (code == key_code_zero) return;
  if (code >= 0 && code <= 0xFFFF) {
    const int row = code >= 256 ? 256 + code / 256 : code;
    const int32_t scan = key_translation_table[row][column_scan];
    if (scan == 0) return;
    push_scan_code(state, static_cast<uint8_t>(scan + 128));
    if (code == key_insert) update_flags_locked(state);
    return;
  }
  const uint8_t scan = modifier_scan_code(code);
  if (scan == 0) return;
  push_scan_code(state, static_cast<uint8_t>(scan + 128));
  update_flags_locked(state);
}

}  // namespace

// ==== key_down, key_up, flags ============================================================

void key_down(int32_t code) {
  keyboard_state& state = keyboard();
  {
    guard lock(state.lock);
    key_down_locked(state, code);
    state.key_event_flag.store(1);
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

void init_key_state() {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  const system_key_states system = query_key_states();
  if (system.scroll_lock_on) add_held(state, key_scroll_lock_on);
  if (system.scroll_lock_down) key_down(key_scroll_lock);
  if (system.left_shift_down) key_down(key_left_shift);
  if (system.right_shift_down) key_down(key_right_shift);
  if (system.left_ctrl_down) key_down(key_left_ctrl);
  if (system.right_ctrl_down) key_down(key_right_ctrl);
  if (system.left_alt_down) key_down(key_left_alt);
  if (system.right_alt_down) key_down(key_right_alt);
  if (system.caps_lock_on) key_down(key_caps_lock);
  if (system.num_lock_on) key_down(key_num_lock);
  update_flags_locked(state);
  state.key_hit_read = state.key_hit_write;
  set_buffer_word(key_buffer_head_offset, key_buffer_first);
  set_buffer_word(key_buffer_tail_offset, key_buffer_first);
}

void sync_lock_keys() {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  const system_key_states system = query_key_states();
  if (system.scroll_lock_on != held(state, key_scroll_lock_on)) {
    toggle_held(state, key_scroll_lock_on);
    update_flags_locked(state);
  }
  const std::pair<bool, int32_t> locks[] = {{system.caps_lock_on, key_caps_lock}, {system.num_lock_on, key_num_lock}};
  for (const auto& [on, code] : locks) {
    if (on == held(state, code)) continue;
    if (held(state, code)) {
      key_up(code);
    } else {
      key_down(code);
    }
    update_flags_locked(state);
  }
}

// ==== Reset =====================================================================================

void reset_keyboard() {
  keyboard_state& state = keyboard();
  guard lock(state.lock);
  state.held_keys.clear();
  state.key_hit_queue.fill(key_hit_record{});
  state.key_hit_write = 0;
  state.key_hit_read = 0;
  state.scan_code_queue.fill(0);
  state.scan_code_count = 0;
  state.key_event_flag.store(0);
  state.key_traps = default_key_traps();
  state.input_targets.clear();
  set_buffer_word(key_buffer_head_offset, key_buffer_first);
  set_buffer_word(key_buffer_tail_offset, key_buffer_first);
  update_flags_locked(state);
}

}  // namespace rt
