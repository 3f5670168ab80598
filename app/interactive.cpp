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

// Runs on the main thread once the worker threads are going; does not
// come back while the process lives.
void open_program_window(int argc, char** argv) {
  rt::window_key_hooks hooks;
  hooks.character_key = rt::character_key_event;
  hooks.special_key = rt::special_key_event;
  hooks.pause_key = rt::pause_key_event;
  hooks.break_key = rt::break_key_event;
  rt::open_window(argc, argv, hooks);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int velocity_profile_interactive(int argc, char** argv,
                                                                                  rt::interactive_mode mode,
                                                                                  const char* no_display_message) {
  if (mode == rt::interactive_mode::terminal) rt::run_calculator(argc, argv, rt::open_terminal());
  // Before any other X call: boxes and key states come from the X server.
  rt::install_x11_platform();
  // Checked before start-up, which takes up to a second and starts threads.
  if (!rt::x11_display_available(nullptr)) {
    std::fputs(no_display_message, stderr);
    return static_cast<int>(rt::exit_status::no_display);
  }
  // The X11 platform's boxes, and the process ends as it is.
  rt::front_end window;
  window.main_loop = open_program_window;
  rt::run_calculator(argc, argv, window);
}
