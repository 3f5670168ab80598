// Screen pages: the image table with its slots and free list, the page
// table, the records' initial values by mode, the text screen mode with its
// eight pages in the text memory block, the print window and clear_screen.
//
// Sections: state | image table | records by mode | pages | screen mode |
// print window | clear screen | icon images | reset
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "text/pages.h"
#include "text/text.h"

namespace rt {

// ==== State ====================================================================

text_state& text() {
  static text_state state;
  return state;
}

screen_page& write_page() { return *text().write_page; }
const screen_page& source_page() { return *text().source_page; }
const screen_page* display_page() { return text().display_page; }
void show_record(screen_page* record) { text().display_page = record; }
uint32_t image_slots_handed_out() { return text().slots_handed_out; }
size_t image_table_size() { return text().images.size(); }

namespace {

constexpr size_t table_step = 4096;  // the image table and its free list grow in these steps

constexpr uint16_t blank_cell_low = 0x20;  // space
constexpr uint8_t default_attribute = 7;   // light grey on black

// Points the three current-page pointers at their slots again.
void refresh_current_pages() {
  text_state& state = text();
  if (state.images.empty()) {
    state.write_page = state.source_page = state.display_page = nullptr;
    return;
  }
  state.write_page = &state.images[state.write_slot];
  state.source_page = &state.images[state.source_slot];
  state.display_page = &state.images[state.display_slot];
}

}  // namespace

// ==== Image table =============================================================

int32_t alloc_image_slot() {
  text_state& state = text();
  if (!state.free_slots.empty()) {
    int32_t slot = state.free_slots.back();
    state.free_slots.pop_back();
    state.images[slot].valid = 1;
    return slot;
  }
  if (state.slots_handed_out >= state.images.size()) {
    // The table grows at its end, so every record stays where it is and
    // the current-page pointers stay good.
    try {
      state.images.resize(state.images.size() + table_step);
    } catch (const std::bad_alloc&) {
      raise_error(error::image_table_full);
      return 0;
    }
  }
  int32_t slot = static_cast<int32_t>(state.slots_handed_out++);
  state.images[slot].valid = 1;
  return slot;
}

int32_t release_image_slot(int32_t slot) {
  text_state& state = text();
  if (slot < 0 || static_cast<uint32_t>(slot) >= state.slots_handed_out || !state.images[slot].valid) return 0;
  if (state.free_slots.size() == state.free_slots.capacity()) {
    try {
      state.free_slots.reserve(state.free_slots.capacity() + table_step);
    } catch (const std::bad_alloc&) {
      raise_error(error::free_slot_list_full);
      return 0;
    }
  }
  // Memory-block locks are never made in this program, so there is none to
  // release before the record is wiped.
  state.images[slot] = screen_page{};
  state.free_slots.push_back(slot);
  return 1;
}

screen_page* image_record(int32_t slot) { return &text().images[slot]; }

bool slot_is_image(int32_t slot) {
  const text_state& state = text();
  return slot > 0 && static_cast<uint32_t>(slot) < state.slots_handed_out && state.images[slot].valid;
}

int32_t slot_of_handle(int32_t handle) {
  // Widened first: minus the most negative handle does not fit 32 bits.
  int64_t slot = -static_cast<int64_t>(handle);
  if (handle >= 0 || slot > INT32_MAX || !slot_is_image(static_cast<int32_t>(slot))) return 0;
  return static_cast<int32_t>(slot);
}

void release_record(int32_t slot) {
  screen_page* record = image_record(slot);
  if (record->flags & page_owns_data) std::free(record->data);
  if (record->flags & page_owns_palette) std::free(record->palette);
  record->data = nullptr;
  record->palette = nullptr;
  release_image_slot(slot);
}

void select_write_page(int32_t slot) {
  text().write_slot = slot;
  text().write_page = image_record(slot);
}

void select_source_page(int32_t slot) {
  text().source_slot = slot;
  text().source_page = image_record(slot);
}

void select_display_page(int32_t slot) {
  text().display_slot = slot;
  text().display_page = image_record(slot);
  publish_screen();
}

// ==== Records by mode =============================================================

namespace {

// Which standard colours a mode's palette starts with.
enum class palette_kind { text, sixteen, two_bit, monochrome_two_bit, one_bit, full, none };

struct mode_values {
  int32_t mode;
  uint8_t bits_per_element;
  uint8_t bytes_per_element;
  int32_t font;
  int32_t foreground;
  uint32_t background;
  palette_kind palette;
};

constexpr std::array<mode_values, 12> mode_table = {{
    // mode, bits, bytes, font, foreground, background, palette
    {0, 16, 2, 16, 7, 0, palette_kind::text},                                  //  0 text
    {1, 2, 1, 8, 3, 0, palette_kind::two_bit},                                 //  1
    {2, 1, 1, 8, 1, 0, palette_kind::one_bit},                                 //  2
    {7, 4, 1, 8, 15, 0, palette_kind::sixteen},                                //  3
    {8, 4, 1, 8, 15, 0, palette_kind::sixteen},                                //  4
    {9, 4, 1, 14, 15, 0, palette_kind::sixteen},                               //  5
    {10, 2, 1, 14, 3, 0, palette_kind::monochrome_two_bit},                    //  6
    {11, 1, 1, 16, 1, 0, palette_kind::one_bit},                               //  7
    {12, 4, 1, 16, 15, 0, palette_kind::sixteen},                              //  8
    {13, 8, 1, 8, 15, 0, palette_kind::full},                                  //  9
    {256, 8, 1, 16, 15, 0, palette_kind::full},                                // 10 8-bit image
    {32, 32, 4, 16, static_cast<int32_t>(0xFFFFFFFF), 0xFF000000, palette_kind::none},  // 11 32-bit image
}};
static_assert(mode_table.size() == 12, "text, ten pixel modes and the 32-bit image");

const mode_values* find_mode(int32_t mode) {
  for (const mode_values& values : mode_table)
    if (values.mode == mode) return &values;
  return nullptr;
}

// Indexes into the 16 standard colours for the small palettes.
constexpr std::array<uint8_t, 4> two_bit_colours = {0, 11, 13, 15};            // black, cyan, magenta, white
constexpr std::array<uint8_t, 4> monochrome_two_bit_colours = {0, 8, 7, 15};  // off, dim, normal, bright
constexpr std::array<uint8_t, 2> one_bit_colours = {0, 15};

void fill_palette(uint32_t* palette, palette_kind kind) {
  switch (kind) {
    case palette_kind::text:
    case palette_kind::sixteen:
      for (int i = 0; i < 16; ++i) palette[i] = default_palette_256()[i];
      break;
    case palette_kind::two_bit:
      for (size_t i = 0; i < two_bit_colours.size(); ++i) palette[i] = default_palette_256()[two_bit_colours[i]];
      break;
    case palette_kind::monochrome_two_bit:
      for (size_t i = 0; i < monochrome_two_bit_colours.size(); ++i)
        palette[i] = default_palette_256()[monochrome_two_bit_colours[i]];
      break;
    case palette_kind::one_bit:
      for (size_t i = 0; i < one_bit_colours.size(); ++i) palette[i] = default_palette_256()[one_bit_colours[i]];
      break;
    case palette_kind::full:
      for (int i = 0; i < 256; ++i) palette[i] = default_palette_256()[i];
      break;
    case palette_kind::none:
      break;
  }
}

// Text rows of a record: its height for text, else whole glyph rows.
int32_t text_rows(const screen_page& record, int32_t font) {
  if (record.text_mode) return record.height;
  int32_t glyph_height = (font >= 0 && font < font_count) ? font_height(font) : 0;
  if (glyph_height <= 0) glyph_height = 16;  // a loaded font's size is not known here
  return record.height / glyph_height;
}

}  // namespace

bool image_mode_exists(int32_t mode) { return find_mode(mode) != nullptr; }

int32_t page_text_rows(const screen_page& record) { return text_rows(record, record.font); }

int32_t set_page_font(int32_t font, screen_page* record) {
  record->font = font;
  record->cursor_column = 1;
  record->cursor_row = 1;
  record->view_top = 1;
  int32_t bottom = text_rows(*record, font) - 1;
  record->view_bottom = static_cast<int16_t>(bottom < 1 ? 1 : bottom);
  return 1;
}

int32_t init_image(void* data, int32_t width, int32_t height, int32_t mode) {
  if (width < 1 || height < 1 || width > max_image_side || height > max_image_side) return 0;
  const mode_values* values = find_mode(mode);
  if (!values) return 0;
  uint32_t* palette = nullptr;
  if (values->palette != palette_kind::none) {
    palette = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    if (!palette) return 0;
    fill_palette(palette, values->palette);
  }
  int32_t slot = alloc_image_slot();
  if (slot == 0) {
    std::free(palette);
    return 0;
  }
  screen_page& record = *image_record(slot);
  record.data = static_cast<uint8_t*>(data);
  record.width = static_cast<uint16_t>(width);
  record.height = static_cast<uint16_t>(height);
  record.mode = static_cast<uint16_t>(mode);
  record.bits_per_element = values->bits_per_element;
  record.bytes_per_element = values->bytes_per_element;
  record.color_mask = values->bits_per_element >= 32 ? 0xFFFFFFFFu : (1u << values->bits_per_element) - 1;
  record.foreground = values->foreground;
  record.background = values->background;
  record.text_mode = mode == 0 ? 1 : 0;
  if (record.text_mode) {
    record.cursor_visible = 0;
    record.cursor_start = 4;
    record.cursor_stop = 4;
  }
  if (palette) {
    record.palette = palette;
    record.flags |= page_owns_palette;
  }
  set_page_font(values->font, &record);
  return slot;
}

int32_t create_image(int32_t width, int32_t height, int32_t mode) {
  int32_t slot = init_image(nullptr, width, height, mode);
  if (slot == 0) return 0;
  screen_page& record = *image_record(slot);
  size_t elements = static_cast<size_t>(record.width) * record.height;
  uint8_t* data = nullptr;
  if (record.text_mode) {
    data = static_cast<uint8_t*>(std::malloc(elements * 2));
    if (data)
      for (size_t i = 0; i < elements; ++i) {
        data[i * 2] = blank_cell_low;
        data[i * 2 + 1] = default_attribute;
      }
  } else {
    data = static_cast<uint8_t*>(std::calloc(elements, record.bytes_per_element));
  }
  if (!data) {
    release_record(slot);
    return 0;
  }
  record.data = data;
  record.flags |= page_owns_data;
  return slot;
}

// ==== Pages =====================================================================

int32_t page_slot(int32_t page) {
  const text_state& state = text();
  if (page < 0 || static_cast<size_t>(page) >= state.page_table.size()) return 0;
  return state.page_table[page];
}

void ensure_page(int32_t page) {
  if (error_pending()) return;
  text_state& state = text();
  // Page numbers name whole screens; a number past this many would only
  // exhaust memory on the page table.
  if (page < 0 || page > max_page_number) {
    raise_error(error::illegal_function_call);
    return;
  }
  int32_t first_slot = page_slot(0);
  if (first_slot == 0) {  // no screen mode yet: there is no page 0 to copy
    raise_error(error::illegal_function_call);
    return;
  }
  if (static_cast<size_t>(page) >= state.page_table.size()) state.page_table.resize(static_cast<size_t>(page) + 1, 0);
  if (state.page_table[page] != 0) return;

  screen_page first = *image_record(first_slot);  // by value: creation may move the table
  int32_t slot = create_image(first.width, first.height, first.mode);
  if (slot == 0) {
    raise_error(error::out_of_memory);
    return;
  }
  screen_page& record = *image_record(slot);
  if (record.mode != 32) {
    // Pages of one screen mode share page 0's colours.
    if (record.flags & page_owns_palette) std::free(record.palette);
    record.flags &= ~page_owns_palette;
    record.palette = image_record(first_slot)->palette;
  }
  record.flags |= page_is_screen_page;
  set_page_font(first.font, &record);
  state.page_table[page] = slot;
}

// ==== Screen mode ===================================================================

namespace {

struct text_size_font {
  int32_t columns;
  int32_t rows;
  int32_t font;
};

// The size of the old text mode decides the font of the new one.
constexpr std::array<text_size_font, 5> size_fonts = {{
    {80, 50, 8},   // 0
    {40, 50, 9},   // 1
    {80, 43, 8},   // 2
    {40, 43, 9},   // 3
    {40, 25, 17},  // 4
}};
static_assert(size_fonts.size() == 5, "the text sizes other than 80 x 25");

constexpr int32_t screen_page_count = 8;

void release_all_pages() {
  text_state& state = text();
  for (int32_t slot : state.page_table)
    if (slot != 0 && slot_is_image(slot)) release_record(slot);
  state.page_table.assign(1, 0);
}

void build_text_pages() {
  text_state& state = text();
  int32_t columns = 80, rows = 25, font = 16;
  int32_t old_slot = page_slot(0);
  if (old_slot != 0) {
    const screen_page& old_page = *image_record(old_slot);
    if (old_page.text_mode)
      for (const text_size_font& size : size_fonts)
        if (size.columns == old_page.width && size.rows == old_page.height) {
          columns = size.columns;
          rows = size.rows;
          font = size.font;
        }
  }
  release_all_pages();

  size_t page_bytes = static_cast<size_t>(columns) * rows * 2;
  if (columns == 40 && rows == 25) page_bytes = 2048;
  if (columns == 80 && rows == 25) page_bytes = 4096;
  int32_t pages_in_block = static_cast<int32_t>(text_memory_size / page_bytes);
  if (pages_in_block > screen_page_count) pages_in_block = screen_page_count;

  uint8_t* block = low_memory() + text_memory_offset;
  state.page_table.assign(screen_page_count, 0);
  for (int32_t page = 0; page < screen_page_count; ++page) {
    int32_t slot = page < pages_in_block ? init_image(block + page * page_bytes, columns, rows, 0)
                                         : create_image(columns, rows, 0);
    if (slot == 0) {
      // Without its pages the program has no screen to continue on.
      raise_error(error::no_screen_pages);
      return;
    }
    screen_page& record = *image_record(slot);
    set_page_font(font, &record);
    record.flags |= page_is_screen_page;
    state.page_table[page] = slot;
  }
  for (size_t i = 0; i < text_memory_size; i += 2) {
    block[i] = blank_cell_low;
    block[i + 1] = default_attribute;
  }
  state.write_slot = state.source_slot = state.display_slot = state.page_table[0];
  refresh_current_pages();
}

}  // namespace

void set_screen_mode(int32_t mode, int32_t active_page, int32_t visual_page, uint32_t given) {
  if (error_pending()) return;
  const screen_change change;
  if (given & screen_mode_given) {
    if (mode < 0 || (mode >= 3 && mode <= 6) || mode > 13) {
      raise_error(error::illegal_function_call);
      return;
    }
    // Pixel screen modes are not part of this program; only text is built.
    if (mode == 0) {
      int32_t first_slot = page_slot(0);
      if (first_slot == 0 || image_record(first_slot)->mode != 0) {
        set_frame_comparison_valid(false);
        build_text_pages();
        if (error_pending()) return;
      }
    }
  }
  if (given & active_page_given) {
    ensure_page(active_page);
    if (error_pending()) return;
    int32_t slot = page_slot(active_page);
    select_write_page(slot);
    select_source_page(slot);
  }
  if (given & visual_page_given) {
    ensure_page(visual_page);
    if (error_pending()) return;
    select_display_page(page_slot(visual_page));
  }
}

// ==== Print window ============================================================

void set_print_window(int32_t top, int32_t bottom, uint32_t given) {
  if (error_pending()) return;
  const screen_change change;
  screen_page* page = text().write_page;
  if (!page || !page->valid) return;
  int32_t rows = page_text_rows(*page);
  if (given & rows_given) {
    if (top < 1 || top > rows || bottom < top || bottom > rows) {
      raise_error(error::illegal_function_call);
      return;
    }
  } else {
    top = 1;
    bottom = rows;
  }
  page->view_top = static_cast<int16_t>(top);
  page->view_bottom = static_cast<int16_t>(bottom);
  page->cursor_row = static_cast<int16_t>(top);
  page->cursor_column = 1;
  page->wrap_pending = 0;
}

// ==== Clear screen ==============================================================

namespace {

void blank_rows(screen_page& page, int32_t first_row, int32_t last_row, uint8_t attribute) {
  if (first_row < 1) first_row = 1;
  if (last_row > page.height) last_row = page.height;
  for (int32_t row = first_row; row <= last_row; ++row) {
    uint8_t* cell = page.data + static_cast<size_t>(row - 1) * page.width * 2;
    for (int32_t column = 0; column < page.width; ++column, cell += 2) store_cell(cell, blank_cell_low, attribute);
  }
}

}  // namespace

void clear_screen(int32_t type, uint32_t fill, uint32_t given) {
  if (error_pending()) return;
  const screen_change change;
  screen_page* page = text().write_page;
  if (!page || !page->valid) return;
  if (given & fill_given) {
    if (page->bits_per_element != 32 && fill > page->color_mask) {
      raise_error(error::illegal_function_call);
      return;
    }
  } else {
    fill = page->background;
  }
  if ((given & clear_type_given) && (type < 0 || type > 2)) {
    raise_error(error::illegal_function_call);
    return;
  }
  page->cursor_row = page->view_top;
  page->cursor_column = 1;
  // A held wrap is kept: the next text after the clear still starts a line.
  if (!page->text_mode || !page->data) return;  // pixel pages are not drawn on here

  uint8_t attribute = text_attribute(page->foreground, fill);
  if (!(given & clear_type_given)) {
    blank_rows(*page, page->view_top, page->view_bottom, attribute);
    blank_rows(*page, page->height, page->height, attribute);
  } else if (type == 0) {
    blank_rows(*page, 1, page->height, attribute);
  } else if (type == 2) {
    blank_rows(*page, page->view_top, page->view_bottom, attribute);
  }
  // The function-key line would be redrawn here; it is always off.
}

// ==== Icon images ================================================================

namespace {

// The 16 x 16 window icon, a wave over a blue ground; the 32 x 32 icon is the
// same picture at twice the size. '.' black, 'b' blue, 'c' light cyan,
// 'w' white.
constexpr std::array<const char*, 16> icon_rows = {
    "bbbbbbbbbbbbbbbb",  //  0
    "bbbbbbbbbbbbbbbb",  //  1
    "bbbbbbbbbbbbbbbb",  //  2
    "bbbwwbbbbbbwwbbb",  //  3
    "bbwccwbbbbwccwbb",  //  4
    "bwcbbcwbbwcbbcwb",  //  5
    "wcbbbbcwwcbbbbcw",  //  6
    "cbbbbbbccbbbbbbc",  //  7
    "bbbbbbbbbbbbbbbb",  //  8
    "bbbwwbbbbbbwwbbb",  //  9
    "bbwccwbbbbwccwbb",  // 10
    "bwcbbcwbbwcbbcwb",  // 11
    "wcbbbbcwwcbbbbcw",  // 12
    "cbbbbbbccbbbbbbc",  // 13
    "bbbbbbbbbbbbbbbb",  // 14
    "................",  // 15
};
static_assert(icon_rows.size() == 16, "one string per icon row");

uint32_t icon_colour(char code) {
  switch (code) {
    case 'b': return 0xFF0000AA;
    case 'c': return 0xFF55FFFF;
    case 'w': return 0xFFFFFFFF;
    default: return 0xFF000000;
  }
}

void fill_icon(int32_t handle, int32_t scale) {
  int32_t slot = slot_of_handle(handle);
  if (slot == 0) return;
  screen_page& record = *image_record(slot);
  auto* pixels = reinterpret_cast<uint32_t*>(record.data);
  for (int32_t y = 0; y < record.height; ++y)
    for (int32_t x = 0; x < record.width; ++x)
      pixels[static_cast<size_t>(y) * record.width + x] = icon_colour(icon_rows[y / scale][x / scale]);
}

}  // namespace

icon_images make_icon_images() {
  icon_images icons;
  icons.small_handle = new_image(16, 16, 32, image_mode_given);
  fill_icon(icons.small_handle, 1);
  icons.large_handle = new_image(32, 32, 32, image_mode_given);
  fill_icon(icons.large_handle, 2);
  return icons;
}

// ==== Reset ==================================================================

void init_image_table() {
  text_state& state = text();
  for (uint32_t slot = 0; slot < state.slots_handed_out && slot < state.images.size(); ++slot)
    if (state.images[slot].valid) release_record(static_cast<int32_t>(slot));
  state.images.assign(table_step, screen_page{});
  state.slots_handed_out = 0;
  state.free_slots.clear();
  state.free_slots.shrink_to_fit();
  state.free_slots.reserve(table_step);
  state.page_table.assign(1, 0);
  state.write_slot = state.source_slot = state.display_slot = 0;
  // Slots 0 and 1 are never used, so no image has a handle of 0 or -1
  // (-1 is the "out of memory" answer of the image operations).
  for (int i = 0; i < 2; ++i) state.images[alloc_image_slot()].valid = 0;
  refresh_current_pages();
}

void reset_text() {
  init_image_table();
  reset_published_screens();
}

namespace {
// A fresh runtime (reset_runtime) puts this folder back too.
[[maybe_unused]] const bool reset_registered = (register_reset(reset_layer::text, reset_text), true);
}  // namespace

}  // namespace rt
