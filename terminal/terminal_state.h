// Private to terminal/: the front end's process-wide state, one struct with
// one owner (terminal()), and the hand-over of requests to the main thread.
#pragma once

#include <curses.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "display/display.h"
#include "terminal/terminal_parts.h"

namespace rt {

// A message box asked for by another thread, answered on the main thread.
struct alert_request {
  const char* text = nullptr;
  const char* caption = nullptr;
  uint32_t type = 0;
  int answer = 0;
  bool done = false;
};

struct terminal_state {
  std::thread::id owner;  // the main thread: ncurses is used from it alone
  bool started = false;   // ncurses has the terminal
  std::atomic<bool> restored{false};
  colour_depth depth = colour_depth::none;
  bool blink = false;  // the terminal shows blinking text
  std::array<std::array<int, 8>, 16> pairs{};  // colour pair of (foreground, background), -1 not made
  screen_watcher watcher;
  bool too_small = false;     // the size notice is shown instead of the screen
  int cursor_visibility = -1;  // as last given to curs_set
  WINDOW* box = nullptr;      // the message box on top, or none

  // Requests from other threads, served by the event loop.
  std::atomic<bool> exit_requested{false};
  std::atomic<int> exit_code{0};
  std::mutex alert_lock;
  std::condition_variable alert_answered;
  alert_request* pending_alert = nullptr;
  std::mutex one_alert_at_a_time;
};

terminal_state& terminal();

// The platform's alert: drawn on the main thread whichever thread asks.
int terminal_alert(const char* text, const char* caption, uint32_t type);
// Ends the process when another thread asked for it (restoring the terminal first).
void serve_exit_request();

}  // namespace rt
