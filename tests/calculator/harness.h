// A headless run of the whole program: the real calculator on its program
// thread with the real timer and housekeeping threads, keys typed through
// key_down/key_up at a person's pace, the screen read from the display
// page, message boxes answered from a script, and the process's exit
// caught before it happens.
//
// The program ends its process, so a scenario runs in a child process
// (a death test) and ends it itself with finish(): code 3 when anything did
// not match (the mismatches are on standard error), else the exit code that
// the program asked for.
#pragma once

#include <string>
#include <vector>

namespace rt::harness {

// Starts the program; error dialogs take the scripted answers, then Yes.
void start_program(const std::vector<int>& alert_answers = {});

// Presses and releases each character's key; '\r' is Enter.
void type_keys(const std::string& keys);

// Waits until the program waits for a value right after prompt, which
// starts the cursor's row; a scenario that is not asked it ends with code 3.
void wait_for_prompt(const std::string& prompt);

// wait_for_prompt, then types value and Enter.
void answer(const std::string& prompt, const std::string& value);

// The 80 characters of screen row 1..25 of the display page.
std::string screen_row(int row);

// Waits until some row reads text (the rest of the row blank); its row
// number, or 0 after the timeout (a mismatch is recorded).
int wait_for_row(const std::string& text, int timeout_ms = 5000);

// Waits until the program asks for the process's end; the exit code, or
// -1 after the timeout (a mismatch is recorded).
int wait_for_exit(int timeout_ms = 5000);

// Records a mismatch (with the screen) unless ok.
void expect(bool ok, const std::string& what);

struct alert_text {
  std::string caption;
  std::string text;
};
// Compares the message boxes shown so far with the expected ones.
void expect_alerts(const std::vector<alert_text>& expected);

// Ends the child process: code 3 after any mismatch, else code.
[[noreturn]] void finish(int code);

}  // namespace rt::harness
