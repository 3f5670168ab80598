// The terminal front end: the same runtime and calculator shown in the
// current terminal with ncurses instead of a window.
#pragma once

#include "frame/frame.h"

namespace rt {

// Takes the terminal for the program (ncurses and the terminal's modes, the
// resize and wake-up descriptors, pictures drawn as they are published)
// and gives the front end that the program's entry runs with: message boxes
// drawn in the terminal, every end of the process through the main thread,
// which gives the terminal back, and the terminal's event loop. Without a
// usable terminal on standard input and output, says so on standard error
// and ends the process with status 1.
front_end open_terminal();

}  // namespace rt
