// Text rasterisation: glyph sets, colours, cell sizes, cells and the cursor.
#include <set>
#include <vector>

#include "display/state.h"
#include "display_fixture.h"

namespace rt::testing {
namespace {

using raster = display_test;

// The glyph of the letter A, one byte per row, leftmost pixel in bit 7.
constexpr uint8_t letter_a_8x16[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                       0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t letter_a_8x8[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};

// A glyph of the working buffers as bit rows.
std::vector<uint8_t> glyph_rows(const uint8_t* buffer, int glyph, int rows) {
  std::vector<uint8_t> out;
  for (int row = 0; row < rows; ++row) {
    uint8_t bits = 0;
    for (int column = 0; column < 8; ++column) {
      const uint8_t value = buffer[glyph * rows * 8 + row * 8 + column];
      EXPECT_TRUE(value == 0x00 || value == 0xFF) << "glyph " << glyph;
      if (value) bits |= 0x80 >> column;
    }
    out.push_back(bits);
  }
  return out;
}

TEST_F(raster, glyph_sets_hold_the_code_page_437_shapes) {
  struct glyph_case {
    int glyph;
    std::vector<uint8_t> rows_8x16;
    std::vector<uint8_t> rows_8x8;
  };
  const std::vector<uint8_t> blank16(16, 0x00), blank8(8, 0x00);
  const glyph_case cases[] = {
      {'A', {std::begin(letter_a_8x16), std::end(letter_a_8x16)}, {std::begin(letter_a_8x8), std::end(letter_a_8x8)}},
      {219, std::vector<uint8_t>(16, 0xFF), std::vector<uint8_t>(8, 0xFF)},  // full block
      {'_', {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {0, blank16, blank8},
      {' ', blank16, blank8},
      {255, blank16, blank8},
  };
  for (const glyph_case& c : cases) {
    SCOPED_TRACE(c.glyph);
    EXPECT_EQ(glyph_rows(font_8x16(), c.glyph, 16), c.rows_8x16);
    EXPECT_EQ(glyph_rows(font_8x8(), c.glyph, 8), c.rows_8x8);
  }
  // Every other character has a visible shape somewhere in both sets.
  for (int glyph = 1; glyph < 255; ++glyph) {
    if (glyph == ' ') continue;
    EXPECT_NE(glyph_rows(font_8x16(), glyph, 16), blank16) << glyph;
    EXPECT_NE(glyph_rows(font_8x8(), glyph, 8), blank8) << glyph;
  }
}

TEST_F(raster, text_colours_and_six_bit_components) {
  const uint32_t text_colours[16] = {
      0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
      0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
  };
  for (int i = 0; i < 16; ++i) EXPECT_EQ(default_palette_256()[i], text_colours[i]) << i;
  // The grey ramp: 6-bit levels 5, 8, 11 widen to 20, 32, 45 (11 x 255 / 63 = 44.5 rounds up).
  EXPECT_EQ(default_palette_256()[17], 0xFF141414u);
  EXPECT_EQ(default_palette_256()[18], 0xFF202020u);
  EXPECT_EQ(default_palette_256()[19], 0xFF2D2D2Du);
  EXPECT_EQ(default_palette_256()[31], 0xFFFFFFFFu);
  // Every component of every entry is a widened 6-bit level, and every entry is opaque.
  std::set<uint32_t> levels;
  for (uint32_t k = 0; k < 64; ++k) levels.insert((k * 255 * 2 + 63) / 126);
  for (int i = 0; i < 256; ++i) {
    const uint32_t colour = default_palette_256()[i];
    EXPECT_EQ(colour >> 24, 0xFFu) << i;
    for (int shift : {0, 8, 16}) EXPECT_TRUE(levels.count((colour >> shift) & 0xFF)) << i;
  }
  for (int i = 248; i < 256; ++i) EXPECT_EQ(default_palette_256()[i], 0xFF000000u) << i;
  EXPECT_EQ(default_palette_64()[0], 0xFF000000u);
  EXPECT_EQ(default_palette_64()[1 | 8], 0xFF0000FFu);  // blue AA + 55
  EXPECT_EQ(default_palette_64()[4 | 16], 0xFFAA5500u);
  EXPECT_EQ(default_palette_64()[63], 0xFFFFFFFFu);
}

TEST_F(raster, cell_sizes_of_the_built_in_fonts) {
  const std::pair<int, int> sizes[font_count] = {
      {}, {}, {}, {}, {}, {}, {}, {}, {8, 8}, {16, 8}, {}, {}, {}, {}, {8, 14}, {16, 14}, {8, 16}, {16, 16},
  };
  for (int font = 0; font < font_count; ++font) {
    EXPECT_EQ(std::make_pair(font_width(font), font_height(font)), sizes[font]) << font;
  }
}

// A frame of 3 x 3 cells filled with the marker; cells are drawn in the middle
// one, so anything written outside it shows.
struct cell_frame {
  explicit cell_frame(int font) : width(font_width(font)), height(font_height(font)),
                                  pixels(static_cast<size_t>(width) * 3 * height * 3, marker) {}
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y + height) * width * 3 + x + width]; }
  int outside_changes() const {
    int changes = 0;
    for (int y = 0; y < height * 3; ++y) {
      for (int x = 0; x < width * 3; ++x) {
        const bool inside = x >= width && x < 2 * width && y >= height && y < 2 * height;
        if (!inside && pixels[static_cast<size_t>(y) * width * 3 + x] != marker) ++changes;
      }
    }
    return changes;
  }
  int width, height;
  std::vector<uint32_t> pixels;
};

TEST_F(raster, letter_a_in_every_built_in_font) {
  struct font_case {
    int font;
    const uint8_t* rows;  // glyph rows from the top of the cell
    bool doubled;
  };
  const font_case cases[] = {
      {8, letter_a_8x8, false}, {9, letter_a_8x8, true},
      {14, letter_a_8x16 + 1, false}, {15, letter_a_8x16 + 1, true},  // rows 1 to 14
      {16, letter_a_8x16, false}, {17, letter_a_8x16, true},
  };
  for (const font_case& c : cases) {
    SCOPED_TRACE(c.font);
    cell_frame frame(c.font);
    draw_cell(frame.pixels.data(), frame.width * 3, 'A', 0x07, frame.width, frame.height, c.font,
              default_palette_256(), 0);
    EXPECT_EQ(frame.outside_changes(), 0);
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const int glyph_column = c.doubled ? x / 2 : x;
        const bool on = c.rows[y] & (0x80 >> glyph_column);
        ASSERT_EQ(frame.at(x, y), on ? 0xFFAAAAAAu : 0xFF000000u) << x << "," << y;
      }
    }
  }
}

