// The window's key numbers in the runtime's key codes.
#include <gtest/gtest.h>

#include "keyboard/keyboard.h"

namespace rt {
namespace {

struct character_case {
  uint8_t key;
  int modifiers;
  int32_t code;
};

TEST(window_keys, character_keys_with_their_modifiers) {
  const character_case cases[] = {
      {'a', 0, 'a'},
      {'A', modifier_shift, 'A'},
      {13, modifier_ctrl, 'm'},                   // Ctrl+M reported as a control character
      {10, modifier_ctrl, key_enter},             // Ctrl+Enter reported as a line feed
      {1, modifier_ctrl | modifier_shift, 'A'},   // Ctrl+Shift+A
      {13, 0, key_enter},
      {127, 0, key_delete},                       // the window reports Delete as character 127
      {0, modifier_ctrl, 0},                      // Ctrl+@ is the key of code 0
  };
  for (const character_case& c : cases) {
    EXPECT_EQ(window_character_code(c.key, c.modifiers), c.code) << int(c.key) << " modifiers " << c.modifiers;
  }
}

TEST(window_keys, special_key_numbers) {
  const std::pair<int, int32_t> cases[] = {
      {1, key_f1},          {10, key_f10},          {11, key_f11},          {12, key_f12},
      {100, key_arrow_left}, {101, key_arrow_up},   {102, key_arrow_right}, {103, key_arrow_down},
      {104, key_page_up},   {105, key_page_down},   {106, key_home},        {107, key_end},
      {108, key_insert},    {112, key_left_shift},  {113, key_right_shift}, {114, key_left_ctrl},
      {115, key_right_ctrl}, {116, key_left_alt},   {117, key_right_alt},
      {109, 0},  // not a key of the table: ignored
  };
  for (const auto& [glut_key, code] : cases) EXPECT_EQ(window_special_code(glut_key), code) << glut_key;
}

}  // namespace
}  // namespace rt
