// The image table, the records by mode, the text screen mode, the print
// window and clear_screen.
#include <gtest/gtest.h>

#include "tests/text/page_fixture.h"
#include "text/pages.h"

namespace rt::testing {
namespace {

using pages = page_test;

// Mode 0 builds eight pages in slots 2 to 9. Page i's cells start i * 4096 bytes into the text
// memory block in low memory, and all three choices (write, source, display) are page 0, handle
// -2.
TEST_F(pages, text_mode_builds_eight_blank_pages_in_the_text_memory_block) {
  const text_state& state = text();
  ASSERT_EQ(state.page_table.size(), 8u);
  uint8_t* block = low_memory() + text_memory_offset;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state.page_table[i], 2 + i);
    const screen_page& p = *image_record(state.page_table[i]);
    // 80 x 25 cells of 2 bytes each make 4000 bytes, so each page fits in its 4096-byte step.
    EXPECT_EQ(p.data, block + i * 4096);
    EXPECT_EQ(p.flags, page_owns_palette | page_is_screen_page);
    EXPECT_EQ(p.width, 80);
    EXPECT_EQ(p.height, 25);
    EXPECT_EQ(p.font, 16);
    EXPECT_EQ(p.view_top, 1);
    EXPECT_EQ(p.view_bottom, 24);
    EXPECT_EQ(p.cursor_row, 1);
    EXPECT_EQ(p.cursor_column, 1);
    EXPECT_EQ(p.cursor_visible, 0);
    EXPECT_EQ(p.cursor_start, 4);
    EXPECT_EQ(p.cursor_stop, 4);
    EXPECT_EQ(p.text_mode, 1);
    EXPECT_EQ(p.color_mask, 0xFFFFu);
  }
  // The whole block, not just the pages' cells, reads as spaces with attribute 7.
  for (size_t i = 0; i < text_memory_size; i += 2) {
    ASSERT_EQ(block[i], 32) << i;
    ASSERT_EQ(block[i + 1], 7) << i;
  }
  const screen_page& first = page();
  // Only the first 16 palette entries hold the default colours; entries 16 to 255 start at zero.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first.palette[i], default_palette_256()[i]) << i;
  for (int i = 16; i < 256; ++i) EXPECT_EQ(first.palette[i], 0u) << i;
  EXPECT_EQ(get_dest(), -2);
  EXPECT_EQ(get_source(), -2);
  EXPECT_EQ(get_display(), -2);
  EXPECT_EQ(text().display_page, text().write_page);
}

// Asking for mode 0 again while already in it rebuilds nothing: the text and the frame-comparison
// flag both stay. After reset_text, the same call rebuilds the pages and clears the flag.
TEST_F(pages, text_mode_clears_compare_valid_and_is_kept_when_asked_again) {
  set_frame_comparison_valid(true);
  print("kept");
  set_screen_mode(0, 0, 0, 1);
  EXPECT_EQ(row_trimmed(1), "kept");  // already in mode 0: nothing rebuilt
  EXPECT_TRUE(frame_comparison_valid());

  reset_text();
  set_screen_mode(0, 0, 0, 1);
  EXPECT_FALSE(frame_comparison_valid());
  EXPECT_EQ(row_trimmed(1), "");
}

// Each of these modes gives error 5, including 256, which init_image does accept.
TEST_F(pages, screen_mode_refuses_modes_without_text_or_pixel_screens) {
  for (int mode : {3, 4, 5, 6, 14, 256, -1}) {
    SCOPED_TRACE(mode);
    set_screen_mode(mode, 0, 0, 1);
    EXPECT_EQ(pending_error(), 5u);
    clear_error();
  }
}

