// Frame production: slots, change detection, partial redraw, flags.
#include <algorithm>
#include <set>
#include <utility>

#include "display_fixture.h"

namespace rt::testing {
namespace {

constexpr uint32_t black = 0xFF000000;
constexpr uint32_t grey = 0xFFAAAAAA;
constexpr uint32_t white = 0xFFFFFFFF;

using frames = display_test;

TEST_F(frames, first_frame_is_drawn_in_full_into_the_highest_free_slot) {
  put(0, 0, 219, 0x1F);   // full block, white on blue
  put(79, 24, 219, 0x07);  // bottom-right corner
  frame_slot* frame = produce();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(slot_index(frame), 2);
  EXPECT_EQ(frame->frame_number, 1);
  EXPECT_EQ(last_frame_number().load(), 1);
  EXPECT_EQ(frame->width, 640);
  EXPECT_EQ(frame->height, 400);
  EXPECT_EQ(frame->capacity, 640 * 400 * 4);
  EXPECT_TRUE(frame_comparison_valid());
  EXPECT_FALSE(cell_differs(*frame, 0, 0, white));
  EXPECT_FALSE(cell_differs(*frame, 79, 24, grey));
  EXPECT_FALSE(cell_differs(*frame, 40, 12, black));
  // Blink phase 0: the cursor at (1, 1) is not drawn.
  EXPECT_EQ(pixel(*frame, 0, 14), white);
}

// The listener (the window's wake-up) hears of each published frame only.
int frames_heard = 0;
void hear_frame() { ++frames_heard; }

TEST_F(frames, unchanged_screen_discards_the_attempt_and_publishes_nothing) {
  frames_heard = 0;
  set_frame_listener(hear_frame);
  ASSERT_NE(produce(), nullptr);
  EXPECT_EQ(frames_heard, 1);
  show_newest();
  EXPECT_EQ(produce(), nullptr);
  EXPECT_EQ(last_frame_number().load(), 1);
  // The slot taken for the attempt went back without pixel memory.
  EXPECT_EQ(frame_slots()[1].state.load(), slot_free);
  EXPECT_EQ(frame_slots()[1].pixels, nullptr);
  EXPECT_EQ(frame_slots()[2].state.load(), slot_displayed);
  EXPECT_EQ(produce(), nullptr);
  EXPECT_EQ(last_frame_number().load(), 1);
  EXPECT_EQ(frames_heard, 1);
  put(0, 0, 'A', 0x07);
  ASSERT_NE(produce(), nullptr);
  EXPECT_EQ(last_frame_number().load(), 4);  // each attempt took a number
  EXPECT_EQ(frames_heard, 2);
  set_frame_listener(nullptr);
}

// Which cells a frame redraws: the previous frame is painted over with a
// marker, so every cell that still shows the marker was copied, not drawn.
struct redraw_case {
  const char* name;
  void (*change)(screen_page& page);
  std::set<std::pair<int, int>> redrawn;  // (column, row), 0-based
};

void PrintTo(const redraw_case& c, std::ostream* out) { *out << c.name; }

class redraws : public display_test, public ::testing::WithParamInterface<redraw_case> {};

TEST_P(redraws, only_changed_cells_are_drawn) {
  page.cursor_column = 6;  // cell (5, 3)
  page.cursor_row = 4;
  put(40, 12, 'B', 0x8E);  // blinking yellow
  frame_slot* first = produce();
  ASSERT_NE(first, nullptr);
  show_newest();
  std::fill(first->pixels, first->pixels + 640 * 400, marker);

  GetParam().change(page);
  frame_slot* second = produce();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  std::set<std::pair<int, int>> drawn;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      if (cell_differs(*second, column, row, marker)) drawn.insert({column, row});
    }
  }
  EXPECT_EQ(drawn, GetParam().redrawn);
}

const redraw_case redraw_cases[] = {
    // Printing moves the cursor on; its new cell is not redrawn until the blink phase changes.
    {"print_at_cursor",
     [](screen_page& p) {
       p.data[(3 * 80 + 5) * 2] = 'X';
       p.cursor_column = 7;
     },
     {{5, 3}}},
    {"cursor_moved_only", [](screen_page& p) { p.cursor_row = 10; }, {{5, 3}}},
    {"cell_elsewhere", [](screen_page& p) { p.data[(20 * 80 + 70) * 2] = 'Q'; }, {{70, 20}}},
    {"attribute_only", [](screen_page& p) { p.data[1] = 0x1F; }, {{0, 0}}},
    // The blinking cell and the cursor cell change with the phase; nothing else does.
    {"blink_phase", [](screen_page&) { set_frame_passes(8); }, {{5, 3}, {40, 12}}},
};

