// The screen's cells as a terminal shows them (code page 437 in Unicode,
// palette colours as terminal colours) and typed characters back.
#include <gtest/gtest.h>

#include "core/core.h"
#include "terminal/terminal_parts.h"

namespace rt {
namespace {

// cp437_to_unicode is indexed by the code page byte. 0x00 shows as a space and 0xFF as a no-break
// space.
TEST(characters, code_page_437_in_unicode_and_back) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x9E, U'₧'}, {0xB3, U'│'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  for (const auto& [code, unicode] : cases) EXPECT_EQ(cp437_to_unicode[code], unicode) << code;
  // Every character of the upper half comes back to its own code.
  for (int code = 0x80; code < 0x100; ++code) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode[code]), code) << code;
}

TEST(characters, typed_characters_outside_the_code_page_are_refused) {
  const std::pair<char32_t, int32_t> cases[] = {
      {U'a', 'a'}, {U'~', '~'}, {U'é', 0x82}, {U'ñ', 0xA4}, {U'°', 0xF8},
      {U'€', -1},  {U'ł', -1},  {U'☺', -1},   {U'\x7F', -1}, {U'\x03', -1},
  };
  // -1 marks a refused character. Besides characters outside the code page, this covers DEL and
  // control characters such as Ctrl+C.
  for (const auto& [typed, code] : cases) EXPECT_EQ(unicode_to_cp437(typed), code) << int(typed);
}

// The rows show the order of choice. A true second argument gives direct. A true third argument
// gives changeable only with 256 colours; with 16 the result stays basic_16. Otherwise the count
// picks fixed_256, basic_16 or basic_8, and 0 gives none.
TEST(colours, depth_follows_what_the_terminal_offers) {
  EXPECT_EQ(choose_colour_depth(0x1000000, true, false), colour_depth::direct);
  EXPECT_EQ(choose_colour_depth(256, false, true), colour_depth::changeable);
  EXPECT_EQ(choose_colour_depth(256, false, false), colour_depth::fixed_256);
  EXPECT_EQ(choose_colour_depth(16, false, true), colour_depth::basic_16);
  EXPECT_EQ(choose_colour_depth(8, false, false), colour_depth::basic_8);
  EXPECT_EQ(choose_colour_depth(0, false, false), colour_depth::none);
}

// The 16 colours of the default palette at each depth.
TEST(colours, default_palette_at_each_depth) {
  // init_palettes runs before default_palette_256 is read in each row below.
  init_palettes();
  struct colour_case {
    int index;
    int32_t direct, fixed_256, basic_16, basic_8;
  };
  const colour_case cases[] = {
      {0, 0x000000, 16, 0, 0},       // black
      {1, 0x0000AA, 19, 4, 4},       // blue
      {6, 0xAA5500, 130, 3, 3},      // brown
      {7, 0xAAAAAA, 248, 7, 7},      // light grey
      {8, 0x555555, 240, 8, 0},      // dark grey
      {12, 0xFF5555, 203, 9, 1},     // light red
      {14, 0xFFFF55, 227, 11, 3},    // yellow
      {15, 0xFFFFFF, 231, 15, 7},    // white
  };
  for (const colour_case& c : cases) {
    SCOPED_TRACE(c.index);
    const uint32_t rgb = default_palette_256[c.index];
    EXPECT_EQ(terminal_colour(rgb, c.index, colour_depth::direct), c.direct);
    // Changeable depth gives 16 plus the palette index whatever the rgb, so index 7 gives 23.
    EXPECT_EQ(terminal_colour(rgb, c.index, colour_depth::changeable), 16 + c.index);
    EXPECT_EQ(terminal_colour(rgb, c.index, colour_depth::fixed_256), c.fixed_256);
    EXPECT_EQ(terminal_colour(rgb, c.index, colour_depth::basic_16), c.basic_16);
    // At eight colours the bright entries fold onto the dark ones: dark grey 8 becomes 0, light
    // red 9 becomes 1, white 15 becomes 7.
    EXPECT_EQ(terminal_colour(rgb, c.index, colour_depth::basic_8), c.basic_8);
    // A terminal with no colours gets -1 for every entry.
    EXPECT_EQ(terminal_colour(rgb, c.index, colour_depth::none), -1);
  }
}

}  // namespace
}  // namespace rt

namespace rt {
namespace {

TEST(colours, settable_levels_come_back_as_the_same_bytes) {
  // A terminal takes a level back as level * 255 / 1000, rounded down or to nearest.
  EXPECT_EQ(terminal_colour_levels(0xAA5500), (colour_levels{667, 334, 0}));
  EXPECT_EQ(terminal_colour_levels(0xFFFFFF), (colour_levels{1000, 1000, 1000}));
  // Every byte 0 to 255, checked on the blue level, must survive both kinds of rounding.
  for (uint32_t byte = 0; byte < 256; ++byte) {
    const int level = terminal_colour_levels(byte).blue;
    EXPECT_EQ(static_cast<uint32_t>(level * 255 / 1000), byte) << byte;
    EXPECT_EQ(static_cast<uint32_t>((level * 255 + 500) / 1000), byte) << byte;
  }
  // Each byte of the colour is written as two hex digits, and the sequence is ended by ESC
  // backslash.
  EXPECT_EQ(palette_entry_sequence(17, 0x0000AA), "\x1b]4;17;rgb:00/00/AA\x1b\\");
  // Starting at 16 with a count of 3, the reset lists the three indices 16, 17 and 18.
  EXPECT_EQ(palette_reset_sequence(16, 3), "\x1b]104;16;17;18\x1b\\");
}

// Each line between newlines must fit the given width, and the text must still contain "80" and
// "20" at every width.
TEST(size_notice, wraps_to_the_terminals_width) {
  for (int columns : {79, 40, 20, 12}) {
    const std::string notice = size_notice(columns);
    size_t start = 0;
    for (;;) {
      const size_t end = notice.find('\n', start);
      // The last line has no newline after it, so its length runs to the end of the text.
      const size_t length = (end == std::string::npos ? notice.size() : end) - start;
      EXPECT_LE(length, static_cast<size_t>(columns)) << notice;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    EXPECT_NE(notice.find("80"), std::string::npos);
    EXPECT_NE(notice.find("20"), std::string::npos);
  }
  // At 200 columns the whole notice fits on one line.
  EXPECT_EQ(size_notice(200).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace rt
