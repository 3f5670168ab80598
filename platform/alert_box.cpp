// The message box that every front end draws: its lines, its buttons and
// what its keys do.
#include "platform/platform.h"

namespace rt {

namespace {

// The low bits of a box type: 0 OK only, 4 Yes and No.
constexpr uint32_t buttons_mask = 0xF;
constexpr uint32_t yes_no_buttons = 4;

std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> lines(1);
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n') {
      lines.emplace_back();
    } else if (*p != '\r') {
      lines.back().push_back(*p);
    }
  }
  return lines;
}

}  // namespace

alert_box make_alert_box(const char* text, const char* caption, uint32_t type) {
  alert_box box;
  box.caption = caption ? caption : "";
  box.lines = split_lines(text);
  box.yes_no = (type & buttons_mask) == yes_no_buttons;
  if (box.yes_no) {
    box.buttons = {{"Yes", alert_answer_yes}, {"No", alert_answer_no}};
  } else {
    box.buttons = {{"OK", alert_answer_ok}};
  }
  return box;
}

int alert_box::press(box_key key) {
  const size_t count = buttons.size();
  switch (key) {
    case box_key::enter:
    case box_key::space:
      return buttons[focused].answer;
    case box_key::tab:
    case box_key::right:
      focused = (focused + 1) % count;
      return 0;
    case box_key::shift_tab:
    case box_key::left:
      focused = (focused + count - 1) % count;
      return 0;
    case box_key::escape:
    case box_key::close_button:
      return yes_no ? 0 : alert_answer_ok;
    case box_key::letter_y:
      return yes_no ? alert_answer_yes : 0;
    case box_key::letter_n:
      return yes_no ? alert_answer_no : 0;
    case box_key::other:
      return 0;
  }
  return 0;
}

int alert_box::unattended_answer() const { return yes_no ? alert_answer_no : alert_answer_ok; }

}  // namespace rt
