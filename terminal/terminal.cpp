// The terminal front end: ncurses set-up, the event loop on the main thread
// (keys, resize, drawing, requests from other threads), and the way out
// that gives the terminal back as it was.
//
// Sections: state | colours | drawing | keys | way out | event loop | entry
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/core.h"
#include "display/display.h"
#include "frame/frame.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "terminal/terminal.h"
#include "terminal/terminal_parts.h"
#include "terminal/terminal_state.h"
#include "text/text.h"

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
constexpr int fewest_rows = 20;  // fewer rows than this show the size notice
constexpr int draw_gap_ms = 10;  // pictures published faster than this are drawn this often
constexpr int gone_wait_ms = 10;  // a terminal that hung up is looked at again this soon
constexpr int hand_over_ms = 2;  // keys waiting for room in the key buffer look again this soon
// The read-ahead queue stops reading the terminal when it holds this many
// keys; further bytes wait in the terminal.
constexpr size_t queue_limit = 65536;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sequences written around ncurses: the terminal's own modes that it does
// not know of. Written straight to the terminal after ncurses' output.
void send(const char* text) {
  std::fflush(stdout);
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, left);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    text += written;
    left -= static_cast<size_t>(written);
  }
}

constexpr const char* paste_on = "\x1b[?2004h";
constexpr const char* paste_off = "\x1b[?2004l";
constexpr const char* cursor_shape_default = "\x1b[0 q";

bool wide_enough() { return COLS >= screen_columns; }
bool big_enough() { return wide_enough() && LINES >= fewest_rows; }
int shown_rows() { return std::min(LINES, screen_rows); }

// ==== Colours =======================================================================

// The terminal sets its colours with xterm's OSC 4: the palette is written
// exactly, and only the entries set are reset at the end.
bool sets_colours_by_osc() {
  const char* initialize = tigetstr(const_cast<char*>("initc"));
  return initialize != nullptr && initialize != reinterpret_cast<char*>(-1) &&
         std::strncmp(initialize, "\x1b]4;", 4) == 0;
}

void start_colours(terminal_state& state) {
  if (!has_colors() || start_color() == ERR) {
    state.depth = colour_depth::none;
    return;
  }
  const bool direct = tigetflag(const_cast<char*>("RGB")) > 0 && COLORS >= 0x1000000;
  state.depth = choose_colour_depth(COLORS, direct, can_change_color() || sets_colours_by_osc());
  state.blink = (termattrs() & A_BLINK) != 0;
}

// After a palette change: the 16 colours again, and the pairs made anew.
void load_palette(terminal_state& state, const uint32_t* palette) {
  if (state.depth == colour_depth::none) return;
  reset_color_pairs();
  for (auto& row : state.pairs) row.fill(-1);
  if (state.depth != colour_depth::changeable) return;
  if (sets_colours_by_osc()) {
    std::string text;
    for (int i = 0; i < 16; ++i) text += palette_entry_sequence(16 + i, palette[i]);
    send(text.c_str());
  } else {
    for (int i = 0; i < 16; ++i) {
      const colour_levels levels = terminal_colour_levels(palette[i]);
      init_extended_color(16 + i, levels.red, levels.green, levels.blue);
    }
  }
  state.palette_set = true;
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
  mvwadd_wch(stdscr, row - state.view_top, column, &shown);
}

// The view follows the cursor, and an open box, when the terminal shows
// fewer than the screen's 25 rows. True when it moved.
bool follow(terminal_state& state, const screen_cursor& cursor) {
  const int rows = shown_rows();
  const int top = state.view_top;
  int wanted = std::clamp(state.view_top, 0, screen_rows - rows);
  // A hidden cursor (a wait for any key) still marks where the program writes.
  if (cursor.cell.row >= 0 && cursor.cell.row < screen_rows) {
    if (cursor.cell.row < wanted) wanted = cursor.cell.row;
    if (cursor.cell.row >= wanted + rows) wanted = cursor.cell.row - rows + 1;
  }
  if (state.box_layout) {
    if (state.box_row < wanted) wanted = state.box_row;
    if (state.box_row + state.box_height > wanted + rows) wanted = state.box_row + state.box_height - rows;
  }
  state.view_top = std::clamp(wanted, 0, screen_rows - rows);
  return state.view_top != top;
}

