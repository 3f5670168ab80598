// Published screens: the hand-over of finished pictures of the display page
// from the program thread to the threads that show it.
//
// A few fixed slots, each with a count of the readers holding it. The
// program thread writes a picture into a slot that is neither the newest
// nor held, then makes it the newest. A reader counts itself into the
// newest slot and checks that it is still the newest; if the program
// thread moved on meanwhile, the reader lets go and tries the new one. A
// slot being written therefore never has a reader, and a held slot is
// never written. Nothing is allocated and nothing moves after start-up.
//
// Sections: slots | building a picture | publishing | holding | reset
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "text/pages.h"
#include "text/text.h"

namespace rt {

// ==== Slots ===================================================================

namespace {

// Two readers (frame production and the terminal, or a test) each hold at
// most one slot; with the newest and one being written that is four.
// Further slots leave room for another front end.
constexpr int32_t slot_count = 6;

struct picture_slot {
  std::atomic<int32_t> readers{0};
  screen_snapshot picture;
};

struct hand_over {
  picture_slot slots[slot_count];
  std::atomic<int32_t> newest{-1};        // the slot of the newest picture, -1 none
  std::atomic<uint64_t> generation{0};    // the newest picture's generation
  uint64_t published = 0;                 // program thread: pictures published so far
  int32_t change_depth = 0;               // program thread: screen_change nesting
};

std::atomic<publication_listener> listener{nullptr};

hand_over& pictures() {
  static hand_over state;
  return state;
}

// ==== Building a picture =======================================================

// Whether a page has text cells to show that fit a picture.
bool is_text_page(const screen_page* page) {
  return page && page->valid && page->mode == 0 && page->data && page->width != 0 && page->height != 0 &&
         static_cast<int32_t>(page->width) * page->height <= screen_cell_capacity;
}

const uint32_t* palette_of(const screen_page& page) { return page.palette ? page.palette : default_palette_256(); }

screen_cursor cursor_of(const screen_page& page) {
  screen_cursor cursor;
  cursor.cell = {page.cursor_column - 1, page.cursor_row - 1};
  // A cursor held past the last column with a wrap pending shows at the
  // start of the next row, unless there is none.
  if (page.wrap_pending == 2 && cursor.cell.row < page.height - 1) cursor.cell = {0, cursor.cell.row + 1};
  cursor.visible = page.cursor_visible != 0;
  cursor.start = page.cursor_start;
  cursor.stop = page.cursor_stop;
  return cursor;
}

size_t cell_bytes(const screen_page& page) { return static_cast<size_t>(page.width) * page.height * 2; }

// Whether the display page shows what picture shows.
bool display_page_shows(const screen_snapshot& picture) {
  const screen_page* page = text().display_page;
  if (!is_text_page(page)) return !picture.text;
  if (!picture.text || picture.width != page->width || picture.height != page->height ||
      picture.font != page->font || !(picture.cursor == cursor_of(*page))) {
    return false;
  }
  const uint32_t* palette = palette_of(*page);
  return std::equal(palette, palette + 256, picture.palette) &&
         std::memcmp(picture.cells, page->data, cell_bytes(*page)) == 0;
}

// The display page as a reader will see it, into picture (generation aside).
void build_picture(screen_snapshot& picture) {
  const screen_page* page = text().display_page;
  picture.text = is_text_page(page);
  if (!picture.text) {
    picture.width = picture.height = picture.font = 0;
    picture.cursor = screen_cursor{};
    return;
  }
  picture.width = page->width;
  picture.height = page->height;
  picture.font = page->font;
  picture.cursor = cursor_of(*page);
  const uint32_t* palette = palette_of(*page);
  std::copy(palette, palette + 256, picture.palette);
  std::memcpy(picture.cells, page->data, cell_bytes(*page));
}

static_assert(sizeof(screen_cell) == 2, "a picture's cells are the page's bytes");

}  // namespace

// ==== Publishing ================================================================

void publish_screen() {
  hand_over& state = pictures();
  if (state.change_depth > 0) return;
  const int32_t newest = state.newest.load();
  if (newest >= 0 && display_page_shows(state.slots[newest].picture)) return;
  for (;;) {
    for (int32_t i = 0; i < slot_count; ++i) {
      picture_slot& slot = state.slots[i];
      if (i == newest || slot.readers.load() != 0) continue;
      build_picture(slot.picture);
      slot.picture.generation = ++state.published;
      state.newest.store(i);
      state.generation.store(slot.picture.generation);
      if (const publication_listener notify = listener.load()) notify();
      return;
    }
    // Every other slot is held: a reader lets go after one pass over its picture.
    std::this_thread::yield();
  }
}

void set_publication_listener(publication_listener function) { listener.store(function); }

screen_change::screen_change() { ++pictures().change_depth; }

screen_change::~screen_change() {
  if (--pictures().change_depth == 0) publish_screen();
}

uint64_t newest_screen_generation() { return pictures().generation.load(); }

// ==== Holding ===================================================================

namespace {

// Before anything is published readers see this empty picture.
const screen_snapshot no_picture{};

}  // namespace

held_screen::held_screen() : picture_(&no_picture) {
  hand_over& state = pictures();
  for (int32_t newest = state.newest.load(); newest >= 0;) {
    picture_slot& slot = state.slots[newest];
    slot.readers.fetch_add(1);
    const int32_t now = state.newest.load();
    if (now == newest) {
      slot_ = newest;
      picture_ = &slot.picture;
      return;
    }
    slot.readers.fetch_sub(1);
    newest = now;
  }
}

held_screen::~held_screen() {
  if (slot_ >= 0) pictures().slots[slot_].readers.fetch_sub(1);
}

// ==== Reset =====================================================================

void reset_published_screens() {
  hand_over& state = pictures();
  state.newest = -1;
  state.generation = 0;
  state.published = 0;
  state.change_depth = 0;
  for (picture_slot& slot : state.slots) {
    slot.readers = 0;
    slot.picture = screen_snapshot{};
  }
}

}  // namespace rt
