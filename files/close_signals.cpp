// The close signals of a batch run (SIGTERM, SIGINT, SIGHUP): the handler
// notes which signal came, one lock-free atomic store and nothing more;
// the run looks at the note between its steps. The interactive program
// takes the same signals its own way (platform/: a close request to its
// housekeeping thread, a wake of its waiting threads).
#include <atomic>
#include <csignal>

#include "files/files.h"

namespace rt::batch {

namespace {

constexpr int close_signals[] = {SIGTERM, SIGINT, SIGHUP};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");
std::atomic<int> noted_signal{0};

void note_close_signal(int signal_number) { noted_signal.store(signal_number, std::memory_order_release); }

}  // namespace

void take_close_signals() {
  noted_signal.store(0);
  struct sigaction action {};
  action.sa_handler = note_close_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or write the signal meets ends with EINTR
  for (const int signal_number : close_signals) {
    // A signal that whoever started the program chose to ignore (nohup, a
    // background job of a script) stays ignored.
    struct sigaction inherited {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

bool close_signal_received() { return noted_signal.load(std::memory_order_acquire) != 0; }

int close_signal_number() { return noted_signal.load(std::memory_order_acquire); }

}  // namespace rt::batch
