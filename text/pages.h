// Internals shared by the files of the text folder: slots, handles and the
// choice of current pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "text/text.h"

namespace rt {

// The program thread's image table and current pages.
struct text_state {
  std::deque<screen_page> images;    // the image table, indexed by slot; grows without moving a record
  uint32_t slots_handed_out = 0;     // next never-used slot number
  std::vector<int32_t> free_slots;   // released slots, last released on top
  std::vector<int32_t> page_table;   // page number -> slot, 0 not created
  int32_t write_slot = 0, source_slot = 0, display_slot = 0;
  screen_page* write_page = nullptr;  // recomputed whenever the table grows
  screen_page* source_page = nullptr;
  screen_page* display_page = nullptr;
};
text_state& text();

// A record's width and height are 16-bit.
inline constexpr int32_t max_image_side = 65535;
// The highest page number that ensure_page will create.
inline constexpr int32_t max_page_number = 65535;

// Whether slot names a record in use (slots 0 and 1 never do).
bool slot_is_image(int32_t slot);
// The slot of an image handle, or 0 when the handle names no record in use.
int32_t slot_of_handle(int32_t handle);
// The slot of an existing page, or 0.
int32_t page_slot(int32_t page);
// Frees a record's owned data and palette, then its slot.
void release_record(int32_t slot);
// Whether mode is one that init_image can build.
bool image_mode_exists(int32_t mode);

// Writes one text cell.
inline void store_cell(uint8_t* cell, uint8_t character, uint8_t attribute) {
  cell[0] = character;
  cell[1] = attribute;
}

// Forgets every published picture (reset).
void reset_published_screens();

void select_write_page(int32_t slot);
void select_source_page(int32_t slot);
void select_display_page(int32_t slot);

}  // namespace rt
