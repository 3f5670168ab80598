// The built-in colour tables and the cell sizes of the built-in fonts.
#include <array>

#include "core/core.h"

namespace rt {

namespace {

// A 6-bit VGA colour component as 8 bits, rounded to nearest.
constexpr uint32_t widen(uint32_t six_bits) { return (six_bits * 255 * 2 + 63) / 126; }

constexpr uint32_t rgb6(uint32_t red, uint32_t green, uint32_t blue) {
  return widen(red) << 16 | widen(green) << 8 | widen(blue);
}

// The 16 text colours in 6-bit components; entry 6 is brown, not dark yellow.
constexpr uint32_t text_colours_6bit[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},    // black blue green cyan
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},   // red magenta brown grey
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},   // dark grey, light blue/green/cyan
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},   // light red/magenta, yellow, white
};

// Entries 16 to 31: the grey ramp.
constexpr uint32_t grey_ramp_6bit[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Entries 32 to 247: nine ramps of 24 hues. Each ramp has a low and a high
// level and three steps between; the hues go blue, magenta, red, yellow,
// green, cyan and back towards blue.
constexpr uint32_t ramp_levels_6bit[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // bright
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},  // dark
};
// The 24 hues as (red, green, blue) level indexes.
constexpr uint8_t hue_levels[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr std::array<uint32_t, 256> make_palette_256() {
  std::array<uint32_t, 256> table{};
  for (int i = 0; i < 16; ++i) table[i] = rgb6(text_colours_6bit[i][0], text_colours_6bit[i][1], text_colours_6bit[i][2]);
  for (int i = 0; i < 16; ++i) table[16 + i] = rgb6(grey_ramp_6bit[i], grey_ramp_6bit[i], grey_ramp_6bit[i]);
  for (int ramp = 0; ramp < 9; ++ramp) {
    for (int hue = 0; hue < 24; ++hue) {
      const uint32_t* level = ramp_levels_6bit[ramp];
      table[32 + ramp * 24 + hue] = rgb6(level[hue_levels[hue][0]], level[hue_levels[hue][1]], level[hue_levels[hue][2]]);
    }
  }
  // 248 to 255 stay black.
  return table;
}

constexpr std::array<uint32_t, 64> make_palette_64() {
  std::array<uint32_t, 64> table{};
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t blue = ((i & 1) ? 0xAA : 0) + ((i & 8) ? 0x55 : 0);
    uint32_t green = ((i & 2) ? 0xAA : 0) + ((i & 16) ? 0x55 : 0);
    uint32_t red = ((i & 4) ? 0xAA : 0) + ((i & 32) ? 0x55 : 0);
    table[i] = red << 16 | green << 8 | blue;
  }
  return table;
}

constexpr std::array<uint32_t, 256> builtin_palette_256 = make_palette_256();
constexpr std::array<uint32_t, 64> builtin_palette_64 = make_palette_64();
static_assert(builtin_palette_256[6] == 0xAA5500, "brown");
static_assert(builtin_palette_256[7] == 0xAAAAAA, "light grey");
static_assert(builtin_palette_256[9] == 0x5555FF, "light blue");
static_assert(builtin_palette_64[63] == 0xFFFFFF);

struct font_cell {
  int font, width, height;
};
constexpr font_cell builtin_font_cells[] = {
    {8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16},
};

}  // namespace

namespace {
uint32_t palette_256[256];
uint32_t palette_64[64];
int32_t cell_widths[font_count];
int32_t cell_heights[font_count];
}  // namespace

const uint32_t* default_palette_256() { return palette_256; }
const uint32_t* default_palette_64() { return palette_64; }
int32_t font_width(int32_t font) { return font >= 0 && font < font_count ? cell_widths[font] : 0; }
int32_t font_height(int32_t font) { return font >= 0 && font < font_count ? cell_heights[font] : 0; }

void init_palettes() {
  for (int i = 0; i < 256; ++i) palette_256[i] = builtin_palette_256[i] | 0xFF000000u;
  for (int i = 0; i < 64; ++i) palette_64[i] = builtin_palette_64[i] | 0xFF000000u;
}

void init_font_sizes() {
  for (int i = 0; i < font_count; ++i) cell_widths[i] = cell_heights[i] = 0;
  for (const font_cell& cell : builtin_font_cells) {
    cell_widths[cell.font] = cell.width;
    cell_heights[cell.font] = cell.height;
  }
}

}  // namespace rt
