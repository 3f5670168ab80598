// The process entry: the command line that chooses between the calculator in
// its window, the calculator in this terminal and the batch command.
#pragma once

#include <string>

#include "compute/compute.h"

namespace rt {

// Exit statuses of the command line itself (the modes have their own).
enum class exit_status : int {
  success = 0,        // help or version shown
  no_display = 1,     // window mode without an X display, as every failed start
  wrong_command = 2,  // an unknown option or a wrong value
};

enum class run_mode {
  window,    // no arguments: the interactive calculator in its window
  terminal,  // --terminal: the interactive calculator in this terminal
  compute,   // compute: profiles from files
  finished,  // help, version or a wrong command line: print and exit
};

struct command_line {
  run_mode mode = run_mode::window;
  compute_options compute;                     // for run_mode::compute
  std::string output;                          // for standard output (help, version)
  std::string error;                           // for standard error, one line
  exit_status status = exit_status::success;  // for run_mode::finished
};

// Reads the arguments; touches no window, terminal or file.
command_line parse_command_line(int argc, const char* const* argv);

// "velocity_profile X.Y.Z", the project's version.
const char* version_text();

// The one line printed when window mode finds no X display (display_name
// null: $DISPLAY is not set).
std::string no_display_message(const char* display_name);

}  // namespace rt
