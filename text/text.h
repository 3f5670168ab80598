// Text output: screen pages and images, printing, the text of numbers, the
// format-template engine, and the choice of write, source and display page.
//
// Sections: page records | named arguments | image table and pages | printing | number text |
// formatted numbers | images and page choice | published screens | reset
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"

namespace rt {

// ==== Page records ============================================================

// flags bits
inline constexpr uint32_t page_owns_palette = 1;
inline constexpr uint32_t page_is_screen_page = 2;
inline constexpr uint32_t page_owns_data = 4;

// One screen page or image.
struct screen_page {
  uint8_t valid = 0;              // 1 while the slot is in use
  uint8_t text_mode = 0;          // 1: text cells; 0: pixels
  uint16_t width = 0;             // columns or pixels
  uint16_t height = 0;            // rows or pixels
  uint8_t bytes_per_element = 0;  // 2 for text cells, 4 for 32-bit pixels, else 1
  uint8_t bits_per_element = 0;   // 16 for text; else bits per pixel
  uint32_t color_mask = 0;        // (1 << bits) - 1; all ones for 32 bits
  uint16_t mode = 0;              // 0 text; 1, 2, 7..13 pixel modes; 256; 32
  int32_t foreground = 0;
  uint32_t background = 0;
  int32_t font = 0;
  int16_t view_top = 0;      // print window, 1-based
  int16_t view_bottom = 0;
  int16_t cursor_column = 0;  // 1-based
  int16_t cursor_row = 0;
  uint8_t cursor_visible = 0;
  uint8_t cursor_start = 0;  // scan lines of the cursor block, 0..31
  uint8_t cursor_stop = 0;
  uint8_t* data = nullptr;  // cells (character, attribute) or pixels, row after row
  uint32_t flags = 0;       // page_owns_palette | page_is_screen_page | page_owns_data
  uint32_t* palette = nullptr;  // 256 colours, or none for 32-bit images
  uint8_t blend_off = 0;
  uint8_t wrap_pending = 0;  // 1: held at the last column; 2: shown at column 1 of the next row
};

// The attribute byte of foreground f and background b (blink from f bit 4).
inline uint8_t text_attribute(int32_t foreground, uint32_t background) {
  return static_cast<uint8_t>((foreground & 15) | ((background & 7) << 4) | ((foreground & 16) << 3));
}

// ==== Named arguments ==========================================================

// How print_text and input_values end.
inline constexpr int32_t no_new_line = 0;    // the cursor stays after the text
inline constexpr int32_t with_new_line = 1;  // a new line follows the text

// Which optional arguments a call gives (the "given" bits).
inline constexpr uint32_t nothing_given = 0;
inline constexpr uint32_t screen_mode_given = 1;  // set_screen_mode: the mode
inline constexpr uint32_t active_page_given = 4;  // set_screen_mode: the page written to
inline constexpr uint32_t visual_page_given = 8;  // set_screen_mode: the page shown
inline constexpr uint32_t rows_given = 1;         // set_print_window: top and bottom
inline constexpr uint32_t clear_type_given = 1;   // clear_screen: what to clear
inline constexpr uint32_t fill_given = 2;         // clear_screen: the fill colour
inline constexpr uint32_t image_mode_given = 1;   // new_image, copy_image: the mode
inline constexpr uint32_t image_handle_given = 1; // free_image: the handle

// ==== Image table and pages ===================================================

// The records of the current pages (program thread): where printing writes,
// where copies read from, and what is shown.
screen_page& write_page();
const screen_page& source_page();
const screen_page* display_page();  // nullptr before the first screen mode
// Makes record the display page by hand (tests and benchmarks that build a
// page themselves), nullptr none; the next page choice replaces it.
void show_record(screen_page* record);
// Image slots handed out so far, and the records the table has room for.
uint32_t image_slots_handed_out();
size_t image_table_size();

// Builds the empty image table with slots 0 and 1 reserved (start-up).
void init_image_table();
int32_t alloc_image_slot();
int32_t release_image_slot(int32_t slot);  // 1, or 0 when refused
int32_t init_image(void* data, int32_t width, int32_t height, int32_t mode);  // slot or 0
int32_t create_image(int32_t width, int32_t height, int32_t mode);          // slot or 0
int32_t set_page_font(int32_t font, screen_page* record);                   // 1
void ensure_page(int32_t page);
// The record of a slot (no checks).
screen_page* image_record(int32_t slot);
// Text rows of a record: its height for text, whole glyph rows for pixels.
int32_t page_text_rows(const screen_page& record);

// Makes the two 32-bit window-icon images (start-up, after the screen mode).
// Nothing shows them yet: they are kept for a window icon (see the top
// README, "Kept for what is not built"), and they hold their image slots so
// that the program's own images get the handles they always had.
struct icon_images {
  int32_t small_handle = 0;  // 16 x 16
  int32_t large_handle = 0;  // 32 x 32
};
icon_images make_icon_images();

// given: screen_mode_given | active_page_given | visual_page_given.
void set_screen_mode(int32_t mode, int32_t active_page, int32_t visual_page, uint32_t given);
// given: rows_given, or nothing_given for the whole screen.
void set_print_window(int32_t top, int32_t bottom, uint32_t given);
// given: clear_type_given | fill_given.
void clear_screen(int32_t type, uint32_t fill, uint32_t given);

// ==== Printing ======================================================================

// Writes text at the cursor of the write page; newline 1 ends with a new line.
void print_text(const rt_string* text, int32_t newline);
void new_line();
void fit_line(const rt_string* text);
void put_char(uint8_t code);

// ==== Number text ============================================================

// The printed text of a single: a new temporary string that starts with a
// sign position.
rt_string* single_to_text(float x);

// ==== Formatted numbers ===================================================
// Each appends to out and returns the template position of the next
// value's field, or 0 when the template is used up (or on an error).

int32_t print_formatted_single(rt_string* format, float x, int32_t position, rt_string* out);
int32_t print_formatted_double(rt_string* format, double x, int32_t position, rt_string* out);
int32_t print_formatted_extended(rt_string* format, long double x, int32_t position, rt_string* out);
int32_t print_formatted_int64(rt_string* format, int64_t n, int32_t position, rt_string* out);
int32_t print_formatted_uint64(rt_string* format, uint64_t n, int32_t position, rt_string* out);
// The engine; value given: place a string value, else the prepared number.
int32_t format_using(rt_string* format, int32_t position, rt_string* out, const rt_string* value);

// One formatted print statement: formats the values through the template in
// turn and prints the result with a new line; when an error arises, prints
// what was formatted before it without a new line and leaves the error
// pending for the statement boundary.
struct format_value {
  enum class kind { single, double_, extended, int64, uint64, text } type = kind::single;
  long double real = 0;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  const rt_string* string = nullptr;
};
void print_formatted_line(const char* format_text, const std::vector<format_value>& values);

// ==== Images and page choice ==============================================

int32_t new_image(int32_t width, int32_t height, int32_t mode, uint32_t mode_given);  // handle, -1
int32_t copy_image(int32_t page_or_handle, int32_t mode, uint32_t given);             // handle, -1
void free_image(int32_t handle, uint32_t handle_given);
void set_dest(int32_t page_or_handle);
void set_source(int32_t page_or_handle);
int32_t get_dest();
int32_t get_source();
int32_t get_display();
void copy_page(int32_t from, int32_t to);

// ==== Published screens ========================================================
// The pages belong to the program thread alone. Other threads (frame
// production for the window, the terminal) see the screen only as a
// finished picture: the program thread publishes a copy of the display page
// at the end of every operation that changed it and at each statement
// boundary, and a reader takes the newest copy at its own pace. A reader
// never sees half of a change and never touches a page.

struct screen_cell {
  uint8_t character = 0;  // code page 437
  uint8_t attribute = 0;  // foreground bits 0-3, background bits 4-6, blink bit 7
  bool operator==(const screen_cell&) const = default;
};

struct cell_position {
  int32_t column = -1;  // 0-based; -1 none
  int32_t row = -1;
  bool operator==(const cell_position&) const = default;
};

struct screen_cursor {
  cell_position cell;  // where it shows: a pending wrap shows it at the start of the next row
  bool visible = false;
  uint8_t start = 0;  // scan lines of the cursor block, 0..31
  uint8_t stop = 0;
  bool operator==(const screen_cursor&) const = default;
};

// 80 x 50, the largest text screen.
inline constexpr int32_t screen_cell_capacity = 4000;

// One published picture of the display page.
struct screen_snapshot {
  uint64_t generation = 0;  // counts the published pictures; 0: none yet
  bool text = false;        // a text page with cells to show; when false nothing below counts
  int32_t width = 0;
  int32_t height = 0;
  int32_t font = 0;  // the font number, which gives the cell size in pixels
  screen_cursor cursor;
  uint32_t palette[256] = {};  // 0xAARRGGBB, indexed by the attributes' colour numbers
  screen_cell cells[screen_cell_capacity] = {};  // width x height, row after row

