// The three worker threads: the program thread, the timer cycle, and the
// housekeeping cycle with the shutdown that ends the process.
//
// Sections: program thread | timer thread | housekeeping thread | shutdown
#include <chrono>

#include "display/display.h"
#include "frame/frame.h"
#include "frame/startup_parts.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"

namespace rt {

namespace {

// Sets closing before statement_event, so that a boundary that sees the
// event also sees closing; waits for the program and timer threads and
// ends the process.
[[noreturn]] void shutdown() {
  control_flags& flags = control();
  flags.closing.store(1, std::memory_order_seq_cst);
  wake_waiters(flags.closing);
  flags.statement_event.store(1, std::memory_order_seq_cst);
  // A line entry or the closing prompt waiting for a key sees closing now.
  wake_key_waiters();
  // Each stopping thread sets its bit and wakes this wait.
  for (uint32_t state = flags.thread_state.load(std::memory_order_acquire); state != all_threads_stopped;
       state = flags.thread_state.load(std::memory_order_acquire)) {
    wait_for_change(flags.thread_state, state, std::chrono::hours(1));
  }
  exit_process(frame().exit_code);
}

}  // namespace

// ==== Program thread ===========================================================

void program_thread_main() {
  frame().program();
  // A program that simply returns ends like one that reached its last
  // statement without a closing prompt.
  control().exit_requested.store(1, std::memory_order_release);
  stop_program_thread();
}

// ==== Timer thread =============================================================

void timer_thread_main() {
  control_flags& flags = control();
  // No timer events are enabled in this program, so there is nothing to
  // look for: the thread sleeps until the shutdown wakes it.
  while (flags.closing.load(std::memory_order_acquire) == 0) wait_for_change(flags.closing, 0, std::chrono::hours(1));
  flags.thread_state.fetch_or(timer_thread_ended, std::memory_order_acq_rel);
  wake_waiters(flags.thread_state);
}

// ==== Housekeeping thread ======================================================

namespace {

// Sleeps for span; a frame pass asked for meanwhile (request_frame) is made
// at once. These passes come between the regular ones and are not counted
// in frame_counter, so the cursor keeps its blink rate.
void sleep_making_requested_frames(std::chrono::microseconds span, uint32_t& requests_served) {
  display_control& display = display_flags();
  const auto end = std::chrono::steady_clock::now() + span;
  for (;;) {
    const uint32_t requests = display.frame_requests.load(std::memory_order_acquire);
    if (requests != requests_served) {
      requests_served = requests;
      if (display.autodisplay.load(std::memory_order_acquire) != 0) frame_update();
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    wait_for_change(display.frame_requests, requests, left);
  }
}

}  // namespace

void housekeeping_thread_main() {
  control_flags& flags = control();
  display_control& display = display_flags();
  const frame_state& state = frame();
  bool frame_pass = false;
  uint32_t requests_served = display.frame_requests.load(std::memory_order_acquire);
  for (;;) {
    if (flags.close_requested.load(std::memory_order_acquire) != 0 &&
        flags.close_trapped.load(std::memory_order_acquire) == 0) {
      shutdown();
    }
    store_timer_ticks(timer_ticks_at(clock_ms(), state.time_base_clock, state.time_base_of_day));
    // 15 ms and 1 ms, in one wait.
    sleep_making_requested_frames(std::chrono::milliseconds(16), requests_served);
    if (flags.exit_requested.load(std::memory_order_acquire) != 0) shutdown();
    frame_pass = !frame_pass;
    if (frame_pass) {
      if (display.autodisplay.load(std::memory_order_acquire) != 0) frame_update();
      // The blink phase counts frame passes, made or not.
      display.frame_counter.fetch_add(1, std::memory_order_acq_rel);
    } else {
      sync_lock_keys();
    }
  }
}

}  // namespace rt