TEST_F(raster, attribute_colours_and_blink) {
  struct attribute_case {
    uint8_t attribute;
    int blink_phase;
    uint32_t foreground, background;
  };
  const attribute_case cases[] = {
      {0x07, 0, 0xFFAAAAAA, 0xFF000000},  // light grey on black
      {0x07, 1, 0xFFAAAAAA, 0xFF000000},  // not blinking: the phase does not matter
      {0x1F, 0, 0xFFFFFFFF, 0xFF0000AA},  // white on blue
      {0x8E, 0, 0xFFFFFF55, 0xFF000000},  // blinking yellow, on half
      {0x8E, 1, 0xFF000000, 0xFF000000},  // off half: vanishes into the background
      {0xF0, 0, 0xFF000000, 0xFFAAAAAA},  // bit 7 blinks, it never brightens the background
      {0xF0, 1, 0xFFAAAAAA, 0xFFAAAAAA},
      {0x6E, 0, 0xFFFFFF55, 0xFFAA5500},  // yellow on brown
  };
  for (const attribute_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.attribute) << " phase " << c.blink_phase);
    cell_frame frame(16);
    draw_cell(frame.pixels.data(), frame.width * 3, 'A', c.attribute, frame.width, frame.height, 16,
              default_palette_256(), c.blink_phase);
    EXPECT_EQ(frame.at(3, 7), c.foreground);  // the bar of the A
    EXPECT_EQ(frame.at(0, 0), c.background);
    EXPECT_EQ(frame.at(7, 15), c.background);
  }
}

TEST_F(raster, full_block_and_underscore) {
  cell_frame block(16);
  draw_cell(block.pixels.data(), block.width * 3, 219, 0x1E, block.width, block.height, 16, default_palette_256(), 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(block.at(x, y), 0xFFFFFF55u) << x << "," << y;
  }
  cell_frame underscore(16);
  draw_cell(underscore.pixels.data(), underscore.width * 3, '_', 0x07, underscore.width, underscore.height, 16,
            default_palette_256(), 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(underscore.at(x, y), y == 13 ? 0xFFAAAAAAu : 0xFF000000u) << x << "," << y;
  }
}

TEST_F(raster, cell_colours_come_from_the_given_palette) {
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i;
  cell_frame frame(16);
  draw_cell(frame.pixels.data(), frame.width * 3, 219, 0x4C, frame.width, frame.height, 16, palette, 0);
  EXPECT_EQ(frame.at(0, 0), 0xFF00000Cu);
  draw_cell(frame.pixels.data(), frame.width * 3, ' ', 0x4C, frame.width, frame.height, 16, palette, 0);
  EXPECT_EQ(frame.at(0, 0), 0xFF000004u);
}

