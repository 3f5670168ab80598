// The velocity-profile calculator: its 49 numbered statements, variables,
// arrays and arithmetic.
#pragma once

namespace rt {

// Runs the calculator once, on the program thread; never returns.
[[noreturn]] void calculator_main();

}  // namespace rt
