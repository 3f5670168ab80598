// Printing into the write page: characters and control bytes at the cursor,
// the held wrap at the right edge, new lines that scroll the print window,
// and fitting an item on the line.
//
// Sections: helpers | put_char and new_line | print_text | fit_line
#include <cstring>

#include "platform/platform.h"
#include "text/pages.h"
#include "text/text.h"

namespace rt {

// ==== Helpers ===================================================================

namespace {

constexpr uint8_t bell = 7;
constexpr uint8_t tab = 9;
constexpr uint8_t line_feed = 10;
constexpr uint8_t home = 11;
constexpr uint8_t form_feed = 12;
constexpr uint8_t carriage_return = 13;
constexpr uint8_t cursor_right = 28;
constexpr uint8_t cursor_left = 29;
constexpr uint8_t cursor_up = 30;
constexpr uint8_t cursor_down = 31;

constexpr int bell_ms = 250;    // a bell is a pause; no sound is made
constexpr int32_t tab_stop = 8;

// Control bytes are drawn as glyphs while either switch is on: one belongs
// to the function-key line, the other to the statement that turns control
// codes off. Neither is ever set in this program.
constexpr bool control_codes_drawn = false;

// The write page when it is a text page that can be printed on.
screen_page* text_write_page() {
  screen_page* page = text().write_page;
  if (!page || !page->valid || !page->text_mode || !page->data) return nullptr;
  return page;
}

uint8_t* cell_at(screen_page& page, int32_t row, int32_t column) {
  return page.data + (static_cast<size_t>(row - 1) * page.width + (column - 1)) * 2;
}

void scroll_print_window(screen_page& page) {
  int32_t top = page.view_top, bottom = page.view_bottom;
  if (top < 1 || bottom > page.height || top > bottom) return;
  size_t row_bytes = static_cast<size_t>(page.width) * 2;
  std::memmove(cell_at(page, top, 1), cell_at(page, top + 1, 1), static_cast<size_t>(bottom - top) * row_bytes);
  uint8_t attribute = text_attribute(page.foreground, page.background);
  uint8_t* cell = cell_at(page, bottom, 1);
  for (int32_t column = 0; column < page.width; ++column, cell += 2) store_cell(cell, ' ', attribute);
}

void new_line_on(screen_page& page) {
  page.cursor_row = static_cast<int16_t>(page.cursor_row + 1);
  page.cursor_column = 1;
  if (page.cursor_row <= page.view_bottom) return;
  scroll_print_window(page);
  page.cursor_row = page.view_bottom;
}

// The cursor keys move within the print window and never scroll it.
void move_cursor(screen_page& page, uint8_t code) {
  switch (code) {
    case cursor_right:
      if (page.cursor_row < page.view_bottom || page.cursor_column < page.width) {
        page.cursor_column = static_cast<int16_t>(page.cursor_column + 1);
        if (page.cursor_column > page.width) {
          page.cursor_row = static_cast<int16_t>(page.cursor_row + 1);
          page.cursor_column = 1;
        }
      }
      break;
    case cursor_left:
      // Row 1 is held as well as the window's top: above it there is no row.
      if (page.cursor_column == 1 &&
          (page.cursor_row == page.view_top || page.cursor_row > page.view_bottom || page.cursor_row <= 1))
        break;
      page.cursor_column = static_cast<int16_t>(page.cursor_column - 1);
      if (page.cursor_column == 0) {
        page.cursor_row = static_cast<int16_t>(page.cursor_row - 1);
        page.cursor_column = static_cast<int16_t>(page.width);
      }
      break;
    case cursor_up:
      if (page.view_top < page.cursor_row && page.cursor_row <= page.view_bottom)
        page.cursor_row = static_cast<int16_t>(page.cursor_row - 1);
      break;
    case cursor_down:
      if (page.view_top <= page.cursor_row && page.cursor_row < page.view_bottom)
        page.cursor_row = static_cast<int16_t>(page.cursor_row + 1);
      break;
    default:
      break;
  }
}

}  // namespace

// ==== put_char and new_line =====================================================

void put_char(uint8_t code) {
  if (error_pending()) return;
  const screen_change change;
  screen_page* page = text_write_page();
  if (!page) return;
  if (page->cursor_row < 1 || page->cursor_row > page->height || page->cursor_column < 1 ||
      page->cursor_column > page->width)
    return;
  store_cell(cell_at(*page, page->cursor_row, page->cursor_column), code,
             text_attribute(page->foreground, page->background));
}

void new_line() {
  if (error_pending()) return;
  const screen_change change;
  if (screen_page* page = text_write_page()) new_line_on(*page);
}

// ==== print_text ==================================================================

void print_text(const rt_string* text, int32_t newline) {
  if (error_pending()) return;
  const screen_change change;
  screen_page* page = text_write_page();
  if (!page) return;
  uint32_t length = text ? text->length : 0;

  if (page->wrap_pending) {
    if (length > 0) {
      page->wrap_pending = 0;
      new_line_on(*page);
    } else if (newline) {
      page->wrap_pending = 0;
    }
  }

  bool wrapped = false;
  uint32_t index = 0;
  while (index < length) {
    uint8_t code = text->bytes[index];
    wrapped = false;
    bool again = false;  // a tab that has not reached its stop yet
    if (!control_codes_drawn) {
      switch (code) {
        case cursor_right:
        case cursor_left:
        case cursor_up:
        case cursor_down:
          move_cursor(*page, code);
          ++index;
          continue;
        case form_feed:
          clear_screen(0, 0, nothing_given);
          ++index;
          continue;
        case home:
          page->cursor_column = 1;
          page->cursor_row = page->view_top;
          ++index;
          continue;
        case bell:
          sleep_ms(bell_ms);
          ++index;
          continue;
        case line_feed:
        case carriage_return:
          new_line_on(*page);
          ++index;
          continue;
        case tab:
          again = page->cursor_column % tab_stop != 0;
          code = ' ';
          break;
        default:
          break;
      }
    }
    bool last = index + 1 == length && !again;
    put_char(code);
    page->cursor_column = static_cast<int16_t>(page->cursor_column + 1);
    if (page->cursor_column > page->width) {
      if (newline || !last) {
        new_line_on(*page);
        wrapped = true;
      } else {
        page->cursor_column = static_cast<int16_t>(page->width);
        page->wrap_pending = 1;
      }
    }
    if (!again) ++index;
  }
  if (newline && !wrapped) new_line_on(*page);
}

// ==== fit_line ====================================================================

void fit_line(const rt_string* text) {
  if (error_pending()) return;
  const screen_change change;
  screen_page* page = text_write_page();
  if (!page || page->wrap_pending || page->cursor_column == 1) return;
  int64_t length = text ? text->length : 0;
  if (page->cursor_column + length - 1 > page->width) new_line_on(*page);
}

}  // namespace rt