INSTANTIATE_TEST_SUITE_P(cases, redraws, ::testing::ValuesIn(redraw_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(frames, palette_change_redraws_every_cell) {
  frame_slot* first = produce();
  ASSERT_NE(first, nullptr);
  show_newest();
  std::fill(first->pixels, first->pixels + 640 * 400, marker);
  palette[0] = 0xFF102030;
  frame_slot* second = produce();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(cell_differs(*second, 0, 0, 0xFF102030));
  EXPECT_FALSE(cell_differs(*second, 79, 24, 0xFF102030));
}

// What a screen mode change or a font change relies on: with change
// detection switched off, the next frame is drawn in full though nothing changed.
TEST_F(frames, cleared_compare_valid_redraws_every_cell) {
  frame_slot* first = produce();
  ASSERT_NE(first, nullptr);
  show_newest();
  std::fill(first->pixels, first->pixels + 640 * 400, marker);
  set_frame_comparison_valid(false);
  frame_slot* second = produce();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::count(second->pixels, second->pixels + 640 * 400, marker), 0);
}

TEST_F(frames, blink_phase_change_finishes_a_frame_on_an_unchanged_screen) {
  page.cursor_visible = 0;
  std::vector<int> finished_passes;
  for (int pass = 0; pass <= 16; ++pass) {
    if (produce()) finished_passes.push_back(pass);
    show_newest();
    set_frame_passes(frame_passes() + 1);
  }
  EXPECT_EQ(finished_passes, (std::vector<int>{0, 8, 16}));
  EXPECT_EQ(last_frame_number().load(), 17);
}

TEST_F(frames, cursor_shows_in_the_on_half_of_the_blink_cycle) {
  page.cursor_column = 3;
  page.cursor_row = 2;
  frame_slot* off = produce();
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(pixel(*off, 2 * 8, 1 * 16 + 14), black);
  show_newest();
  set_frame_passes(8);
  frame_slot* on = produce();
  ASSERT_NE(on, nullptr);
  for (int x = 16; x < 24; ++x) EXPECT_EQ(pixel(*on, x, 16 + 14), grey) << x;
  EXPECT_EQ(pixel(*on, 16, 16 + 13), black);
  EXPECT_EQ(pixel(*on, 16, 16 + 15), black);
}

// Where the cursor is drawn, found by its grey row 14 on a blank black screen.
struct cursor_place_case {
  uint8_t wrap_pending;
  int16_t column, row;  // 1-based, as held by the page
  int expected_column, expected_row;  // 0-based cell
};

TEST_F(frames, cursor_cell_follows_the_pending_wrap) {
  const cursor_place_case cases[] = {
      {0, 3, 3, 2, 2},
      {1, 80, 5, 79, 4},   // held at the last column
      {2, 80, 5, 0, 5},    // shown at the start of the next row
      {2, 80, 25, 79, 24}, // no next row: shown where it is held
  };
  for (const cursor_place_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "wrap " << int(c.wrap_pending) << " at " << c.column << "," << c.row);
    reset_display();
    init_fonts();
    set_frame_comparison_valid(false);
    set_frame_passes(8);
    page.wrap_pending = c.wrap_pending;
    page.cursor_column = c.column;
    page.cursor_row = c.row;
    frame_slot* frame = produce();
    ASSERT_NE(frame, nullptr);
    std::set<std::pair<int, int>> cursor_cells;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        if (pixel(*frame, column * 8, row * 16 + 14) == grey) cursor_cells.insert({column, row});
      }
    }
    EXPECT_EQ(cursor_cells, (std::set<std::pair<int, int>>{{c.expected_column, c.expected_row}}));
  }
}