// Rows hidden above or below are marked right of the screen, where no cell
// of the screen is, when the terminal is wider than 80 columns (even one
// column more shows the arrow).
void mark_hidden_rows(const terminal_state& state) {
  if (COLS <= screen_columns || shown_rows() >= screen_rows) return;
  const int rows = shown_rows();
  const int below = screen_rows - rows - state.view_top;
  for (int row = 0; row < rows; ++row) {
    wmove(stdscr, row, screen_columns);
    wclrtoeol(stdscr);
  }
  const auto mark = [&](int row, wchar_t arrow, int count) {
    if (count <= 0) return;
    const std::wstring text = arrow + (L" " + std::to_wstring(count) + L" more");
    mvwaddnwstr(stdscr, row, screen_columns, text.c_str(), COLS - screen_columns);
  };
  // Arrows where the character set has them.
  const bool arrows = MB_CUR_MAX > 1;
  wattrset(stdscr, A_REVERSE);
  mark(0, arrows ? L'\u2191' : L'^', state.view_top);
  mark(rows - 1, arrows ? L'\u2193' : L'v', below);
  wattrset(stdscr, A_NORMAL);
}

void show_cursor(terminal_state& state, const screen_cursor& cursor, int width) {
  int visibility = 0;
  const int row = cursor.cell.row - state.view_top;
  if (!state.box && cursor.visible && cursor.cell.column >= 0 && cursor.cell.column < width && row >= 0 &&
      row < shown_rows()) {
    visibility = 1;
    wmove(stdscr, row, cursor.cell.column);
    // The window's cursor blinks; a tall block shows as a block, any other
    // shape as an underline (DECSCUSR 1 and 3).
    state.wanted_cursor_shape = cursor.stop - cursor.start >= 3 ? 1 : 3;
  }
  if (visibility != state.cursor_visibility) {
    curs_set(visibility);
    state.cursor_visibility = visibility;
  }
}

}  // namespace

std::string size_notice(int columns) {
  const std::string text = "Please make the terminal at least 80 columns wide and 20 rows high to see the program.";
  // Wrapped at spaces to the terminal's width (a word longer than a line is cut).
  const size_t width = static_cast<size_t>(std::max(columns, 1));
  std::string wrapped;
  size_t line_length = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, std::min(end - start, width));
    if (line_length > 0 && line_length + 1 + word.size() > width) {
      wrapped += '\n';
      line_length = 0;
    } else if (line_length > 0) {
      wrapped += ' ';
      ++line_length;
    }
    wrapped += word;
    line_length += word.size();
    start = end + 1;
  }
  return wrapped;
}

namespace {

void show_size_notice() {
  werase(stdscr);
  const std::string notice = size_notice(COLS);
  int row = 0;
  size_t start = 0;
  while (start < notice.size() && row < LINES) {
    const size_t end = notice.find('\n', start);
    const std::string line = notice.substr(start, end == std::string::npos ? std::string::npos : end - start);
    mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (terminal().cursor_visibility != 0) curs_set(0);
  terminal().cursor_visibility = 0;
  wnoutrefresh(stdscr);
}

}  // namespace

void draw_screen(bool forget) {
  terminal_state& state = terminal();
  state.drawn_generation = newest_screen_generation();
  state.drawn_ms = now_ms();
  if (forget) state.watcher.forget();
  if (!big_enough()) {
    if (!state.too_small || forget) {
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
      const bool moved = follow(state, changes.cursor);
      if (changes.everything || moved) {
        if (changes.everything) load_palette(state, palette);
        for (int row = state.view_top; row < std::min(height, state.view_top + shown_rows()); ++row) {
          for (int column = 0; column < width; ++column) {
            put_cell(state, palette, column, row, state.watcher.seen(column, row));
          }
        }
        mark_hidden_rows(state);
        if (moved) place_box();
      } else {
        for (const cell_position& cell : changes.cells) {
          if (cell.column < width && cell.row >= state.view_top && cell.row < state.view_top + shown_rows() &&
              cell.row < height) {
            put_cell(state, palette, cell.column, cell.row, state.watcher.seen(cell.column, cell.row));
          }
        }
      }
      show_cursor(state, changes.cursor, width);
    }
    wnoutrefresh(stdscr);
  }
  if (state.box) {
    touchwin(state.box);
    wnoutrefresh(state.box);
  }
  doupdate();
  if (state.wanted_cursor_shape != state.cursor_shape) {
    state.cursor_shape = state.wanted_cursor_shape;
    send(("\x1b[" + std::to_string(state.cursor_shape) + " q").c_str());
  }
}

// ==== Keys ==========================================================================

void deliver(const std::vector<key_event>& events) {
  for (const key_event& event : events) hand_over_key(event.code, event.pressed);
}

namespace {

volatile sig_atomic_t resize_pipe_write = -1;

void note_resize(int) {
  const int saved = errno;
  const char byte = 1;
  if (resize_pipe_write >= 0) {
    [[maybe_unused]] const ssize_t written = write(resize_pipe_write, &byte, 1);
  }
  errno = saved;
}

void apply_resize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  terminal().view_top = 0;
  werase(stdscr);
  place_box();
  draw_screen(true);
}

}  // namespace

