// Pieces of start-up and of the housekeeping cycle, kept apart so that they
// can be checked without starting any thread. Private to frame/.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "core/core.h"
#include "frame/frame.h"

namespace rt {

// What start-up keeps for the whole run.
struct frame_state {
  rt_string* command_text = nullptr;  // the arguments joined by single spaces
  rt_string* empty_string = nullptr;  // printed by empty print statements
  rt_string* space_string = nullptr;  // one space
  int64_t time_base_clock = 0;        // clock_ms at start-up
  int64_t time_base_of_day = 0;       // local time of day at start-up, ms since midnight
  program_entry program = nullptr;    // what the program thread runs
  int32_t exit_code = 0;              // the code of every orderly end
};
frame_state& frame();


// thread_state bits, each set with an atomic OR by the thread that stops.
inline constexpr uint32_t program_thread_stopped = 1;
inline constexpr uint32_t timer_thread_ended = 2;
inline constexpr uint32_t all_threads_stopped = program_thread_stopped | timer_thread_ended;

// The folder of the executable: the path cut at its last '/', without the
// separator ("/" for a program in the root; empty when there is no folder).
std::string executable_folder(const std::string& path);

// The arguments after the program name joined with one space between them,
// as a new permanent string (empty when there are none).
rt_string* make_command_text(int argc, char** argv);

// The local time of day of a wall-clock second, in ms since midnight.
int64_t time_of_day_ms(std::time_t seconds);

// The clock tick count for a clock reading: the ms since midnight of the
// reading, wrapped at one day, at 18.2 ticks per second.
uint32_t timer_ticks_at(int64_t clock, int64_t base_clock, int64_t base_of_day);

// The milliseconds from a clock reading to the next change of the tick
// count (at least 1, at most 55).
int64_t ms_to_next_tick(int64_t clock, int64_t base_clock, int64_t base_of_day);

// Stores the low three bytes of the tick count into low memory.
void store_timer_ticks(uint32_t ticks);

// The thread entries.
void program_thread_main();
void timer_thread_main();
void housekeeping_thread_main();

}  // namespace rt