// With flags 4 and 8 given, the second number picks the write and source page and the third picks
// the display page.
TEST_F(pages, screen_mode_chooses_active_and_visual_pages) {
  set_screen_mode(0, 3, 5, 1 | 4 | 8);
  EXPECT_EQ(get_dest(), -text().page_table[3]);
  EXPECT_EQ(get_source(), -text().page_table[3]);
  EXPECT_EQ(get_display(), -text().page_table[5]);

  // With an error pending, the call leaves the choices as they were.
  set_pending_error(9);
  set_screen_mode(0, 1, 1, 4 | 8);
  EXPECT_EQ(get_dest(), -text().page_table[3]);
}

// init_image's initial values, one row per mode; a 64-pixel-high pixel
// record has (64 / glyph height) - 1 rows in its print window.
struct mode_case {
  // One row per mode: the record fields that init_image sets. For pixel modes, view_bottom is 64 /
  // font - 1, e.g. 64 / 8 - 1 = 7 and 64 / 14 - 1 = 3; for mode 0, 64 rows give 63, as 25 rows
  // give 24.
  int32_t mode;
  int bits, bytes, font;
  int32_t foreground;
  uint32_t background, color_mask;
  int view_bottom;
  bool palette;
};

TEST_F(pages, init_image_sets_each_modes_initial_values) {
  const mode_case cases[] = {
      {0, 16, 2, 16, 7, 0, 0xFFFF, 63, true},
      {1, 2, 1, 8, 3, 0, 3, 7, true},
      {2, 1, 1, 8, 1, 0, 1, 7, true},
      {7, 4, 1, 8, 15, 0, 15, 7, true},
      {9, 4, 1, 14, 15, 0, 15, 3, true},
      {10, 2, 1, 14, 3, 0, 3, 3, true},
      {11, 1, 1, 16, 1, 0, 1, 3, true},
      {12, 4, 1, 16, 15, 0, 15, 3, true},
      {13, 8, 1, 8, 15, 0, 255, 7, true},
      {256, 8, 1, 16, 15, 0, 255, 3, true},
      {32, 32, 4, 16, -1, 0xFF000000, 0xFFFFFFFF, 3, false},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Passes null data; the call still takes a slot above the reserved slot 1 and fills in the
    // record.
    int32_t slot = init_image(nullptr, 20, 64, c.mode);
    ASSERT_GT(slot, 1);
    const screen_page& r = *image_record(slot);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.bits_per_element, c.bits);
    EXPECT_EQ(r.bytes_per_element, c.bytes);
    EXPECT_EQ(r.font, c.font);
    EXPECT_EQ(r.foreground, c.foreground);
    EXPECT_EQ(r.background, c.background);
    EXPECT_EQ(r.color_mask, c.color_mask);
    EXPECT_EQ(r.view_bottom, c.view_bottom);
    // Only mode 0 is marked as a text record, and only mode 32 has no palette.
    EXPECT_EQ(r.text_mode, c.mode == 0 ? 1 : 0);
    EXPECT_EQ(r.palette != nullptr, c.palette);
    EXPECT_EQ((r.flags & page_owns_palette) != 0, c.palette);
  }
}

// Each refused size or mode returns 0, and the count of handed-out slots stays the same.
TEST_F(pages, init_image_refuses_bad_sizes_and_modes_without_taking_a_slot) {
  uint32_t handed_out = text().slots_handed_out;
  EXPECT_EQ(init_image(nullptr, 0, 10, 0), 0);
  EXPECT_EQ(init_image(nullptr, 10, -1, 0), 0);
  EXPECT_EQ(init_image(nullptr, 70000, 10, 0), 0);
  EXPECT_EQ(init_image(nullptr, 10, 10, 3), 0);
  EXPECT_EQ(init_image(nullptr, 10, 10, 33), 0);
  EXPECT_EQ(text().slots_handed_out, handed_out);
}

TEST_F(pages, view_bottom_is_at_least_one) {
  // A 10-pixel height holds one row of 8-pixel glyphs, and one minus one would be 0, so
  // view_bottom is raised to 1.
  int32_t slot = create_image(8, 10, 13);  // 10 pixels: one row of 8-pixel glyphs
  ASSERT_GT(slot, 1);
  EXPECT_EQ(image_record(slot)->view_bottom, 1);
}

