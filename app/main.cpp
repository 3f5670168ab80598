// The process entry of the velocity-profile calculator: start-up, the three
// worker threads, then the window and its event loop on the main thread.
#include "calculator/calculator.h"
#include "display/gl/gl.h"
#include "frame/frame.h"
#include "keyboard/keyboard.h"
#include "platform/x11/x11.h"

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

int main(int argc, char** argv) {
  // Before any other X call: boxes and key states come from the X server.
  rt::install_x11_platform();
  rt::run_program(argc, argv, rt::calculator_main, open_program_window);
}
