// Whole runs of the frame with a small program on the program thread and
// the real timer and housekeeping threads, each in a child process since
// every run ends the process. The child's main thread plays the window:
// it presses keys, requests the close and reads the display page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/startup_parts.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "text/text.h"

namespace rt {
namespace {

// Hand-over between the program under test and the child's main thread.
std::atomic<int> stage{0};
std::atomic<int> statements_run{0};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  _exit(3);
}

template <typename predicate>
bool wait_until(predicate done, int timeout_ms) {
  for (int waited = 0; !done(); waited += 5) {
    if (waited >= timeout_ms) return false;
    sleep_ms(5);
  }
  return true;
}

// Row (1-based) of the newest published picture as text.
std::string screen_row(int row) {
  const held_screen picture;
  std::string line;
  for (int column = 0; column < picture->width; ++column) line += static_cast<char>(picture->cell(column, row - 1).character);
  return line;
}

std::string padded(std::string line) {
  line.resize(80, ' ');
  return line;
}

// Now as milliseconds since local midnight.
int64_t local_time_of_day_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * int64_t{1000} + now.tv_nsec / 1000000;
}

void press_key(uint8_t key) {
  key_down(key);
  sleep_ms(30);
  key_up(key);
}

void print_line(const std::string& line, int32_t newline) {
  uint32_t mark = temporaries_mark();
  print_text(string_from_text(line.c_str()), newline);
  free_temporaries(mark);
}

void start(std::vector<std::string> arguments, program_entry program) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage = std::move(arguments);
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  start_runtime(static_cast<int>(storage.size()), argv.data(), program);
}

// Fills rows 1 to 24, leaves text on row 25, waits for the test, then ends.
void program_with_prompt() {
  set_print_window(0, 0, 0);  // all 25 rows, so that row 25 holds text too
  for (int i = 1; i <= 24; ++i) print_line("line " + std::to_string(i), 1);
  print_line(std::string(40, 'j'), 0);
  stage.store(1);
  while (stage.load() != 2) sleep_ms(5);
  end_program();
}

void wait_for_prompt() {
  if (!wait_until([] { return stage.load() == 1; }, 5000)) fail("the program did not start");
}

void expect_prompt_screen() {
  if (!wait_until([] { return screen_row(25) == padded("Press any key to continue"); }, 5000)) {
    fail("row 25 reads [" + screen_row(25) + "]");
  }
  for (int row = 1; row <= 24; ++row) {
    if (screen_row(row) != padded("line " + std::to_string(row))) {
      fail("row " + std::to_string(row) + " reads [" + screen_row(row) + "]");
    }
  }
  if (held_screen()->cursor.cell != cell_position{25, 24}) fail("cursor not after the prompt");
}

TEST(whole_run, a_key_at_the_closing_prompt_ends_with_zero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The time base is the local time of day of the start, to the millisecond.
        const int64_t before = local_time_of_day_ms();
        start({"prog", "a", "b c"}, program_with_prompt);
        const int64_t after = local_time_of_day_ms();
        const int64_t base = frame().time_base_of_day;
        if (before <= after && (base < before || base > after)) fail("time base outside the start-up");
        const rt_string* command = frame().command_text;
        if (std::string(string_chars(command), command->length) != "a b c") fail("command text");
        char folder[4096];
        if (getcwd(folder, sizeof folder) == nullptr || executable_folder(executable_path()) != folder) {
          fail("working directory is not the executable's folder");
        }
        wait_for_prompt();
        press_key('x');  // before the prompt: flushed, does not end the program
        stage.store(2);
        expect_prompt_screen();
        sleep_ms(500);
        if (frame_passes() <= 0) fail("no frame passes");
        std::fprintf(stderr, "prompt shown\n");
        press_key('y');
        sleep_ms(3000);
        fail("no exit after the key");
      },
      ::testing::ExitedWithCode(0), "prompt shown");
}

