// A display page made by hand, without the page table: blank cells in light
// grey on black, the default palette, the cursor at (1, 1) shaped as the
// default underline and visible. Shared by the display tests and the
// frame-production benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"
#include "text/text.h"

namespace rt::testing {

struct hand_page {
  std::vector<uint8_t> cells;
  std::vector<uint32_t> palette;
  screen_page page;

  // Builds the page and makes it the display page.
  void make(int width, int height, int font) {
    cells.assign(static_cast<size_t>(width) * height * 2, 0);
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    palette.assign(default_palette_256(), default_palette_256() + 256);
    page = screen_page{};
    page.valid = 1;
    page.text_mode = 1;
    page.mode = 0;
    page.width = static_cast<uint16_t>(width);
    page.height = static_cast<uint16_t>(height);
    page.font = font;
    page.data = cells.data();
    page.palette = palette.data();
    page.cursor_column = 1;
    page.cursor_row = 1;
    page.cursor_visible = 1;
    page.cursor_start = 4;
    page.cursor_stop = 4;
    show_record(&page);
  }
};

}  // namespace rt::testing