// create_image owns its data. Text cells start as space and attribute 7, and a 4 x 4 mode-32 image
// starts as 64 zero bytes.
TEST_F(pages, create_image_fills_its_own_cells_or_pixels) {
  int32_t text_slot = create_image(3, 2, 0);
  const screen_page& t = *image_record(text_slot);
  EXPECT_TRUE(t.flags & page_owns_data);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.data[i * 2], 0x20);
    EXPECT_EQ(t.data[i * 2 + 1], 0x07);
  }
  int32_t pixel_slot = create_image(4, 4, 32);
  const screen_page& p = *image_record(pixel_slot);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p.data[i], 0);
}

// release_image_slot returns 1 on success and 0 otherwise. Released slots are reused last in,
// first out: a and then c are released, so c comes back first, then a, and only after that a new
// slot, c + 1.
TEST_F(pages, released_slots_come_back_last_released_first) {
  int32_t a = alloc_image_slot(), b = alloc_image_slot(), c = alloc_image_slot();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(release_image_slot(a), 1);
  EXPECT_EQ(release_image_slot(c), 1);
  EXPECT_EQ(image_record(c)->valid, 0);
  EXPECT_EQ(alloc_image_slot(), c);
  EXPECT_EQ(alloc_image_slot(), a);
  EXPECT_EQ(alloc_image_slot(), c + 1);

  // Fails for a slot never handed out, the reserved slot 1, a negative slot, or a second release
  // of the same slot.
  EXPECT_EQ(release_image_slot(c + 2), 0);  // never handed out
  EXPECT_EQ(release_image_slot(1), 0);      // reserved, not valid
  EXPECT_EQ(release_image_slot(-3), 0);
  EXPECT_EQ(release_image_slot(b), 1);
  EXPECT_EQ(release_image_slot(b), 0);  // already released
}

// Slots are handed out until their count passes the table size. The table then grows by 4096
// records, and write_page and display_page are re-pointed at slot 2's record in the grown table.
TEST_F(pages, the_table_grows_and_the_current_pages_follow_it) {
  uint8_t* cells = page().data;
  size_t before = text().images.size();
  int32_t last = 0;
  while (text().slots_handed_out <= before) last = alloc_image_slot();
  // The first slot past the old table is the old size, since slot numbers index the table.
  EXPECT_EQ(static_cast<size_t>(last), before);
  EXPECT_EQ(text().images.size(), before + 4096);
  EXPECT_EQ(text().write_page, image_record(2));
  EXPECT_EQ(text().display_page, image_record(2));
  // The page's cells still live in the text block, so the data pointer is the same after the
  // growth.
  EXPECT_EQ(page().data, cells);
  print("after growth");
  EXPECT_EQ(row_trimmed(1), "after growth");
}

// Asking for page 9 grows the page table to 10 entries. Page 8 stays 0, so no record is made for
// it.
TEST_F(pages, ensure_page_makes_a_page_like_page_0_sharing_its_palette) {
  ensure_page(9);
  ASSERT_FALSE(error_pending());
  ASSERT_EQ(text().page_table.size(), 10u);
  EXPECT_EQ(text().page_table[8], 0);
  int32_t slot = text().page_table[9];
  ASSERT_GT(slot, 9);
  const screen_page& p = *image_record(slot);
  EXPECT_EQ(p.width, 80);
  EXPECT_EQ(p.height, 25);
  EXPECT_EQ(p.mode, 0);
  // The new page shares page 0's palette and owns only its cells, which lie outside the text
  // memory block.
  EXPECT_EQ(p.palette, page().palette);
  EXPECT_EQ(p.flags, page_is_screen_page | page_owns_data);
  EXPECT_EQ(p.view_bottom, 24);
  uint8_t* block = low_memory() + text_memory_offset;
  EXPECT_TRUE(p.data < block || p.data >= block + text_memory_size);

  // Asking again finds the page already there and keeps its slot.
  ensure_page(9);  // already there: the same record
  EXPECT_EQ(text().page_table[9], slot);
}

