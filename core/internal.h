// Private to core: the words behind the control flags and the pending
// error, and the resets of each core structure.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/core.h"

namespace rt {

// The cross-thread flags: single 32-bit words, so that a thread can sleep
// on one in wait_for_change.
struct control_flags {
  std::atomic<int32_t> statement_event{0};  // something to handle at the next boundary
  std::atomic<uint32_t> paused{0};          // 1 while the Pause key holds the program
  std::atomic<int32_t> exit_requested{0};   // the program asks to be ended
  std::atomic<uint32_t> closing{0};         // the shutdown has begun
  std::atomic<int32_t> close_requested{0};  // close_by_window | close_by_break
  std::atomic<int32_t> close_trapped{0};    // the program takes close requests itself
  std::atomic<uint32_t> thread_state{0};    // the bits of the threads that stopped
};
control_flags& control();

// Frame production's shared values.
struct display_control {
  std::atomic<automatic_frame_mode> autodisplay{automatic_frame_mode::on};
  std::atomic<int32_t> compare_valid{0};         // change detection may be used
  std::atomic<int32_t> frame_counter{0};         // frame passes; bit 3 is the blink phase
  std::atomic<full_screen_state> full_screen_request{full_screen_state::no_request};  // waits for the next redraw
  std::atomic<full_screen_state> full_screen_mode{full_screen_state::windowed};
  std::atomic<int32_t> full_screen_smooth{0};    // linear filtering in full screen
  std::atomic<uint32_t> frame_requests{0};       // counts requests for a frame pass at once
};
display_control& display_flags();
// Waited on as words like the others.
static_assert(sizeof(std::atomic<automatic_frame_mode>) == 4 && std::atomic<automatic_frame_mode>::is_always_lock_free);
static_assert(sizeof(std::atomic<full_screen_state>) == 4 && std::atomic<full_screen_state>::is_always_lock_free);

struct error_state {
  std::atomic<uint32_t> runtime_error{0};  // the pending error number, 0 none
  std::atomic<uint32_t> error_line{0};     // the statement at whose boundary it is reported
};
error_state& errors();

void reset_strings();
void reset_memory();

}  // namespace rt
