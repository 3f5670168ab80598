// The headless whole-program run for the calculator's tests.
#include "harness.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "calculator/calculator.h"
#include "frame/frame.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "text/text.h"

namespace rt::harness {

namespace {

// exit_code is written on the program's thread by catch_exit and read on the test thread by
// wait_for_exit, hence atomic. -1 means no exit yet. mismatch, once set, stays set and turns the
// final code into 3.
struct harness_state {
  std::atomic<int> exit_code{-1};  // set when the program asks for the exit
  bool mismatch = false;
};

// Built on first use and shared by every function below.
harness_state& state() {
  static harness_state instance;
  return instance;
}

// Keeps the asking thread here until the scenario ends the process.
void catch_exit(int code) {
  state().exit_code.store(code);
  for (;;) sleep_ms(1000);
}

// Each wait polls every 5 ms, so a 5000 ms timeout is about 1000 polls.
constexpr int poll_ms = 5;
// A person holds a key for about 20 ms and types about 20 keys a second.
constexpr int key_hold_ms = 20;
// Hold plus gap is 50 ms per key, which is 20 keys a second.
constexpr int key_gap_ms = 30;

// Each row is numbered and fenced, as " 7|...|", so trailing blanks stay visible.
std::string screen_dump() {
  std::string dump;
  for (int row = 1; row <= 25; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number + screen_row(row) + "|\n";
  }
  return dump;
}

// The row under the cursor and the column of the cursor, as the program
// thread leaves them between keys.
struct cursor_position {
  int row = 0;
  int column = 0;
};

// The screen's cell is zero-based; the result is one-based like screen_row's rows.
cursor_position cursor() {
  const held_screen picture;
  return cursor_position{picture->cursor.cell.row + 1, picture->cursor.cell.column + 1};
}

std::string padded(const std::string& text) {
  std::string row = text;
  if (row.size() < 80) row.append(80 - row.size(), ' ');
  return row;
}

}  // namespace

// Alerts, key states and the exit function are installed before the runtime starts, so even an
// early exit is caught. argv holds only the program name and ends with nullptr.
void start_program(const std::vector<int>& alert_answers) {
  install_scripted_alerts(alert_answers);
  install_scripted_key_states(system_key_states{});
  set_exit_function(catch_exit);
  static char program_name[] = "velocity_profile";
  static char* arguments[] = {program_name, nullptr};
  start_runtime(1, arguments, calculator_main);
}

void type_keys(const std::string& keys) {
  for (char key : keys) {
    // Goes through uint8_t so that characters above 127 give positive codes.
    int32_t code = static_cast<uint8_t>(key);
    key_down(code);
    sleep_ms(key_hold_ms);
    key_up(code);
    sleep_ms(key_gap_ms);
  }
}

void wait_for_prompt(const std::string& prompt) {
  // For example, "N=? " has 4 characters, so the cursor must wait at column 5, and its row must
  // begin with the prompt.
  const int expected_column = static_cast<int>(prompt.size()) + 1;
  for (int waited = 0; waited < 5000; waited += poll_ms) {
    cursor_position at = cursor();
    if (at.column == expected_column && at.row >= 1 && at.row <= 25 &&
        screen_row(at.row).compare(0, prompt.size(), prompt) == 0) {
      return;
    }
    sleep_ms(poll_ms);
  }
  expect(false, "the program did not ask \"" + prompt + "\"");
  // A missing prompt ends the child at once with code 3, since nothing later could match.
  finish(3);
}

void answer(const std::string& prompt, const std::string& value) {
  wait_for_prompt(prompt);
  type_keys(value + "\r");
}

// Returns "" when there is no text page or the row is outside 1..height. A zero character reads as
// a blank.
std::string screen_row(int row) {
  const held_screen picture;
  std::string cells;
  if (!picture->text || row < 1 || row > picture->height) return cells;
  for (int column = 0; column < picture->width; ++column) {
    const uint8_t character = picture->cell(column, row - 1).character;
    cells += character == 0 ? ' ' : static_cast<char>(character);
  }
  return cells;
}

int wait_for_row(const std::string& text, int timeout_ms) {
  const std::string wanted = padded(text);
  // The <= bound makes a timeout of 0 a single scan of the screen as it is now. The topmost
  // matching row wins.
  for (int waited = 0; waited <= timeout_ms; waited += poll_ms) {
    for (int row = 1; row <= 25; ++row) {
      if (screen_row(row) == wanted) return row;
    }
    sleep_ms(poll_ms);
  }
  expect(false, "no row reads \"" + text + "\"");
  return 0;
}

int wait_for_exit(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += poll_ms) {
    int code = state().exit_code.load();
    if (code >= 0) return code;
    sleep_ms(poll_ms);
  }
  expect(false, "the program did not end");
  return -1;
}

// Only records the mismatch and prints the screen; the scenario goes on, and finish turns the code
// into 3.
void expect(bool ok, const std::string& what) {
  if (ok) return;
  state().mismatch = true;
  std::fprintf(stderr, "MISMATCH: %s\nscreen:\n%s", what.c_str(), screen_dump().c_str());
}

void expect_alerts(const std::vector<alert_text>& expected) {
  std::vector<shown_alert> shown = shown_alerts();
  expect(shown.size() == expected.size(), "expected " + std::to_string(expected.size()) +
                                               " message boxes, saw " + std::to_string(shown.size()));
  // After the count check, boxes are compared pairwise up to the shorter list.
  for (size_t i = 0; i < shown.size() && i < expected.size(); ++i) {
    expect(shown[i].caption == expected[i].caption && shown[i].text == expected[i].text,
           "box " + std::to_string(i + 1) + " is \"" + shown[i].caption + "\" / \"" + shown[i].text +
               "\", expected \"" + expected[i].caption + "\" / \"" + expected[i].text + "\"");
  }
}

void finish(int code) {
  // _exit skips stdio's flushing, so all streams are flushed first to keep the mismatch reports.
  std::fflush(nullptr);
  _exit(state().mismatch ? 3 : code);
}

}  // namespace rt::harness
