// The terminal front end: the same runtime and calculator shown in the
// current terminal with ncurses instead of a window.
#pragma once

namespace rt {

// Runs the program in the terminal: the terminal platform (alerts, keys),
// start-up, then the terminal's event loop on the main thread. Does not
// return while the process lives.
[[noreturn]] void run_in_terminal(int argc, char** argv);

}  // namespace rt
