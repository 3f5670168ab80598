// Measurements of what a person feels, for the end-to-end tests: how soon a
// key press shows in a window's pixels, and what a process costs (all its
// threads, and each one) while it waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

namespace e2e {

// ---- Key to pixels ------------------------------------------------------------------

struct latency_figures {
  double median_ms = 0;
  double p95_ms = 0;
  int keys = 0;
  bool complete = false;  // every key showed within two seconds
};

// Presses and releases a key count times with bare XTEST events, taking the
// time right before each press, and polls until shows(i) holds for press i
// (about every half millisecond); keys alternate between first_key and
// second_key, with pauses of 20 to 42 ms between them, across any cadence
// of the program's own.
latency_figures measure_key_latency(x_client& client, unsigned long first_key, unsigned long second_key, int count,
                                    const std::function<bool(int press)>& shows);

// ---- Cost of waiting --------------------------------------------------------------------

struct thread_cost {
  std::string name;
  double share = 0;  // of one core
};

struct waiting_cost {
  double seconds = 0;        // wall time measured
  double share = 0;          // the whole process's CPU time over it, as a share of one core
  std::vector<thread_cost> threads;  // in the order the threads started
};

// User and system time of every thread of pid over span. Threads are named
// by the name they gave themselves; unnamed ones (the process's own name)
// take the next of unnamed_labels in the order they started, the first of
// them being the main thread.
waiting_cost measure_waiting(pid_t pid, std::chrono::milliseconds span, const std::vector<std::string>& unnamed_labels);

// "3.1 % of one core over 10.0 s (main 0.4, timer 2.1, ...)"; threads under
// 0.05 % are left out.
std::string describe(const waiting_cost& cost);

}  // namespace e2e
