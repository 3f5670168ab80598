// The terminal front end: ncurses set-up, the event loop on the main thread
// (keys, resize, drawing, requests from other threads), and the way out
// that gives the terminal back as it was.
//
// Sections: state | colours | drawing | keys | way out | event loop | entry
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "calculator/calculator.h"
#include "core/core.h"
#include "display/display.h"
#include "frame/frame.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "terminal/terminal_parts.h"
#include "terminal/terminal_state.h"

namespace rt {

// ==== State =========================================================================

terminal_state& terminal() {
  static terminal_state state;
  return state;
}

bool on_terminal_thread() { return std::this_thread::get_id() == terminal().owner; }

namespace {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr int poll_ms = 10;    // the longest a key or a change waits
constexpr int alt_wait_ms = 20;  // Escape and a character sent together are Alt+character
constexpr int escape_delay_ms = 25;

bool big_enough() { return COLS >= screen_columns && LINES >= screen_rows; }

// ==== Colours =======================================================================

void start_colours(terminal_state& state) {
  if (!has_colors() || start_color() == ERR) {
    state.depth = colour_depth::none;
    return;
  }
  const bool direct = tigetflag(const_cast<char*>("RGB")) > 0 && COLORS >= 0x1000000;
  state.depth = choose_colour_depth(COLORS, direct, can_change_color());
  state.blink = (termattrs() & A_BLINK) != 0;
}

// After a palette change: the 16 colours again, and the pairs made anew.
void load_palette(terminal_state& state, const uint32_t* palette) {
  if (state.depth == colour_depth::none) return;
  reset_color_pairs();
  for (auto& row : state.pairs) row.fill(-1);
  if (state.depth != colour_depth::changeable) return;
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = palette[i];
    auto level = [&](int shift) { return static_cast<int>(((rgb >> shift) & 0xFF) * 1000 / 255); };
    init_extended_color(16 + i, level(16), level(8), level(0));
  }
}

int pair_for(terminal_state& state, const uint32_t* palette, int foreground, int background) {
  if (state.depth == colour_depth::none) return 0;
  int& pair = state.pairs[static_cast<size_t>(foreground)][static_cast<size_t>(background)];
  if (pair < 0) {
    pair = alloc_pair(terminal_colour(palette[foreground], foreground, state.depth),
                      terminal_colour(palette[background], background, state.depth));
    if (pair < 0) pair = 0;
  }
  return pair;
}

// ==== Drawing =======================================================================

void put_cell(terminal_state& state, const uint32_t* palette, int column, int row, screen_cell cell) {
  const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode[cell.character]), 0};
  const int pair = pair_for(state, palette, cell.attribute & 15, (cell.attribute >> 4) & 7);
  const attr_t attributes = (cell.attribute & 0x80) && state.blink ? A_BLINK : A_NORMAL;
  cchar_t shown;
  setcchar(&shown, text, attributes, static_cast<short>(pair), nullptr);
  // The bottom-right cell cannot advance the cursor; ncurses draws it all the same.
  mvwadd_wch(stdscr, row, column, &shown);
}

void show_cursor(terminal_state& state, const screen_cursor& cursor, int width, int height) {
  int visibility = 0;
  if (!state.box && cursor.visible && cursor.cell.column >= 0 && cursor.cell.column < width &&
      cursor.cell.row >= 0 && cursor.cell.row < height) {
    // A tall block shows as the terminal's block cursor, anything else as its usual one.
    visibility = cursor.stop - cursor.start >= 3 ? 2 : 1;
    wmove(stdscr, cursor.cell.row, cursor.cell.column);
  }
  if (visibility != state.cursor_visibility) {
    curs_set(visibility);
    state.cursor_visibility = visibility;
  }
}

void show_size_notice() {
  werase(stdscr);
  mvwaddnstr(stdscr, 0, 0, "Please make the terminal at least 80 x 25 to see the program.", COLS);
  if (terminal().cursor_visibility != 0) curs_set(0);
  terminal().cursor_visibility = 0;
  wnoutrefresh(stdscr);
}

}  // namespace

