// Message boxes drawn in the terminal: a box in the middle of the screen
// with the caption on its top border, the message and its buttons. What the
// box says and what its keys do is the platform's alert_box; here it is
// laid out in cells, drawn and given the terminal's keys. Any thread may ask
// for one; the main thread draws it and reads the keys.
//
// Sections: layout | drawing | keys | the box | hand-over
#include <curses.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal_parts.h"
#include "terminal/terminal_state.h"

namespace rt {

// ==== Layout ========================================================================

struct message_box {
  alert_box model;
  int width = 0, height = 0;  // in cells, border included
};

namespace {

constexpr int button_width = 8;  // "[  OK  ]"
constexpr int button_gap = 2;

message_box lay_out(const char* text, const char* caption, uint32_t type) {
  message_box box;
  box.model = make_alert_box(text, caption, type);
  const alert_box& model = box.model;
  int inner = static_cast<int>(model.caption.size()) + 4;
  for (const auto& line : model.lines) inner = std::max(inner, static_cast<int>(line.size()) + 2);
  const int buttons = static_cast<int>(model.buttons.size()) * (button_width + button_gap) - button_gap + 2;
  inner = std::max({inner, buttons, 24});
  box.width = inner + 2;
  // Border, message, a blank row, the buttons, border.
  box.height = static_cast<int>(model.lines.size()) + 4;
  return box;
}

// ==== Drawing =======================================================================

void draw_box(WINDOW* window, const message_box& layout) {
  const alert_box& box = layout.model;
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
    const bool focused = static_cast<size_t>(i) == box.focused;
    if (focused) wattron(window, A_REVERSE);
    mvwaddnstr(window, height - 2, std::max(1, x), label, width - 2);
    if (focused) wattroff(window, A_REVERSE);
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

// The runtime's keys as the box's keys.
box_key box_key_of(const std::vector<key_event>& events) {
  const pressed_key key = key_of(events);
  switch (key.code) {
    case key_enter:
      return box_key::enter;
    case ' ':
      return box_key::space;
    case key_tab:
      return key.shift ? box_key::shift_tab : box_key::tab;
    case key_arrow_right:
      return box_key::right;
    case key_arrow_left:
      return box_key::left;
    case key_escape:
      return box_key::escape;
    case 'y':
    case 'Y':
      return box_key::letter_y;
    case 'n':
    case 'N':
      return box_key::letter_n;
    default:
      return box_key::other;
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
      answer = box.model.unattended_answer();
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
          answer = box.model.press(box_key_of(input.events));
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
  // Looks again now and then, though a change always wakes the waiter.
  constexpr std::chrono::milliseconds look_again{100};
  uint32_t free = 0;
  while (!state.alert_turn.compare_exchange_strong(free, 1)) {
    wait_for_change(state.alert_turn, free, look_again);
    free = 0;
  }
  alert_request request{text, caption, type};
  const uint32_t answered = state.alerts_answered.load();
  state.pending_alert.store(&request);
  wake_terminal();
  while (state.alerts_answered.load() == answered) wait_for_change(state.alerts_answered, answered, look_again);
  state.alert_turn.store(0);
  wake_waiters(state.alert_turn);
  return request.answer;
}

void serve_requests() {
  serve_exit_request();
  terminal_state& state = terminal();
  alert_request* request = state.pending_alert.exchange(nullptr);
  if (!request) return;
  request->answer = run_alert_box(request->text, request->caption, request->type);
  // The asker may leave (and its request go) as soon as the count moves.
  state.alerts_answered.fetch_add(1);
  wake_waiters(state.alerts_answered);
}

}  // namespace rt
