// Terminal keys in the runtime's key codes: each key a press and a release
// inside the modifiers it carried.
#include <gtest/gtest.h>

#include "keyboard/keyboard.h"
#include "terminal/terminal_parts.h"

namespace rt {
namespace {

using events = std::vector<key_event>;

// A press and a release of one code.
events tap(int32_t code) { return {{code, true}, {code, false}}; }

// The key nested inside the modifier: modifier pressed first and released last.
events with(int32_t modifier, int32_t code) {
  return {{modifier, true}, {code, true}, {code, false}, {modifier, false}};
}

struct character_case {
  const char* name;
  char32_t typed;
  bool alt;
  events expected;
};

// character_key_events turns one character and an Alt flag into events. A character with no code
// page 437 code gives none, and so does Alt+Enter. With both Ctrl and Alt, Ctrl wraps Alt, which
// wraps the letter.
TEST(terminal_keys, typed_characters) {
  const character_case cases[] = {
      {"letter", U'a', false, tap('a')},
      {"digit", U'7', false, tap('7')},
      {"accented letter in code page 437", U'é', false, tap(0x82)},
      {"character outside code page 437", U'€', false, {}},
      {"Enter", U'\r', false, tap(key_enter)},
      {"Ctrl+J (line feed) does nothing", U'\n', false, {}},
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
  // Each row's events must match in number, order and press state.
  for (const character_case& c : cases) EXPECT_EQ(character_key_events(c.typed, c.alt), c.expected) << c.name;
}

}  // namespace
}  // namespace rt
