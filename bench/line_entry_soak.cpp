// A soak of the real line entry, headless: entry cycles of a digit, a
// refused letter, Backspace that takes the digit back, and Enter (10,000 by
// default, or the number given), with the resident memory after the first
// cycle and after every tenth of the run. Ends with code 1 when an entry
// did not store what it should.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "keyboard/keyboard.h"
#include "platform/scripted.h"
#include "text/text.h"

namespace {

constexpr int32_t backspace = 8;
constexpr int32_t enter = 13;

long resident_kb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One cycle; the four keys wait in the key buffer (it holds 15), so the
// entry takes them at its own pace. True when it stored 0.
bool entry_cycle() {
  float value = 1.0f;
  for (int32_t key : {int32_t{'7'}, int32_t{'x'}, backspace, enter}) {
    rt::key_down(key);
    rt::key_up(key);
  }
  rt::set_input_target(1, rt::input_target{rt::type_single, &value});
  rt::input_values(1, 1);
  return value == 0.0f && !rt::error_pending();
}

}  // namespace

int main(int argc, char** argv) {
  const long cycles = argc > 1 ? std::atol(argv[1]) : 10000;
  rt::reset_core();
  rt::init_palettes();
  rt::init_font_sizes();
  rt::reset_text();
  rt::set_screen_mode(0, 0, 0, 1);
  rt::install_scripted_key_states({});
  rt::reset_keyboard();

  // The first cycle makes the scratch pages and the string area.
  if (!entry_cycle()) return 1;
  const long first = resident_kb();
  std::printf("resident after the first cycle: %ld kB\n", first);
  const auto start = std::chrono::steady_clock::now();
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    if (!entry_cycle()) {
      std::printf("cycle %ld stored a wrong value\n", cycle);
      return 1;
    }
    if (cycles >= 10 && cycle % (cycles / 10) == 0) std::printf("after %ld cycles: %ld kB\n", cycle, resident_kb());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long last = resident_kb();
  std::printf("%ld cycles in %.1f s; resident %ld kB before, %ld kB after (%+ld kB)\n", cycles, seconds, first, last,
              last - first);
  return 0;
}
