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

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal_parts.h"
#include "terminal/terminal_state.h"

namespace rt {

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

namespace {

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

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// The box stands in the middle of the 80 x 25 screen, wherever the screen
// is shown; over the size notice, in the middle of the terminal.
WINDOW* open_window_for(terminal_state& state, const message_box& box) {
  const int height = std::min(box.height, LINES);
  const int width = std::min(box.width, COLS);
  state.box_row = (screen_rows - box.height) / 2;
  state.box_height = box.height;
  if (height < 3 || width < 3) return nullptr;
  const bool screen_shown = COLS >= screen_columns && LINES >= 20;
  const int row = screen_shown ? state.box_row - state.view_top : (LINES - height) / 2;
  const int column = screen_shown ? (screen_columns - width) / 2 : (COLS - width) / 2;
  return newwin(height, width, std::clamp(row, 0, LINES - height), std::max(column, 0));
}

// ==== Keys ==========================================================================

// The key pressed (the last press that is no modifier) and whether Shift was held.
struct pressed_key {
  int32_t code = 0;
  bool shift = false;
};

pressed_key key_of(const std::vector<key_event>& events) {
  pressed_key key;
  for (const key_event& event : events) {
    if (!event.pressed) continue;
    if (event.code == key_left_shift) {
      key.shift = true;
    } else if (event.code != key_left_ctrl && event.code != key_left_alt) {
      key.code = event.code;
    }
  }
  return key;
}

// Enter or Space press the focused button, Tab and the arrows move the
// focus, Y and N answer a Yes/No box. Escape is OK in an OK box; a Yes/No
// box has no Cancel, so Escape does nothing there. 0 goes on.
int answer_for_key(message_box& box, const std::vector<key_event>& events) {
  const int count = static_cast<int>(box.buttons.size());
  const pressed_key key = key_of(events);
  switch (key.code) {
    case key_enter:
    case ' ':
      return box.buttons[static_cast<size_t>(box.focused)].answer;
    case key_tab:
      box.focused = (box.focused + (key.shift ? count - 1 : 1)) % count;
      return 0;
    case key_arrow_right:
      box.focused = (box.focused + 1) % count;
      return 0;
    case key_arrow_left:
      box.focused = (box.focused + count - 1) % count;
      return 0;
    case key_escape:
      return box.yes_no ? 0 : alert_answer_ok;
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

void place_box() {
  terminal_state& state = terminal();
  if (!state.box_layout) return;
  if (state.box) delwin(state.box);
  state.box = open_window_for(state, *state.box_layout);
  if (state.box) draw_box(state.box, *state.box_layout);
}

int run_alert_box(const char* text, const char* caption, uint32_t type) {
  terminal_state& state = terminal();
  message_box box = lay_out(text, caption, type);
  const int unattended_answer = box.yes_no ? alert_answer_no : alert_answer_ok;
  // A box shown before the program's loop began.
  WINDOW* outer_box = state.box;
  message_box* outer_layout = state.box_layout;
  const int outer_row = state.box_row, outer_height = state.box_height;
  state.box = nullptr;
  state.box_layout = &box;
  place_box();
  // The view shows the box's rows.
  draw_screen(true);
  int answer = 0;
  while (answer == 0) {
    serve_exit_request();
    // A signal asked the program to end, or the terminal has gone: nobody
    // is there to answer.
    if (close_signal_received() || terminal_gone()) {
      answer = unattended_answer;
      break;
    }
    draw_if_changed();
    std::vector<decoded_input> decoded;
    read_input(idle_wait_ms, true, decoded);
    for (decoded_input& input : decoded) {
      if (answer != 0) {
        // Keys typed after the answer are the program's.
        if (input.kind == input_kind::keys) state.queued.push_back(std::move(input));
        continue;
      }
      switch (input.kind) {
        case input_kind::at_once:
          // Break is recorded: the program ends as soon as the box is answered.
          for (const key_event& event : input.events) {
            if (event.code == key_break) {
              deliver(input.events);
              break;
            }
          }
          break;
        case input_kind::suspend:
          suspend_program();
          break;
        case input_kind::keys:
          answer = answer_for_key(box, input.events);
          if (answer == 0 && state.box) {
            draw_box(state.box, box);
            draw_screen(false);
          }
          break;
      }
    }
  }
  if (state.box) delwin(state.box);
  state.box = outer_box;
  state.box_layout = outer_layout;
  state.box_row = outer_row;
  state.box_height = outer_height;
  // The screen underneath, exactly as the program has it now.
  touchwin(stdscr);
  state.cursor_visibility = -1;
  draw_screen(true);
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
  wake_terminal();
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
