// The window and the terminal front end as the program's module: the
// calculator in this terminal, or, in the window, start-up, the three worker
// threads, then the window and its event loop on the main thread. Every
// library here is the module's own copy; the program only read the command
// line before handing over.
#include <cstdio>

#include "app/app.h"
#include "app/interactive.h"
#include "calculator/calculator.h"
#include "display/gl/gl.h"
#include "frame/frame.h"
#include "keyboard/keyboard.h"
#include "platform/x11/x11.h"
#include "terminal/terminal.h"

namespace {

void pause_key(bool pressed) {
  if (pressed) {
    rt::key_down(rt::key_pause);
  } else {
    rt::key_up(rt::key_pause);
  }
}

void break_key(bool pressed) {
  if (pressed) {
    rt::key_down(rt::key_break);
  } else {
    rt::key_up(rt::key_break);
  }
}

// Runs on the main thread once the worker threads are going; does not
// come back while the process lives.
void open_program_window(int argc, char** argv) {
  rt::window_key_hooks hooks;
  hooks.character_key = rt::character_key_event;
  hooks.special_key = rt::special_key_event;
  hooks.pause_key = pause_key;
  hooks.break_key = break_key;
  rt::open_window(argc, argv, hooks);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int velocity_profile_interactive(int argc, char** argv,
                                                                                  rt::interactive_mode mode,
                                                                                  const char* no_display_message) {
  if (mode == rt::interactive_mode::terminal) rt::run_in_terminal(argc, argv);
  // Before any other X call: boxes and key states come from the X server.
  rt::install_x11_platform();
  // Checked before start-up, which takes up to a second and starts threads.
  if (!rt::x11_display_available(nullptr)) {
    std::fputs(no_display_message, stderr);
    return static_cast<int>(rt::exit_status::no_display);
  }
  rt::run_program(argc, argv, rt::calculator_main, open_program_window);
}
