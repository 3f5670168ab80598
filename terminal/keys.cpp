// Terminal keys in the runtime's key codes. A terminal reports presses
// only, so every key becomes a press and a release, with the modifiers it
// carried pressed around it.
#include <iterator>

#include "keyboard/keyboard.h"
#include "terminal/terminal_parts.h"

namespace rt {
namespace {

constexpr unsigned with_shift = 1;
constexpr unsigned with_alt = 2;
constexpr unsigned with_ctrl = 4;

constexpr char32_t control_c = 3;   // Break
constexpr char32_t control_s = 19;  // Pause: the terminal's old "stop output" key
constexpr char32_t escape = 27;
constexpr char32_t del = 127;

// The key pressed and released inside its modifiers.
std::vector<key_event> press(int32_t code, unsigned modifiers) {
  std::vector<key_event> events;
  if (modifiers & with_ctrl) events.push_back({key_left_ctrl, true});
  if (modifiers & with_alt) events.push_back({key_left_alt, true});
  if (modifiers & with_shift) events.push_back({key_left_shift, true});
  events.push_back({code, true});
  events.push_back({code, false});
  if (modifiers & with_shift) events.push_back({key_left_shift, false});
  if (modifiers & with_alt) events.push_back({key_left_alt, false});
  if (modifiers & with_ctrl) events.push_back({key_left_ctrl, false});
  return events;
}

// The named keys of whole escape sequences, as libtermkey reports them.
// Find and Select are what the editing keypad's Home and End send in the
// terminal's VT220 mode; Begin (the keypad's 5 without NumLock) does nothing.
struct named_key {
  TermKeySym symbol;
  int32_t code;
  unsigned modifiers;
};
constexpr named_key named_keys[] = {
    {TERMKEY_SYM_UP, key_arrow_up, 0},       {TERMKEY_SYM_DOWN, key_arrow_down, 0},
    {TERMKEY_SYM_LEFT, key_arrow_left, 0},   {TERMKEY_SYM_RIGHT, key_arrow_right, 0},
    {TERMKEY_SYM_HOME, key_home, 0},         {TERMKEY_SYM_FIND, key_home, 0},
    {TERMKEY_SYM_END, key_end, 0},           {TERMKEY_SYM_SELECT, key_end, 0},
    {TERMKEY_SYM_INSERT, key_insert, 0},     {TERMKEY_SYM_DELETE, key_delete, 0},
    {TERMKEY_SYM_PAGEUP, key_page_up, 0},    {TERMKEY_SYM_PAGEDOWN, key_page_down, 0},
    {TERMKEY_SYM_TAB, key_tab, 0},           {TERMKEY_SYM_ENTER, key_enter, 0},
    {TERMKEY_SYM_KPENTER, key_enter, 0},     {TERMKEY_SYM_BACKSPACE, key_backspace, 0},
    {TERMKEY_SYM_DEL, key_backspace, 0},     {TERMKEY_SYM_ESCAPE, key_escape, 0},
};
static_assert(std::size(named_keys) == 18);

// F1..F12 by number.
constexpr int32_t function_codes[12] = {
    key_f1,          key_f1 + 0x100, key_f1 + 0x200, key_f1 + 0x300, key_f1 + 0x400, key_f1 + 0x500,
    key_f1 + 0x600,  key_f1 + 0x700, key_f1 + 0x800, key_f10,        key_f11,        key_f12,
};
static_assert(std::size(function_codes) == 12);

// The terminals' F13..F60 are F1..F12 with Shift, Ctrl, Ctrl+Shift and Alt.
constexpr unsigned function_key_modifiers[5] = {0, with_shift, with_ctrl, with_ctrl | with_shift, with_alt};

// libtermkey's modifier bits are the ones used here.
static_assert(TERMKEY_KEYMOD_SHIFT == with_shift && TERMKEY_KEYMOD_ALT == with_alt &&
              TERMKEY_KEYMOD_CTRL == with_ctrl);

}  // namespace

std::vector<key_event> character_key_events(char32_t character, bool alt) {
  const unsigned held = alt ? with_alt : 0;
  switch (character) {
    case control_c:
      return press(key_break, 0);
    case control_s:
      return press(key_pause, 0);
    case '\r':
      // Alt+Enter switches the window to full screen; a terminal has none.
      if (alt) return {};
      return press(key_enter, held);
    case '\n':
      // Ctrl+J: the window ignores code 10 (a line end in a paste is Enter).
      return {};
    case '\t':
      return press(key_tab, held);
    case '\b':
    case del:
      return press(key_backspace, held);
    case escape:
      return press(key_escape, held);
    default:
      break;
  }
  if (character == 0) return press(0, held | with_ctrl);
  // Ctrl+letter arrives as a control character; the runtime wants the
  // letter with Ctrl held, as the window gives it.
  if (character < 27) return press(static_cast<int32_t>('a' + character - 1), held | with_ctrl);
  if (character < 32) return press(static_cast<int32_t>(character + 64), held | with_ctrl);
  const int32_t code = unicode_to_cp437(character);
  if (code < 0) return {};
  return press(code, held);
}

std::vector<key_event> sequence_key_events(const TermKeyKey& key) {
  const unsigned modifiers = static_cast<unsigned>(key.modifiers) & (with_shift | with_alt | with_ctrl);
  switch (key.type) {
    case TERMKEY_TYPE_FUNCTION: {
      if (key.code.number < 1 || key.code.number > 60) return {};
      const int number = key.code.number - 1;
      return press(function_codes[number % 12], modifiers | function_key_modifiers[number / 12]);
    }
    case TERMKEY_TYPE_KEYSYM:
      for (const named_key& entry : named_keys) {
        if (entry.symbol == key.code.sym) return press(entry.code, modifiers | entry.modifiers);
      }
      return {};
    case TERMKEY_TYPE_UNICODE:
      // The keypad's characters in application mode.
      if (key.code.codepoint < 0x20 || key.code.codepoint >= 0x7F) return {};
      return press(static_cast<int32_t>(key.code.codepoint), modifiers);
    default:
      return {};
  }
}

}  // namespace rt
