// The velocity-profile calculator: its 49 numbered statements, variables,
// arrays and arithmetic.
#pragma once

namespace rt {

// Runs the calculator once, on the program thread; never returns.
[[noreturn]] void calculator_main();

// Forgets the calculator's variables, arrays and loop records (tests).
void reset_calculator();

}  // namespace rt
