// The calculator's data: its arrays and their lookup, power's failure and
// the arithmetic fault as runtime errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "calculator/program_data.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "tests/fresh_runtime.h"

namespace rt {
namespace {

class program_data : public ::testing::Test {
 protected:
  void SetUp() override { allocate_program_data(); }

  testing::fresh_runtime runtime_;
};

// The kernel's power reports a negative base with a fractional or NaN
// exponent; the statement raises error 5 for it and goes on with 0.
TEST_F(program_data, power_of_a_negative_base) {
  EXPECT_EQ(power(-2, 3), -8.0L);
  EXPECT_EQ(power(-2, 2), 4.0L);
  EXPECT_FALSE(error_pending());
  EXPECT_EQ(power(-2, 0.5L), 0.0L);
  EXPECT_EQ(pending_error(), 5u);
  reset_core();
  EXPECT_EQ(power(-2, NAN), 0.0L);
  EXPECT_EQ(pending_error(), 5u);
}

TEST_F(program_data, arrays_have_their_sizes_and_start_at_zero) {
  for (int i = 0; i < array_count; ++i) {
    const array_descriptor& a = calculator().arrays[i];
    EXPECT_EQ(a.element_count, array_element_counts[i]);
    EXPECT_EQ(a.flags, array_allocated | array_fixed_size);
    for (uint32_t k = 0; k < a.element_count; ++k) EXPECT_EQ(a.elements[k], 0.0f);
  }
  EXPECT_EQ(calculator().arrays[P1].element_count, 11u);
  EXPECT_EQ(calculator().arrays[S1].element_count, 21u);
  float* first_v = calculator().arrays[V].elements;
  allocate_program_data();
  EXPECT_EQ(calculator().arrays[V].elements, first_v) << "a second entry allocates nothing";
}

TEST_F(program_data, element_index_rounds_and_checks) {
  struct lookup {
    array_id array;
    long double index;
    uint32_t element;  // expected element number
    uint32_t error;    // expected pending error
  };
  const lookup lookups[] = {
      {V, 1, 1, 0},    {V, 20, 20, 0},   {V, 21, 0, 9},  {P1, 10, 10, 0}, {P1, 11, 0, 9},
      {V, 2.5L, 2, 0},  // ties go to even
      {V, 3.5L, 4, 0},  {V, 3.7L, 4, 0}, {V, -0.5L, 0, 0}, {V, -0.51L, 0, 9}, {S1, 4e9L, 0, 9},
  };
  for (const lookup& l : lookups) {
    SCOPED_TRACE(static_cast<double>(l.index));
    reset_core();
    EXPECT_EQ(element_index(l.array, l.index), l.element);
    EXPECT_EQ(pending_error(), l.error);
  }
}

class arithmetic_fault : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The exit stand-in: code 3 unless exactly the critical "Division by zero"
// box was shown.
void exit_after_checking_the_box(int code) {
  std::vector<shown_alert> shown = shown_alerts();
  bool box_shown = shown.size() == 1 && shown[0].caption == "Critical Error" && shown[0].text == "Division by zero";
  _exit(box_shown ? code : 3);
}

// The fault handler ends the program with the critical "Division by zero" box.
void raise_arithmetic_fault() {
  install_scripted_alerts();
  set_exit_function(exit_after_checking_the_box);
  install_arithmetic_fault_handler();
  std::raise(SIGFPE);
  _exit(4);
}

TEST_F(arithmetic_fault, shows_the_critical_box_and_exits_with_code_zero) {
  EXPECT_EXIT(raise_arithmetic_fault(), ::testing::ExitedWithCode(0), "");
}

#if defined(__SANITIZE_THREAD__)
#define under_thread_sanitizer 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define under_thread_sanitizer 1
#endif
#endif
#ifndef under_thread_sanitizer
#define under_thread_sanitizer 0
#endif

// The fault arrives while its thread is inside the allocator, holding the
// allocator's lock; showing the box allocates, so it must not happen on that
// thread. A child that hangs is ended by the alarm and fails the check.
std::atomic<bool> allocating{false};
std::atomic<bool> critical_box_shown{false};

// Opening a real box allocates the buffers of its display connection, tens
// of kilobytes: more than a thread's cache of small blocks, so it takes the
// allocator's lock as the real one does.
int allocating_box(const char* text, const char* caption, uint32_t) {
  std::vector<char> connection_buffers(64 * 1024, 1);
  critical_box_shown = connection_buffers.back() == 1 && std::string(caption) == "Critical Error" &&
                       std::string(text) == "Division by zero";
  return alert_answer_ok;
}

void exit_after_the_allocating_box(int code) { _exit(critical_box_shown ? code : 3); }

// Blocks of 2 to 60 KB: too large for the thread's cache of small blocks and
// too small for a mapping of their own, so every call takes the lock. The
// block passes through an atomic so that the compiler cannot drop the pair.
std::atomic<void*> last_block{nullptr};

void allocate_for_ever() {
  size_t size = 2048;
  for (;;) {
    last_block.store(std::malloc(size), std::memory_order_relaxed);
    allocating.store(true, std::memory_order_relaxed);
    std::free(last_block.load(std::memory_order_relaxed));
    size = size * 7 % 58000 + 2048;
  }
}

void fault_inside_the_allocator(int run) {
  alarm(10);
  set_alert_function(allocating_box);
  set_exit_function(exit_after_the_allocating_box);
  install_arithmetic_fault_handler();
  std::thread target(allocate_for_ever);
  while (!allocating.load()) sched_yield();
  usleep(static_cast<useconds_t>(200 + run * 37 % 500));
  pthread_kill(target.native_handle(), SIGFPE);
  target.join();  // never: the process ends first
  _exit(4);
}

TEST_F(arithmetic_fault, inside_the_allocator_still_shows_the_box_and_exits) {
#if under_thread_sanitizer
  // ThreadSanitizer takes SIGFPE for a fault of the instruction and runs the
  // handler at once, even inside its own allocator, whose lock the watcher
  // then waits for: the hang would be the sanitizer's, not the program's.
  GTEST_SKIP() << "not under ThreadSanitizer";
#endif
  constexpr int runs = 40;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EXIT(fault_inside_the_allocator(run), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace rt