// Page numbers -1, 65536 and INT32_MAX give error 5, and the table keeps its 8 entries.
TEST_F(pages, ensure_page_refuses_page_numbers_it_cannot_hold) {
  for (int32_t number : {-1, 65536, INT32_MAX}) {
    ensure_page(number);
    EXPECT_EQ(pending_error(), 5u) << number;
    clear_error();
  }
  EXPECT_EQ(text().page_table.size(), 8u);
}

struct window_case {
  int32_t top, bottom;
  uint32_t given;
  int view_top, view_bottom;
  uint32_t error;
};

// Given rows must satisfy 1 <= top <= bottom <= 25. With nothing given, the window resets to rows
// 1 to 25. A refused window leaves the window, the cursor and the held wrap untouched.
TEST_F(pages, print_window_is_checked_and_homes_the_cursor) {
  const window_case cases[] = {
      {25, 25, 1, 25, 25, 0}, {3, 10, 1, 3, 10, 0}, {0, 0, 0, 1, 25, 0},
      {0, 5, 1, 1, 24, 5},    {5, 4, 1, 1, 24, 5},  {1, 26, 1, 1, 24, 5},
  };
  for (const window_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.top << "," << c.bottom);
    page().view_top = 1;
    page().view_bottom = 24;
    move_cursor(7, 40);
    page().wrap_pending = 1;
    set_print_window(c.top, c.bottom, c.given);
    EXPECT_EQ(pending_error(), c.error);
    EXPECT_EQ(page().view_top, c.view_top);
    EXPECT_EQ(page().view_bottom, c.view_bottom);
    if (c.error == 0) {
      // A successful call moves the cursor to column 1 of the window's top row and drops a held
      // wrap.
      EXPECT_EQ(cursor(), (cursor_state{c.view_top, 1, 0}));
    } else {
      EXPECT_EQ(cursor(), (cursor_state{7, 40, 1}));
    }
    clear_error();
  }
}

// Fills every cell with 'x' so that blanking shows.
void fill_page_with_x(screen_page& p) {
  // Writes only the character bytes and leaves every attribute as it was.
  for (int i = 0; i < p.width * p.height; ++i) p.data[i * 2] = 'x';
}

struct clear_case {
  int32_t type;
  uint32_t given;
  bool row_1_blank, row_24_blank, row_25_blank;
};

// Each type is tried on a freshly filled page with the cursor at row 12, column 30 and a wrap
// held.
TEST_F(pages, clear_screen_blanks_the_rows_of_its_type_and_homes_the_cursor) {
  const clear_case cases[] = {
      {0, 0, true, true, true},      // nothing given: window and last row
      {0, 1, true, true, true},      // type 0: every cell
      {1, 1, false, false, false},   // type 1: the cursor only
      {2, 1, true, true, false},     // type 2: the window only
  };
  for (const clear_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " given " << c.given);
    fill_page_with_x(page());
    move_cursor(12, 30);
    page().wrap_pending = 1;
    clear_screen(c.type, 0, c.given);
    EXPECT_EQ(row_trimmed(1).empty(), c.row_1_blank);
    EXPECT_EQ(row_trimmed(24).empty(), c.row_24_blank);
    EXPECT_EQ(row_trimmed(25).empty(), c.row_25_blank);
    // Unlike set_print_window, clear_screen homes the cursor without dropping the held wrap.
    EXPECT_EQ(cursor(), (cursor_state{1, 1, 1}));  // a held wrap survives
  }
}

