// Terminal keys in the runtime's key codes. A terminal reports presses
// only, so every key becomes a press and a release, with the modifiers it
// carried pressed around it.
#include <curses.h>

#include <cstring>
#include <iterator>
#include <string_view>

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

// ncurses' function keys that carry no modifier in their number.
struct function_key {
  int key;
  int32_t code;
  unsigned modifiers;
};
const function_key function_keys[] = {
    {KEY_UP, key_arrow_up, 0},          {KEY_DOWN, key_arrow_down, 0},
    {KEY_LEFT, key_arrow_left, 0},      {KEY_RIGHT, key_arrow_right, 0},
    {KEY_HOME, key_home, 0},            {KEY_END, key_end, 0},
    {KEY_IC, key_insert, 0},            {KEY_DC, key_delete, 0},
    {KEY_PPAGE, key_page_up, 0},        {KEY_NPAGE, key_page_down, 0},
    {KEY_BACKSPACE, key_backspace, 0},  {KEY_ENTER, key_enter, 0},
    {KEY_BTAB, key_tab, with_shift},    {KEY_SLEFT, key_arrow_left, with_shift},
    {KEY_SRIGHT, key_arrow_right, with_shift}, {KEY_SHOME, key_home, with_shift},
    {KEY_SEND, key_end, with_shift},    {KEY_SIC, key_insert, with_shift},
    {KEY_SDC, key_delete, with_shift},  {KEY_SPREVIOUS, key_page_up, with_shift},
    {KEY_SNEXT, key_page_down, with_shift},
};
static_assert(std::size(function_keys) == 21);

// F1..F12 by number.
constexpr int32_t function_codes[12] = {
    key_f1,          key_f1 + 0x100, key_f1 + 0x200, key_f1 + 0x300, key_f1 + 0x400, key_f1 + 0x500,
    key_f1 + 0x600,  key_f1 + 0x700, key_f1 + 0x800, key_f10,        key_f11,        key_f12,
};
static_assert(std::size(function_codes) == 12);

// The terminals' F13..F60 are F1..F12 with Shift, Ctrl, Ctrl+Shift and Alt.
constexpr unsigned function_key_modifiers[5] = {0, with_shift, with_ctrl, with_ctrl | with_shift, with_alt};

// Keys with modifiers that ncurses names from the terminal's description
// (such as "kUP5"): the name's stem, then the modifier digit.
struct named_key {
  const char* stem;
  int32_t code;
};
const named_key named_keys[] = {
    {"kUP", key_arrow_up}, {"kDN", key_arrow_down}, {"kLFT", key_arrow_left}, {"kRIT", key_arrow_right},
    {"kHOM", key_home},    {"kEND", key_end},       {"kIC", key_insert},      {"kDC", key_delete},
    {"kPRV", key_page_up}, {"kNXT", key_page_down},
};
static_assert(std::size(named_keys) == 10);

}  // namespace

std::vector<key_event> character_key_events(char32_t character, bool alt) {
  const unsigned held = alt ? with_alt : 0;
  switch (character) {
    case control_c:
      return press(key_break, 0);
    case control_s:
      return press(key_pause, 0);
    case '\r':
    case '\n':
      // Alt+Enter switches the window to full screen; a terminal has none.
      if (alt) return {};
      return press(key_enter, held);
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

std::vector<key_event> function_key_events(int key, const char* name) {
  for (const function_key& entry : function_keys) {
    if (entry.key == key) return press(entry.code, entry.modifiers);
  }
  if (key >= KEY_F(1) && key <= KEY_F(60)) {
    const int number = key - KEY_F(1);
    return press(function_codes[number % 12], function_key_modifiers[number / 12]);
  }
  if (!name) return {};
  const std::string_view text(name);
  for (const named_key& entry : named_keys) {
    const std::string_view stem(entry.stem);
    if (text.size() != stem.size() + 1 || text.substr(0, stem.size()) != stem) continue;
    const char digit = text.back();
    // The digit is 1 + the modifier bits: 2 Shift, 3 Alt, 5 Ctrl, ...
    if (digit < '2' || digit > '8') return {};
    return press(entry.code, static_cast<unsigned>(digit - '1'));
  }
  return {};
}

}  // namespace rt
