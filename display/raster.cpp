// Text rasterisation: the built-in glyph sets, one cell into frame pixels,
// and the text cursor.
//
// Sections: glyph sets | cell drawing | cursor shapes | cursor drawing
#include <array>
#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RT_WIDE_GLYPH_ROWS 1
#include <immintrin.h>
#endif

#include "display/display.h"
#include "display/state.h"

namespace rt {

namespace {

#include "display/glyph_data.inc"

static_assert(sizeof(glyph_rows_8x16) == glyph_count * 16);
static_assert(sizeof(glyph_rows_8x8) == glyph_count * 8);

// ==== Glyph sets ====================================================================

// One glyph row of bits (leftmost pixel in bit 7) as 8 bytes of 0x00/0xFF.
void expand_row(uint8_t bits, uint8_t* out) {
  for (int column = 0; column < 8; ++column) out[column] = (bits & (0x80 >> column)) ? 0xFF : 0x00;
}

// How a built-in font takes its pixels from the glyph sets.
struct font_layout {
  int32_t font;
  bool tall_set;      // font_8x16 (else font_8x8)
  int32_t first_row;  // glyph row shown at the top of the cell
  bool doubled;       // each glyph pixel covers two frame pixels
};

constexpr font_layout font_layouts[] = {
    // font  set    first row  doubled
    {8, false, 0, false},
    {9, false, 0, true},
    {14, true, 1, false},  // the 14-row cell leaves out the top and bottom rows
    {15, true, 1, true},
    {16, true, 0, false},
    {17, true, 0, true},
};
static_assert(sizeof(font_layouts) / sizeof(font_layouts[0]) == 6);

// The layout of each font number, or none: one look-up per cell.
const std::array<const font_layout*, font_count> layout_by_font = [] {
  std::array<const font_layout*, font_count> table{};
  for (const font_layout& layout : font_layouts) table[static_cast<size_t>(layout.font)] = &layout;
  return table;
}();

const font_layout* layout_of(int32_t font) {
  return font >= 0 && font < font_count ? layout_by_font[static_cast<size_t>(font)] : nullptr;
}

// Cell size of a built-in font, or false for fonts this rasteriser cannot draw.
bool cell_size(int32_t font, int32_t& width, int32_t& height) {
  if (!layout_of(font)) return false;
  width = font_width(font);
  height = font_height(font);
  return width > 0 && height > 0;
}

// Draws rows of a glyph (8 working-buffer bytes a row, non-zero lit) in
// two colours, each glyph pixel one frame pixel wide or two. A pixel is the
// foreground, with the bits in which the background differs switched on
// where the glyph is dark: no branch per pixel, and with SSE2 eight pixels
// take a handful of vector instructions and two or four 16-byte stores.
template <bool doubled>
void draw_glyph_rows(uint32_t* out, int32_t frame_width, const uint8_t* glyph, int32_t rows, uint32_t foreground,
                     uint32_t background) {
  const uint32_t difference = foreground ^ background;
#if defined(__SSE2__)
  const __m128i fore = _mm_set1_epi32(static_cast<int>(foreground));
  const __m128i differ = _mm_set1_epi32(static_cast<int>(difference));
  const __m128i zero = _mm_setzero_si128();
  auto store = [&](uint32_t* to, __m128i dark) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_xor_si128(fore, _mm_and_si128(differ, dark)));
  };
  for (int32_t row = 0; row < rows; ++row, glyph += 8, out += frame_width) {
    // 0xFF for each dark byte, widened to one 32-bit mask per pixel.
    const __m128i dark_bytes = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph)), zero);
    const __m128i dark_words = _mm_unpacklo_epi8(dark_bytes, dark_bytes);
    const __m128i left = _mm_unpacklo_epi16(dark_words, dark_words);
    const __m128i right = _mm_unpackhi_epi16(dark_words, dark_words);
    if constexpr (doubled) {
      store(out, _mm_unpacklo_epi32(left, left));
      store(out + 4, _mm_unpackhi_epi32(left, left));
      store(out + 8, _mm_unpacklo_epi32(right, right));
      store(out + 12, _mm_unpackhi_epi32(right, right));
    } else {
      store(out, left);
      store(out + 4, right);
    }
  }