// Foreground 30 is 16 + 14. The 16 becomes the blink bit 0x80, 14 fills the low nibble, and the
// fill 9 shows up as 0x10 in the background bits, giving attribute 0x9E in every cell.
TEST_F(pages, clear_screen_uses_the_fill_as_background_and_keeps_blink) {
  page().foreground = 16 + 14;  // blinking yellow
  clear_screen(0, 9, 2);
  EXPECT_EQ(cell(1, 1), 0x20 | (0x80 | 0x10 | 14) << 8);
  EXPECT_EQ(cell(25, 80), 0x20 | (0x80 | 0x10 | 14) << 8);
  EXPECT_EQ(page().background, 0u);  // the page's own background is kept
}

// With the window at rows 5 to 10, clearing with nothing given blanks rows 5 to 10 and row 25,
// leaves rows 4 and 11, and homes the cursor to row 5.
TEST_F(pages, clear_screen_rows_follow_the_print_window) {
  fill_page_with_x(page());
  set_print_window(5, 10, 1);
  clear_screen(0, 0, 0);
  EXPECT_EQ(row_trimmed(4), std::string(80, 'x'));
  EXPECT_EQ(row_trimmed(5), "");
  EXPECT_EQ(row_trimmed(10), "");
  EXPECT_EQ(row_trimmed(11), std::string(80, 'x'));
  EXPECT_EQ(row_trimmed(25), "");
  EXPECT_EQ(cursor(), (cursor_state{5, 1, 0}));
}

// Types 3 and -1 and a fill of 0x10000 give error 5 before anything changes: the cells and the
// cursor stay as they were.
TEST_F(pages, clear_screen_refuses_bad_types_and_fills) {
  struct {
    int32_t type;
    uint32_t fill, given;
  } cases[] = {{3, 0, 1}, {-1, 0, 1}, {0, 0x10000, 2}};
  for (const auto& c : cases) {
    fill_page_with_x(page());
    move_cursor(12, 30);
    clear_screen(c.type, c.fill, c.given);
    EXPECT_EQ(pending_error(), 5u);
    EXPECT_EQ(row_text(1), std::string(80, 'x'));
    EXPECT_EQ(cursor(), (cursor_state{12, 30, 0}));
    clear_error();
  }
}

// With error 9 pending, clear_screen, set_print_window and ensure_page each do nothing.
TEST_F(pages, a_pending_error_leaves_pages_alone) {
  fill_page_with_x(page());
  move_cursor(12, 30);
  set_pending_error(9);
  clear_screen(0, 0, 0);
  set_print_window(1, 5, 1);
  ensure_page(12);
  EXPECT_EQ(row_text(1), std::string(80, 'x'));
  EXPECT_EQ(cursor(), (cursor_state{12, 30, 0}));
  EXPECT_EQ(page().view_bottom, 24);
  EXPECT_EQ(text().page_table.size(), 8u);
}

// make_icon_images gives two mode-32 images of 16 x 16 and 32 x 32 that are not screen pages.
TEST_F(pages, icon_images_are_two_filled_32_bit_images) {
  const icon_images icons = make_icon_images();
  ASSERT_LT(icons.small_handle, -1);
  ASSERT_LT(icons.large_handle, -1);
  const int sizes[2] = {16, 32};
  const int32_t handles[2] = {icons.small_handle, icons.large_handle};
  for (int i = 0; i < 2; ++i) {
    const screen_page& icon = *image_record(-handles[i]);
    EXPECT_EQ(icon.mode, 32);
    EXPECT_EQ(icon.width, sizes[i]);
    EXPECT_EQ(icon.height, sizes[i]);
    EXPECT_EQ(icon.flags & page_is_screen_page, 0u);
    const auto* pixels = reinterpret_cast<const uint32_t*>(icon.data);
    EXPECT_EQ(pixels[0] >> 24, 0xFFu);  // opaque
    // The first pixel of the last row differs from the first pixel of the first row, so the image
    // is not one flat colour.
    EXPECT_NE(pixels[0], pixels[(sizes[i] - 1) * sizes[i]]);
  }
}

}  // namespace
}  // namespace rt::testing
