#include "compute/compute.h"

#include <cstdio>

namespace rt {

int run_compute(const compute_options&) {
  std::fputs("velocity_profile: compute is not built yet\n", stderr);
  return 1;
}

const char* compute_input_help() { return ""; }

}  // namespace rt
