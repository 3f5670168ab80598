// The message box every front end draws: what it says and what its keys do.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using rt::alert_answer_no;
using rt::alert_answer_ok;
using rt::alert_answer_yes;
using rt::box_key;

// The text is split at both CRLF and LF into lines, and the caption is kept as given. The yes/no
// type gives two buttons with the first one focused.
TEST(alert_box, holds_the_caption_the_lines_and_the_buttons_of_its_type) {
  const rt::alert_box yes_no = rt::make_alert_box("Line:35\r\nSubscript out of range\nContinue?", "Unhandled Error #9",
                                                   rt::alert_yes_no_system_modal);
  EXPECT_EQ(yes_no.caption, "Unhandled Error #9");
  EXPECT_EQ(yes_no.lines, (std::vector<std::string>{"Line:35", "Subscript out of range", "Continue?"}));
  ASSERT_EQ(yes_no.buttons.size(), 2u);
  EXPECT_STREQ(yes_no.buttons[0].label, "Yes");
  EXPECT_STREQ(yes_no.buttons[1].label, "No");
  EXPECT_EQ(yes_no.focused, 0u);
  EXPECT_EQ(yes_no.default_answer(), alert_answer_yes);
  // default_answer follows the focused first button, Yes, while unattended_answer is No for this
  // type. The OK boxes below give OK for both.
  EXPECT_EQ(yes_no.unattended_answer(), alert_answer_no);

  // Both OK types, with or without the system-modal variant, build the same one-button box.
  for (uint32_t type : {rt::alert_ok, rt::alert_ok_system_modal}) {
    const rt::alert_box ok = rt::make_alert_box(nullptr, nullptr, type);
    EXPECT_EQ(ok.caption, "");
    // Null text and a null caption give an empty caption and exactly one empty line, not zero
    // lines.
    EXPECT_EQ(ok.lines, std::vector<std::string>{""});
    ASSERT_EQ(ok.buttons.size(), 1u);
    EXPECT_STREQ(ok.buttons[0].label, "OK");
    EXPECT_EQ(ok.default_answer(), alert_answer_ok);
    EXPECT_EQ(ok.unattended_answer(), alert_answer_ok);
  }
}

struct key_case {
  const char* name;
  uint32_t type;
  std::vector<box_key> keys;  // the last one answers, or none does
  int answer;                 // 0: the box is still open
  // The index of the focused button after every key has been pressed, checked whether or not the
  // box answered.
  size_t focused;
};

// gtest calls this to print a parameter, so failing rows show their name rather than the struct's
// bytes.
void PrintTo(const key_case& c, std::ostream* out) { *out << c.name; }

class alert_box_keys : public ::testing::TestWithParam<key_case> {};

// Keys are pressed in order, and press returns 0 while the box stays open. Every key but the last
// must keep it open, so a row where an earlier key answers fails at that key.
TEST_P(alert_box_keys, answer_as_the_box_says) {
  const key_case& c = GetParam();
  rt::alert_box box = rt::make_alert_box("text", "caption", c.type);
  int answer = 0;
  for (size_t i = 0; i < c.keys.size(); ++i) {
    answer = box.press(c.keys[i]);
    if (i + 1 < c.keys.size()) {
      ASSERT_EQ(answer, 0) << "key " << i;
    }
  }
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(box.focused, c.focused);
}

constexpr uint32_t ok = rt::alert_ok;
constexpr uint32_t yes_no = rt::alert_yes_no_system_modal;

// On a yes/no box, Tab moves focus from Yes (0) to No (1). Tab twice wraps back to Yes, and
// Shift+Tab from Yes lands on No. Escape and the close button answer an OK box but leave a yes/no
// box open. The lambda makes each row's name its test name.
INSTANTIATE_TEST_SUITE_P(
    keys, alert_box_keys,
    ::testing::Values(key_case{"ok_by_enter", ok, {box_key::enter}, alert_answer_ok, 0},
                      key_case{"ok_by_space", ok, {box_key::space}, alert_answer_ok, 0},
                      key_case{"ok_by_escape", ok, {box_key::escape}, alert_answer_ok, 0},
                      key_case{"ok_by_the_close_button", ok, {box_key::close_button}, alert_answer_ok, 0},
                      key_case{"ok_ignores_y_and_n", ok, {box_key::letter_y, box_key::letter_n}, 0, 0},
                      key_case{"ok_keeps_its_one_button_focused", ok, {box_key::tab, box_key::left}, 0, 0},
                      key_case{"yes_by_enter", yes_no, {box_key::enter}, alert_answer_yes, 0},
                      key_case{"yes_by_y", yes_no, {box_key::letter_y}, alert_answer_yes, 0},
                      key_case{"no_by_n", yes_no, {box_key::letter_n}, alert_answer_no, 0},
                      key_case{"no_by_tab_and_space", yes_no, {box_key::tab, box_key::space}, alert_answer_no, 1},
                      key_case{"yes_by_tab_twice", yes_no, {box_key::tab, box_key::tab, box_key::enter},
                               alert_answer_yes, 0},
                      key_case{"no_by_shift_tab", yes_no, {box_key::shift_tab, box_key::enter}, alert_answer_no, 1},
                      key_case{"yes_by_right_and_left", yes_no, {box_key::right, box_key::left, box_key::enter},
                               alert_answer_yes, 0},
                      key_case{"escape_does_nothing", yes_no, {box_key::escape}, 0, 0},
                      key_case{"the_close_button_does_nothing", yes_no, {box_key::close_button}, 0, 0},
                      key_case{"other_keys_do_nothing", yes_no, {box_key::other}, 0, 0}),
    [](const ::testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

}  // namespace
