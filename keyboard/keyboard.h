// Keyboard input: runtime key codes, the key buffer in low memory, key
// presses and releases in the runtime's codes (the terminal translates its
// own key numbers; the window's and the page's are translated here), line
// entry of typed values and its validation.
//
// Sections: key codes | key events and buffer | window keys | waiting for a
// key | line entry | reset
#pragma once

#include <cstdint>
#include <string_view>

#include "core/core.h"

namespace rt {

// ==== Key codes =================================================================
// A key is its character code (1..255), or its extended code k * 256 (0x4800
// Up, 0x5300 Delete, 0x3B00 F1 ...), or one of these; 0 is no key.

inline constexpr int32_t key_bell = 7;  // Ctrl+G: a pause of the bell when echoed
inline constexpr int32_t key_backspace = 8;
inline constexpr int32_t key_tab = 9;
// Control bytes that move the cursor or clear the screen when printed
// (10, 11, 12 and 28 to 31): the line entry takes none of them.
inline constexpr int32_t key_line_feed = 10;  // Ctrl+Enter
inline constexpr int32_t key_cursor_home = 11;
inline constexpr int32_t key_form_feed = 12;
inline constexpr int32_t key_enter = 13;
inline constexpr int32_t key_escape = 27;
inline constexpr int32_t key_cursor_right_byte = 28;
inline constexpr int32_t key_cursor_left_byte = 29;
inline constexpr int32_t key_cursor_up_byte = 30;
inline constexpr int32_t key_cursor_down_byte = 31;
inline constexpr int32_t key_f1 = 0x3B00;  // F1..F10 are 0x3B00..0x4400
inline constexpr int32_t key_f10 = 0x4400;
inline constexpr int32_t key_f11 = 0x8500;
inline constexpr int32_t key_f12 = 0x8600;
inline constexpr int32_t key_home = 0x4700;
inline constexpr int32_t key_arrow_up = 0x4800;
inline constexpr int32_t key_page_up = 0x4900;
inline constexpr int32_t key_arrow_left = 0x4B00;
inline constexpr int32_t key_arrow_right = 0x4D00;
inline constexpr int32_t key_end = 0x4F00;
inline constexpr int32_t key_arrow_down = 0x5000;
inline constexpr int32_t key_page_down = 0x5100;
inline constexpr int32_t key_insert = 0x5200;
inline constexpr int32_t key_delete = 0x5300;
inline constexpr int32_t key_pause = 100019;
inline constexpr int32_t key_num_lock = 100300;
inline constexpr int32_t key_caps_lock = 100301;
inline constexpr int32_t key_scroll_lock = 100302;
inline constexpr int32_t key_right_shift = 100303;
inline constexpr int32_t key_left_shift = 100304;
inline constexpr int32_t key_right_ctrl = 100305;
inline constexpr int32_t key_left_ctrl = 100306;
inline constexpr int32_t key_right_alt = 100307;
inline constexpr int32_t key_left_alt = 100308;
inline constexpr int32_t key_break = 100318;
inline constexpr int32_t key_scroll_lock_on = 200011;  // pseudo code in the held set
inline constexpr int32_t key_insert_mode_on = 200012;  // pseudo code in the held set
inline constexpr int32_t key_code_zero = 200013;       // stands in for code 0

// ==== Key events and buffer =====================================================

// A key pressed or released, in the runtime's codes.
void key_down(int32_t code);
void key_up(int32_t code);
// The one hand-off of every front end: key_down when pressed, else key_up.
void hand_over_key(int32_t code, bool pressed);
// A temporary string: empty (no key), one character, or 0 and an extended code.
rt_string* read_key();
// Whether the key buffer can take another key now (it holds 15): a front
// end that reads ahead hands its keys over only while this holds.
bool key_buffer_has_room();
bool is_key_held(int32_t code);
void update_keyboard_flags();
// Seeds the held keys from the system's key states; empties the buffers.
void init_key_state();
// Brings Scroll, Caps and Num Lock in step with the system's toggles.
void sync_lock_keys();

// ==== Window keys ===============================================================
// The window reports keys as freeglut does, and the web page reports its
// own in the same terms: a character with the modifiers held, a special
// key by freeglut's number, Pause and Break apart (freeglut drops them).
// The window and the page hand these functions their keys.

inline constexpr int modifier_shift = 1;  // as glutGetModifiers reports them
inline constexpr int modifier_ctrl = 2;
inline constexpr int modifier_alt = 4;

// The runtime code of a character key with the modifiers held (0 stays a key).
int32_t window_character_code(uint8_t key, int modifiers);
// The runtime code of a freeglut special key (GLUT_KEY_* number), 0 for none.
int32_t window_special_code(int glut_key);
// A character key pressed or released, with the modifiers held.
void character_key_event(uint8_t key, bool pressed, int modifiers);
// A freeglut special key pressed or released; a number of no key is ignored.
void special_key_event(int glut_key, bool pressed);
// Pause, and Ctrl+Pause (Break), pressed or released.
void pause_key_event(bool pressed);
void break_key_event(bool pressed);

// ==== Waiting for a key =========================================================
// A wait for a key takes the count, looks into the key buffer, and sleeps
// only if it found nothing: a key that arrives in between ends the sleep.

// Key presses so far (it wraps); take it before looking into the key buffer.
uint32_t key_arrival_count();
// Sleeps until a key press after the count seen, a wake_key_waiters call, or
// timeout_ms, whichever comes first.
void wait_for_key_arrival(uint32_t seen, int timeout_ms);
// Ends every wait for a key at once (the shutdown, so that they see closing).
void wake_key_waiters();

// ==== Line entry ================================================================

// Type masks of the input-target table: the size in bits (type_size_mask)
// with the kind's flags.
inline constexpr uint32_t type_size_mask = 0x1FF;
inline constexpr uint32_t type_line_flag = 0x200;
inline constexpr uint32_t type_array_element = 0x800000;
inline constexpr uint32_t type_no_store = 0x1000000;
inline constexpr uint32_t type_unsigned = 0x10000000;
inline constexpr uint32_t type_float = 0x20000000;
inline constexpr uint32_t type_text = 0x40000000;
inline constexpr uint32_t single_bits = 32;
// A single variable, and a single element of an array.
inline constexpr uint32_t type_single = type_float | single_bits;
inline constexpr uint32_t type_single_element = type_single | type_array_element;
// The calculator's input targets hold these values.
static_assert(type_single == 0x20000020 && type_single_element == 0x20800020);

struct input_target {
  uint32_t type_mask = 0;
  void* address = nullptr;  // the value, or the rt_string descriptor of a text
};
// Sets slot i (1-based) of the input-target table, which input_values reads.
void set_input_target(int32_t i, input_target target);

// Lets the user type one line into the variables of slots 1..count;
// new_line asks for a new line after Enter. Returns early when closing.
void input_values(int32_t count, uint8_t new_line);

// ==== Reset =====================================================================

// Empties every key structure (tests); low memory is reset by reset_core.
void reset_keyboard();

}  // namespace rt
