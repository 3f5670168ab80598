// The program frame: start-up and the threads, statement boundaries and the
// runtime-error dialog, and the end of the program.
//
// Sections: start-up and threads | statement events | program end | reset
#pragma once

#include <cstdint>

#include "core/core.h"
#include "platform/platform.h"
#include "text/text.h"

namespace rt {

// ==== Start-up and threads =========================================================

// The program's entry function, run on the program thread.
using program_entry = void (*)();

// The empty string that an empty print statement prints: the runtime's own
// once start-up has made it, an empty stand-in before.
const rt_string* empty_print_text();

// The main thread's loop once the runtime's threads run: the freeglut
// window, the terminal's loop, or a loop without a window (the page,
// tests). It does not return while the process lives.
using window_runner = void (*)(int argc, char** argv);

// A window runner without a window: the main thread sleeps until the
// process ends.
[[noreturn]] void headless_window_loop(int argc, char** argv);

// What a front end (the window, the terminal, the page) plugs into the
// runtime. A function left nullptr keeps the platform's as installed.
struct front_end {
  alert_function show_alert = nullptr;             // message boxes, from any thread
  exit_function end_process = nullptr;             // every end of the process passes here
  window_runner main_loop = headless_window_loop;  // the main thread's loop
};

// Start-up on the calling (main) thread up to and including the start of the
// program, timer and housekeeping threads; returns then. Used by run_program
// and by headless runs of the whole program (tests), once per process.
void start_runtime(int argc, char** argv, program_entry program);

// Installs the front end's functions, then start_runtime, then its main
// loop (if that ever returns, the process ends with code 0).
[[noreturn]] void run_program(int argc, char** argv, program_entry program, const front_end& face);

// ==== Statement events =============================================================

// The boundary handler: the wait while the Pause key holds the program, stop when closing, the error dialog.
void handle_statement_event(uint32_t statement_number);
// The runtime-error dialog for the pending error at error_line().
void report_error();
// The message of a runtime error number, or "Unprintable error".
const char* error_message(uint32_t code);

// After every statement: the screen as the statement left it is published,
// then one test of statement_event.
inline void statement_boundary(uint32_t statement_number) {
  publish_screen();
  if (statement_event_posted()) {
    handle_statement_event(statement_number);
  }
}

// ==== Program end ==================================================================

// The closing prompt on the bottom row, then the wait for a key.
[[noreturn]] void end_program();
// The one way the program thread stops; it sleeps until the process exits.
[[noreturn]] void stop_program_thread();

// ==== Reset ==========================================================================

// Puts the frame state back to its start (tests). Threads, once started,
// cannot be taken back: whole runs belong in child processes.
void reset_frame();

}  // namespace rt