void wake_terminal() {
  const int descriptor = terminal().wake_descriptor;
  if (descriptor < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
}

namespace {

// The program thread has published a picture: the loop, if it sleeps, wakes
// to draw it (one write while it sleeps, none while it is awake).
void note_publication() {
  if (terminal().sleeping.exchange(false)) wake_terminal();
}

}  // namespace

namespace {

// How long until a picture published since the last drawing is due to be
// drawn: 0 at once, -1 when there is none.
int64_t ms_to_draw() {
  const terminal_state& state = terminal();
  if (newest_screen_generation() == state.drawn_generation) return -1;
  return std::max<int64_t>(state.drawn_ms + draw_gap_ms - now_ms(), 0);
}

}  // namespace

void draw_if_changed() {
  if (ms_to_draw() == 0) draw_screen(false);
}

void read_input(int timeout_ms, bool take_bytes, std::vector<decoded_input>& out) {
  terminal_state& state = terminal();
  // Set before the look at the generation: a picture published after the
  // look finds the loop sleeping and wakes it.
  state.sleeping.store(true);
  const int64_t draw_due = ms_to_draw();
  int wait = draw_due >= 0 ? static_cast<int>(std::min<int64_t>(draw_due, timeout_ms)) : timeout_ms;
  const int decoder_wait = state.decoder->wait_ms();
  if (decoder_wait >= 0) {
    wait = static_cast<int>(std::clamp<int64_t>(state.last_byte_ms + decoder_wait - now_ms(), 0, wait));
  }
  // The close signals' pipe stays readable after the first one: watched until then.
  pollfd watched[4] = {{STDIN_FILENO, static_cast<short>(take_bytes && !state.input_ended ? POLLIN : 0), 0},
                       {state.resize_pipe[0], POLLIN, 0},
                       {state.wake_descriptor, POLLIN, 0},
                       {close_signal_received() ? -1 : close_signal_descriptor(), POLLIN, 0}};
  const int ready = poll(watched, 4, wait);
  state.sleeping.store(false);
  if (ready > 0) {
    if (watched[2].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = read(state.wake_descriptor, &count, sizeof count);
    }
    if (watched[1].revents & POLLIN) {
      char bytes[64];
      while (read(state.resize_pipe[0], bytes, sizeof bytes) > 0) {
      }
      apply_resize();
    }
    if (take_bytes && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char bytes[4096];
      const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
      if (count > 0) {
        state.decoder->feed(std::string_view(bytes, static_cast<size_t>(count)), out);
        state.last_byte_ms = now_ms();
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        state.input_ended = true;
      }
    }
  }
  if (state.decoder->wait_ms() >= 0 && now_ms() - state.last_byte_ms >= state.decoder->wait_ms()) {
    state.decoder->time_out(out);
  }
}

namespace {

// Keys leave the read-ahead queue in order, while the key buffer has room:
// a paste of any length goes in whole.
void hand_over_queued(terminal_state& state) {
  while (!state.queued.empty() && key_buffer_has_room()) {
    deliver(state.queued.front().events);
    state.queued.pop_front();
  }
}

void act_on(terminal_state& state, std::vector<decoded_input>& decoded) {
  for (decoded_input& input : decoded) {
    switch (input.kind) {
      case input_kind::at_once:
        deliver(input.events);
        break;
      case input_kind::suspend:
        suspend_program();
        break;
      case input_kind::keys:
        state.queued.push_back(std::move(input));
        break;
    }
  }
}

}  // namespace

// ==== Way out =======================================================================

namespace {

// The terminal's modes that ncurses does not give back.
void leave_modes() {
  std::string text = paste_off;
  text += cursor_shape_default;
  if (terminal().palette_set && sets_colours_by_osc()) text += palette_reset_sequence(16, 16);
  const char* keypad_off = tigetstr(const_cast<char*>("rmkx"));
  if (keypad_off && keypad_off != reinterpret_cast<char*>(-1)) text += keypad_off;
  send(text.c_str());
}

void enter_modes() {
  std::string text = paste_on;
  const char* keypad_on = tigetstr(const_cast<char*>("smkx"));
  if (keypad_on && keypad_on != reinterpret_cast<char*>(-1)) text += keypad_on;
  send(text.c_str());
}

}  // namespace

void restore_terminal() {
  terminal_state& state = terminal();
  if (!state.started || state.restored.exchange(true)) return;
  curs_set(1);
  endwin();
  leave_modes();
  std::fflush(stdout);
}

void suspend_program() {
  terminal_state& state = terminal();
  curs_set(1);
  endwin();
  leave_modes();
  // Stopped with the programs it was started with, as by the terminal's own
  // Ctrl+Z; the shell then has the terminal until fg.
  struct sigaction stop {}, before {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &before);
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &before, nullptr);
  // Continued (fg): the modes again and everything redrawn.
  enter_modes();
  state.cursor_shape = -1;
  state.cursor_visibility = -1;
  state.palette_set = false;
  clearok(curscr, TRUE);
  apply_resize();
}

