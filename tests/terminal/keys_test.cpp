// Terminal keys in the runtime's key codes: each key a press and a release
// inside the modifiers it carried.
#include <gtest/gtest.h>

#include <curses.h>

#include "keyboard/keyboard.h"
#include "terminal/terminal_parts.h"

namespace rt {
namespace {

using events = std::vector<key_event>;

events tap(int32_t code) { return {{code, true}, {code, false}}; }

events with(int32_t modifier, int32_t code) {
  return {{modifier, true}, {code, true}, {code, false}, {modifier, false}};
}

struct character_case {
  const char* name;
  char32_t typed;
  bool alt;
  events expected;
};

TEST(terminal_keys, TypedCharacters) {
  const character_case cases[] = {
      {"letter", U'a', false, tap('a')},
      {"digit", U'7', false, tap('7')},
      {"accented letter in code page 437", U'é', false, tap(0x82)},
      {"character outside code page 437", U'€', false, {}},
      {"Enter", U'\r', false, tap(key_enter)},
      {"line feed", U'\n', false, tap(key_enter)},
      {"Tab", U'\t', false, tap(key_tab)},
      {"Backspace as DEL", U'\x7F', false, tap(key_backspace)},
      {"Backspace as Ctrl+H", U'\b', false, tap(key_backspace)},
      {"Escape", U'\x1B', false, tap(key_escape)},
      {"Ctrl+C is Break", U'\x03', false, tap(key_break)},
      {"Ctrl+S is Pause", U'\x13', false, tap(key_pause)},
      {"Ctrl+A", U'\x01', false, with(key_left_ctrl, 'a')},
      {"Ctrl+Z", U'\x1A', false, with(key_left_ctrl, 'z')},
      {"Ctrl+backslash", U'\x1C', false, with(key_left_ctrl, '\\')},
      {"Ctrl+Space", U'\0', false, with(key_left_ctrl, 0)},
      {"Alt+x", U'x', true, with(key_left_alt, 'x')},
      {"Alt+Enter does nothing", U'\r', true, {}},
      {"Alt+Ctrl+A",
       U'\x01',
       true,
       {{key_left_ctrl, true}, {key_left_alt, true}, {'a', true}, {'a', false}, {key_left_alt, false},
        {key_left_ctrl, false}}},
  };
  for (const character_case& c : cases) EXPECT_EQ(character_key_events(c.typed, c.alt), c.expected) << c.name;
}

struct function_case {
  const char* name;
  int key;
  const char* key_name;
  events expected;
};

TEST(terminal_keys, FunctionKeys) {
  const function_case cases[] = {
      {"Up", KEY_UP, "KEY_UP", tap(key_arrow_up)},
      {"Down", KEY_DOWN, "KEY_DOWN", tap(key_arrow_down)},
      {"Left", KEY_LEFT, "KEY_LEFT", tap(key_arrow_left)},
      {"Right", KEY_RIGHT, "KEY_RIGHT", tap(key_arrow_right)},
      {"Home", KEY_HOME, "KEY_HOME", tap(key_home)},
      {"End", KEY_END, "KEY_END", tap(key_end)},
      {"Insert", KEY_IC, "KEY_IC", tap(key_insert)},
      {"Delete", KEY_DC, "KEY_DC", tap(key_delete)},
      {"Page Up", KEY_PPAGE, "KEY_PPAGE", tap(key_page_up)},
      {"Page Down", KEY_NPAGE, "KEY_NPAGE", tap(key_page_down)},
      {"Backspace", KEY_BACKSPACE, "KEY_BACKSPACE", tap(key_backspace)},
      {"keypad Enter", KEY_ENTER, "KEY_ENTER", tap(key_enter)},
      {"F1", KEY_F(1), "KEY_F(1)", tap(key_f1)},
      {"F5", KEY_F(5), "KEY_F(5)", tap(0x3F00)},
      {"F10", KEY_F(10), "KEY_F(10)", tap(key_f10)},
      {"F12", KEY_F(12), "KEY_F(12)", tap(key_f12)},
      {"Shift+F1 as F13", KEY_F(13), "KEY_F(13)", with(key_left_shift, key_f1)},
      {"Ctrl+F2 as F26", KEY_F(26), "KEY_F(26)", with(key_left_ctrl, 0x3C00)},
      {"Alt+F12 as F60", KEY_F(60), "KEY_F(60)", with(key_left_alt, key_f12)},
      {"Shift+Tab", KEY_BTAB, "KEY_BTAB", with(key_left_shift, key_tab)},
      {"Shift+Left", KEY_SLEFT, "KEY_SLEFT", with(key_left_shift, key_arrow_left)},
      {"Ctrl+Up by name", KEY_MAX + 7, "kUP5", with(key_left_ctrl, key_arrow_up)},
      {"Alt+Delete by name", KEY_MAX + 8, "kDC3", with(key_left_alt, key_delete)},
      {"unknown key", KEY_MAX + 9, "kXYZ5", {}},
      {"mouse", KEY_MOUSE, "KEY_MOUSE", {}},
  };
  for (const function_case& c : cases) EXPECT_EQ(function_key_events(c.key, c.key_name), c.expected) << c.name;
}

}  // namespace
}  // namespace rt