TEST_F(frames, with_one_slot_on_display_the_producer_alternates_between_the_others) {
  frame_slot* first = produce();
  ASSERT_NE(first, nullptr);
  show_newest();  // slot 2 stays on display from now on
  std::vector<int> slots;
  for (int i = 0; i < 4; ++i) {
    put(i, 1, 'a', 0x07);
    frame_slot* frame = produce();
    ASSERT_NE(frame, nullptr);
    slots.push_back(slot_index(frame));
  }
  EXPECT_EQ(slots, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(frame_slots()[2].state.load(), slot_displayed);
  EXPECT_EQ(frame_slots()[0].frame_number, 5);
  EXPECT_EQ(frame_slots()[1].frame_number, 4);
  // Each overwritten frame still carried every earlier change forward.
  EXPECT_TRUE(cell_differs(*newest_ready(), 0, 1, black));
  EXPECT_TRUE(cell_differs(*newest_ready(), 3, 1, black));
}

TEST_F(frames, no_slot_to_take_is_an_alert_and_no_frame) {
  for (int i = 0; i < frame_slot_count; ++i) frame_slots()[i].state = slot_displayed;
  frame_update();
  ASSERT_EQ(shown_alerts().size(), 1u);
  EXPECT_EQ(shown_alerts()[0].text, "Software frame buffer: Failed to find available frame");
  EXPECT_EQ(shown_alerts()[0].caption, "Alert");
  EXPECT_EQ(last_frame_number().load(), 0);
}

TEST_F(frames, missing_previous_frame_is_an_alert_and_a_full_frame) {
  ASSERT_NE(produce(), nullptr);
  frame_slots()[2].state = slot_free;  // the finished frame is gone, change detection still on
  put(10, 10, 219, 0x07);
  frame_slot* frame = produce();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(shown_alerts().size(), 1u);
  EXPECT_EQ(shown_alerts()[0].text, "Text Screen Update: Failed to locate previous frame's data for comparison");
  EXPECT_EQ(shown_alerts()[0].caption, "Alert");
  EXPECT_FALSE(cell_differs(*frame, 10, 10, grey));
  EXPECT_FALSE(cell_differs(*frame, 60, 20, black));
}

// The display side may drop the newest finished frame while an older one is
// still on display (it raced with the producer reusing a slot): the older
// pixels no longer match the saved cells, so the next frame is drawn in full.
TEST_F(frames, older_frame_left_after_the_newest_was_dropped_is_not_patched) {
  frame_slot* first = produce();
  ASSERT_NE(first, nullptr);
  first->state = slot_displayed;
  put(10, 10, 219, 0x07);
  frame_slot* second = produce();
  ASSERT_NE(second, nullptr);
  second->state = slot_free;  // dropped: only the first frame, without the block, is left
  put(20, 20, 219, 0x07);
  frame_slot* third = produce();
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(cell_differs(*third, 10, 10, grey));  // the block of the dropped frame is drawn too
  EXPECT_FALSE(cell_differs(*third, 20, 20, grey));
  EXPECT_TRUE(shown_alerts().empty());
}

TEST_F(frames, one_frame_request_makes_one_frame_and_stops_frames) {
  set_automatic_frames(automatic_frame_mode::one_more);
  EXPECT_NE(produce(), nullptr);
  EXPECT_EQ(automatic_frames(), automatic_frame_mode::off);
  set_automatic_frames(automatic_frame_mode::on);
  frame_update();
  EXPECT_EQ(automatic_frames(), automatic_frame_mode::on);
}

TEST_F(frames, nothing_to_show_gives_the_slot_back) {
  struct page_case {
    const char* name;
    void (*spoil)(screen_page& page);
  };
  const page_case cases[] = {
      {"no display page", nullptr},
      {"pixel page", [](screen_page& p) { p.mode = 13; }},
      {"loaded font", [](screen_page& p) { p.font = 32; }},
  };
  for (const page_case& c : cases) {
    SCOPED_TRACE(c.name);
    make_page(80, 25, 16);
    if (c.spoil) c.spoil(page); else show_record(nullptr);
    publish_screen();
    frame_update();
    EXPECT_EQ(last_frame_number().load(), 0);  // nothing published
    for (int i = 0; i < frame_slot_count; ++i) EXPECT_EQ(frame_slots()[i].state.load(), slot_free);
  }
}

TEST_F(frames, new_page_shape_is_drawn_in_full_at_its_own_frame_size) {
  struct shape_case {
    int width, height, font;
    int frame_width, frame_height;
  };
  const shape_case cases[] = {
      {40, 25, 17, 640, 400},  // fewer cells: change detection starts over
      {80, 25, 14, 640, 350},  // same cells, smaller frame: the old frame cannot be patched
      {80, 50, 8, 640, 400},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " font " << c.font);
    make_page(80, 25, 16);
    put(0, 0, 219, 0x07);
    ASSERT_NE(produce(), nullptr);
    show_newest();
    make_page(c.width, c.height, c.font);
    put(c.width - 1, c.height - 1, 219, 0x1F);
    frame_slot* frame = produce();
    ASSERT_NE(frame, nullptr);
    show_newest();
    EXPECT_EQ(frame->width, c.frame_width);
    EXPECT_EQ(frame->height, c.frame_height);
    EXPECT_FALSE(cell_differs(*frame, c.width - 1, c.height - 1, white));
    EXPECT_FALSE(cell_differs(*frame, 0, 0, black));
  }
  EXPECT_TRUE(shown_alerts().empty());
}

TEST_F(frames, steady_state_reuses_the_pixel_memory) {
  for (int i = 0; i < 6; ++i) {
    put(i, 0, 'x', 0x07);
    ASSERT_NE(produce(), nullptr);
    show_newest();
  }
  uint32_t* pixels[frame_slot_count];
  for (int i = 0; i < frame_slot_count; ++i) pixels[i] = frame_slots()[i].pixels;
  for (int i = 0; i < 6; ++i) {
    put(i, 1, 'y', 0x07);
    ASSERT_NE(produce(), nullptr);
    show_newest();
  }
  for (int i = 0; i < frame_slot_count; ++i) EXPECT_EQ(frame_slots()[i].pixels, pixels[i]);
}

}  // namespace
}  // namespace rt::testing
