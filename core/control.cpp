// The cross-thread flags, the request for a frame pass, and the reset of core.
#include "core/core.h"
#include "core/internal.h"
#include "platform/platform.h"

namespace rt {

control_flags& control() {
  static control_flags flags;
  return flags;
}

display_control& display_flags() {
  static display_control flags;
  return flags;
}

void request_frame() {
  std::atomic<uint32_t>& requests = display_flags().frame_requests;
  requests.fetch_add(1);
  wake_waiters(requests);
}

void reset_core() {
  control_flags& flags = control();
  flags.statement_event = 0;
  flags.paused = 0;
  flags.exit_requested = 0;
  flags.closing = 0;
  flags.close_requested = 0;
  flags.close_trapped = 0;
  flags.thread_state = 0;
  flags.threads_started = 0;

  display_control& display = display_flags();
  display.autodisplay = 1;
  display.compare_valid = 0;
  display.frame_counter = 0;
  display.frame_pass_done = 0;
  display.full_screen_request = -1;
  display.full_screen_mode = 0;
  display.full_screen_smooth = 0;
  display.refresh_pixel_frame = 0;
  display.frame_requests = 0;

  errors().runtime_error = 0;
  errors().error_line = 0;

  reset_strings();
  reset_memory();
  init_palettes();
  init_font_sizes();
}

}  // namespace rt
