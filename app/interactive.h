// Private to app/: the entry of the program's module of interactive modes
// (velocity_profile_interactive.so), the window and the terminal front end
// with every library they bring. The program loads it only for those
// modes, so the batch command, the help and the version start without them.
#pragma once

namespace rt {

enum class interactive_mode : int { window = 0, terminal = 1 };

// Runs the calculator in the mode; comes back only when the window mode finds
// no X display, after printing no_display_message, with the exit status.
using interactive_entry = int (*)(int argc, char** argv, interactive_mode mode, const char* no_display_message);

inline constexpr const char* interactive_module = "velocity_profile_interactive.so";
inline constexpr const char* interactive_entry_name = "velocity_profile_interactive";

}  // namespace rt
