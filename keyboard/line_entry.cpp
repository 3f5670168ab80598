// Line entry: the user types one line into the program's variables. Every
// keystroke is echoed, the whole line is checked again, and a keystroke
// that makes it invalid is taken back by redrawing the line from a snapshot
// of the page, so the screen looks as if the key had never been pressed.
//
// Sections: input-target table | pixel-page cursor | the entry | input_values
#include <cstring>
#include <string>
#include <vector>

#include "keyboard/keyboard_state.h"
#include "platform/platform.h"
#include "text/text.h"

namespace rt {

// ==== Input-target table ========================================================

input_target& input_slot(int32_t i) {
  std::deque<input_target>& table = keyboard().input_targets;
  const size_t index = i < 1 ? 0 : static_cast<size_t>(i);
  if (table.size() <= index) table.resize(index + 1);
  return table[index];
}

void set_input_target(int32_t i, input_target target) { input_slot(i) = target; }

namespace {

// A line holds at most 255 bytes; further characters are ignored.
constexpr size_t longest_line = 255;
// On a pixel page the line entry draws its own cursor, blinking by the
// clock, so it looks at least this often; on a text page it sleeps until a
// key arrives or the shutdown wakes it, and looks once a second besides.
constexpr int key_poll_ms = 10;
constexpr int key_wait_ms = 1000;
// Tab fills the line with spaces up to the next multiple of this.
constexpr size_t tab_stop = 8;

screen_page& page_of(int32_t handle) { return *image_record(-handle); }

struct cursor_position {
  int16_t column = 1;
  int16_t row = 1;
  uint8_t wrap_pending = 0;
};

cursor_position position_of(const screen_page& page) {
  return cursor_position{page.cursor_column, page.cursor_row, page.wrap_pending};
}

void place_cursor(screen_page& page, const cursor_position& position) {
  page.cursor_column = position.column;
  page.cursor_row = position.row;
  page.wrap_pending = position.wrap_pending;
}

void print_byte(uint8_t byte) {
  rt_string* text = string_new(1, true);
  text->bytes[0] = byte;
  print_text(text, no_new_line);
}

// ==== Pixel-page cursor ===========================================================

// A pixel page has no cursor of its own: the entry inverts the cell at the
// cursor (XOR with the foreground colour). Wide fonts and the 256- and
// 32-bit modes get a one-pixel bar that blinks 512 ms on, 512 ms off.
class pixel_cursor {
 public:
  void show(bool wanted) {
    screen_page& page = write_page();
    if (page.text_mode != 0 || wanted == drawn_) return;
    invert(page);
    drawn_ = wanted;
  }

  // Whether the cursor should be seen now.
  static bool blink_phase_on() {
    const screen_page& page = write_page();
    if (!is_bar(page)) return true;
    return (clock_ms() & 512) == 0;
  }

 private:
  static bool is_bar(const screen_page& page) { return page.font > 31 || page.mode == 256 || page.mode == 32; }

  static void invert(screen_page& page) {
    const screen_page& source = source_page();
    const bool known_font = page.font >= 0 && page.font < font_count;
    const int32_t font_w = known_font ? font_width(page.font) : 0;
    const int32_t cell_width = font_w == 0 ? 1 : font_w;
    const int32_t cell_height = known_font ? font_height(page.font) : 0;
    const int32_t x0 = cell_width * (page.cursor_column - 1);
    const int32_t y0 = cell_height * (page.cursor_row - 1);
    const int32_t width = is_bar(page) ? 1 : cell_width;
    const uint8_t saved_blend = page.blend_off;
    page.blend_off = 1;  // the pixels are written as computed
    for (int32_t y = y0; y < y0 + cell_height; ++y) {
      for (int32_t x = x0; x < x0 + width; ++x) {
        if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
        if (x >= source.width || y >= source.height || source.bytes_per_element != page.bytes_per_element) continue;
        const size_t index = static_cast<size_t>(y) * page.width + static_cast<size_t>(x);
        const size_t source_index = static_cast<size_t>(y) * source.width + static_cast<size_t>(x);
        if (page.bytes_per_element == 4) {
          uint32_t pixel = 0;
          std::memcpy(&pixel, source.data + source_index * 4, 4);
          pixel ^= static_cast<uint32_t>(page.foreground);
          std::memcpy(page.data + index * 4, &pixel, 4);
        } else if (page.bytes_per_element == 1) {
          page.data[index] = static_cast<uint8_t>(source.data[source_index] ^ static_cast<uint8_t>(page.foreground));
        }
      }
    }
    page.blend_off = saved_blend;
  }

  bool drawn_ = false;
};

// ==== The entry ======================================================================

class line_entry {
 public:
  line_entry(std::vector<input_target> targets, int32_t snapshot, int32_t work, bool line_mode)
      : targets_(std::move(targets)), snapshot_(snapshot), work_(work), line_mode_(line_mode) {
    start_ = position_of(write_page());
    mark_ = temporaries_mark();
  }

