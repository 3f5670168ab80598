// frame_update on the 80 x 25 text screen (640 x 400 frame): unchanged,
// one cell changed, every cell changed (each change published first, as the
// program thread does); a plain copy of one frame's bytes
// is the reference for what a changed screen must at least cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/core.h"
#include "display/display.h"
#include "text/text.h"
#include "tests/display/hand_page.h"

namespace {

constexpr size_t frame_bytes = 640 * 400 * 4;  // 1,024,000

// A hand-made 80 x 25 display page and a stand-in for the display callback.
struct screen : rt::testing::hand_page {
  screen() {
    rt::reset_core();
    rt::reset_display();
    rt::init_palettes();
    rt::init_font_sizes();
    rt::init_fonts();
    make(80, 25, 16);
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
    rt::publish_screen();
    rt::frame_update();  // the first frame is always drawn in full
    show_newest();
  }
  ~screen() {
    rt::show_record(nullptr);
    rt::reset_display();
    rt::reset_text();
  }

  // Shows the newest ready frame and frees the others, so a slot is always free.
  static void show_newest() {
    rt::frame_slot* slots = rt::frame_slots();
    rt::frame_slot* newest = nullptr;
    for (int i = 0; i < rt::frame_slot_count; ++i) {
      if (slots[i].state == rt::slot_ready && (!newest || slots[i].frame_number > newest->frame_number)) {
        newest = &slots[i];
      }
    }
    if (!newest) return;
    for (int i = 0; i < rt::frame_slot_count; ++i) {
      if (&slots[i] != newest && slots[i].state != rt::slot_free) slots[i].state = rt::slot_free;
    }
    newest->state = rt::slot_displayed;
  }

};

void copy_one_frame(benchmark::State& state) {
  std::vector<uint8_t> from(frame_bytes, 1), to(frame_bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), frame_bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame_bytes));
}
BENCHMARK(copy_one_frame);

void frame_update_unchanged(benchmark::State& state) {
  screen s;
  for (auto _ : state) {
    rt::frame_update();
    screen::show_newest();
  }
  if (rt::frame_slots()[0].state == rt::slot_ready) state.SkipWithError("a frame was made");
}
BENCHMARK(frame_update_unchanged);

void frame_update_one_cell(benchmark::State& state) {
  screen s;
  uint8_t character = 0;
  for (auto _ : state) {
    s.cells[2 * (12 * 80 + 40)] = ++character;
    rt::publish_screen();
    rt::frame_update();
    screen::show_newest();
  }
}
BENCHMARK(frame_update_one_cell);

void frame_update_every_cell(benchmark::State& state) {
  screen s;
  uint8_t attribute = 0x07;
  for (auto _ : state) {
    attribute ^= 0x08;  // every cell's attribute changes
    for (size_t i = 1; i < s.cells.size(); i += 2) s.cells[i] = attribute;
    rt::publish_screen();
    rt::frame_update();
    screen::show_newest();
  }
}
BENCHMARK(frame_update_every_cell);

}  // namespace
