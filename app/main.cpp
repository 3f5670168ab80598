// The process entry of the velocity-profile calculator: the command line,
// then the chosen mode. In the window: start-up, the three worker threads,
// then the window and its event loop on the main thread.
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "calculator/calculator.h"
#include "compute/compute.h"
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

int main(int argc, char** argv) {
  rt::command_line command = rt::parse_command_line(argc, argv);
  switch (command.mode) {
    case rt::run_mode::finished:
      std::fputs(command.output.c_str(), stdout);
      std::fputs(command.error.c_str(), stderr);
      return static_cast<int>(command.status);
    case rt::run_mode::compute:
      return rt::run_compute(command.compute);
    case rt::run_mode::terminal:
      rt::run_in_terminal(argc, argv);
    case rt::run_mode::window:
      break;
  }
  // Before any other X call: boxes and key states come from the X server.
  rt::install_x11_platform();
  // Checked before start-up, which takes up to a second and starts threads.
  if (!rt::x11_display_available(nullptr)) {
    std::fputs(rt::no_display_message(std::getenv("DISPLAY")).c_str(), stderr);
    return static_cast<int>(rt::exit_status::no_display);
  }
  rt::run_program(argc, argv, rt::calculator_main, open_program_window);
}