TEST(whole_run, a_close_request_at_the_closing_prompt_ends_with_zero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start({"prog"}, program_with_prompt);
        if (frame().command_text->length != 0) fail("command text not empty");
        wait_for_prompt();
        stage.store(2);
        expect_prompt_screen();
        std::fprintf(stderr, "closing\n");
        request_close(1);
        sleep_ms(3000);
        fail("no exit after the close request");
      },
      ::testing::ExitedWithCode(0), "closing");
}

void program_counting_statements() {
  for (;;) {
    statements_run.fetch_add(1);
    statement_boundary(1);
    sleep_ms(1);
  }
}

TEST(whole_run, pause_holds_the_boundary_and_a_close_request_ends_with_zero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start({"prog"}, program_counting_statements);
        if (!wait_until([] { return statements_run.load() > 0; }, 5000)) fail("no statements");
        pause_program();
        sleep_ms(300);  // the next boundary comes within a few ms, even on a busy machine
        int held = statements_run.load();
        sleep_ms(200);
        if (statements_run.load() != held) fail("statements ran while paused");
        end_pause();
        if (!wait_until([&] { return statements_run.load() > held; }, 1000)) fail("no resume");
        pause_program();
        sleep_ms(100);
        std::fprintf(stderr, "closing while paused\n");
        request_close(1);
        sleep_ms(3000);
        fail("no exit after the close request");
      },
      ::testing::ExitedWithCode(0), "closing while paused");
}

void program_with_two_errors() {
  raise_error(9);
  statement_boundary(35);
  stage.store(1);
  raise_error(9);
  statement_boundary(36);
  stage.store(2);
  for (;;) sleep_ms(100);
}

// The exit stand-in of the run below checks what was shown: the process
// ends as soon as No is answered, which may come before the test thread
// has looked.
void exit_after_two_boxes(int code) {
  std::vector<shown_alert> alerts = shown_alerts();
  if (alerts.size() != 2 || alerts[0].text != "Line:35\nSubscript out of range\nContinue?" ||
      alerts[1].text != "Line:36\nSubscript out of range\nContinue?" ||
      alerts[1].caption != "Unhandled Error #9") {
    fail("box texts");
  }
  if (stage.load() != 1) fail("the program went on after No");
  std::fprintf(stderr, "two boxes\n");
  _exit(code);
}

TEST(whole_run, yes_goes_on_and_no_ends_with_zero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_scripted_alerts({alert_answer_yes, alert_answer_no});
        set_exit_function(exit_after_two_boxes);
        start({"prog"}, program_with_two_errors);
        if (!wait_for_alerts(2, 15000)) fail("two boxes expected");
        sleep_ms(15000);
        fail("no exit after No");
      },
      ::testing::ExitedWithCode(0), "two boxes");
}

// A box left open as by a person who is not there: it answers only when a
// signal asks the program to end, and then with No, as the real boxes do.
int unanswered_box(const char*, const char*, uint32_t) {
  stage.store(3);
  while (!close_signal_received()) sleep_ms(5);
  return alert_answer_no;
}

// SIGTERM, SIGINT and SIGHUP end the program in order, exit code 0: at the
// closing prompt like the close button, and with an error box open by
// answering it No (the program thread then stops inside the error report).
TEST(whole_run, close_signals_end_with_zero_at_the_prompt_and_with_a_box_open) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(
        {
          start({"prog"}, program_with_prompt);
          wait_for_prompt();
          stage.store(2);
          expect_prompt_screen();
          if (close_signal_received()) fail("a signal before any was sent");
          std::fprintf(stderr, "signal at the prompt\n");
          kill(getpid(), signal_number);
          sleep_ms(3000);
          fail("no exit after the signal");
        },
        ::testing::ExitedWithCode(0), "signal at the prompt");
    EXPECT_EXIT(
        {
          set_alert_function(unanswered_box);
          start({"prog"}, program_with_two_errors);
          if (!wait_until([] { return stage.load() == 3; }, 5000)) fail("no box");
          std::fprintf(stderr, "signal with the box open\n");
          kill(getpid(), signal_number);
          sleep_ms(3000);
          fail("no exit after the signal");
        },
        ::testing::ExitedWithCode(0), "signal with the box open");
  }
}

}  // namespace
}  // namespace rt
