// The window's keyboard callbacks as plain functions: character keys with
// their modifiers, and the window system's special-key numbers.
#include "keyboard/keyboard_state.h"

namespace rt {
namespace {

constexpr int32_t delete_key = 0x5300;

// The window system's special-key numbers.
constexpr int glut_key_f1 = 1;  // F1..F12 are 1..12
constexpr int glut_key_f11 = 11;
constexpr int glut_key_f12 = 12;
constexpr int glut_key_left = 100;
constexpr int glut_key_up = 101;
constexpr int glut_key_right = 102;
constexpr int glut_key_down = 103;
constexpr int glut_key_page_up = 104;
constexpr int glut_key_page_down = 105;
constexpr int glut_key_home = 106;
constexpr int glut_key_end = 107;
constexpr int glut_key_insert = 108;
constexpr int glut_key_shift_l = 112;
constexpr int glut_key_shift_r = 113;
constexpr int glut_key_ctrl_l = 114;
constexpr int glut_key_ctrl_r = 115;
constexpr int glut_key_alt_l = 116;
constexpr int glut_key_alt_r = 117;

// Special-key numbers and the key codes they stand for; any other number
// is ignored.
struct special_key {
  int glut_key;
  int32_t code;
};
constexpr special_key special_keys[] = {
    {glut_key_f1 + 0, 0x3B00}, {glut_key_f1 + 1, 0x3C00}, {glut_key_f1 + 2, 0x3D00},  // F1..F3
    {glut_key_f1 + 3, 0x3E00}, {glut_key_f1 + 4, 0x3F00}, {glut_key_f1 + 5, 0x4000},  // F4..F6
    {glut_key_f1 + 6, 0x4100}, {glut_key_f1 + 7, 0x4200}, {glut_key_f1 + 8, 0x4300},  // F7..F9
    {glut_key_f1 + 9, 0x4400},                                                        // F10
    {glut_key_f11, 0x8500},
    {glut_key_f12, 0x8600},
    {glut_key_left, 0x4B00},
    {glut_key_up, 0x4800},
    {glut_key_right, 0x4D00},
    {glut_key_down, 0x5000},
    {glut_key_page_up, 0x4900},
    {glut_key_page_down, 0x5100},
    {glut_key_home, 0x4700},
    {glut_key_end, 0x4F00},
    {glut_key_insert, 0x5200},
    {glut_key_shift_l, key_left_shift},
    {glut_key_shift_r, key_right_shift},
    {glut_key_ctrl_l, key_left_ctrl},
    {glut_key_ctrl_r, key_right_ctrl},
    {glut_key_alt_l, key_left_alt},
    {glut_key_alt_r, key_right_alt},
};
static_assert(sizeof(special_keys) / sizeof(special_keys[0]) == 27);

}  // namespace

void character_key_event(uint8_t key, bool pressed, int modifiers) {
  int32_t code = key;
  // The window reports Ctrl+letter as a control character; the translation
  // table wants the letter and applies Ctrl itself.
  if ((modifiers & modifier_ctrl) != 0) {
    if (code == 10) {
      code = 13;
    } else if (code >= 1 && code <= 26) {
      code += (modifiers & modifier_shift) != 0 ? 64 : 96;
    }
  }
  // The window reports the Delete key as character 127.
  if (code == 127) code = delete_key;
  if (pressed) {
    key_down(code);
  } else {
    key_up(code);
  }
}

void special_key_event(int glut_key, bool pressed) {
  for (const special_key& entry : special_keys) {
    if (entry.glut_key != glut_key) continue;
    if (pressed) {
      key_down(entry.code);
    } else {
      key_up(entry.code);
    }
    return;
  }
}

}  // namespace rt