#else
  constexpr int32_t width = doubled ? 2 : 1;
  for (int32_t row = 0; row < rows; ++row, glyph += 8, out += frame_width) {
    for (int32_t column = 0; column < 8 * width; ++column) {
      out[column] = foreground ^ (difference & (0u - static_cast<uint32_t>(glyph[column / width] == 0)));
    }
  }
#endif
}

#if RT_WIDE_GLYPH_ROWS
// The same with AVX2, for processors that have it: a glyph row's eight
// bytes widen to eight 32-bit masks at once (0xFF is lit), and a row of
// pixels is one 32-byte store (two when doubled).
template <bool doubled>
__attribute__((target("avx2"))) void draw_glyph_rows_wide(uint32_t* out, int32_t frame_width, const uint8_t* glyph,
                                                          int32_t rows, uint32_t foreground, uint32_t background) {
  const __m256i back = _mm256_set1_epi32(static_cast<int>(background));
  const __m256i differ = _mm256_set1_epi32(static_cast<int>(foreground ^ background));
  for (int32_t row = 0; row < rows; ++row, glyph += 8, out += frame_width) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph));
    if constexpr (doubled) {
      const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
      const __m256i left = _mm256_cvtepi8_epi32(pairs);
      const __m256i right = _mm256_cvtepi8_epi32(_mm_unpackhi_epi64(pairs, pairs));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(back, _mm256_and_si256(differ, left)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8),
                          _mm256_xor_si256(back, _mm256_and_si256(differ, right)));
    } else {
      const __m256i lit = _mm256_cvtepi8_epi32(bytes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(back, _mm256_and_si256(differ, lit)));
    }
  }
}

bool processor_has_avx2() {
  __builtin_cpu_init();  // a static initialiser may run before the features are read
  return __builtin_cpu_supports("avx2");
}

std::atomic<bool> wide_rows_chosen{processor_has_avx2()};
#endif

}  // namespace

bool use_wide_glyph_rows(bool wanted) {
#if RT_WIDE_GLYPH_ROWS
  wide_rows_chosen.store(wanted && processor_has_avx2(), std::memory_order_relaxed);
  return wide_rows_chosen.load(std::memory_order_relaxed);
#else
  (void)wanted;
  return false;
#endif
}

void init_fonts() {
  display_state& state = display();
  for (int glyph = 0; glyph < glyph_count; ++glyph) {
    for (int row = 0; row < 16; ++row) {
      expand_row(glyph_rows_8x16[glyph * 16 + row], state.font_8x16 + glyph * 128 + row * 8);
    }
    for (int row = 0; row < 8; ++row) {
      expand_row(glyph_rows_8x8[glyph * 8 + row], state.font_8x8 + glyph * 64 + row * 8);
    }
  }
}

uint8_t* font_8x16() { return display().font_8x16; }
uint8_t* font_8x8() { return display().font_8x8; }

bool is_builtin_font(int32_t font) {
  int32_t width = 0;
  int32_t height = 0;
  return cell_size(font, width, height);
}

// ==== Cell drawing ==================================================================

