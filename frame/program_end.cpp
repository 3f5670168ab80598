// The end of the program: the closing prompt, the wait for a key, and the
// stop of the program thread that hands the end of the process to the
// housekeeping thread.
#include <chrono>

#include "core/core.h"
#include "frame/frame.h"
#include "frame/startup_parts.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "text/text.h"

namespace rt {

namespace {

// The longest wait between two looks into the key buffer at the prompt: a
// key and the shutdown both wake the wait before.
constexpr int key_poll_ms = 1000;

// Takes one key from the key buffer; false when it was empty.
bool take_key() {
  uint32_t mark = temporaries_mark();
  bool got_key = read_key()->length != 0;
  free_temporaries(mark);
  return got_key;
}

}  // namespace

void end_program() {
  // From now on a close request ends the process at once.
  trap_close_requests(false);

  set_dest(get_display());
  int32_t rows = page_text_rows(write_page());
  set_print_window(rows, rows, rows_given);
  // A new line in the one-row window scrolls it: the bottom row is cleared.
  uint32_t mark = temporaries_mark();
  print_text(empty_print_text(), with_new_line);
  print_text(string_from_text("Press any key to continue"), no_new_line);
  free_temporaries(mark);

  // Keys typed before the prompt was shown do not end the program. The
  // arrival count is taken before each look into the buffer, so that the
  // wait below wakes for a key that arrives after the last look.
  uint32_t arrivals = key_arrival_count();
  while (take_key()) {
    sleep_ms(0);
    arrivals = key_arrival_count();
  }
  set_automatic_frames(automatic_frame_mode::on);

  for (;;) {
    wait_for_key_arrival(arrivals, key_poll_ms);
    if (closing()) stop_program_thread();
    arrivals = key_arrival_count();
    if (take_key()) break;
  }

  request_exit();
  request_frame();  // the housekeeping thread ends the program at once
  stop_program_thread();
}

void stop_program_thread() {
  mark_thread_stopped(program_thread_stopped);
  // The housekeeping thread sets closing when the shutdown begins; the
  // process exit then ends this thread wherever it sleeps.
  wait_for_closing();
  for (;;) sleep_ms(60000);
}

}  // namespace rt
