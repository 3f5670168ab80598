// The process entry of the velocity-profile calculator: the command line,
// then the chosen mode. In the window: start-up, the three worker threads,
// then the window and its event loop on the main thread.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A descriptor 0, 1 or 2 that the caller closed is opened on /dev/null
// the wrong way round (standard input for writing, the outputs for
// reading), so that nothing the program opens later takes its number and
// every use of it fails instead of going somewhere unexpected.
void open_closed_standard_descriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
    if (opened < 0) std::_Exit(1);
    if (opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

// Standard output flushed and closed, every failure reported as the core
// utilities do (a closed pipe with SIGPIPE ignored ends quietly): a full
// disk or a closed descriptor is never a success.
int close_standard_output(int status) {
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (closed && !failed_before) return status;
  const int error = errno;
  if (error != EPIPE) {
    std::fprintf(stderr, "velocity_profile: write error%s%s\n", error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  rt::command_line command = rt::parse_command_line(argc, argv);
  switch (command.mode) {
    case rt::run_mode::finished:
      std::fputs(command.output.c_str(), stdout);
      std::fputs(command.error.c_str(), stderr);
      return close_standard_output(static_cast<int>(command.status));
    case rt::run_mode::compute:
      return close_standard_output(rt::run_compute(command.compute));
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
