// The three worker threads: the program thread, the timer cycle, and the
// housekeeping cycle with the shutdown that ends the process.
//
// Sections: program thread | timer thread | housekeeping thread | shutdown
#include <algorithm>
#include <chrono>

#include "display/display.h"
#include "frame/frame.h"
#include "frame/startup_parts.h"
#include "keyboard/keyboard.h"
#include "text/text.h"
#include "platform/platform.h"

namespace rt {

namespace {

// Sets closing before statement_event, so that a boundary that sees the
// event also sees closing; waits for the program and timer threads and
// ends the process.
[[noreturn]] void shutdown() {
  begin_closing();
  // A line entry or the closing prompt waiting for a key sees closing now.
  wake_key_waiters();
  // Each stopping thread sets its bit and wakes this wait.
  wait_for_stopped_threads(all_threads_stopped);
  exit_process(frame().exit_code);
}

}  // namespace

// ==== Program thread ===========================================================

void program_thread_main() {
  frame().program();
  // A program that simply returns ends like one that reached its last
  // statement without a closing prompt.
  request_exit();
  request_frame();  // the housekeeping thread ends the program at once
  stop_program_thread();
}

// ==== Timer thread =============================================================

void timer_thread_main() {
  // No timer events are enabled in this program, so there is nothing to
  // look for: the thread sleeps until the shutdown wakes it.
  wait_for_closing();
  mark_thread_stopped(timer_thread_ended);
}

// ==== Housekeeping thread ======================================================
//
// The thread sleeps until something is due: the next change of the clock
// tick count (18.2 a second), the next change of the blink phase, a frame
// asked for at once (request_frame, which close requests and close signals
// also use to wake it), or, while the screen keeps changing, the next
// regular frame pass. A pass that would find nothing new is not made.

namespace {

// The blink phase counts frame passes by the clock: one every
// frame_pass_period, eight a phase, so the cursor blinks about every 265 ms.
// Lock-key toggles are read from the system this often while keys arrive or
// the screen changes, and at least every idle_lock_sync while nothing happens.
constexpr std::chrono::milliseconds active_lock_sync{32};
constexpr std::chrono::milliseconds idle_lock_sync{250};
// After a key or a change of the screen, the thread counts as active this long.
constexpr std::chrono::milliseconds active_span{500};

}  // namespace

void housekeeping_thread_main() {
  using clock = std::chrono::steady_clock;
  const frame_state& state = frame();
  const clock::time_point start = clock::now();
  uint32_t requests_served = frame_request_count();
  uint64_t generation_drawn = 0;
  int64_t passes_drawn = -1;
  clock::time_point last_pass = start - frame_pass_period;
  clock::time_point last_lock_sync = start;
  clock::time_point last_activity = start;
  for (;;) {
    // The requests are counted before the flags are read: a request to end
    // (Break, a close) sets its flag before it counts its wake, so one that
    // this look misses changes the count and ends the wait below at once,
    // instead of waiting for the next thing due while the program goes on.
    const uint32_t requests = frame_request_count();
    if (close_requests() != 0 && !close_requests_trapped()) shutdown();
    if (exit_requested()) shutdown();

    const clock::time_point now = clock::now();
    const int64_t now_ms = clock_ms();
    store_timer_ticks(timer_ticks_at(now_ms, state.time_base_clock, state.time_base_of_day));

    // The frame passes that the clock has reached, made or not.
    const int64_t passes = (now - start) / frame_pass_period;
    set_frame_passes(static_cast<int32_t>(passes));
    const bool blink_changed = (passes >> 3) != (passes_drawn >> 3);

    const bool requested = requests != requests_served;
    requests_served = requests;
    const uint64_t generation = newest_screen_generation();
    const bool screen_changed = generation != generation_drawn;
    if (requested || screen_changed) last_activity = now;
    const bool one_more = automatic_frames() == automatic_frame_mode::one_more;
    const bool pass_due = requested || blink_changed || one_more ||
                          (screen_changed && now - last_pass >= frame_pass_period);
    if (pass_due) {
      if (automatic_frames() != automatic_frame_mode::off) frame_pass();
      generation_drawn = generation;
      passes_drawn = passes;
      last_pass = now;
    }
    const bool active = now - last_activity < active_span;
    if (now - last_lock_sync >= (active ? active_lock_sync : idle_lock_sync)) {
      sync_lock_keys();
      last_lock_sync = clock::now();
    }

    // The next thing due.
    clock::duration wait = std::chrono::milliseconds(ms_to_next_tick(now_ms, state.time_base_clock,
                                                                      state.time_base_of_day));
    wait = std::min<clock::duration>(wait, start + (((passes >> 3) + 1) << 3) * frame_pass_period - now);
    if (screen_changed && !pass_due) wait = std::min<clock::duration>(wait, last_pass + frame_pass_period - now);
    if (active) wait = std::min<clock::duration>(wait, frame_pass_period);
    const auto wait_us = std::chrono::duration_cast<std::chrono::microseconds>(wait);
    wait_for_frame_request(requests, std::max(wait_us, std::chrono::microseconds(500)));
  }
}

}  // namespace rt