namespace {

// A run of cells of one row, and what they are drawn with.
struct cell_run {
  uint32_t* out;  // the first cell's top-left pixel
  int32_t frame_width;
  const screen_cell* cells;
  int32_t count;
  int32_t cell_width, cell_height;
  const uint8_t* glyphs;  // the first shown row of glyph 0
  int32_t glyph_bytes;
  const uint32_t* palette;
  int32_t blink_phase;
};

struct cell_colours {
  uint32_t foreground, background;
};

cell_colours colours_of(uint8_t attribute, const cell_run& run) {
  int32_t foreground_index = attribute & 15;
  const int32_t background_index = (attribute >> 4) & 7;  // bit 7 blinks; it never brightens
  // In the "off" half of the blink cycle the character vanishes into its background.
  if ((attribute & 0x80) && run.blink_phase == 1) foreground_index = background_index;
  return {run.palette[foreground_index], run.palette[background_index]};
}

template <bool doubled>
void draw_run(const cell_run& run) {
  uint32_t* out = run.out;
  for (int32_t i = 0; i < run.count; ++i, out += run.cell_width) {
    const cell_colours colours = colours_of(run.cells[i].attribute, run);
    draw_glyph_rows<doubled>(out, run.frame_width, run.glyphs + run.cells[i].character * run.glyph_bytes,
                             run.cell_height, colours.foreground, colours.background);
  }
}

#if RT_WIDE_GLYPH_ROWS
template <bool doubled>
__attribute__((target("avx2"))) void draw_run_wide(const cell_run& run) {
  uint32_t* out = run.out;
  for (int32_t i = 0; i < run.count; ++i, out += run.cell_width) {
    const cell_colours colours = colours_of(run.cells[i].attribute, run);
    draw_glyph_rows_wide<doubled>(out, run.frame_width, run.glyphs + run.cells[i].character * run.glyph_bytes,
                                  run.cell_height, colours.foreground, colours.background);
  }
}
#endif

}  // namespace

void draw_cells(uint32_t* frame, int32_t frame_width, const screen_cell* cells, int32_t count, int32_t x, int32_t y,
                int32_t font, const uint32_t* palette, int32_t blink_phase) {
  int32_t cell_width = 0;
  int32_t cell_height = 0;
  if (!cell_size(font, cell_width, cell_height)) return;
  const font_layout& layout = *layout_of(font);
  const cell_run run = {frame + static_cast<int64_t>(y) * frame_width + x,
                        frame_width,
                        cells,
                        count,
                        cell_width,
                        cell_height,
                        (layout.tall_set ? display().font_8x16 : display().font_8x8) + layout.first_row * 8,
                        layout.tall_set ? 128 : 64,
                        palette,
                        blink_phase};
#if RT_WIDE_GLYPH_ROWS
  if (wide_rows_chosen.load(std::memory_order_relaxed)) {
    return layout.doubled ? draw_run_wide<true>(run) : draw_run_wide<false>(run);
  }
#endif
  layout.doubled ? draw_run<true>(run) : draw_run<false>(run);
}

void draw_cell(uint32_t* frame, int32_t frame_width, uint8_t character, uint8_t attribute, int32_t x, int32_t y,
               int32_t font, const uint32_t* palette, int32_t blink_phase) {
  const screen_cell cell{character, attribute};
  draw_cells(frame, frame_width, &cell, 1, x, y, font, palette, blink_phase);
}

// ==== Cursor shapes =================================================================

