// The window's keys in the runtime's key codes: character keys with their
// modifiers, freeglut's special-key numbers, and Pause and Break. The web
// page reports its keys in the same terms, so this map serves both; it has
// no window system in it.
#include "keyboard/keyboard.h"

namespace rt {
namespace {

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
    {glut_key_f1 + 0, key_f1 + 0x000}, {glut_key_f1 + 1, key_f1 + 0x100}, {glut_key_f1 + 2, key_f1 + 0x200},
    {glut_key_f1 + 3, key_f1 + 0x300}, {glut_key_f1 + 4, key_f1 + 0x400}, {glut_key_f1 + 5, key_f1 + 0x500},
    {glut_key_f1 + 6, key_f1 + 0x600}, {glut_key_f1 + 7, key_f1 + 0x700}, {glut_key_f1 + 8, key_f1 + 0x800},
    {glut_key_f1 + 9, key_f10},
    {glut_key_f11, key_f11},
    {glut_key_f12, key_f12},
    {glut_key_left, key_arrow_left},
    {glut_key_up, key_arrow_up},
    {glut_key_right, key_arrow_right},
    {glut_key_down, key_arrow_down},
    {glut_key_page_up, key_page_up},
    {glut_key_page_down, key_page_down},
    {glut_key_home, key_home},
    {glut_key_end, key_end},
    {glut_key_insert, key_insert},
    {glut_key_shift_l, key_left_shift},
    {glut_key_shift_r, key_right_shift},
    {glut_key_ctrl_l, key_left_ctrl},
    {glut_key_ctrl_r, key_right_ctrl},
    {glut_key_alt_l, key_left_alt},
    {glut_key_alt_r, key_right_alt},
};
static_assert(sizeof(special_keys) / sizeof(special_keys[0]) == 27);

}  // namespace

int32_t window_character_code(uint8_t key, int modifiers) {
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
  if (code == 127) code = key_delete;
  return code;
}

int32_t window_special_code(int glut_key) {
  for (const special_key& entry : special_keys) {
    if (entry.glut_key == glut_key) return entry.code;
  }
  return 0;
}

void character_key_event(uint8_t key, bool pressed, int modifiers) {
  hand_over_key(window_character_code(key, modifiers), pressed);
}

void special_key_event(int glut_key, bool pressed) {
  const int32_t code = window_special_code(glut_key);
  if (code != 0) hand_over_key(code, pressed);
}

void pause_key_event(bool pressed) { hand_over_key(key_pause, pressed); }

void break_key_event(bool pressed) { hand_over_key(key_break, pressed); }

}  // namespace rt
