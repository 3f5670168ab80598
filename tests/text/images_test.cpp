// Making, copying and freeing images, the choice of write and source page,
// and copying one page onto another.
#include <gtest/gtest.h>

#include "tests/text/page_fixture.h"
#include "text/pages.h"

namespace rt::testing {
namespace {

using images = page_test;

// Sets the write page's foreground, background and one palette entry, then makes a 40 x 10 image
// with no mode given (last argument 0), so it takes the write page's mode 0 and those colours.
TEST_F(images, new_image_takes_its_mode_and_colours_from_the_write_page) {
  page().foreground = 14;
  page().background = 1;
  page().palette[3] = 0xFF123456;
  int32_t handle = new_image(40, 10, 0, 0);
  // Image handles are below -1, and negating one gives the slot that image_record takes: page 0
  // sits in slot 2, so its handle is -2.
  ASSERT_LT(handle, -1);
  const screen_page& r = *image_record(-handle);
  EXPECT_EQ(r.mode, 0);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 10);
  EXPECT_EQ(r.foreground, 14);
  EXPECT_EQ(r.background, 1u);
  EXPECT_EQ(r.palette[3], 0xFF123456u);
  // The image's palette pointer differs from the write page's, so changing either palette leaves
  // the other alone; the flags show the image owns both its palette and its cells.
  EXPECT_NE(r.palette, page().palette);  // its own palette, a copy
  EXPECT_EQ(r.flags, page_owns_palette | page_owns_data);
  // A fresh text image starts blank: each cell is a space (0x20) with attribute 7, the same blank
  // the text pages start with.
  EXPECT_EQ(r.data[0], 0x20);
  EXPECT_EQ(r.data[1], 0x07);
}

// With the mode given (last argument 1), mode 13's own initial values win over the write page's
// foreground of 14: foreground 15 and font 8, as in init_image's mode-13 row in the pages tests.
TEST_F(images, new_image_with_a_mode_keeps_that_modes_values) {
  page().foreground = 14;
  int32_t handle = new_image(16, 16, 13, 1);
  ASSERT_LT(handle, -1);
  const screen_page& r = *image_record(-handle);
  EXPECT_EQ(r.mode, 13);
  EXPECT_EQ(r.foreground, 15);
  EXPECT_EQ(r.font, 8);
}

// Each case is refused with error 5: a zero or negative size, modes 3, 6 and 33, and a width of
// 70000.
TEST_F(images, new_image_refuses_bad_sizes_and_modes) {
  struct {
    int32_t width, height, mode;
    uint32_t given;
  } cases[] = {{0, 10, 32, 1},  {10, 0, 32, 1}, {-5, 10, 0, 0}, {10, 10, 3, 1},
               {10, 10, 6, 1},  {10, 10, 33, 1}, {70000, 1, 32, 1}};
  // slots_handed_out is read before and after the loop to show that a refused image takes no slot
  // from the table.
  uint32_t handed_out = text().slots_handed_out;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " mode " << c.mode);
    EXPECT_EQ(new_image(c.width, c.height, c.mode, c.given), 0);
    EXPECT_EQ(pending_error(), 5u);
    // Clears the error after each case; with an error still pending, the next new_image would do
    // nothing and return 0 (see the last test).
    clear_error();
  }
  EXPECT_EQ(text().slots_handed_out, handed_out);
}

TEST_F(images, copy_image_copies_record_cells_and_palette) {
  print("snapshot");
  page().palette[20] = 0xFFABCDEF;
  // Handle 0 with nothing given means the write page, page 0; the copy takes a new slot and gets a
  // handle below -1.
  int32_t handle = copy_image(0, 0, 0);
  ASSERT_LT(handle, -1);
  screen_page& copy = *image_record(-handle);
  // Column 9 is where the cursor stands after printing the eight characters of "snapshot" from
  // column 1, so the cursor fields are copied along with the cells.
  EXPECT_EQ(copy.cursor_column, 9);
  EXPECT_EQ(copy.flags, page_owns_palette | page_owns_data);
  EXPECT_NE(copy.data, page().data);
  EXPECT_NE(copy.palette, page().palette);
  EXPECT_EQ(copy.palette[20], 0xFFABCDEFu);
  // Cells are character and attribute byte pairs; \a is byte 7, the attribute, so the first 16
  // bytes hold the eight printed characters, each with attribute 7.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.data), 16), "s\an\aa\ap\as\ah\ao\at\a");

  // "!" lands at column 9 of the page; the copy's byte 16, the character of its ninth cell, is
  // still a space.
  print("!");  // the copy is separate from the page
  EXPECT_EQ(copy.data[16], 0x20);

  // Copying the copy with mode 0 given (its own mode) works, and the new slot is one higher, so
  // its handle is one lower.
  EXPECT_EQ(copy_image(handle, 0, 1), handle - 1);  // a copy of a copy, same mode given
}

