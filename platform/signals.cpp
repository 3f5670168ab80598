// Signals: the ones that ask the program to end (SIGTERM, SIGINT, SIGHUP)
// and the arithmetic fault (SIGFPE).
//
// A handler may interrupt any thread anywhere, even inside the allocator or
// while it holds a stdio lock, so the handlers here do only what is
// async-signal-safe: lock-free atomic operations, write() and pause().
// Everything else happens on ordinary threads that see what the handler
// recorded.
//
// Sections: close signals | arithmetic fault
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace rt {

// ==== Close signals =================================================================

namespace {

constexpr int close_signals[] = {SIGTERM, SIGINT, SIGHUP};

static_assert(std::atomic<int32_t>::is_always_lock_free, "a signal handler may only use lock-free atomics");
static_assert(std::atomic<std::atomic<int32_t>*>::is_always_lock_free);

std::atomic<std::atomic<int32_t>*> close_request_flag{nullptr};
std::atomic<int32_t> close_signal_flag{0};

void close_signal_handler(int signal_number) {
  // Like the window's close button: the housekeeping thread sees the request
  // and runs the usual shutdown.
  if (std::atomic<int32_t>* request = close_request_flag.load(std::memory_order_relaxed)) {
    request->fetch_or(1, std::memory_order_release);
  }
  close_signal_flag.store(signal_number, std::memory_order_release);
}

}  // namespace

void install_close_signal_handlers(std::atomic<int32_t>* close_request, bool interrupt_waits) {
  close_request_flag.store(close_request);
  close_signal_flag.store(0);
  struct sigaction action {};
  action.sa_handler = close_signal_handler;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume, so no wait elsewhere has to expect
  // EINTR, unless the caller asked to be woken.
  action.sa_flags = interrupt_waits ? 0 : SA_RESTART;
  for (int signal_number : close_signals) {
    // A signal that whoever started the program chose to ignore (nohup, a
    // background job of a script) stays ignored.
    struct sigaction inherited {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

bool close_signal_received() { return close_signal_flag.load(std::memory_order_acquire) != 0; }

int close_signal_number() { return close_signal_flag.load(std::memory_order_acquire); }

// ==== Arithmetic fault ==============================================================

namespace {

struct fault_watch {
  int wake_read = -1;  // the watcher blocks reading this end of a pipe
  int wake_write = -1;
  std::atomic<fault_function> on_fault{nullptr};
};

fault_watch& watch() {
  static fault_watch state;
  return state;
}

// Runs on a thread of its own that no signal handler ever interrupts: it
// waits for the handler's byte, then calls on_fault, which shows the box and
// ends the process. The faulting thread stays blocked in its handler, so
// whatever lock it held (the allocator's, say) is never needed here: this
// thread allocates once at its start and so has an allocator arena of its own.
void fault_watcher_main() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::free(std::malloc(64));

  fault_watch& state = watch();
  for (;;) {
    char byte = 0;
    ssize_t got = read(state.wake_read, &byte, 1);
    if (got == 1) break;
    if (got == 0) return;  // the write end closed: nothing can fault any more
  }
  if (fault_function function = state.on_fault.load()) function();
  // on_fault does not come back; if it does, end as the fault's default would.
  exit_process(1);
}

void arithmetic_fault_handler(int) {
  const int saved_errno = errno;
  const char byte = 1;
  // The pipe holds far more than one byte; a second fault (another thread)
  // only adds another byte.
  [[maybe_unused]] ssize_t written = write(watch().wake_write, &byte, 1);
  errno = saved_errno;
  // Returning would run the faulting instruction again: this thread waits
  // here until the watcher ends the process.
  for (;;) pause();
}

}  // namespace

void watch_arithmetic_faults(fault_function on_fault) {
  fault_watch& state = watch();
  state.on_fault.store(on_fault);
  if (state.wake_write < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      std::perror("cannot watch for arithmetic faults");
      return;
    }
    state.wake_read = ends[0];
    state.wake_write = ends[1];
    start_thread(fault_watcher_main);
  }
  struct sigaction action {};
  action.sa_handler = arithmetic_fault_handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
}

}  // namespace rt
