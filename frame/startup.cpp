// Start-up on the main thread, the frame state, the process entry and the
// window runner without a window.
//
// Sections: frame state | start-up pieces | start-up | entry
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "display/display.h"
#include "frame/frame.h"
#include "frame/startup_parts.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "text/text.h"

namespace rt {

// ==== Frame state ============================================================

frame_state& frame() {
  static frame_state state;
  return state;
}

void reset_frame() { frame() = frame_state{}; }

const rt_string* empty_print_text() {
  static const rt_string stand_in{};
  return frame().empty_string != nullptr ? frame().empty_string : &stand_in;
}

// ==== Start-up pieces ==========================================================

std::string executable_folder(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return {};
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

rt_string* make_command_text(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  rt_string* text = string_new(static_cast<uint32_t>(joined.size()), false);
  if (!joined.empty()) std::memcpy(text->bytes, joined.data(), joined.size());
  return text;
}

int64_t time_of_day_ms(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
}

uint32_t timer_ticks_at(int64_t clock, int64_t base_clock, int64_t base_of_day) {
  // Unsigned 32-bit arithmetic: the low words wrap together.
  uint32_t since_midnight = static_cast<uint32_t>(clock) - static_cast<uint32_t>(base_clock) +
                            static_cast<uint32_t>(base_of_day);
  since_midnight %= 86400000u;
  return static_cast<uint32_t>(since_midnight * 0.0182);
}

int64_t ms_to_next_tick(int64_t clock, int64_t base_clock, int64_t base_of_day) {
  const uint32_t ticks = timer_ticks_at(clock, base_clock, base_of_day);
  const uint32_t since_midnight =
      (static_cast<uint32_t>(clock) - static_cast<uint32_t>(base_clock) + static_cast<uint32_t>(base_of_day)) %
      86400000u;
  // The first millisecond at which the product reaches the next tick.
  auto next = static_cast<int64_t>(std::ceil((ticks + 1) / 0.0182));
  while (next > 0 && static_cast<uint32_t>(static_cast<double>(next) * 0.0182) <= ticks) ++next;
  return std::clamp<int64_t>(next - since_midnight, 1, 55);
}

void store_timer_ticks(uint32_t ticks) {
  uint8_t* bytes = low_memory() + timer_ticks_offset;
  bytes[0] = static_cast<uint8_t>(ticks);
  bytes[1] = static_cast<uint8_t>(ticks >> 8);
  bytes[2] = static_cast<uint8_t>(ticks >> 16);
}

namespace {

void set_working_directory() {
  std::string folder = executable_folder(executable_path());
  // A directory that cannot be entered leaves the old one; nothing depends on it.
  if (!folder.empty()) change_directory(folder);
}

void make_fixed_strings(int argc, char** argv) {
  frame_state& state = frame();
  state.empty_string = string_new(0, false);
  state.space_string = string_new(1, false);
  state.space_string->bytes[0] = ' ';
  state.command_text = make_command_text(argc, argv);
}

// The time of day to the millisecond, read at once, and the monotonic clock
// beside it: the tick count counts from these two.
void take_time_base() {
  frame_state& state = frame();
  const int64_t wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  state.time_base_clock = clock_ms();
  const int64_t seconds = wall_ms >= 0 ? wall_ms / 1000 : (wall_ms - 999) / 1000;
  state.time_base_of_day = time_of_day_ms(static_cast<std::time_t>(seconds)) + (wall_ms - seconds * 1000);
}

}  // namespace

// ==== Start-up =================================================================

void start_runtime(int argc, char** argv, program_entry program) {
  set_working_directory();
  // A fresh block allocator, zeroed low memory and the string storage.
  reset_core();
  // From here on SIGTERM, SIGINT and SIGHUP end the program like the close
  // button, with the usual shutdown, in every front end.
  take_close_signals();
  frame().program = program;
  make_fixed_strings(argc, argv);
  take_time_base();
  init_key_state();
  init_palettes();
  init_font_sizes();
  init_fonts();
  init_image_table();
  set_screen_mode(0, 0, 0, screen_mode_given);
  make_icon_images();

  start_thread(program_thread_main);
  start_thread(timer_thread_main);
  start_thread(housekeeping_thread_main);
}

// ==== Entry ======================================================================

void run_program(int argc, char** argv, program_entry program, const front_end& face) {
  if (face.show_alert != nullptr) set_alert_function(face.show_alert);
  if (face.end_process != nullptr) set_exit_function(face.end_process);
  start_runtime(argc, argv, program);
  face.main_loop(argc, argv);
  exit_process(0);
}

void headless_window_loop(int, char**) {
  for (;;) sleep_ms(1000);
}

namespace {
// A fresh runtime (reset_runtime) puts this folder back too.
[[maybe_unused]] const bool reset_registered = (register_reset(reset_layer::frame, reset_frame), true);
}  // namespace

}  // namespace rt