// Page 9, made by ensure_page, shares page 0's palette and does not own it; its copy still gets a
// palette of its own.
TEST_F(images, copy_image_of_a_page_sharing_its_palette_gets_its_own) {
  ensure_page(9);
  int32_t handle = copy_image(9, 0, 0);
  ASSERT_LT(handle, -1);
  const screen_page& copy = *image_record(-handle);
  EXPECT_TRUE(copy.flags & page_owns_palette);
  EXPECT_NE(copy.palette, page().palette);
}

// Handles -1, -5000 and INT32_MIN return 0 with error 258. Asking for mode 13 from the text page
// gives error 5 and returns -1 rather than 0.
TEST_F(images, copy_image_refuses_bad_handles_and_other_modes) {
  EXPECT_EQ(copy_image(-1, 0, 0), 0);
  EXPECT_EQ(pending_error(), 258u);
  clear_error();
  EXPECT_EQ(copy_image(-5000, 0, 0), 0);
  EXPECT_EQ(pending_error(), 258u);
  clear_error();
  EXPECT_EQ(copy_image(INT32_MIN, 0, 0), 0);
  EXPECT_EQ(pending_error(), 258u);
  clear_error();
  EXPECT_EQ(copy_image(0, 13, 1), -1);
  EXPECT_EQ(pending_error(), 5u);
}

// Freed slots come back last released first: work is freed first and snapshot last, so the next
// copy gets snapshot's handle and the one after gets work's.
TEST_F(images, a_freed_copy_returns_its_slot_for_the_next_copy) {
  int32_t snapshot = copy_image(get_dest(), 0, 0);
  int32_t work = copy_image(get_dest(), 0, 0);
  // Each new copy takes the next higher slot, so its handle is one lower.
  EXPECT_EQ(work, snapshot - 1);
  free_image(work, 1);
  free_image(snapshot, 1);
  ASSERT_FALSE(error_pending());
  EXPECT_EQ(copy_image(get_dest(), 0, 0), snapshot);
  EXPECT_EQ(copy_image(get_dest(), 0, 0), work);
}

// free_image takes only image handles. Screen page records (page 0's handle is -2), page numbers
// and 0 give error 5; a slot never handed out and the reserved slot 1 give 258.
TEST_F(images, free_image_refuses_pages_and_bad_handles) {
  struct {
    int32_t handle;
    uint32_t given;
    uint32_t error;
  } cases[] = {
      {-2, 1, 5},     // page 0's record is a screen page
      {5, 1, 5},      // a page number where a handle is needed
      {0, 1, 5},
      {-900, 1, 258},  // never handed out
      {-1, 1, 258},    // reserved slot
      {0, 0, 5},       // nothing given: the write page, page 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    free_image(c.handle, c.given);
    EXPECT_EQ(pending_error(), c.error);
    clear_error();
  }
  // Slot 2, page 0's record, is still valid after every refused call.
  EXPECT_TRUE(image_record(2)->valid);
}

TEST_F(images, freeing_the_write_or_source_image_falls_back_to_the_display_page) {
  int32_t handle = new_image(80, 25, 0, 1);
  set_dest(handle);
  set_source(handle);
  EXPECT_EQ(get_dest(), handle);
  EXPECT_EQ(get_source(), handle);
  // With nothing given, free_image frees the write page. That page is the image, so the write and
  // source choices both fall back to the display page.
  free_image(0, 0);  // the write page
  ASSERT_FALSE(error_pending());
  EXPECT_EQ(get_dest(), get_display());
  EXPECT_EQ(get_source(), get_display());
  EXPECT_EQ(text().write_page, text().display_page);
  EXPECT_FALSE(image_record(-handle)->valid);
  // The freed handle no longer names a valid record, so freeing it again gives error 258.
  free_image(handle, 1);
  EXPECT_EQ(pending_error(), 258u);
}

