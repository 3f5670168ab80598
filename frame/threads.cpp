// The three worker threads: the program thread, the timer cycle, and the
// housekeeping cycle with the shutdown that ends the process.
//
// Sections: program thread | timer thread | housekeeping thread | shutdown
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
  flags.statement_event.store(1, std::memory_order_seq_cst);
  while (flags.thread_state.load(std::memory_order_acquire) != all_threads_stopped) {
    sleep_ms(16);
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
  uint32_t cycle = 0;
  for (;;) {
    // No timer events are enabled, so the time in seconds is only taken.
    [[maybe_unused]] double seconds = static_cast<double>(clock_ms()) * 0.001;
    ++cycle;
    sleep_ms(cycle % 4 == 0 ? 1 : 0);
    if (flags.closing.load(std::memory_order_acquire) != 0) {
      flags.thread_state.fetch_or(timer_thread_ended, std::memory_order_acq_rel);
      return;
    }
  }
}

// ==== Housekeeping thread ======================================================

void housekeeping_thread_main() {
  control_flags& flags = control();
  display_control& display = display_flags();
  const frame_state& state = frame();
  bool frame_pass = false;
  for (;;) {
    if (flags.close_requested.load(std::memory_order_acquire) != 0 &&
        flags.close_trapped.load(std::memory_order_acquire) == 0) {
      shutdown();
    }
    store_timer_ticks(timer_ticks_at(clock_ms(), state.time_base_clock, state.time_base_of_day));
    sleep_ms(15);
    sleep_ms(1);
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