  screen_cell cell(int32_t column, int32_t row) const { return cells[row * width + column]; }
};

// Publishes the display page when it differs from the newest picture
// (program thread). Inside a screen_change the publication waits for the
// outermost one to end.
void publish_screen();

// Called on the program thread after each publication (nullptr: none), so
// that a reader that sleeps until the picture changes is woken. It must be
// quick and must not publish.
using publication_listener = void (*)();
void set_publication_listener(publication_listener listener);

// Marks an operation that changes the screen in several steps: it publishes
// once, at its end, so that no reader sees its middle.
class screen_change {
 public:
  screen_change();
  ~screen_change();
  screen_change(const screen_change&) = delete;
  screen_change& operator=(const screen_change&) = delete;
};

// The generation of the newest picture (any thread): a reader that has seen
// it has nothing new to take.
uint64_t newest_screen_generation();

// Holds the newest picture for reading (any thread but the program thread);
// the program thread publishes into other slots meanwhile. Hold it only for
// one pass over the picture.
class held_screen {
 public:
  held_screen();
  ~held_screen();
  held_screen(const held_screen&) = delete;
  held_screen& operator=(const held_screen&) = delete;
  const screen_snapshot& operator*() const { return *picture_; }
  const screen_snapshot* operator->() const { return picture_; }

 private:
  int32_t slot_ = -1;
  const screen_snapshot* picture_ = nullptr;
};

// ==== Reset ===========================================================================

// Releases every record and leaves an empty image table, and forgets the
// published pictures (tests).
void reset_text();

}  // namespace rt
