#include "terminal/terminal.h"

#include <cstdio>
#include <cstdlib>

namespace rt {

void run_in_terminal(int, char**) {
  std::fputs("velocity_profile: the terminal front end is not built yet\n", stderr);
  std::exit(1);
}

}  // namespace rt