// Page 9 does not exist yet, so set_dest makes it. get_dest returns its negated slot, while the
// display stays page 0 at -2.
TEST_F(images, set_dest_to_a_new_page_number_creates_the_page) {
  set_dest(9);
  ASSERT_FALSE(error_pending());
  EXPECT_EQ(get_dest(), -text().page_table[9]);
  EXPECT_EQ(get_display(), -2);
  // row_trimmed reads the write page, so the text is seen only while page 9 is the write page;
  // once page 0 is the write page again, row 1 reads blank.
  print("on page 9");
  EXPECT_EQ(row_trimmed(1), "on page 9");
  set_dest(0);
  EXPECT_EQ(row_trimmed(1), "");
  EXPECT_EQ(get_dest(), -2);
}

// The refused handles leave both the write and the source choice on page 0, handle -2.
TEST_F(images, set_dest_and_set_source_refuse_bad_handles) {
  set_dest(-77);
  EXPECT_EQ(pending_error(), 258u);
  clear_error();
  set_source(-1);
  EXPECT_EQ(pending_error(), 258u);
  clear_error();
  EXPECT_EQ(get_dest(), -2);
  EXPECT_EQ(get_source(), -2);
}

// Prints into a copy and copies it back onto the page with copy_page.
TEST_F(images, printing_into_an_image_and_copying_it_back) {
  print("before");
  int32_t snapshot = copy_image(get_dest(), 0, 0);
  int32_t page_handle = get_dest();
  set_dest(snapshot);
  // The copy kept the page's cursor at column 7, so " in copy" lands right after "before" in the
  // copy's row 1.
  print(" in copy");
  set_dest(page_handle);
  EXPECT_EQ(row_trimmed(1), "before");
  copy_page(snapshot, page_handle);
  EXPECT_EQ(row_trimmed(1), "before in copy");
  // The page's cursor stays where "before" left it; the copy's cursor, which moved to column 15,
  // is not carried over.
  EXPECT_EQ(page().cursor_column, 7);  // only the cells are copied
}

// copy_page needs equal width and height. A source with more bits per element than the target
// (mode 13 onto mode 12) is refused; fewer bits (mode 2 onto 12, mode 12 onto 13) are accepted.
TEST_F(images, copy_page_needs_the_same_format) {
  int32_t narrow = new_image(40, 25, 0, 1);
  int32_t four_bit = new_image(10, 10, 12, 1);
  int32_t eight_bit = new_image(10, 10, 13, 1);
  int32_t one_bit = new_image(10, 10, 2, 1);
  struct {
    int32_t from, to;
    uint32_t error;
  } cases[] = {
      {0, narrow, 5},          // 80 x 25 onto 40 x 25
      {eight_bit, four_bit, 5},  // more colours than the target holds
      {four_bit, eight_bit, 0},
      {one_bit, four_bit, 0},
      {-500, 0, 5},            // a bad handle here is error 5
      {0, -1, 5},
      {0, 0, 0},               // the same record: nothing to do
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    copy_page(c.from, c.to);
    EXPECT_EQ(pending_error(), c.error);
    clear_error();
  }
}

// A 4 x 4 mode-32 image has 4 bytes per pixel, 64 bytes in all, so byte 63 is the last byte of the
// last pixel.
TEST_F(images, copy_page_copies_pixels_between_images) {
  int32_t from = new_image(4, 4, 32, 1);
  int32_t to = new_image(4, 4, 32, 1);
  image_record(-from)->data[63] = 0x5A;
  copy_page(from, to);
  EXPECT_EQ(image_record(-to)->data[63], 0x5A);
}

// With error 9 pending, new_image and copy_image return 0 and set_dest and free_image change
// nothing; only the image made before the error took a slot.
TEST_F(images, a_pending_error_leaves_images_and_choices_alone) {
  uint32_t handed_out = text().slots_handed_out;
  int32_t handle = new_image(8, 8, 32, 1);
  set_pending_error(9);
  EXPECT_EQ(new_image(8, 8, 32, 1), 0);
  EXPECT_EQ(copy_image(0, 0, 0), 0);
  set_dest(handle);
  free_image(handle, 1);
  EXPECT_EQ(get_dest(), -2);
  EXPECT_TRUE(image_record(-handle)->valid);
  EXPECT_EQ(text().slots_handed_out, handed_out + 1);
}

}  // namespace
}  // namespace rt::testing
