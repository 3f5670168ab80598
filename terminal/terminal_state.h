// Private to terminal/: the front end's process-wide state, one struct with
// one owner (terminal()), and the hand-over of requests to the main thread.
#pragma once

#include <curses.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "display/display.h"
#include "terminal/terminal_parts.h"

namespace rt {

struct message_box;

// A message box asked for by another thread, answered on the main thread.
struct alert_request {
  const char* text = nullptr;
  const char* caption = nullptr;
  uint32_t type = 0;
  int answer = 0;
};

struct terminal_state {
  std::thread::id owner;  // the main thread: ncurses is used from it alone
  bool started = false;   // ncurses has the terminal
  std::atomic<bool> restored{false};
  colour_depth depth = colour_depth::none;
  bool blink = false;  // the terminal shows blinking text
  bool palette_set = false;  // colours 16..31 were set: reset one by one at the end
  std::array<std::array<int, 8>, 16> pairs{};  // colour pair of (foreground, background), -1 not made
  screen_watcher watcher;
  bool too_small = false;     // the size notice is shown instead of the screen
  int view_top = 0;           // the screen's first row shown (a terminal of 20 to 24 rows)
  int cursor_visibility = -1;  // as last given to curs_set
  int cursor_shape = -1;      // as last sent (DECSCUSR), -1 none yet
  int wanted_cursor_shape = -1;  // the window's: 3 blinking underline, 1 blinking block
  WINDOW* box = nullptr;      // the message box on top, or none
  message_box* box_layout = nullptr;  // what box shows
  int box_row = 0, box_height = 0;    // the box's rows over the 80 x 25 screen

  // Input: bytes decoded into keys, which wait in the read-ahead queue
  // until the key buffer has room.
  std::unique_ptr<input_decoder> decoder;
  std::deque<decoded_input> queued;
  int64_t last_byte_ms = 0;  // when the last byte came (for the decoder's time-outs)
  bool input_ended = false;  // the terminal hung up
  int resize_pipe[2] = {-1, -1};  // SIGWINCH writes a byte here
  // The loop sleeps in poll() until something is due; other threads wake it
  // through this eventfd when they publish a picture or post a request.
  int wake_descriptor = -1;
  std::atomic<bool> sleeping{false};  // the loop is in, or about to enter, its poll()
  uint64_t drawn_generation = 0;      // the newest picture when the screen was last drawn
  int64_t drawn_ms = 0;               // when it was drawn (steady clock)

  // Requests from other threads, served by the event loop.
  std::atomic<bool> exit_requested{false};
  std::atomic<int> exit_code{0};
  // One box at a time: a thread takes the turn (0 to 1), posts its request
  // and waits in wait_for_change until the answers count up; the loop
  // takes the request, shows the box and counts the answer.
  std::atomic<uint32_t> alert_turn{0};
  std::atomic<alert_request*> pending_alert{nullptr};
  std::atomic<uint32_t> alerts_answered{0};
};

terminal_state& terminal();

// The platform's alert: drawn on the main thread whichever thread asks.
int terminal_alert(const char* text, const char* caption, uint32_t type);
// Ends the process when another thread asked for it (restoring the terminal first).
void serve_exit_request();

// The longest the loop sleeps when nothing wakes it: every change it waits
// for (a key, a resize, a new picture, a request, a close signal) wakes it.
inline constexpr int idle_wait_ms = 1000;

// Wakes the loop's poll() (any thread).
void wake_terminal();
// Draws the screen when a picture was published since it was last drawn
// (at most one drawing in 10 ms; read_input wakes when the next is due).
void draw_if_changed();

// Waits up to timeout_ms for the terminal's bytes (or a resize, a wake, a
// close signal) and adds what they mean to out; take_bytes false leaves
// the bytes in the terminal. A picture not drawn yet ends the wait at once.
void read_input(int timeout_ms, bool take_bytes, std::vector<decoded_input>& out);
// Hands a Break or Pause to the runtime at once.
void deliver(const std::vector<key_event>& events);
// Ctrl+Z: the terminal given back, the process stopped; on fg all redrawn.
void suspend_program();
// Places the open box again (after a resize or a scroll of the view).
void place_box();

}  // namespace rt
