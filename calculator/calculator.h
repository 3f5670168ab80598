// The velocity-profile calculator: its 49 numbered statements, variables
// and arrays (its arithmetic is the kernel's).
#pragma once

namespace rt {

struct front_end;  // frame/frame.h

// The program's one entry, for every front end: start-up, the calculator on
// the program thread, and the front end's loop on the calling (main) thread.
[[noreturn]] void run_calculator(int argc, char** argv, const front_end& face);

// Runs the calculator once, on the program thread; never returns.
[[noreturn]] void calculator_main();

// Forgets the calculator's variables, arrays and loop records (tests).
void reset_calculator();

}  // namespace rt
