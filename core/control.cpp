// The cross-thread flags as operations, the request for a frame pass, and
// the reset of core.
//
// Sections: words | statement events and pause | ending | shutdown |
// frame production | reset
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "core/internal.h"
#include "platform/platform.h"

namespace rt {

// ==== Words =====================================================================

control_flags& control() {
  // A function-local static, made on the first call and shared by all threads; every word that
  // control.cpp reads or writes lives here or in display_flags.
  static control_flags flags;
  return flags;
}

display_control& display_flags() {
  static display_control flags;
  return flags;
}

// ==== Statement events and pause ===================================================

void post_statement_event() { control().statement_event.store(1, std::memory_order_seq_cst); }
bool statement_event_posted() { return control().statement_event.load(std::memory_order_acquire) != 0; }
void take_statement_event() { control().statement_event.store(0, std::memory_order_seq_cst); }

// paused is stored before the event is posted, so a thread that reacts to the event already finds
// paused at 1.
void pause_program() {
  control_flags& flags = control();
  flags.paused.store(1);
  flags.statement_event.store(1);
}

void end_pause() {
  std::atomic<uint32_t>& paused = control().paused;
  paused.store(0);
  // Waiters are woken only after paused holds 0, so they find the pause ended when they look.
  wake_waiters(paused);
}

bool program_paused() { return control().paused.load(std::memory_order_acquire) != 0; }

// Waits while paused holds 1, for at most look at a time.
void wait_while_paused(std::chrono::milliseconds look) { wait_for_change(control().paused, 1, look); }

// ==== Ending =======================================================================

void request_exit() { control().exit_requested.store(1, std::memory_order_release); }
bool exit_requested() { return control().exit_requested.load(std::memory_order_acquire) != 0; }

// fetch_or merges the bits of each request, so requests from different sources add up: 1 and then
// 2 leaves 3.
void request_close(int32_t by) { control().close_requested.fetch_or(by); }
int32_t close_requests() { return control().close_requested.load(std::memory_order_acquire); }

void trap_close_requests(bool trapped) { control().close_trapped.store(trapped ? 1 : 0, std::memory_order_release); }
bool close_requests_trapped() { return control().close_trapped.load(std::memory_order_acquire) != 0; }

// The handlers get the addresses of the two words. Both are statics, so the addresses stay valid
// for the rest of the program.
void take_close_signals() { install_close_signal_handlers(&control().close_requested, &display_flags().frame_requests); }

// ==== Shutdown =====================================================================

void begin_closing() {
  control_flags& flags = control();
  // closing is set, and its waiters woken, before the statement event is posted, so whoever reacts
  // to the event already sees closing.
  flags.closing.store(1, std::memory_order_seq_cst);
  wake_waiters(flags.closing);
  flags.statement_event.store(1, std::memory_order_seq_cst);
}

bool closing() { return control().closing.load(std::memory_order_acquire) != 0; }

// The wait is repeated because it can return after the hour or without a change; the function
// returns only once closing is non-zero.
void wait_for_closing() {
  std::atomic<uint32_t>& word = control().closing;
  while (word.load(std::memory_order_acquire) == 0) wait_for_change(word, 0, std::chrono::hours(1));
}

void mark_thread_stopped(uint32_t bit) {
  std::atomic<uint32_t>& state = control().thread_state;
  // Each thread sets only its own bit; acq_rel makes what it wrote before stopping visible to the
  // thread that sees the bit.
  state.fetch_or(bit, std::memory_order_acq_rel);
  wake_waiters(state);
}

uint32_t stopped_threads() { return control().thread_state.load(std::memory_order_acquire); }

// The loop returns only when the word equals all exactly: with all at 3, a state of 1 keeps
// waiting, and so does any bit outside all.
void wait_for_stopped_threads(uint32_t all) {
  std::atomic<uint32_t>& word = control().thread_state;
  for (uint32_t state = word.load(std::memory_order_acquire); state != all; state = word.load(std::memory_order_acquire)) {
    wait_for_change(word, state, std::chrono::hours(1));
  }
}

// ==== Frame production =============================================================

automatic_frame_mode automatic_frames() { return display_flags().autodisplay.load(std::memory_order_acquire); }
// The previous mode is returned, so a caller can put it back.
automatic_frame_mode set_automatic_frames(automatic_frame_mode mode) {
  return display_flags().autodisplay.exchange(mode, std::memory_order_acq_rel);
}

void one_more_frame_made() {
  // The mode drops to off only if it is still one_more; a mode set meanwhile by another thread is
  // left as it is.
  automatic_frame_mode one_more = automatic_frame_mode::one_more;
  display_flags().autodisplay.compare_exchange_strong(one_more, automatic_frame_mode::off);
}

bool frame_comparison_valid() { return display_flags().compare_valid.load() != 0; }
void set_frame_comparison_valid(bool valid) { display_flags().compare_valid.store(valid ? 1 : 0); }

int32_t frame_passes() { return display_flags().frame_counter.load(std::memory_order_acquire); }
void set_frame_passes(int32_t passes) { display_flags().frame_counter.store(passes, std::memory_order_release); }

full_screen_state full_screen_request() { return display_flags().full_screen_request.load(); }
void request_full_screen(full_screen_state mode) { display_flags().full_screen_request.store(mode); }
void full_screen_request_done(full_screen_state request) {
  // The request is cleared only if it is still the one just handled, so a newer request survives.
  display_flags().full_screen_request.compare_exchange_strong(request, full_screen_state::no_request);
}
full_screen_state full_screen_mode() { return display_flags().full_screen_mode.load(); }
void set_full_screen_mode(full_screen_state mode) { display_flags().full_screen_mode.store(mode); }
bool full_screen_smooth() { return display_flags().full_screen_smooth.load() != 0; }
void set_full_screen_smooth(bool smooth) { display_flags().full_screen_smooth.store(smooth ? 1 : 0); }

void request_frame() {
  std::atomic<uint32_t>& requests = display_flags().frame_requests;
  // A counter rather than a flag: a waiter compares against the count it last saw, so a request
  // made between two looks is not lost.
  requests.fetch_add(1);
  wake_waiters(requests);
}

uint32_t frame_request_count() { return display_flags().frame_requests.load(std::memory_order_acquire); }

void wait_for_frame_request(uint32_t seen, std::chrono::microseconds timeout) {
  wait_for_change(display_flags().frame_requests, seen, timeout);
}

// ==== Reset ========================================================================

void reset_control() {
  control_flags& flags = control();
  flags.statement_event = 0;
  flags.paused = 0;
  flags.exit_requested = 0;
  flags.closing = 0;
  flags.close_requested = 0;
  flags.close_trapped = 0;
  flags.thread_state = 0;

  display_control& display = display_flags();
  display.autodisplay = automatic_frame_mode::on;
  display.compare_valid = 0;
  display.frame_counter = 0;
  display.full_screen_request = full_screen_state::no_request;
  display.full_screen_mode = full_screen_state::windowed;
  display.full_screen_smooth = 0;
  display.frame_requests = 0;

  errors().runtime_error = 0;
  errors().error_line = 0;
}

namespace {

struct registered_reset {
  reset_layer layer;
  void (*reset)();
};

std::vector<registered_reset>& registered_resets() {
  static std::vector<registered_reset> resets;
  return resets;
}

}  // namespace

void register_reset(reset_layer layer, void (*reset)()) {
  std::vector<registered_reset>& resets = registered_resets();
  // upper_bound with this comparison places the new entry after every entry of its layer, so
  // layers run in ascending order and each layer runs its resets in the order they were
  // registered.
  const auto at = std::upper_bound(resets.begin(), resets.end(), layer,
                                   [](reset_layer l, const registered_reset& r) { return l < r.layer; });
  resets.insert(at, registered_reset{layer, reset});
}

void reset_runtime() {
  // Core is reset first, then every registered reset in layer order.
  reset_core();
  for (const registered_reset& entry : registered_resets()) entry.reset();
}

void reset_core() {
  reset_control();
  reset_strings();
  reset_memory();
  init_palettes();
  init_font_sizes();
}

}  // namespace rt
