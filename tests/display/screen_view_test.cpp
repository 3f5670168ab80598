// The screen view and its watchers: what a look reads, and what each
// watcher learns changed since its own last look.
#include "display_fixture.h"

namespace rt::testing {
namespace {

using screen_views = display_test;

TEST_F(screen_views, ViewReadsCellsPaletteAndTheShownCursor) {
  put(3, 2, 'A', 0x9E);
  page.cursor_column = 80;
  page.cursor_row = 5;
  page.wrap_pending = 2;
  palette[14] = 0xFF123456;
  const screen_view view = screen_view::of_display_page();
  ASSERT_TRUE(view.is_text());
  EXPECT_EQ(view.width(), 80);
  EXPECT_EQ(view.height(), 25);
  EXPECT_EQ(view.cell(3, 2), (screen_cell{'A', 0x9E}));
  uint32_t colours[256];
  view.copy_palette(colours);
  EXPECT_EQ(colours[14], 0xFF123456u);
  EXPECT_EQ(view.cursor(), (screen_cursor{{0, 5}, true, 4, 4}));
  page.mode = 13;
  EXPECT_FALSE(screen_view::of_display_page().is_text());
  text().display_page = nullptr;
  EXPECT_FALSE(screen_view::of_display_page().is_text());
}

TEST_F(screen_views, EachWatcherLearnsWhatChangedSinceItsOwnLastLook) {
  screen_watcher first, second;
  const screen_view view = screen_view::of_display_page();
  EXPECT_TRUE(first.look(view).everything);
  EXPECT_FALSE(first.look(view).any());

  put(10, 4, 'x', 0x07);
  EXPECT_TRUE(second.look(view).everything);
  put(70, 20, 'y', 0x1F);
  const screen_changes& changes = first.look(view);
  EXPECT_FALSE(changes.everything);
  EXPECT_EQ(changes.cells, (std::vector<cell_position>{{10, 4}, {70, 20}}));
  EXPECT_EQ(first.seen(70, 20), (screen_cell{'y', 0x1F}));
  EXPECT_EQ(second.look(view).cells, (std::vector<cell_position>{{70, 20}}));

  page.cursor_row = 9;
  const screen_changes& moved = first.look(view);
  EXPECT_TRUE(moved.cells.empty());
  EXPECT_EQ(moved.previous_cursor.cell, (cell_position{0, 0}));
  EXPECT_EQ(moved.cursor.cell, (cell_position{0, 8}));

  display_flags().frame_counter = 8;
  EXPECT_TRUE(first.look(view).blink_changed);
  palette[1] = 0xFF000001;
  EXPECT_TRUE(first.look(view).everything);
  first.forget();
  EXPECT_TRUE(first.look(view).everything);
  make_page(40, 25, 16);
  EXPECT_TRUE(first.look(screen_view::of_display_page()).everything);
  EXPECT_EQ(first.width(), 40);
}

}  // namespace
}  // namespace rt::testing
