// Writing the 80 x 25 text screen, the program thread's side of the display
// page: one character, one full line that scrolls the print window (24 rows
// moved, one blanked), and the whole-page copy that line entry makes twice
// for a refused keystroke.
#include <benchmark/benchmark.h>

#include <string>

#include "core/core.h"
#include "text/text.h"

namespace {

struct text_screen {
  text_screen() {
    rt::reset_core();
    rt::init_palettes();
    rt::init_font_sizes();
    rt::reset_text();
    rt::set_screen_mode(0, 0, 0, 1);
  }
  ~text_screen() {
    rt::reset_text();
    rt::reset_core();
  }
};

void print_one_character(benchmark::State& state) {
  text_screen screen;
  uint8_t byte = 'A';
  rt::rt_string character{&byte, 1, rt::string_read_only};
  for (auto _ : state) {
    rt::print_text(&character, 0);
    // Back to the start of the row before the line is full.
    if (rt::write_page().cursor_column > 79) rt::write_page().cursor_column = 1;
  }
}
BENCHMARK(print_one_character);

void print_line_and_scroll(benchmark::State& state) {
  text_screen screen;
  std::string line(80, 'x');
  rt::rt_string text{reinterpret_cast<uint8_t*>(line.data()), 80, rt::string_read_only};
  for (auto _ : state) rt::print_text(&text, 1);
}
BENCHMARK(print_line_and_scroll);

void copy_whole_page(benchmark::State& state) {
  text_screen screen;
  const int32_t copy = rt::copy_image(rt::get_dest(), 0, 0);
  for (auto _ : state) rt::copy_page(copy, rt::get_display());
  benchmark::ClobberMemory();
}
BENCHMARK(copy_whole_page);

}  // namespace
