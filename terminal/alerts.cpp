// Message boxes in the terminal: a box in the middle of the screen with the
// caption on its top border, the message and its buttons. Any thread may
// ask for one; the main thread draws it and reads the keys.
//
// Sections: layout | drawing | keys | the box | hand-over
#include <curses.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "terminal/terminal_parts.h"
#include "terminal/terminal_state.h"

namespace rt {
namespace {

// ==== Layout ========================================================================

struct button {
  const char* label;
  int answer;
};

struct message_box {
  std::string caption;
  std::vector<std::string> lines;
  std::vector<button> buttons;
  bool yes_no = false;
  int focused = 0;
  int width = 0, height = 0;
};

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

constexpr int button_width = 8;  // "[  OK  ]"
constexpr int button_gap = 2;

message_box lay_out(const char* text, const char* caption, uint32_t type) {
  message_box box;
  box.caption = caption ? caption : "";
  box.lines = split_lines(text);
  box.yes_no = (type & 0xF) == 4;
  if (box.yes_no) {
    box.buttons = {{"Yes", alert_answer_yes}, {"No", alert_answer_no}};
  } else {
    box.buttons = {{"OK", alert_answer_ok}};
  }
  int inner = static_cast<int>(box.caption.size()) + 4;
  for (const auto& line : box.lines) inner = std::max(inner, static_cast<int>(line.size()) + 2);
  const int buttons = static_cast<int>(box.buttons.size()) * (button_width + button_gap) - button_gap + 2;
  inner = std::max({inner, buttons, 24});
  box.width = inner + 2;
  // Border, message, a blank row, the buttons, border.
  box.height = static_cast<int>(box.lines.size()) + 4;
  return box;
}

// ==== Drawing =======================================================================

void draw_box(WINDOW* window, const message_box& box) {
  int height = 0, width = 0;
  getmaxyx(window, height, width);
  werase(window);
  wattrset(window, A_NORMAL);
  ::box(window, 0, 0);
  const std::string title = " " + box.caption + " ";
  mvwaddnstr(window, 0, std::max(1, (width - static_cast<int>(title.size())) / 2), title.c_str(), width - 2);
  for (size_t i = 0; i < box.lines.size() && static_cast<int>(i) + 1 < height - 1; ++i) {
    mvwaddnstr(window, static_cast<int>(i) + 1, 2, box.lines[i].c_str(), width - 3);
  }
  const int count = static_cast<int>(box.buttons.size());
  int x = width - 1 - (count * (button_width + button_gap) - button_gap) - 1;  // at the bottom right, as in the window
  for (int i = 0; i < count; ++i) {
    // The focused button is shown reversed: Enter and Space press it.
    char label[button_width + 1];
    const int label_length = static_cast<int>(std::strlen(box.buttons[static_cast<size_t>(i)].label));
    const int left = (button_width - 2 - label_length) / 2;
    std::snprintf(label, sizeof label, "[%*s%s%*s]", left, "", box.buttons[static_cast<size_t>(i)].label,
                  button_width - 2 - label_length - left, "");
    if (i == box.focused) wattron(window, A_REVERSE);
    mvwaddnstr(window, height - 2, std::max(1, x), label, width - 2);
    if (i == box.focused) wattroff(window, A_REVERSE);
    x += button_width + button_gap;
  }
}

WINDOW* open_window_for(const message_box& box) {
  const int height = std::min(box.height, LINES);
  const int width = std::min(box.width, COLS);
  if (height < 3 || width < 3) return nullptr;
  WINDOW* window = newwin(height, width, (LINES - height) / 2, (COLS - width) / 2);
  if (window) keypad(window, TRUE);
  return window;
}

// ==== Keys ==========================================================================

// Enter or Space press the focused button, Tab and the arrows move the
// focus, Y and N answer a Yes/No box, Escape is No (or OK); 0 goes on.
int answer_for_key(message_box& box, int kind, wint_t key) {
  const int count = static_cast<int>(box.buttons.size());
  const int escape_answer = box.yes_no ? alert_answer_no : alert_answer_ok;
  if (kind == KEY_CODE_YES) {
    switch (key) {
      case KEY_ENTER:
        return box.buttons[static_cast<size_t>(box.focused)].answer;
      case KEY_RIGHT:
        box.focused = (box.focused + 1) % count;
        return 0;
      case KEY_BTAB:
      case KEY_LEFT:
        box.focused = (box.focused + count - 1) % count;
        return 0;
      default:
        return 0;
    }
  }
  switch (key) {
    case '\r':
    case '\n':
    case ' ':
      return box.buttons[static_cast<size_t>(box.focused)].answer;
    case '\t':
      box.focused = (box.focused + 1) % count;
      return 0;
    case 27:
      return escape_answer;
    case 'y':
    case 'Y':
      return box.yes_no ? alert_answer_yes : 0;
    case 'n':
    case 'N':
      return box.yes_no ? alert_answer_no : 0;
    default:
      return 0;
  }
}

}  // namespace

// ==== The box =======================================================================

int run_alert_box(const char* text, const char* caption, uint32_t type) {
  terminal_state& state = terminal();
  message_box box = lay_out(text, caption, type);
  const int unattended_answer = box.yes_no ? alert_answer_no : alert_answer_ok;
  WINDOW* outer_box = state.box;  // a box shown before the program's loop began
  state.box = open_window_for(box);
  if (state.box) draw_box(state.box, box);
  int answer = 0;
  while (answer == 0) {
    serve_exit_request();
    // A signal asked the program to end: nobody is there to answer.
    if (close_signal_received()) {
      answer = unattended_answer;
      break;
    }
    draw_screen(false);
    wint_t key = 0;
    WINDOW* input = state.box ? state.box : stdscr;
    wtimeout(input, 10);
    const int kind = wget_wch(input, &key);
    if (kind == ERR) continue;
    if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
      // Centred again at the new size.
      if (state.box) delwin(state.box);
      state.box = open_window_for(box);
      if (state.box) draw_box(state.box, box);
      draw_screen(true);
      continue;
    }
    answer = answer_for_key(box, kind, key);
    if (answer == 0 && state.box) draw_box(state.box, box);
  }
  if (state.box) delwin(state.box);
  state.box = outer_box;
  // The screen underneath, exactly as the program has it now.
  touchwin(stdscr);
  state.cursor_visibility = -1;
  draw_screen(false);
  return answer;
}

// ==== Hand-over =====================================================================

int terminal_alert(const char* text, const char* caption, uint32_t type) {
  terminal_state& state = terminal();
  if (on_terminal_thread()) return run_alert_box(text, caption, type);
  std::lock_guard one_at_a_time(state.one_alert_at_a_time);
  std::unique_lock lock(state.alert_lock);
  alert_request request{text, caption, type};
  state.pending_alert = &request;
  state.alert_answered.wait(lock, [&] { return request.done; });
  return request.answer;
}

void serve_requests() {
  serve_exit_request();
  terminal_state& state = terminal();
  alert_request* request = nullptr;
  {
    std::lock_guard lock(state.alert_lock);
    request = state.pending_alert;
  }
  if (!request) return;
  const int answer = run_alert_box(request->text, request->caption, request->type);
  {
    std::lock_guard lock(state.alert_lock);
    request->answer = answer;
    request->done = true;
    state.pending_alert = nullptr;
  }
  state.alert_answered.notify_all();
}

}  // namespace rt
