// The calculator in a web page: the program's entry for the browser, and
// what the page's script calls (web/page.js). The program, timer and
// housekeeping threads run as they do beside the window, each in a Web
// Worker; main() itself runs in a worker too, so nothing of the runtime ever
// waits on the page's own thread. The page takes finished frames, hands keys
// over, and shows message boxes and the end of the program.
//
// Sections: frames | keys | message boxes | program end | entry
#include <emscripten/emscripten.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "display/display.h"
#include "frame/frame.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"

namespace {

// ==== Frames ================================================================

// The shown frame as the canvas wants it: red, green, blue, alpha bytes.
std::vector<uint8_t>& canvas_pixels() {
  static std::vector<uint8_t> pixels;
  return pixels;
}

int32_t canvas_width = 0;
int32_t canvas_height = 0;

// ==== Message boxes =========================================================

// page.js sends the box's keys by number.
static_assert(static_cast<int>(rt::box_key::enter) == 0 && static_cast<int>(rt::box_key::space) == 1 &&
              static_cast<int>(rt::box_key::tab) == 2 && static_cast<int>(rt::box_key::shift_tab) == 3 &&
              static_cast<int>(rt::box_key::left) == 4 && static_cast<int>(rt::box_key::right) == 5 &&
              static_cast<int>(rt::box_key::escape) == 6 && static_cast<int>(rt::box_key::letter_y) == 8 &&
              static_cast<int>(rt::box_key::letter_n) == 9);

// The box on the page, one at a time: made by the asking worker before the
// page shows it, then pressed on the page's own thread until it is answered.
rt::alert_box shown_box;
// The answer of the box on the page: 0 while it is open.
std::atomic<uint32_t> box_answer{0};
// 1 while a worker's box is asked for or shown: a second asker waits its turn.
std::atomic<uint32_t> box_turn{0};

// Shows the box on the page and waits for its answer on the calling
// thread (a worker).
int page_alert(const char* text, const char* caption, uint32_t type) {
  constexpr std::chrono::seconds look_again{1};
  uint32_t free = 0;
  while (!box_turn.compare_exchange_strong(free, 1)) {
    rt::wait_for_change(box_turn, free, look_again);
    free = 0;
  }
  box_answer.store(0);
  shown_box = rt::make_alert_box(text, caption, type);
  std::string lines;
  for (const std::string& line : shown_box.lines) lines += (lines.empty() ? "" : "\n") + line;
  std::string buttons;  // one "label answer" a line
  for (const rt::box_button& button : shown_box.buttons) {
    buttons += (buttons.empty() ? "" : "\n") + std::string(button.label) + " " + std::to_string(button.answer);
  }
  // The texts stay alive: this thread waits here until the box is answered.
  MAIN_THREAD_ASYNC_EM_ASM({ Module.showBox(UTF8ToString($0), UTF8ToString($1), UTF8ToString($2)); },
                           shown_box.caption.c_str(), lines.c_str(), buttons.c_str());
  uint32_t answer = 0;
  while ((answer = box_answer.load()) == 0) rt::wait_for_change(box_answer, 0, look_again);
  box_turn.store(0);
  rt::wake_waiters(box_turn);
  return static_cast<int>(answer);
}

// ==== Program end ===========================================================

// The page cannot end its process: it shows that the program ended, and
// the asking thread sleeps with the others.
void page_exit(int code) {
  MAIN_THREAD_ASYNC_EM_ASM({ Module.programEnded($0); }, code);
  for (;;) rt::sleep_ms(60000);
}

}  // namespace

// ==== What the page calls ===================================================

extern "C" {

// The newest finished frame in RGBA bytes when it is newer than the one the
// page shows, else nullptr; its size in web_frame_width/height.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_take_frame() {
  const rt::frame_choice choice = rt::take_newest_frame();
  if (choice.slot == nullptr || !choice.is_new) return nullptr;
  const rt::frame_slot& slot = *choice.slot;
  const size_t count = static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height);
  std::vector<uint8_t>& pixels = canvas_pixels();
  pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t colour = slot.pixels[i];  // 0xAARRGGBB
    pixels[i * 4 + 0] = static_cast<uint8_t>(colour >> 16);
    pixels[i * 4 + 1] = static_cast<uint8_t>(colour >> 8);
    pixels[i * 4 + 2] = static_cast<uint8_t>(colour);
    pixels[i * 4 + 3] = 0xFF;
  }
  canvas_width = slot.width;
  canvas_height = slot.height;
  return pixels.data();
}
EMSCRIPTEN_KEEPALIVE int32_t web_frame_width() { return canvas_width; }
EMSCRIPTEN_KEEPALIVE int32_t web_frame_height() { return canvas_height; }

// ==== Keys ==================================================================
// The page reports keys in the window's terms (web/page.js), so that the
// keyboard's window keys serve both.

// A character key with the modifiers held (1 Shift, 2 Ctrl, 4 Alt).
EMSCRIPTEN_KEEPALIVE void web_character_key(int key, int pressed, int modifiers) {
  rt::character_key_event(static_cast<uint8_t>(key), pressed != 0, modifiers);
}
// A special key by the window's number (F1 = 1, left arrow = 100, ...).
EMSCRIPTEN_KEEPALIVE void web_special_key(int number, int pressed) { rt::special_key_event(number, pressed != 0); }
// Pause (break = 0) or Break (break = 1).
EMSCRIPTEN_KEEPALIVE void web_pause_key(int is_break, int pressed) {
  if (is_break != 0) {
    rt::break_key_event(pressed != 0);
  } else {
    rt::pause_key_event(pressed != 0);
  }
}

// The button pressed in the box on the page.
EMSCRIPTEN_KEEPALIVE void web_answer_box(int answer) {
  box_answer.store(static_cast<uint32_t>(answer));
  rt::wake_waiters(box_answer);
}

// A key in the box on the page (an rt::box_key): the button that has the
// focus after it, or -1 when it answered the box.
EMSCRIPTEN_KEEPALIVE int web_box_key(int key) {
  const int answer = shown_box.press(static_cast<rt::box_key>(key));
  if (answer == 0) return static_cast<int>(shown_box.focused);
  // The asker may show its next box from now on.
  web_answer_box(answer);
  return -1;
}

}  // extern "C"

// ==== Entry =================================================================

int main(int argc, char** argv) {
  rt::front_end page;
  page.show_alert = page_alert;
  page.end_process = page_exit;
  // The page draws from the frame slots on its own thread; this thread
  // only keeps the runtime alive.
  page.main_loop = rt::headless_window_loop;
  rt::run_calculator(argc, argv, page);
}
