// The operating-system services the runtime uses, behind one small seam.
//
// Everything that touches the operating system or the window system goes
// through here, so the runtime runs under test with scripted stand-ins
// (platform/scripted.h) and in the program with the Linux/X11 layer
// (platform/x11/x11.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// ---- Message boxes -------------------------------------------------------

// Box types: OK only, OK only and system-modal, Yes/No and system-modal.
inline constexpr uint32_t alert_ok = 0;
inline constexpr uint32_t alert_ok_system_modal = 0x1000;
inline constexpr uint32_t alert_yes_no_system_modal = 0x1004;

// Answers: the button pressed.
inline constexpr int alert_answer_ok = 1;
inline constexpr int alert_answer_yes = 6;
inline constexpr int alert_answer_no = 7;

// A modal message box without owner window; returns the button pressed
// (0 when no box could be shown). Callable from any thread.
int show_alert(const char* text, const char* caption, uint32_t type);

using alert_function = int (*)(const char* text, const char* caption, uint32_t type);
// Installs the message box implementation; nullptr restores the fallback,
// which writes the box to standard error and answers OK (or Yes).
void set_alert_function(alert_function function);

// The keys a message box knows, as every front end reads them.
enum class box_key {
  enter,
  space,
  tab,
  shift_tab,
  left,
  right,
  escape,
  close_button,  // the title bar's close
  letter_y,      // Y, either case
  letter_n,      // N, either case
  other,
};

struct box_button {
  const char* label;
  int answer;
};

// One message box, whoever draws it: caption, lines, buttons and what each
// key does. A front end draws it (where it likes, with what it has), turns
// its keys into box_key and its clicks into a button, and asks the box.
struct alert_box {
  std::string caption;
  std::vector<std::string> lines;   // the text cut at its line ends
  std::vector<box_button> buttons;  // left to right: Yes and No, or OK
  size_t focused = 0;               // the button Enter and Space press: Yes or OK first
  bool yes_no = false;

  // Enter or Space press the focused button, Tab and the arrows move the
  // focus, Y and N answer a Yes/No box. Escape and the title bar's close
  // are OK in an OK box; a Yes/No box has no Cancel, so they do nothing
  // there (a No would end the program and lose the work on the screen).
  // The answer, or 0 while the box stays open.
  int press(box_key key);
  // The answer of a button clicked (pressed and released over it).
  int click(size_t button) const { return buttons[button].answer; }
  // The answer when nobody is there to give one (a close signal came, the
  // terminal has gone): No, or OK; the shutdown must not wait.
  int unattended_answer() const;
  // The first button's answer: Yes, or OK.
  int default_answer() const { return buttons.front().answer; }
};

// The box that show_alert(text, caption, type) shows.
alert_box make_alert_box(const char* text, const char* caption, uint32_t type);

// ---- Signals -------------------------------------------------------------------

// Makes SIGTERM, SIGINT and SIGHUP ask the program to end as the window's
// close button does: the handler sets bit 0 of *close_request (one lock-free
// atomic operation), counts up *wake (when given) and wakes the threads in
// wait_for_change on it, notes which signal asked and writes a byte to
// close_signal_descriptor, nothing more. A signal that was ignored when the
// program started stays ignored.
// With interrupt_waits, a blocking read or write that the signal meets ends
// with EINTR instead of resuming, so that a batch run waiting on a terminal
// or a pipe stops at once.
void install_close_signal_handlers(std::atomic<int32_t>* close_request, std::atomic<uint32_t>* wake = nullptr,
                                   bool interrupt_waits = false);

// True once SIGTERM, SIGINT or SIGHUP has asked the program to end. A message
// box waiting for an answer looks at this and answers No (or OK), so that the
// shutdown is not held up by a person who is not there.
bool close_signal_received();
// The signal that asked (the last one, if several did), or 0.
int close_signal_number();
// A descriptor that becomes readable (and stays so) once a close signal
// came, to wait for one in poll() beside other descriptors; -1 before
// install_close_signal_handlers or when none could be made.
int close_signal_descriptor();

using fault_function = void (*)();
// Makes an arithmetic fault (SIGFPE) call on_fault on a watcher thread of its
// own, started by the first call; the faulting thread stays blocked in the
// handler, which does only async-signal-safe work. on_fault must end the
// process. A later call replaces on_fault.
void watch_arithmetic_faults(fault_function on_fault);

// ---- Keyboard state of the system ----------------------------------------

struct system_key_states {
  bool scroll_lock_on = false;  // toggles
  bool caps_lock_on = false;
  bool num_lock_on = false;
  bool scroll_lock_down = false;  // keys held down
  bool left_shift_down = false;
  bool right_shift_down = false;
  bool left_ctrl_down = false;
  bool right_ctrl_down = false;
  bool left_alt_down = false;
  bool right_alt_down = false;
};

// The lock toggles and modifier keys as the system sees them now.
system_key_states query_key_states();

using key_state_function = system_key_states (*)();
// Installs the key-state query; nullptr restores the fallback (all off).
void set_key_state_function(key_state_function function);

// ---- Threads, sleeping, process ------------------------------------------

// Sleeps for ms milliseconds; 0 only yields the processor.
void sleep_ms(int ms);

using sleep_function = void (*)(int ms);
// Replaces what sleep_ms does (a headless driver that feeds the polling
// loops from one thread); nullptr restores the real sleep.
void set_sleep_function(sleep_function function);

// Sleeps until word no longer holds seen and wake_waiters(word) is called,
// or until timeout has passed; may also return early for no reason, so the
// caller looks at what it waits for again. A change made together with a
// wake_waiters call between the caller's look and this wait is not missed.
void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, std::chrono::microseconds timeout);
// Wakes every thread in wait_for_change on word (after it was changed).
void wake_waiters(std::atomic<uint32_t>& word);

// Starts a detached thread running entry().
void start_thread(void (*entry)());

// Ends the process at once with the exit code, from any thread, without
// running destructors (other threads may still be using process state).
[[noreturn]] void exit_process(int code);

using exit_function = void (*)(int code);
// Replaces what exit_process does: a front end that gives its device back
// before the process ends (the function ends the process itself), or a test
// that stops the calling thread. Either way the function never returns;
// exit_process ends the process all the same if it did. nullptr restores the
// real exit.
void set_exit_function(exit_function function);

// ---- Files and folders ----------------------------------------------------

// The full path of the running executable; empty when it cannot be read.
std::string executable_path();

// The address of entry in the program's module file_name, loaded on the
// first call: from the executable's own folder (the build tree) or else
// from the folder where the modules are installed beside it, never from a
// place the environment or the working directory names. nullptr when the
// module cannot be loaded or lacks entry, with "cannot load PATH: WHY" in
// error.
void* module_entry(const char* file_name, const char* entry, std::string& error);

// Makes path the working directory; false when that fails.
bool change_directory(const std::string& path);

// ---- Locale ------------------------------------------------------------------

// Takes the character set (LC_CTYPE) and the messages' language
// (LC_MESSAGES) from the environment; numbers, and every other category,
// stay those of the C locale, so that a number is read and printed alike
// on every machine (a Brazilian one would read 1.5 as 1 and print 1,5).
void use_environment_locale();

}  // namespace rt
