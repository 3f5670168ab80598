// Images: making, copying and freeing them, choosing the write and source
// page, and copying the contents of one page or image onto another.
//
// Sections: resolving | new, copy and free | page choice | copy_page
#include <cstdlib>
#include <cstring>

#include "text/pages.h"
#include "text/text.h"

namespace rt {

namespace {

// new_image and copy_image return this where a handle would go; it cannot collide with a real
// handle because slot 1 is never handed out, so no image has handle -1.
constexpr int32_t out_of_memory = -1;  // the image operations' answer when memory runs out

// ==== Resolving ===================================================================

// The slot that a page number or image handle names, or 0 after raising an
// error: bad_handle_error for a handle that names no record.
int32_t resolve(int32_t page_or_handle, error bad_handle_error) {
  // Negative values are image handles (minus the slot number); zero and positive values are page
  // numbers.
  if (page_or_handle < 0) {
    int32_t slot = slot_of_handle(page_or_handle);
    // slot_of_handle gives 0 for a handle that overflows when negated or names a free or unused
    // slot; for example, -5 resolves to slot 5 only while slot 5 is valid.
    if (slot == 0) raise_error(bad_handle_error);
    return slot;
  }
  // ensure_page creates a missing page from page 0's size and mode on first use, and raises an
  // error for a number out of range or when there is no screen mode yet.
  ensure_page(page_or_handle);
  if (error_pending()) return 0;
  return page_slot(page_or_handle);
}

size_t data_bytes(const screen_page& record) {
  // Widened to size_t before multiplying, so width × height × 4 for a 32-bit image cannot overflow
  // int arithmetic.
  return static_cast<size_t>(record.width) * record.height * record.bytes_per_element;
}

}  // namespace

// ==== New, copy and free ===========================================================

int32_t new_image(int32_t width, int32_t height, int32_t mode, uint32_t mode_given) {
  if (error_pending()) return 0;
  if (width <= 0 || height <= 0 || width > max_image_side || height > max_image_side) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  const screen_page* write_page = text().write_page;
  // Unless the caller flags the mode as given, the image takes its mode, and later its colours and
  // font, from the current write page.
  bool mode_from_page = !(mode_given & image_mode_given);
  if (mode_from_page) {
    if (!write_page || !write_page->valid) {  // no screen yet to take a mode from
      raise_error(error::illegal_function_call);
      return 0;
    }
    mode = write_page->mode;
  } else if (!image_mode_exists(mode)) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  int32_t slot = create_image(width, height, mode);
  // create_image gives 0 both when the table cannot grow and when the pixel memory fails; either
  // way the answer is -1.
  if (slot == 0) return out_of_memory;
  screen_page& record = *image_record(slot);
  if (mode_from_page) {
    write_page = text().write_page;  // the table may have moved
    // The palette holds 256 entries; 32-bit records have none, so there is nothing to copy for
    // them.
    if (write_page->palette && record.palette)
      std::memcpy(record.palette, write_page->palette, 256 * sizeof(uint32_t));
    record.font = write_page->font;
    record.foreground = write_page->foreground;
    record.background = write_page->background;
    record.blend_off = write_page->blend_off;
  }
  // The handle is the slot negated, e.g. slot 7 → -7.
  return -slot;
}

int32_t copy_image(int32_t page_or_handle, int32_t mode, uint32_t given) {
  if (error_pending()) return 0;
  int32_t from_slot = resolve(page_or_handle, error::invalid_handle);
  if (from_slot == 0) return 0;
  // A copy cannot convert between modes, so a given mode must equal the source's mode.
  if ((given & image_mode_given) && mode != image_record(from_slot)->mode) {
    raise_error(error::illegal_function_call);
    return out_of_memory;
  }
  size_t bytes = data_bytes(*image_record(from_slot));
  // Asks for at least one byte so that a null result can only mean failure.
  auto* data = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  uint32_t* palette = nullptr;
  if (image_record(from_slot)->palette) palette = static_cast<uint32_t*>(std::malloc(256 * sizeof(uint32_t)));
  // Both buffers are allocated before a slot is taken, so a failure leaves the table unchanged.
  if (!data || (image_record(from_slot)->palette && !palette)) {
    std::free(data);
    std::free(palette);
    return out_of_memory;
  }
  int32_t slot = alloc_image_slot();
  if (slot == 0) {
    std::free(data);
    std::free(palette);
    return out_of_memory;
  }
  // Taken only now: taking a slot may move the table.
  const screen_page& from = *image_record(from_slot);
  screen_page& copy = *image_record(slot);
  // The whole record is copied, including cursor, font and flags; data and palette are then
  // swapped for private copies so that freeing either image leaves the other intact.
  copy = from;
  std::memcpy(data, from.data, bytes);
  copy.data = data;
  copy.flags |= page_owns_data;
  if (palette) {
    std::memcpy(palette, from.palette, 256 * sizeof(uint32_t));
    copy.palette = palette;
    copy.flags |= page_owns_palette;
  }
  // The copy is an ordinary image even when its source is a screen page, so free_image accepts it.
  copy.flags &= ~page_is_screen_page;
  return -slot;
}

void free_image(int32_t handle, uint32_t handle_given) {
  if (error_pending()) return;
  text_state& state = text();
  // Without a handle, the current write page is freed; it must be an image and not a screen page.
  int32_t slot = state.write_slot;
  if (handle_given & image_handle_given) {
    if (handle >= 0) {
      raise_error(error::illegal_function_call);
      return;
    }
    slot = slot_of_handle(handle);
    if (slot == 0) {
      raise_error(error::invalid_handle);
      return;
    }
  }
  // Screen pages are refused here; they are released only when the screen mode is rebuilt.
  if (!slot_is_image(slot) || (image_record(slot)->flags & page_is_screen_page)) {
    raise_error(error::illegal_function_call);
    return;
  }
  // The write and source selections fall back to the display page before the release, so neither
  // points at a wiped record.
  if (slot == state.write_slot) select_write_page(state.display_slot);
  if (slot == state.source_slot) select_source_page(state.display_slot);
  release_record(slot);
}

// ==== Page choice ==================================================================

void set_dest(int32_t page_or_handle) {
  if (error_pending()) return;
  int32_t slot = resolve(page_or_handle, error::invalid_handle);
  if (slot != 0) select_write_page(slot);
}

void set_source(int32_t page_or_handle) {
  if (error_pending()) return;
  int32_t slot = resolve(page_or_handle, error::invalid_handle);
  if (slot != 0) select_source_page(slot);
}

// Returned as handles (negated slots); resolve accepts them back, including the slots of screen
// pages.
int32_t get_dest() { return -text().write_slot; }
int32_t get_source() { return -text().source_slot; }
int32_t get_display() { return -text().display_slot; }

// ==== copy_page ======================================================================

void copy_page(int32_t from, int32_t to) {
  if (error_pending()) return;
  int32_t from_slot = resolve(from, error::illegal_function_call);
  if (from_slot == 0) return;
  int32_t to_slot = resolve(to, error::illegal_function_call);
  if (to_slot == 0) return;
  if (from_slot == to_slot) return;
  const screen_page& source = *image_record(from_slot);
  screen_page& target = *image_record(to_slot);
  // For 1-byte elements the target's mask must cover the source's: a 2-bit source (mask 3) may go
  // into an 8-bit target (mask 255), but not the other way round.
  bool same_format = source.bytes_per_element == target.bytes_per_element && source.height == target.height &&
                     source.width == target.width &&
                     (source.bytes_per_element != 1 || target.color_mask >= source.color_mask);
  if (!same_format) {
    raise_error(error::illegal_function_call);
    return;
  }
  // The sizes are equal, so the source's byte count fits the target.
  std::memmove(target.data, source.data, data_bytes(source));
  publish_screen();
}

}  // namespace rt