void draw_screen(bool forget) {
  terminal_state& state = terminal();
  if (forget) state.watcher.forget();
  if (!big_enough()) {
    if (!state.too_small) {
      state.too_small = true;
      show_size_notice();
    }
  } else {
    if (state.too_small) {
      state.too_small = false;
      werase(stdscr);
      state.watcher.forget();
    }
    const screen_changes& changes = state.watcher.look();
    if (state.watcher.is_text()) {
      const uint32_t* palette = state.watcher.seen_palette();
      const int width = std::min(state.watcher.width(), screen_columns);
      const int height = std::min(state.watcher.height(), screen_rows);
      if (changes.everything) {
        load_palette(state, palette);
        for (int row = 0; row < height; ++row) {
          for (int column = 0; column < width; ++column) {
            put_cell(state, palette, column, row, state.watcher.seen(column, row));
          }
        }
      } else {
        for (const cell_position& cell : changes.cells) {
          if (cell.column < width && cell.row < height) {
            put_cell(state, palette, cell.column, cell.row, state.watcher.seen(cell.column, cell.row));
          }
        }
      }
      show_cursor(state, changes.cursor, width, height);
    }
    wnoutrefresh(stdscr);
  }
  if (state.box) {
    touchwin(state.box);
    wnoutrefresh(state.box);
  }
  doupdate();
}

// ==== Keys ==========================================================================

namespace {

void deliver(const std::vector<key_event>& events) {
  for (const key_event& event : events) {
    if (event.pressed) {
      key_down(event.code);
    } else {
      key_up(event.code);
    }
  }
}

// One input from ncurses to the runtime. Alt+key arrives as Escape followed
// at once by the key.
void take_input(int kind, wint_t input) {
  if (kind == KEY_CODE_YES) {
    if (input == KEY_RESIZE) {
      draw_screen(true);
      return;
    }
    deliver(function_key_events(static_cast<int>(input), keyname(static_cast<int>(input))));
    return;
  }
  bool alt = false;
  if (input == 27) {
    wint_t next = 0;
    wtimeout(stdscr, alt_wait_ms);
    const int next_kind = wget_wch(stdscr, &next);
    wtimeout(stdscr, poll_ms);
    if (next_kind == OK) {
      alt = true;
      input = next;
    } else if (next_kind == KEY_CODE_YES) {
      deliver(character_key_events(27, false));
      take_input(next_kind, next);
      return;
    }
  }
  deliver(character_key_events(static_cast<char32_t>(input), alt));
}

}  // namespace

// ==== Way out =======================================================================

void restore_terminal() {
  terminal_state& state = terminal();
  if (!state.started || state.restored.exchange(true)) return;
  curs_set(1);
  endwin();
  std::fflush(stdout);
}

namespace {

// Every end of the process passes here (exit_process). The terminal
// belongs to the main thread: another thread asks it to restore the
// terminal and end the process, and waits.
void end_in_order(int code) {
  terminal_state& state = terminal();
  if (on_terminal_thread()) {
    restore_terminal();
    return;
  }
  state.exit_code.store(code);
  state.exit_requested.store(true);
  // The loop answers within a poll; a main thread that is stuck must not
  // keep the process alive, so after a while the terminal is given back here.
  for (int waited = 0; waited < 2000; waited += 10) sleep_ms(10);
  restore_terminal();
}

}  // namespace

void serve_exit_request() {
  terminal_state& state = terminal();
  if (!state.exit_requested.load()) return;
  restore_terminal();
  std::fflush(nullptr);
  _exit(state.exit_code.load());
}

// ==== Event loop ====================================================================

bool terminal_gone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

namespace {

[[noreturn]] void terminal_loop(int, char**) {
  wtimeout(stdscr, poll_ms);
  draw_screen(true);
  for (;;) {
    serve_requests();
    wint_t input = 0;
    const int kind = wget_wch(stdscr, &input);
    if (kind != ERR) {
      take_input(kind, input);
    } else if (terminal_gone()) {
      // Nobody can answer any more: the end, as by the window's close button.
      control().close_requested.fetch_or(1);
      sleep_ms(poll_ms);
    }
    draw_screen(false);
  }
}

}  // namespace

// ==== Entry =========================================================================

void run_in_terminal(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  terminal_state& state = terminal();
  state.owner = std::this_thread::get_id();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("velocity_profile: --terminal needs a terminal on standard input and output\n", stderr);
    std::exit(1);
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    std::fputs("velocity_profile: this terminal cannot be used (is TERM set?)\n", stderr);
    std::exit(1);
  }
  state.started = true;
  // Raw mode passes Ctrl+C and Ctrl+S (flow control off) as keys.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(escape_delay_ms);
  start_colours(state);
  curs_set(0);
  state.cursor_visibility = 0;

  set_exit_function(end_in_order);
  set_alert_function(terminal_alert);
  set_key_state_function(nullptr);  // a terminal tells nothing of held keys or lock toggles
  run_program(argc, argv, calculator_main, terminal_loop);
}

}  // namespace rt
