// SIGTERM, SIGINT and SIGHUP sent to the calculator in its real window: at a
// line entry, at the closing prompt and with an error box open, each ends
// the program in order with exit code 0. The time from the signal to the
// exit is printed (docs/performance.md reports it).
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/x_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

enum class waiting_at { line_entry, closing_prompt, error_box };

struct signal_case {
  int number;
  const char* name;
};

class signal_end : public ::testing::TestWithParam<std::tuple<waiting_at, signal_case>> {
 protected:
  void SetUp() override {
    // The program keeps a signal ignored that it inherits ignored: make sure
    // it inherits the default.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) std::signal(number, SIG_DFL);
    program = std::make_unique<program_process>(VP_PROGRAM_PATH);
    window = client.find_window("Untitled", 10s);
    ASSERT_NE(window, 0u) << program->output();
    client.focus(window);
    ASSERT_TRUE(wait_for_row("N=? "));
  }

  bool wait_for_row(const std::string& prefix) {
    return wait_until([&] { return find_row(read_screen(client.capture(window)), prefix) != 0; }, 5s);
  }

  // Types each value with Enter after it.
  void enter(const std::vector<std::string>& values) {
    for (const std::string& value : values) client.type(value + "\n");
  }

  x_client client;
  std::unique_ptr<program_process> program;
  Window window = 0;
};

TEST_P(signal_end, ends_with_exit_code_0) {
  const auto [state, signal] = GetParam();
  switch (state) {
    case waiting_at::line_entry:
      client.type("12");
      ASSERT_TRUE(wait_for_row("N=? 12"));
      break;
    case waiting_at::closing_prompt:
      enter({"2", "1", "2", "1", "1", "1", "0", "1"});
      ASSERT_TRUE(wait_for_row("Press any key to continue"));
      break;
    case waiting_at::error_box: {
      // Twelve points run past the 11-element arrays: the index error box.
      enter({"12", "12", "1", "0"});
      for (int i = 0; i < 12; ++i) enter({"1"});
      for (int i = 0; i < 12; ++i) enter({std::to_string(i) + ".1"});
      ASSERT_NE(client.find_window("Unhandled Error #9", 10s), 0u);
      break;
    }
  }
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(program->pid(), signal.number), 0);
  const std::optional<int> code = program->wait_exit(5s);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  EXPECT_EQ(code, std::optional<int>(0)) << program->output();
  std::printf("%s: exit %d after %lld ms\n", signal.name, code.value_or(-2), static_cast<long long>(elapsed.count()));
  RecordProperty("exit_ms", static_cast<int>(elapsed.count()));
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<waiting_at, signal_case>>& info) {
  static const char* const states[] = {"line_entry", "closing_prompt", "error_box"};
  return std::string(std::get<1>(info.param).name) + "_at_" + states[static_cast<int>(std::get<0>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(signals, signal_end,
                         ::testing::Combine(::testing::Values(waiting_at::line_entry, waiting_at::closing_prompt,
                                                              waiting_at::error_box),
                                            ::testing::Values(signal_case{SIGTERM, "SIGTERM"},
                                                              signal_case{SIGINT, "SIGINT"},
                                                              signal_case{SIGHUP, "SIGHUP"})),
                         case_name);

}  // namespace
}  // namespace e2e
