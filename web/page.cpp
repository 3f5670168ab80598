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
#include <mutex>
#include <vector>

#include "calculator/calculator.h"
#include "display/display.h"
#include "display/gl/gl.h"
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

// The answer of the box on the page: 0 while it is open.
std::atomic<uint32_t> box_answer{0};

// Shows the box on the page and waits for its answer on the calling
// thread (a worker). One box at a time: a second asker waits its turn.
int page_alert(const char* text, const char* caption, uint32_t type) {
  static std::mutex one_box;
  const std::lock_guard<std::mutex> lock(one_box);
  box_answer.store(0);
  // The texts stay alive: this thread waits here until the box is answered.
  MAIN_THREAD_ASYNC_EM_ASM({ Module.showBox(UTF8ToString($0), UTF8ToString($1), $2); }, caption, text,
                           type == rt::alert_yes_no_system_modal);
  uint32_t answer = 0;
  while ((answer = box_answer.load()) == 0) rt::wait_for_change(box_answer, 0, std::chrono::seconds(1));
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
// window's key mapping serves both.

// A character key with the modifiers held (1 Shift, 2 Ctrl, 4 Alt).
EMSCRIPTEN_KEEPALIVE void web_character_key(int key, int pressed, int modifiers) {
  rt::character_key_event(static_cast<uint8_t>(key), pressed != 0, modifiers);
}
// A special key by the window's number (F1 = 1, left arrow = 100, ...).
EMSCRIPTEN_KEEPALIVE void web_special_key(int number, int pressed) { rt::special_key_event(number, pressed != 0); }
// Pause (break = 0) or Break (break = 1).
EMSCRIPTEN_KEEPALIVE void web_pause_key(int is_break, int pressed) {
  const int32_t code = is_break != 0 ? rt::key_break : rt::key_pause;
  if (pressed != 0) {
    rt::key_down(code);
  } else {
    rt::key_up(code);
  }
}

// The button pressed in the box on the page.
EMSCRIPTEN_KEEPALIVE void web_answer_box(int answer) {
  box_answer.store(static_cast<uint32_t>(answer));
  rt::wake_waiters(box_answer);
}

}  // extern "C"

// ==== Entry =================================================================

int main(int argc, char** argv) {
  rt::set_alert_function(page_alert);
  rt::set_exit_function(page_exit);
  // The page draws from the frame slots on its own thread; this thread
  // only keeps the runtime alive.
  rt::run_program(argc, argv, rt::calculator_main, rt::headless_window_loop);
}