namespace {

// The terminal as it was, then the end with the code.
[[noreturn]] void restore_and_end(int code) {
  restore_terminal();
  std::fflush(nullptr);
  _exit(code);
}

// How long another thread's end waits for the main thread to end the process.
constexpr int main_thread_end_ms = 2000;

// Every end of the process passes here (exit_process), and the process ends
// here. The terminal belongs to the main thread: another thread asks it to
// restore the terminal and end the process, and waits.
[[noreturn]] void end_in_order(int code) {
  terminal_state& state = terminal();
  if (!on_terminal_thread()) {
    state.exit_code.store(code);
    state.exit_requested.store(true);
    wake_terminal();
    // The loop answers at once; a main thread that is stuck must not keep
    // the process alive, so after a while the terminal is given back here.
    sleep_ms(main_thread_end_ms);
  }
  restore_and_end(code);
}

}  // namespace

void serve_exit_request() {
  terminal_state& state = terminal();
  if (state.exit_requested.load()) restore_and_end(state.exit_code.load());
}

// ==== Event loop ====================================================================

bool terminal_gone() {
  terminal_state& state = terminal();
  if (state.input_ended) return true;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

namespace {

[[noreturn]] void terminal_loop(int, char**) {
  terminal_state& state = terminal();
  // An arithmetic fault signal sent to the process must reach a thread
  // other than this one: its box is drawn here.
  sigset_t fault;
  sigemptyset(&fault);
  sigaddset(&fault, SIGFPE);
  pthread_sigmask(SIG_BLOCK, &fault, nullptr);
  draw_screen(true);
  for (;;) {
    serve_requests();
    hand_over_queued(state);
    std::vector<decoded_input> decoded;
    read_input(state.queued.empty() ? idle_wait_ms : hand_over_ms, state.queued.size() < queue_limit, decoded);
    act_on(state, decoded);
    hand_over_queued(state);
    if (terminal_gone()) {
      // Nobody can answer any more: the end, as by the window's close button.
      request_close(close_by_window);
      sleep_ms(gone_wait_ms);
    }
    draw_if_changed();
  }
}

}  // namespace

// ==== Entry =========================================================================

front_end open_terminal() {
  rt::use_environment_locale();
  terminal_state& state = terminal();
  state.owner = std::this_thread::get_id();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("velocity_profile: --terminal needs a terminal on standard input and output\n", stderr);
    std::exit(1);
  }
  const char* name = std::getenv("TERM");
  switch (check_terminal()) {
    case terminal_fitness::unknown:
      std::fputs("velocity_profile: this terminal cannot be used (is TERM set?)\n", stderr);
      std::exit(1);
    case terminal_fitness::no_cursor_addressing:
      std::fprintf(stderr,
                   "velocity_profile: the terminal '%s' cannot place the cursor; --terminal needs a full-screen "
                   "terminal (such as TERM=xterm-256color)\n",
                   name ? name : "");
      std::exit(1);
    case terminal_fitness::usable:
      break;
  }
  // Resizes are noted here (before ncurses, which then leaves SIGWINCH alone).
  if (pipe2(state.resize_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    resize_pipe_write = state.resize_pipe[1];
    struct sigaction action {};
    action.sa_handler = note_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
  }
  state.wake_descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  set_publication_listener(note_publication);
  // The terminal draws the published pictures themselves: the blink's frame
  // passes make no pixel frames (each was a copy of a megabyte).
  set_frame_pass_handler(frame_pass_without_pixels);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    std::fputs("velocity_profile: this terminal cannot be used (is TERM set?)\n", stderr);
    std::exit(1);
  }
  state.started = true;
  state.decoder = std::make_unique<input_decoder>(name);
  // Raw mode passes Ctrl+C, Ctrl+S and Ctrl+Z (flow control off) as keys.
  raw();
  noecho();
  nonl();
  start_colours(state);
  curs_set(0);
  state.cursor_visibility = 0;
  enter_modes();

  // A terminal tells nothing of held keys or lock toggles: the platform's
  // fallback (nothing held, no lock on) stays.
  front_end face;
  face.show_alert = terminal_alert;
  face.end_process = end_in_order;
  face.main_loop = terminal_loop;
  return face;
}

}  // namespace rt