  // Runs until Enter (true) or until the program is closing (false).
  bool run() {
    bool check = true;
    for (;;) {
      if (check && !validate()) {
        if (take_back()) continue;
      }
      check = true;
      int key = wait_for_key();
      if (key < 0) return false;
      switch (key) {
        case key_enter:
          return true;
        case key_backspace:
          if (!take_back()) check = false;
          break;
        case key_tab:
          pending_spaces_ = static_cast<int>(tab_stop - accepted_.size() % tab_stop);
          break;
        case key_bell:
          print_byte(key_bell);
          break;
        case key_line_feed: case key_cursor_home: case key_form_feed: case key_cursor_right_byte:
        case key_cursor_left_byte: case key_cursor_up_byte: case key_cursor_down_byte:
          break;
        default:
          if (accepted_.size() < longest_line) {
            accepted_ += static_cast<char>(key);
            print_byte(static_cast<uint8_t>(key));
            working_ = accepted_;
          }
          break;
      }
    }
  }

 private:
  bool validate() {
    const bool valid = validate_line(working_, targets_, line_mode_);
    if (valid) accepted_ = working_;
    return valid;
  }

  // Removes the last byte of the working text and rebuilds the line on the
  // work page from the snapshot, then shows it in one copy. False when
  // there was nothing to take back.
  bool take_back() {
    if (working_.empty()) return false;
    working_.pop_back();
    const screen_change change;  // the shortened line is seen in one step
    const int32_t shown = get_dest();
    copy_page(snapshot_, work_);
    set_dest(work_);
    place_cursor(page_of(work_), start_);
    for (const char c : working_) print_byte(static_cast<uint8_t>(c));
    const cursor_position printed = position_of(page_of(work_));
    set_dest(shown);
    copy_page(work_, shown);
    place_cursor(write_page(), printed);
    free_temporaries(mark_);
    return true;
  }

  // The next key of one byte; -1 when the program is closing. Between looks
  // into the key buffer it sleeps until a key arrives (see key_poll_ms).
  int wait_for_key() {
    // The line as it stands now is shown at once, not at the next frame pass.
    publish_screen();
    request_frame();
    for (;;) {
      cursor_.show(pixel_cursor::blink_phase_on());
      int key = -1;
      if (pending_spaces_ > 0) {
        --pending_spaces_;
        key = ' ';
      } else {
        const uint32_t arrivals = key_arrival_count();
        const rt_string* typed = read_key();
        const bool empty = typed->length == 0;
        if (typed->length == 1) key = typed->bytes[0];
        free_temporaries(mark_);
        if (empty && !closing()) {
          wait_for_key_arrival(arrivals, write_page().text_mode != 0 ? key_wait_ms : key_poll_ms);
        }
      }
      if (closing()) return -1;
      if (key >= 0) {
        cursor_.show(false);
        return key;
      }
    }
  }

  std::vector<input_target> targets_;
  int32_t snapshot_;
  int32_t work_;
  bool line_mode_;
  cursor_position start_;
  uint32_t mark_ = 0;
  std::string accepted_;  // the last line that passed the check
  std::string working_;   // the line under check
  int pending_spaces_ = 0;
  pixel_cursor cursor_;
};

// Empties texts (spaces over a fixed length) and zeroes every other
// variable that may be stored.
void reset_variables(const std::vector<input_target>& targets) {
  for (const input_target& target : targets) {
    if ((target.type_mask & type_text) != 0 && target.address != nullptr) {
      string_assign(static_cast<rt_string*>(target.address), string_new(0, true));
    }
  }
  for (const input_target& target : targets) {
    if ((target.type_mask & type_no_store) != 0 || target.address == nullptr) continue;
    std::memset(target.address, 0, variable_size(target.type_mask));
  }
}

}  // namespace

// ==== input_values ===============================================================

void input_values(int32_t count, uint8_t new_line) {
  if (error_pending() || count < 1) return;
  const automatic_frame_mode saved_autodisplay = set_automatic_frames(automatic_frame_mode::on);
  const int32_t saved_source = get_source();
  set_source(get_dest());

  const int32_t snapshot = copy_image(get_dest(), 0, nothing_given);
  if (snapshot == -1) {
    raise_error(error::entry_snapshot_lost);
    return;
  }
  const int32_t work = copy_image(get_dest(), 0, nothing_given);
  if (work == -1) {
    raise_error(error::entry_work_page_lost);
    return;
  }
  const uint32_t mark = temporaries_mark();

  std::vector<input_target> targets;
  targets.reserve(static_cast<size_t>(count));
  for (int32_t i = 1; i <= count; ++i) targets.push_back(input_slot(i));
  const bool line_mode =
      (targets[0].type_mask & type_text) != 0 && (targets[0].type_mask & type_line_flag) != 0;

  const uint8_t saved_cursor_visible = write_page().cursor_visible;
  write_page().cursor_visible = 1;  // the cursor follows the typed text
  reset_variables(targets);

  line_entry entry(std::move(targets), snapshot, work, line_mode);
  if (!entry.run()) return;  // closing: the program is ending

  if (new_line != 0) print_text(string_new(0, true), with_new_line);
  free_temporaries(mark);
  write_page().cursor_visible = saved_cursor_visible;
  free_image(snapshot, image_handle_given);
  free_image(work, image_handle_given);
  if (saved_autodisplay == automatic_frame_mode::off) {
    // One more frame, so the finished line is seen even without automatic
    // frames; frame production answers by turning them off.
    set_automatic_frames(automatic_frame_mode::one_more);
    request_frame();
    while (automatic_frames() != automatic_frame_mode::off && !closing()) sleep_ms(1);
  }
  set_source(saved_source);
}

}  // namespace rt
