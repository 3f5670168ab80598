// The process entry of the velocity-profile calculator: the command line,
// then the chosen mode. The batch command, the help and the version run
// here; the window and the terminal front end are loaded from their module
// (interactive.cpp), so that only they pay for their libraries.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "app/app.h"
#include "app/interactive.h"
#include "compute/compute.h"
#include "messages/messages.h"
#include "platform/platform.h"

namespace {

// The window and the terminal front end, from their module.
int run_interactive(int argc, char** argv, rt::interactive_mode mode) {
  std::string error;
  void* entry = rt::module_entry(rt::interactive_module, rt::interactive_entry_name, error);
  if (entry == nullptr) {
    std::fprintf(stderr, "velocity_profile: %s\n", error.c_str());
    return 1;
  }
  const std::string no_display = rt::no_display_message(std::getenv("DISPLAY"));
  return reinterpret_cast<rt::interactive_entry>(entry)(argc, argv, mode, no_display.c_str());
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
    std::fprintf(stderr, "velocity_profile: %s%s%s\n", rt::translate("write error"), error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  open_closed_standard_descriptors();
  // The help, the messages and the batch command's outputs in the user's
  // language.
  rt::use_environment_locale();
  rt::open_message_catalog(rt::executable_path());
  rt::command_line command = rt::parse_command_line(argc, argv);
  switch (command.mode) {
    case rt::run_mode::finished:
      std::fputs(command.output.c_str(), stdout);
      std::fputs(command.error.c_str(), stderr);
      return close_standard_output(static_cast<int>(command.status));
    case rt::run_mode::compute:
      return close_standard_output(rt::run_compute(command.compute));
    case rt::run_mode::terminal:
      std::setlocale(LC_ALL, "C");  // the interactive program starts as it always has; it takes its own
      return run_interactive(argc, argv, rt::interactive_mode::terminal);
    case rt::run_mode::window:
      std::setlocale(LC_ALL, "C");
      break;
  }
  return run_interactive(argc, argv, rt::interactive_mode::window);
}