// The rows the cursor covers, found by drawing it over a marker-filled cell.
std::set<int> cursor_rows_drawn(int font, int start, int stop, uint8_t attribute = 0x07) {
  cell_frame frame(font);
  draw_cursor(frame.pixels.data(), frame.width * 3, attribute, frame.width, frame.height, font, start, stop,
              default_palette_256());
  EXPECT_EQ(frame.outside_changes(), 0);
  std::set<int> rows;
  const uint32_t colour = default_palette_256()[attribute & 15];
  for (int y = 0; y < frame.height; ++y) {
    int covered = 0;
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t value = frame.at(x, y);
      EXPECT_TRUE(value == colour || value == marker) << x << "," << y;
      covered += value == colour;
    }
    EXPECT_TRUE(covered == 0 || covered == frame.width) << "row " << y << " partly drawn";
    if (covered) rows.insert(y);
  }
  return rows;
}

std::set<int> rows(int first, int last) {
  std::set<int> out;
  for (int row = first; row <= last; ++row) out.insert(row);
  return out;
}

TEST_F(raster, cursor_shapes) {
  struct cursor_case {
    int font, start, stop;
    std::set<int> rows;
  };
  const cursor_case cases[] = {
      {16, 4, 4, {14}},           // the default underline, one row above the bottom
      {8, 4, 4, {7}},
      {14, 4, 4, {13}},
      {16, 0, 7, rows(0, 15)},
      {16, 6, 7, {13, 14}},
      {16, 0, 0, {0}},            // stop 0, start 0
      {16, 5, 0, {}},             // stop 0, start above it
      {16, 7, 3, rows(3, 15)},    // stop above start: from stop down to the bottom
      {16, 30, 17, {}},           // ... which may lie below the cell
      {8, 9, 5, rows(5, 7)},
      {16, 1, 1, {1}},            // equal, 1 to 3: that row
      {16, 3, 3, {3}},
      {16, 9, 9, {14}},           // equal, 4 and up: the bottom line
      {16, 0, 3, rows(0, 3)},     // start 0 or 1, stop up to 3
      {16, 1, 2, rows(1, 2)},
      {16, 1, 4, rows(1, 15)},    // start 0 or 1, stop 4 and up: to the last row
      {16, 2, 3, {2, 3}},
      {16, 2, 4, rows(12, 14)},   // the bottom line and the two above it
      {8, 2, 4, rows(5, 7)},
      {16, 2, 5, rows(2, 15)},
      {16, 2, 31, rows(2, 15)},
      {16, 3, 4, {13, 14}},       // start 3 and up, one apart
      {8, 10, 11, {6, 7}},
      {16, 3, 5, rows(12, 14)},   // two apart
      {16, 3, 6, rows(8, 15)},    // three or more apart: the lower half
      {14, 3, 6, rows(7, 13)},
      {8, 3, 7, rows(4, 7)},
      {16, 5, 31, rows(8, 15)},
  };
  for (const cursor_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "font " << c.font << " start " << c.start << " stop " << c.stop);
    EXPECT_EQ(cursor_rows_drawn(c.font, c.start, c.stop), c.rows);
  }
}

TEST_F(raster, cursor_spans_the_cell_in_the_foreground_without_blink) {
  EXPECT_EQ(cursor_rows_drawn(17, 4, 4, 0x8E), (std::set<int>{14}));  // 16 pixels wide, yellow
  EXPECT_EQ(cursor_rows_drawn(9, 0, 7, 0xF1), rows(0, 7));            // blue on a blinking grey cell
}

// Every glyph of every font, in colours with and without blinking, in both
// blink phases, drawn as one row of cells: the AVX2 rows (where the
// processor has them) give the same pixels as the SSE2 rows.
TEST_F(raster, wide_rows_draw_what_narrow_rows_draw) {
  std::vector<screen_cell> cells;
  for (int character = 0; character < 256; ++character) {
    for (uint8_t attribute : {0x07, 0x1E, 0x70, 0x8F, 0xF4, 0x4C}) {
      cells.push_back({static_cast<uint8_t>(character), attribute});
    }
  }
  const int count = static_cast<int>(cells.size());
  for (int font : {8, 9, 14, 15, 16, 17}) {
    for (int blink_phase : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "font " << font << ", blink phase " << blink_phase);
      const int width = count * (font % 2 == 1 ? 16 : 8);
      std::vector<uint32_t> pixels[2];
      for (bool wide : {false, true}) {
        if (use_wide_glyph_rows(wide) != wide) GTEST_SKIP() << "no AVX2 on this processor";
        std::vector<uint32_t>& frame = pixels[wide];
        frame.assign(static_cast<size_t>(width) * 16, 0x12345678);
        draw_cells(frame.data(), width, cells.data(), count, 0, 0, font, default_palette_256(), blink_phase);
      }
      ASSERT_EQ(pixels[0], pixels[1]);
    }
  }
  use_wide_glyph_rows(true);
}

}  // namespace
}  // namespace rt::testing
