// The start-up pieces that need no thread: the executable's folder, the
// command text, the time of day and the clock tick count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/startup_parts.h"

namespace rt {
namespace {

TEST(startup, executable_folder_cuts_at_the_last_slash) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/tools/velocity", "/opt/tools"},
      {"/opt/my dir/a.b/prog", "/opt/my dir/a.b"},
      {"/velocity", "/"},
      {"velocity", ""},
      {"", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(executable_folder(path), folder) << path;
}

TEST(startup, command_text_joins_the_arguments_with_single_spaces) {
  struct case_t {
    std::vector<std::string> arguments;  // after the program name
    std::string text;
  };
  const case_t cases[] = {
      {{}, ""},
      {{"a", "b c"}, "a b c"},  // "b c" was one quoted argument
      {{"x"}, "x"},
      {{"", "y"}, " y"},
  };
  for (const case_t& c : cases) {
    reset_core();
    std::vector<std::string> storage = {"prog"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    rt_string* text = make_command_text(static_cast<int>(storage.size()), argv.data());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(string_chars(text), text->length), c.text);
    EXPECT_EQ(text->flags & string_temporary, 0u);
  }
}

TEST(startup, time_of_day_counts_from_local_midnight) {
  const char* saved = std::getenv("TZ");
  std::string saved_zone = saved ? saved : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(time_of_day_ms(0), 0);
  EXPECT_EQ(time_of_day_ms(3661), 3661000);
  EXPECT_EQ(time_of_day_ms(86400 + 86399), 86399000);
  if (saved) {
    setenv("TZ", saved_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(startup, timer_ticks_run_at_18_2_per_second_and_wrap_at_midnight) {
  struct case_t {
    int64_t clock, base_clock, base_of_day;
    uint32_t ticks;
  };
  const case_t cases[] = {
      {0, 0, 0, 0},
      {1000, 0, 0, 18},                // 18.2 truncated
      {5000, 1000, 0, 72},             // 4 s after the base: 72.8
      {0, 0, 3600000, 65520},          // one hour after midnight
      {1000, 0, 86399000, 0},          // midnight: the day wraps
      {999, 0, 86399000, 1572479},     // the last tick before midnight
      {0x100000000LL + 10, 0x100000000LL, 0, 0},  // only the low 32 bits count
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(timer_ticks_at(c.clock, c.base_clock, c.base_of_day), c.ticks) << c.clock << " " << c.base_of_day;
  }
}

TEST(startup, the_wait_for_the_next_tick_ends_at_the_first_millisecond_of_that_tick) {
  // Every millisecond of the first ten seconds, and the last seconds of a day.
  for (const int64_t base_of_day : {int64_t{0}, int64_t{86390000}}) {
    for (int64_t clock = 0; clock < 10000; ++clock) {
      const uint32_t now = timer_ticks_at(clock, 0, base_of_day);
      const int64_t wait = ms_to_next_tick(clock, 0, base_of_day);
      ASSERT_GE(wait, 1);
      ASSERT_EQ(timer_ticks_at(clock + wait - 1, 0, base_of_day), now) << clock;
      ASSERT_NE(timer_ticks_at(clock + wait, 0, base_of_day), now) << clock;
    }
  }
}

TEST(startup, timer_ticks_are_three_bytes_little_endian_in_low_memory) {
  reset_core();
  uint8_t* bytes = low_memory() + timer_ticks_offset;
  bytes[3] = 0x5A;
  store_timer_ticks(0x01234567u);
  EXPECT_EQ(bytes[0], 0x67);
  EXPECT_EQ(bytes[1], 0x45);
  EXPECT_EQ(bytes[2], 0x23);
  EXPECT_EQ(bytes[3], 0x5A);  // the byte after the count is left alone
}

}  // namespace
}  // namespace rt
