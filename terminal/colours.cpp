// The palette's colours as terminal colour numbers, at whatever colour
// depth the terminal offers.
#include <cstdio>
#include <iterator>

#include "terminal/terminal_parts.h"

namespace rt {
namespace {

// What terminals usually show for their first 16 colours, in their order
// (black, red, green, yellow, blue, magenta, cyan, white, then the bright
// ones): the values of the text screen's own 16, so the default palette
// lands on the matching colour.
constexpr uint32_t basic_colours[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,  // 0..7
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,  // 8..15
};
static_assert(std::size(basic_colours) == 16);

// The levels of each channel in the 6 x 6 x 6 colour cube (colours 16..231).
constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

int64_t distance(uint32_t a, uint32_t b) {
  int64_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int64_t d = static_cast<int64_t>((a >> shift) & 0xFF) - static_cast<int64_t>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

// The nearest of the colours first..last (standard values).
int32_t nearest(uint32_t rgb, int32_t first, int32_t last) {
  int32_t best = first;
  for (int32_t colour = first; colour <= last; ++colour) {
    if (distance(rgb, standard_terminal_rgb(colour)) < distance(rgb, standard_terminal_rgb(best))) best = colour;
  }
  return best;
}

}  // namespace

colour_depth choose_colour_depth(int colours, bool direct, bool can_change) {
  if (direct) return colour_depth::direct;
  if (colours >= 256) return can_change ? colour_depth::changeable : colour_depth::fixed_256;
  if (colours >= 16) return colour_depth::basic_16;
  if (colours >= 8) return colour_depth::basic_8;
  return colour_depth::none;
}

uint32_t standard_terminal_rgb(int32_t colour) {
  if (colour < 16) return basic_colours[colour];
  if (colour < 232) {
    const int32_t cube = colour - 16;
    return static_cast<uint32_t>(cube_levels[cube / 36] << 16 | cube_levels[cube / 6 % 6] << 8 | cube_levels[cube % 6]);
  }
  const uint32_t grey = static_cast<uint32_t>(8 + 10 * (colour - 232));
  return grey << 16 | grey << 8 | grey;
}

int32_t terminal_colour(uint32_t rgb, int32_t palette_index, colour_depth depth) {
  rgb &= 0xFFFFFF;
  switch (depth) {
    case colour_depth::direct:
      return static_cast<int32_t>(rgb);
    case colour_depth::changeable:
      return 16 + palette_index;
    case colour_depth::fixed_256:
      // Colours 0..15 differ from terminal to terminal: only the cube and the greys.
      return nearest(rgb, 16, 255);
    case colour_depth::basic_16:
      return nearest(rgb, 0, 15);
    case colour_depth::basic_8:
      // The bright colours lose their brightness, as they always have on such terminals.
      return nearest(rgb, 0, 15) & 7;
    case colour_depth::none:
      break;
  }
  return -1;
}

colour_levels terminal_colour_levels(uint32_t rgb) {
  auto level = [&](int shift) { return static_cast<int>((((rgb >> shift) & 0xFF) * 1000 + 254) / 255); };
  return {level(16), level(8), level(0)};
}

std::string palette_entry_sequence(int colour, uint32_t rgb) {
  char text[48];
  std::snprintf(text, sizeof text, "\x1b]4;%d;rgb:%02X/%02X/%02X\x1b\\", colour, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                rgb & 0xFF);
  return text;
}

std::string palette_reset_sequence(int first, int count) {
  std::string text = "\x1b]104";
  for (int colour = first; colour < first + count; ++colour) text += ";" + std::to_string(colour);
  return text + "\x1b\\";
}

}  // namespace rt