namespace {

// A cursor row given relative to something known only at draw time.
enum class row_anchor : uint8_t {
  zero,        // row 0
  start,       // cursor_start
  stop,        // cursor_stop
  bottom,      // the bottom line: one above the last row in a 16-row cell, else the last row
  last,        // the cell's last row
  lower_half,  // the first row of the cell's lower half
};

struct row_ref {
  row_anchor anchor;
  int32_t offset;
};

struct cursor_shape_rule {
  bool (*applies)(int32_t start, int32_t stop);
  bool draws;  // false: the cursor has no rows
  row_ref first;
  row_ref last;
};

// The first rule that applies gives the rows, from first to last inclusive.
constexpr cursor_shape_rule cursor_shape_rules[] = {
    /* 0 */ {[](int32_t s, int32_t e) { return e == 0 && s == 0; }, true, {row_anchor::zero, 0}, {row_anchor::zero, 0}},
    /* 1 */ {[](int32_t s, int32_t e) { return e == 0 && s > 0; }, false, {row_anchor::zero, 0}, {row_anchor::zero, 0}},
    /* 2 */ {[](int32_t s, int32_t e) { return 0 < e && e < s; }, true, {row_anchor::stop, 0}, {row_anchor::last, 0}},
    /* 3 */ {[](int32_t s, int32_t e) { return s == e && s >= 1 && s <= 3; }, true, {row_anchor::start, 0}, {row_anchor::start, 0}},
    /* 4 */ {[](int32_t s, int32_t e) { return s == e && s >= 4; }, true, {row_anchor::bottom, 0}, {row_anchor::bottom, 0}},
    /* 5 */ {[](int32_t s, int32_t e) { return s < e && s <= 1 && e <= 3; }, true, {row_anchor::start, 0}, {row_anchor::stop, 0}},
    /* 6 */ {[](int32_t s, int32_t e) { return s < e && s <= 1 && e >= 4; }, true, {row_anchor::start, 0}, {row_anchor::last, 0}},
    /* 7 */ {[](int32_t s, int32_t e) { return s == 2 && e == 3; }, true, {row_anchor::zero, 2}, {row_anchor::zero, 3}},
    /* 8 */ {[](int32_t s, int32_t e) { return s == 2 && e == 4; }, true, {row_anchor::bottom, -2}, {row_anchor::bottom, 0}},
    /* 9 */ {[](int32_t s, int32_t e) { return s == 2 && e >= 5; }, true, {row_anchor::zero, 2}, {row_anchor::last, 0}},
    /* 10 */ {[](int32_t s, int32_t e) { return s >= 3 && e == s + 1; }, true, {row_anchor::bottom, -1}, {row_anchor::bottom, 0}},
    /* 11 */ {[](int32_t s, int32_t e) { return s >= 3 && e == s + 2; }, true, {row_anchor::bottom, -2}, {row_anchor::bottom, 0}},
    /* 12 */ {[](int32_t s, int32_t e) { return s >= 3 && e >= s + 3; }, true, {row_anchor::lower_half, 0}, {row_anchor::last, 0}},
};
static_assert(sizeof(cursor_shape_rules) / sizeof(cursor_shape_rules[0]) == 13);

int32_t resolve(row_ref ref, int32_t start, int32_t stop, int32_t cell_height) {
  const int32_t bottom = cell_height == 16 ? 14 : cell_height - 1;
  int32_t base = 0;
  switch (ref.anchor) {
    case row_anchor::zero: base = 0; break;
    case row_anchor::start: base = start; break;
    case row_anchor::stop: base = stop; break;
    case row_anchor::bottom: base = bottom; break;
    case row_anchor::last: base = cell_height - 1; break;
    case row_anchor::lower_half: base = cell_height - cell_height / 2; break;
  }
  return base + ref.offset;
}

// The cursor's rows in a cell of cell_height rows; false when it has none.
bool cursor_rows(int32_t cursor_start, int32_t cursor_stop, int32_t cell_height, int32_t& first_row,
                 int32_t& last_row) {
  for (const cursor_shape_rule& rule : cursor_shape_rules) {
    if (!rule.applies(cursor_start, cursor_stop)) continue;
    if (!rule.draws) return false;
    first_row = resolve(rule.first, cursor_start, cursor_stop, cell_height);
    last_row = resolve(rule.last, cursor_start, cursor_stop, cell_height);
    // Rows outside the cell are not drawn (a start beyond a short cell shows nothing).
    if (first_row < 0) first_row = 0;
    if (last_row > cell_height - 1) last_row = cell_height - 1;
    return first_row <= last_row;
  }
  return false;
}

}  // namespace

// ==== Cursor drawing ================================================================

void draw_cursor(uint32_t* frame, int32_t frame_width, uint8_t attribute, int32_t x, int32_t y,
                 int32_t font, int32_t cursor_start, int32_t cursor_stop, const uint32_t* palette) {
  int32_t cell_width = 0;
  int32_t cell_height = 0;
  if (!cell_size(font, cell_width, cell_height)) return;
  int32_t first_row = 0;
  int32_t last_row = 0;
  if (!cursor_rows(cursor_start, cursor_stop, cell_height, first_row, last_row)) return;
  // The foreground without the blink substitution: the cursor stays on a blinking character.
  const uint32_t colour = palette[attribute & 15];
  for (int32_t row = first_row; row <= last_row; ++row) {
    uint32_t* out = frame + static_cast<int64_t>(y + row) * frame_width + x;
    for (int32_t column = 0; column < cell_width; ++column) out[column] = colour;
  }
}

}  // namespace rt
