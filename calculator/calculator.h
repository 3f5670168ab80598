// The velocity-profile calculator: its 49 numbered statements, variables
// and arrays (its arithmetic is the kernel's).
#pragma once

namespace rt {

// Runs the calculator once, on the program thread; never returns.
[[noreturn]] void calculator_main();

// Forgets the calculator's variables, arrays and loop records (tests).
void reset_calculator();

}  // namespace rt
