// The published pictures and the watchers: what a picture holds, when one
// is published, and what each watcher learns changed since its own last look.
#include <atomic>
#include <thread>
#include <string>

#include "display_fixture.h"

namespace rt::testing {
namespace {

using screen_views = display_test;

TEST_F(screen_views, picture_holds_cells_palette_and_the_shown_cursor) {
  put(3, 2, 'A', 0x9E);
  page.cursor_column = 80;
  page.cursor_row = 5;
  page.wrap_pending = 2;
  palette[14] = 0xFF123456;
  publish_screen();
  {
    const held_screen picture;
    ASSERT_TRUE(picture->text);
    EXPECT_EQ(picture->generation, 1u);
    EXPECT_EQ(picture->width, 80);
    EXPECT_EQ(picture->height, 25);
    EXPECT_EQ(picture->cell(3, 2), (screen_cell{'A', 0x9E}));
    EXPECT_EQ(picture->palette[14], 0xFF123456u);
    EXPECT_EQ(picture->cursor, (screen_cursor{{0, 5}, true, 4, 4}));
  }
  page.mode = 13;
  publish_screen();
  EXPECT_FALSE(held_screen()->text);
  show_record(nullptr);
  publish_screen();
  EXPECT_FALSE(held_screen()->text);
}

TEST_F(screen_views, only_a_changed_page_is_published_and_a_change_publishes_once_at_its_end) {
  EXPECT_EQ(newest_screen_generation(), 0u);
  EXPECT_FALSE(held_screen()->text);  // nothing published yet
  publish_screen();
  EXPECT_EQ(newest_screen_generation(), 1u);
  publish_screen();  // the same picture
  EXPECT_EQ(newest_screen_generation(), 1u);
  {
    const screen_change outer;
    put(0, 0, 'x', 0x07);
    {
      const screen_change inner;
      page.cursor_column = 2;
    }
    publish_screen();
    EXPECT_EQ(newest_screen_generation(), 1u);  // the change is not finished
  }
  EXPECT_EQ(newest_screen_generation(), 2u);
  const held_screen picture;
  EXPECT_EQ(picture->cell(0, 0), (screen_cell{'x', 0x07}));
  EXPECT_EQ(picture->cursor.cell, (cell_position{1, 0}));
}

TEST_F(screen_views, each_watcher_learns_what_changed_since_its_own_last_look) {
  screen_watcher first, second;
  publish_screen();
  EXPECT_TRUE(first.look().everything);
  EXPECT_FALSE(first.look().any());

  put(10, 4, 'x', 0x07);
  publish_screen();
  EXPECT_TRUE(second.look().everything);
  put(70, 20, 'y', 0x1F);
  publish_screen();
  const screen_changes& changes = first.look();
  EXPECT_FALSE(changes.everything);
  EXPECT_EQ(changes.cells, (std::vector<cell_position>{{10, 4}, {70, 20}}));
  EXPECT_EQ(first.seen(70, 20), (screen_cell{'y', 0x1F}));
  EXPECT_EQ(first.generation(), newest_screen_generation());
  EXPECT_EQ(second.look().cells, (std::vector<cell_position>{{70, 20}}));

  put(5, 5, 'z', 0x07);  // written, not yet published: no watcher sees it
  EXPECT_FALSE(first.look().any());

  page.cursor_row = 9;
  publish_screen();
  const screen_changes& moved = first.look();
  EXPECT_EQ(moved.cells, (std::vector<cell_position>{{5, 5}}));
  EXPECT_EQ(moved.previous_cursor.cell, (cell_position{0, 0}));
  EXPECT_EQ(moved.cursor.cell, (cell_position{0, 8}));

  set_frame_passes(8);
  EXPECT_TRUE(first.look().blink_changed);
  palette[1] = 0xFF000001;
  publish_screen();
  EXPECT_TRUE(first.look().everything);
  first.forget();
  EXPECT_TRUE(first.look().everything);

  page.mode = 13;
  publish_screen();
  first.look();
  EXPECT_FALSE(first.is_text());
  make_page(40, 25, 16);
  publish_screen();
  EXPECT_TRUE(first.look().everything);
  EXPECT_TRUE(first.is_text());
  EXPECT_EQ(first.width(), 40);
}

// The program thread prints and makes thousands of images, so the image
// table grows many times, while two readers (as frame production and the
// terminal do) look at every picture it publishes. Each picture a reader
// sees is whole: its rows are all of one printed line.
TEST(published_screens, readers_see_whole_pictures_while_the_image_table_grows) {
  start_display_tables();
  reset_text();
  set_screen_mode(0, 0, 0, 1);
  ASSERT_FALSE(error_pending());
  publish_screen();

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> looks{0};
  auto reader = [&] {
    screen_watcher watcher;
    uint64_t last = 0;
    while (!stop.load()) {
      watcher.look();
      if (watcher.generation() < last) torn++;  // pictures only get newer
      last = watcher.generation();
      // Every printed line fills its row with one letter: a row with two is
      // a picture taken in the middle of a change.
      for (int row = 0; row < watcher.height(); ++row) {
        const uint8_t first = watcher.seen(0, row).character;
        for (int column = 1; column < watcher.width(); ++column) {
          if (watcher.seen(column, row).character != first) torn++;
        }
      }
      looks++;
    }
  };
  std::thread frames(reader), terminal(reader);

  for (int i = 0; i < 13000 && !error_pending(); ++i) {
    if (new_image(8, 8, 13, 1) == -1) break;
    if (i % 40 == 0) {
      const std::string row(80, static_cast<char>('A' + (i / 40) % 26));
      print_text(string_from_text(row.c_str()), 0);
    }
  }
  EXPECT_FALSE(error_pending());
  EXPECT_GE(image_table_size(), 4u * 4096);  // the table grew three times
  // Wait for both readers to have looked after the last change.
  const int looks_at_end = looks.load();
  while (looks.load() < looks_at_end + 10) std::this_thread::yield();
  stop = true;
  frames.join();
  terminal.join();
  EXPECT_EQ(torn.load(), 0);
  reset_text();
  reset_core();
}

}  // namespace
}  // namespace rt::testing
