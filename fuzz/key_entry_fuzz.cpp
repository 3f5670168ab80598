// Key presses and releases in the runtime's codes, through the key buffer
// into line entry, which echoes them with print_text on the 80 x 25 text
// screen and takes back each refused one from its snapshot. Headless and
// on one thread: before line entry looks into the key buffer, read_key
// yields the processor through the platform's sleep, and that sleep is
// replaced by the next key events of the input, so a run is fast and
// repeatable.
//
// Input: a prompt printed first (control codes included), the cursor's row
// and column, the variables' types, then key events of two bytes each: a
// character, an extended key, or a modifier, lock or control key, pressed
// and released or only pressed or released. When the events run out, Enter
// is pressed; an entry still not finished then (a held Alt makes Enter
// Alt+Enter) is closed as the program's end closes it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "extended/extended.h"
#include "keyboard/keyboard_state.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "text/text.h"

namespace {

using namespace rt;

constexpr int enter_presses_before_closing = 16;

// The keys that are neither characters nor extended keys.
constexpr int32_t other_keys[] = {
    key_pause,      key_num_lock,    key_caps_lock,  key_scroll_lock, key_right_shift, key_left_shift,
    key_right_ctrl, key_left_ctrl,   key_right_alt,  key_left_alt,    key_break,
};
constexpr size_t other_key_count = sizeof other_keys / sizeof other_keys[0];

struct key_script {
  FuzzedDataProvider* input = nullptr;
  int presses_after_the_end = 0;
};
key_script script;

bool key_buffer_empty() {
  return low_memory()[key_buffer_head_offset] == low_memory()[key_buffer_tail_offset];
}

void press_and_release(int32_t code) {
  key_down(code);
  key_up(code);
}

// One event of the input: false when the input has run out.
bool next_key_event() {
  FuzzedDataProvider& input = *script.input;
  if (input.remaining_bytes() < 2) return false;
  const uint8_t what = input.ConsumeIntegral<uint8_t>();
  const uint8_t key = input.ConsumeIntegral<uint8_t>();
  const int32_t other = other_keys[key % other_key_count];
  switch (what % 6) {
    case 0: press_and_release(key); break;
    case 1: press_and_release(static_cast<int32_t>(key) << 8); break;
    case 2: key_down(key); break;
    case 3: key_up(key); break;
    case 4: key_down(other); break;
    default: key_up(other); break;
  }
  return true;
}

// Events until one leaves a key in the buffer, so that the entry finds one
// when it looks; then Enter, and in the end the close.
void feed_keys(int ms) {
  if (script.input == nullptr || ms != 0) return;
  while (key_buffer_empty() && next_key_event()) {
  }
  if (!key_buffer_empty() || script.input->remaining_bytes() >= 2) return;
  if (++script.presses_after_the_end > enter_presses_before_closing) {
    begin_closing();
    return;
  }
  press_and_release(13);
}

// The types a program asks for, one to three of them in a line.
constexpr uint32_t variable_types[] = {
    type_single, type_single_element, type_float | 64, type_float | 256, 16, type_unsigned | 32, 64,
    type_text,   type_text | type_line_flag,
};
constexpr size_t variable_type_count = sizeof variable_types / sizeof variable_types[0];

struct variable {
  alignas(16) uint8_t bytes[32] = {};
  rt_string text;
};

void build_screen() {
  reset_text();
  set_screen_mode(0, 0, 0, 1);
}

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started) {
    // Once: a fresh storage area and screen are costly to set up.
    set_extended_precision();
    install_scripted_key_states({});
    set_sleep_function(feed_keys);
    reset_core();
    build_screen();
    std::atexit([] { reset_text(); });  // nothing is left for the leak check at the end
    started = true;
  }
  // Of what a run may leave set, line entry reads these: the close, and a
  // pause that would swallow the first key.
  reset_control();
  reset_keyboard();
  const uint32_t mark = temporaries_mark();

  // What the page holds from earlier runs does not matter; where the
  // cursor stands does.
  screen_page& page = write_page();
  page.cursor_row = 1;
  page.cursor_column = 1;
  page.wrap_pending = 0;
  FuzzedDataProvider input(data, size);
  const std::string prompt = input.ConsumeRandomLengthString(100);
  print_text(string_from_bytes(reinterpret_cast<const uint8_t*>(prompt.data()), static_cast<uint32_t>(prompt.size())),
             0);
  page.cursor_row = input.ConsumeIntegralInRange<int16_t>(1, 25);
  page.cursor_column = input.ConsumeIntegralInRange<int16_t>(1, 80);
  page.wrap_pending = 0;
  set_pending_error(0);

  const int count = input.ConsumeIntegralInRange<int>(1, 3);
  std::vector<variable> variables(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    const uint32_t mask = variable_types[input.ConsumeIntegralInRange<size_t>(0, variable_type_count - 1)];
    variable& v = variables[static_cast<size_t>(i - 1)];
    set_input_target(i, input_target{mask, (mask & type_text) != 0 ? static_cast<void*>(&v.text) : v.bytes});
  }
  const uint8_t new_line = input.ConsumeBool() ? 1 : 0;

  script = key_script{&input, 0};
  input_values(count, new_line);
  script = key_script{};

  // Whatever was typed, the cursor stays on the screen.
  const screen_page& after = write_page();
  if (after.cursor_row < 1 || after.cursor_row > 25 || after.cursor_column < 1 || after.cursor_column > 80) {
    std::abort();
  }

  for (variable& v : variables) {
    v.text.flags = 0;
    string_assign(&v.text, string_new(0, true));  // gives the storage back
  }
  set_pending_error(0);
  free_temporaries(mark);
  // A closed entry leaves its snapshot pages behind, as the program ends
  // after it: start the screen afresh.
  if (closing()) build_screen();
  return 0;
}
