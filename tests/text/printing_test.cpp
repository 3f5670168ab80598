// print_text with its control bytes and the held wrap, new lines with
// scrolling, and fit_line.
#include <gtest/gtest.h>

#include "tests/text/page_fixture.h"

namespace rt::testing {
namespace {

using printing = page_test;

// One print_text from a starting cursor: the cursor it leaves.
struct print_case {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* name;
  // Row, column and held-wrap flag set before printing.
  cursor_state start;
  std::string bytes;
  // Passed to print as its second argument; 1 asks for a new line after the text.
  int newline;
  // Compared with cursor() after the print.
  cursor_state end;
};

// Each case sets the cursor and the held-wrap flag, prints once, and checks the cursor. The window
// is rows 1 to 24, with row 25 below it. For example, "a\nb\rc" from (1,5) goes: 'a' to column 6,
// the line feed to row 2 column 1, 'b' to column 2, the carriage return to row 3 column 1, and 'c'
// to column 2. Tab stops fall at 1, 9, 17 and so on; from column 77 the next stop would pass 80,
// so the cursor holds at 80 with the wrap pending.
TEST_F(printing, print_text_leaves_the_cursor_where_the_text_ends) {
  // Exactly fills columns 1 to 80, so the cursor stays at 80 with the wrap held instead of moving
  // on.
  const std::string eighty(80, 'a');
  const print_case cases[] = {
      {"short text", {1, 1, 0}, "hello", 0, {1, 6, 0}},
      {"short text with new line", {1, 1, 0}, "hello", 1, {2, 1, 0}},
      {"full line holds at the edge", {1, 1, 0}, eighty, 0, {1, 80, 1}},
      {"full line with new line moves once", {1, 1, 0}, eighty, 1, {2, 1, 0}},
      {"81st character wraps", {1, 1, 0}, eighty + "b", 0, {2, 2, 0}},
      {"held wrap moves before text", {1, 80, 1}, "x", 0, {2, 2, 0}},
      {"empty text keeps a held wrap", {1, 80, 1}, "", 0, {1, 80, 1}},
      {"empty text with new line ends a held wrap", {1, 80, 1}, "", 1, {2, 1, 0}},
      {"empty text without new line", {3, 7, 0}, "", 0, {3, 7, 0}},
      {"line feed and carriage return", {1, 5, 0}, "a\nb\rc", 0, {3, 2, 0}},
      {"home goes to the window top", {9, 9, 0}, "\x0b", 0, {1, 1, 0}},
      {"tab from column 1", {1, 1, 0}, "\t", 0, {1, 9, 0}},
      {"tab from column 8", {1, 8, 0}, "\t", 0, {1, 9, 0}},
      {"tab from column 9", {1, 9, 0}, "\t", 0, {1, 17, 0}},
      {"tab at column 77 holds at the edge", {1, 77, 0}, "\t", 0, {1, 80, 1}},
      {"tab at column 77 with more text wraps", {1, 77, 0}, "\tz", 0, {2, 2, 0}},
      {"right at the window's last row and column", {24, 80, 0}, "\x1c", 0, {24, 80, 0}},
      {"right at column 80 above it", {10, 80, 0}, "\x1c", 0, {11, 1, 0}},
      {"right below the window", {25, 5, 0}, "\x1c", 0, {25, 6, 0}},
      {"left from column 1 goes up", {10, 1, 0}, "\x1d", 0, {9, 80, 0}},
      {"left at the window top's column 1", {1, 1, 0}, "\x1d", 0, {1, 1, 0}},
      {"left below the window's column 1", {25, 1, 0}, "\x1d", 0, {25, 1, 0}},
      {"left away from column 1", {25, 5, 0}, "\x1d", 0, {25, 4, 0}},
      {"up inside the window", {5, 3, 0}, "\x1e", 0, {4, 3, 0}},
      {"up at the window top", {1, 3, 0}, "\x1e", 0, {1, 3, 0}},
      {"up below the window", {25, 3, 0}, "\x1e", 0, {25, 3, 0}},
      {"down inside the window", {5, 3, 0}, "\x1f", 0, {6, 3, 0}},
      {"down at the window bottom", {24, 3, 0}, "\x1f", 0, {24, 3, 0}},
  };
  // The cases share one fixture, so each one sets its whole starting state and none of them checks
  // screen contents.
  for (const print_case& c : cases) {
    SCOPED_TRACE(c.name);
    move_cursor(c.start.row, c.start.column);
    // Written after move_cursor, so the case's flag is the one in force when print runs.
    page().wrap_pending = static_cast<uint8_t>(c.start.wrap_pending);
    print(c.bytes, c.newline);
    EXPECT_EQ(cursor(), c.end);
  }
}

// 82 characters fill row 1 and put "bc" on row 2. The second half shows that a wrap held at column
// 80 moves only when more text comes.
TEST_F(printing, wrapped_text_continues_on_the_next_row) {
  print(std::string(80, 'a') + "bc");
  EXPECT_EQ(row_text(1), std::string(80, 'a'));
  EXPECT_EQ(row_trimmed(2), "bc");

  // Clears the screen so the second half starts again at row 1.
  clear_screen(0, 0, 0);
  print(std::string(80, 'a'));
  print("x");  // the held wrap is taken only now
  EXPECT_EQ(row_trimmed(2), "x");
  EXPECT_EQ(row_text(1), std::string(80, 'a'));
}

// A cell is the character byte plus the attribute byte times 256. Foreground 26 gives the blink
// bit 0x80 and colour 10. Background 9 keeps only 1, shifted to 0x10, so the attribute is 0x9A.
// The cell next to it is untouched: 0x0720.
TEST_F(printing, characters_take_the_current_colours) {
  page().foreground = 16 + 10;  // blinking light green
  page().background = 9;        // only the low three bits are a text background
  print("A");
  EXPECT_EQ(cell(1, 1), 'A' | (0x80 | 0x10 | 10) << 8);
  EXPECT_EQ(cell(1, 2), 0x0720);
}

// The tab from column 2 writes spaces over c to h, 'y' replaces i at column 9, and 'j' is left at
// column 10.
TEST_F(printing, tabs_print_spaces_over_what_was_there) {
  print("abcdefghij");
  move_cursor(1, 1);
  print("x\ty");
  EXPECT_EQ(row_trimmed(1), "x       yj");
}

// Trace: 0x0C clears the screen, so both "old text" and "ab" go and the cursor goes home. "cd"
// lands at columns 1 and 2. Down, up and left then return to column 2, where 'e' overwrites 'd',
// leaving the cursor at column 3.
TEST_F(printing, control_bytes_act_in_the_middle_of_a_text) {
  print("old text");
  move_cursor(5, 10);
  print("ab\x0c" "cd\x1f\x1e\x1d" "e");
  EXPECT_EQ(row_trimmed(1), "ce");
  EXPECT_EQ(row_trimmed(5), "");
  EXPECT_EQ(cursor(), (cursor_state{1, 3, 0}));
}

// The bell takes no cell, so 'b' lands right after 'a'; the timer checks that the pause lasted at
// least 240 ms.
TEST_F(printing, bell_pauses_and_draws_nothing) {
  int64_t start = clock_ms();
  print("a\x07" "b");
  EXPECT_GE(clock_ms() - start, 240);
  EXPECT_EQ(row_trimmed(1), "ab");
}

// These bytes get no control meaning; each is stored with attribute 7.
TEST_F(printing, other_low_bytes_are_drawn_as_glyphs) {
  print(std::string("\x00\x01\x1b\xff", 4));
  EXPECT_EQ(cell(1, 1), 0x0700);
  EXPECT_EQ(cell(1, 2), 0x0701);
  EXPECT_EQ(cell(1, 3), 0x071B);
  EXPECT_EQ(cell(1, 4), 0x07FF);
}

TEST_F(printing, the_24th_new_line_scrolls_the_window_and_spares_row_25) {
  page().data[(24 * 80) * 2] = 'S';  // row 25, column 1
  for (int line = 1; line <= 24; ++line) print("line " + std::to_string(line), 1);
  EXPECT_EQ(row_trimmed(1), "line 2");
  EXPECT_EQ(row_trimmed(23), "line 24");
  EXPECT_EQ(row_trimmed(24), "");
  EXPECT_EQ(row_trimmed(25), "S");
  EXPECT_EQ(cursor(), (cursor_state{24, 1, 0}));
}

// Rows start with A to Y, and the window is rows 3 to 5. A new line at row 5 scrolls only those
// rows: D and E move up, and row 5 is blanked with attribute 0x1E (background 1 times 16 plus 14).
// Rows 2 and 6 keep B and F.
TEST_F(printing, scrolling_blanks_in_the_current_colours_within_a_narrow_window) {
  for (int row = 1; row <= 25; ++row) page().data[((row - 1) * 80) * 2] = static_cast<uint8_t>('A' + row - 1);
  set_print_window(3, 5, 1);
  page().foreground = 14;
  page().background = 1;
  move_cursor(5, 1);
  new_line();
  EXPECT_EQ(row_trimmed(2), "B");
  EXPECT_EQ(row_trimmed(3), "D");
  EXPECT_EQ(row_trimmed(4), "E");
  EXPECT_EQ(row_trimmed(5), "");
  EXPECT_EQ(cell(5, 80), 0x1E20);
  EXPECT_EQ(row_trimmed(6), "F");
  EXPECT_EQ(cursor(), (cursor_state{5, 1, 0}));
}

// The window is row 10 alone. From above it, a new line just moves down; from below it, the cursor
// goes to the window and scrolling blanks its one row.
TEST_F(printing, new_line_outside_the_window) {
  set_print_window(10, 10, 1);
  page().data[(9 * 80) * 2] = 'w';
  move_cursor(3, 7);  // above: moves down without scrolling
  new_line();
  EXPECT_EQ(cursor(), (cursor_state{4, 1, 0}));
  EXPECT_EQ(row_trimmed(10), "w");
  move_cursor(25, 7);  // below: the window scrolls (one row: blanked)
  new_line();
  EXPECT_EQ(cursor(), (cursor_state{10, 1, 0}));
  EXPECT_EQ(row_trimmed(10), "");
}

// The window is set to row 25 alone so it can print there. Once the window is back to rows 1 to
// 24, a new line from row 25 lands on row 24 and row 25 keeps its text.
TEST_F(printing, the_last_row_prints_and_a_new_line_there_scrolls_the_window) {
  set_print_window(25, 25, 1);
  print("Press any key to continue");
  EXPECT_EQ(row_trimmed(25), "Press any key to continue");
  set_print_window(1, 24, 1);
  move_cursor(25, 1);
  print("", 1);
  EXPECT_EQ(cursor(), (cursor_state{24, 1, 0}));
  EXPECT_EQ(row_trimmed(25), "Press any key to continue");
}

// Clearing homes the cursor but keeps the held wrap, so 'x' goes to row 2, not row 1.
TEST_F(printing, a_held_wrap_survives_clear_screen) {
  print(std::string(80, 'a'));
  clear_screen(0, 0, 0);
  print("x");
  EXPECT_EQ(row_trimmed(1), "");
  EXPECT_EQ(row_trimmed(2), "x");
}

// With error 5 pending, none of the four calls draws anything or moves the cursor.
TEST_F(printing, a_pending_error_prints_nothing) {
  move_cursor(1, 5);
  set_pending_error(5);
  print("abc\x0c", 1);
  new_line();
  put_char('x');
  fit(std::string(100, 'x'));
  EXPECT_EQ(row_trimmed(1), "");
  EXPECT_EQ(cursor(), (cursor_state{1, 5, 0}));
}

// 'Q' is 0x51, stored with attribute 7.
TEST_F(printing, put_char_writes_one_cell_without_moving) {
  move_cursor(3, 4);
  put_char('Q');
  EXPECT_EQ(cell(3, 4), 0x0751);
  EXPECT_EQ(cursor(), (cursor_state{3, 4, 0}));
}

// The start column, the item length, the held-wrap flag and the expected cursor.
struct fit_case {
  int column;
  int length;
  int wrap_pending;
  cursor_state end;
};

// fit moves to a new line only when column plus length minus 1 passes 80, the cursor is past
// column 1, and no wrap is held.
TEST_F(printing, fit_line_moves_down_only_when_the_item_would_not_fit) {
  const fit_case cases[] = {
      {75, 10, 0, {2, 1, 0}},  // 75 + 10 - 1 = 84
      {71, 10, 0, {1, 71, 0}},  // exactly to column 80
      {1, 200, 0, {1, 1, 0}},  // a fresh line already
      {80, 10, 1, {1, 80, 1}},  // a held wrap is left to print_text
  };
  for (const fit_case& c : cases) {
    // Labels failures with the case's column and length.
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " length " << c.length);
    move_cursor(1, c.column);
    page().wrap_pending = static_cast<uint8_t>(c.wrap_pending);
    fit(std::string(c.length, 'x'));
    EXPECT_EQ(cursor(), c.end);
  }
}

// "ab" leaves the cursor at column 3. The 100-character item does not fit, so fit starts row 2,
// and print fills it and wraps the last 20 characters onto row 3.
TEST_F(printing, a_text_longer_than_the_line_starts_fresh_and_wraps) {
  print("ab");
  std::string item(100, 'x');
  fit(item);
  print(item);
  EXPECT_EQ(row_trimmed(1), "ab");
  EXPECT_EQ(row_text(2), std::string(80, 'x'));
  EXPECT_EQ(row_trimmed(3), std::string(20, 'x'));
}

}  // namespace
}  // namespace rt::testing
