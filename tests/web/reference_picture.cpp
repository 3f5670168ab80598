// The native picture that the page's canvas is compared with: the program
// run headless (tests/calculator/harness.h), the second worked dialogue
// typed, and at the closing prompt the newest frame that frame production
// made, written as raw RGBA bytes (640 x 400, row after row).
//
//   web_reference_picture OUTPUT
//
// The cursor is hidden at the closing prompt and nothing blinks there, so
// the picture does not depend on the blink phase.
#include <cstdio>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "tests/calculator/harness.h"
#include "tests/e2e/worked_dialogues.h"

using namespace rt::harness;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: web_reference_picture OUTPUT\n", stderr);
    return 2;
  }
  start_program();
  const e2e::dialogue& worked = e2e::worked_dialogues()[1];
  answer("N=? ", worked.n);
  answer("H=? ", worked.h);
  answer("B=? ", worked.b);
  answer("Z=? ", worked.z);
  for (size_t i = 0; i < worked.v.size(); ++i) answer("V( " + std::to_string(i + 1) + " )=? ", worked.v[i]);
  for (size_t i = 0; i < worked.y.size(); ++i) answer("Y( " + std::to_string(i + 1) + " )=? ", worked.y[i]);
  expect(wait_for_row("Press any key to continue", 10000) != 0, "the closing prompt");

  // A frame made after the prompt was seen shows it: frames follow the
  // blink phase at least every 265 ms.
  const int64_t seen = rt::last_frame_number().load();
  const rt::frame_slot* shown = nullptr;
  for (int waited = 0; waited < 30000 && shown == nullptr; waited += 10) {
    const rt::frame_choice choice = rt::take_newest_frame();
    if (choice.slot != nullptr && choice.slot->frame_number.load() > seen) shown = choice.slot;
    if (shown == nullptr) rt::sleep_ms(10);
  }
  expect(shown != nullptr, "a frame of the closing prompt");
  if (shown == nullptr) finish(3);

  std::vector<unsigned char> bytes;
  for (int32_t i = 0; i < shown->width * shown->height; ++i) {
    const uint32_t colour = shown->pixels[i];
    bytes.insert(bytes.end(), {static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
                               static_cast<unsigned char>(colour), 0xFF});
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  expect(file != nullptr && std::fclose(file) == 0 && written, std::string("writing ") + argv[1]);
  finish(0);
}
