// The arithmetic of the profile integration, statement by statement, and
// the calculator's array lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "calculator/calculator.h"
#include "calculator/profile_math.h"
#include "calculator/program_data.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "tests/fresh_runtime.h"

namespace rt {
namespace {

// The statements 26 to 44 for a profile of N whole points, as the
// calculator's integration over arrays runs them.
struct profile {
  float B, Z, H;
  std::vector<float> V, Y;
};
using profile_results = profile_result;

profile_results integrate(const profile& p) { return integrate_profile(p.V, p.Y, p.H, p.B, p.Z); }

// A value to seven significant digits, as "d.dddddde±xx".
std::string seven_digits(float x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", static_cast<double>(x));
  return text;
}

class profile_math : public ::testing::Test {
 protected:
  void SetUp() override { set_extended_precision(); }

  testing::fresh_runtime runtime_;
};

TEST_F(profile_math, worked_examples) {
  struct example {
    const char* name;
    profile input;
    profile_results expected;
  };
  const example examples[] = {
      {"uniform", {2, 1, 1, {1, 1}, {0, 1}}, {4, 3, 3, 3, 3, 1, 1, 1}},
      {"trapezoid",
       {3, 1.5f, 1.2f, {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, {0.1f, 0.3f, 0.6f, 0.9f, 1.2f}},
       {6.6f, 5.76f, 4.344f, 3.519225f, 2.884819f, 0.7541667f, 1.1676f, 1.074212f}},
      {"rectangle",
       {10, 0, 2, {0.4f, 0.6f, 0.7f, 0.75f}, {0.2f, 0.8f, 1.4f, 2.0f}},
       {10, 20, 11.25f, 0, 0, 0.5625f, 1.351743f, 1.148444f}},
      // Entered from the top down: the steps and the sums are negative, and
      // so are VM and BETA, while ALFA (odd powers twice) stays positive.
      {"trapezoid reversed",
       {3, 1.5f, 1.2f, {0.9f, 0.85f, 0.8f, 0.7f, 0.5f}, {1.2f, 0.9f, 0.6f, 0.3f, 0.1f}},
       {6.6f, 5.76f, -4.344f, -3.519225f, -2.884819f, -0.7541667f, 1.1676f, -1.074212f}},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(e.name);
    profile_results r = integrate(e.input);
    EXPECT_EQ(seven_digits(r.T), seven_digits(e.expected.T));
    EXPECT_EQ(seven_digits(r.A), seven_digits(e.expected.A));
    EXPECT_EQ(seven_digits(r.S1), seven_digits(e.expected.S1));
    if (e.expected.S2 != 0) {
      EXPECT_EQ(seven_digits(r.S2), seven_digits(e.expected.S2));
      EXPECT_EQ(seven_digits(r.S3), seven_digits(e.expected.S3));
    }
    EXPECT_EQ(seven_digits(r.VM), seven_digits(e.expected.VM));
    EXPECT_EQ(seven_digits(r.ALFA), seven_digits(e.expected.ALFA));
    EXPECT_EQ(seven_digits(r.BETA), seven_digits(e.expected.BETA));
  }
}

TEST_F(profile_math, uniform_profile_is_exactly_one) {
  profile_results r = integrate({2, 1, 1, {1, 1}, {0, 1}});
  EXPECT_EQ(r.VM, 1.0f);
  EXPECT_EQ(r.ALFA, 1.0f);
  EXPECT_EQ(r.BETA, 1.0f);
  profile_results rectangle = integrate({10, 0, 2, {0.4f, 0.6f, 0.7f, 0.75f}, {0.2f, 0.8f, 1.4f, 2.0f}});
  EXPECT_EQ(rectangle.A, 20.0f);
  EXPECT_EQ(rectangle.S1, 11.25f);
  EXPECT_EQ(rectangle.VM, 0.5625f);
}

TEST_F(profile_math, degenerate_profiles_give_zero_infinity_or_nan) {
  // One point integrates nothing: VM is zero, the coefficients 0 times an
  // infinite reciprocal.
  profile_results one_point = integrate({2, 1, 1, {1}, {0}});
  EXPECT_EQ(one_point.VM, 0.0f);
  EXPECT_TRUE(std::isnan(one_point.ALFA));
  EXPECT_TRUE(std::isnan(one_point.BETA));
  // No depth: no area, so VM is infinite.
  profile_results no_depth = integrate({2, 1, 0, {1, 1}, {0, 1}});
  EXPECT_EQ(no_depth.A, 0.0f);
  EXPECT_TRUE(std::isinf(no_depth.VM));
  EXPECT_TRUE(std::isnan(no_depth.ALFA));
  EXPECT_TRUE(std::isnan(no_depth.BETA));
  EXPECT_TRUE(std::isnan(mean_velocity(0, 0)));
  profile_results still = integrate({2, 1, 1, {0, 0}, {0, 1}});
  EXPECT_EQ(still.VM, 0.0f);
  EXPECT_TRUE(std::isnan(still.ALFA));
  // A cube beyond the single range is stored as an infinity, no error.
  EXPECT_TRUE(std::isinf(weighted_width(1, 0, 10, 1e13f, 3)));
  EXPECT_FALSE(error_pending());
}

TEST_F(profile_math, roundings_stand_where_the_statements_make_them) {
  // The doubled slope is rounded to single for the widths (2 x 3E38 is
  // infinite there) but not for the surface width (2 x 3E38 x 0.5 fits).
  EXPECT_TRUE(std::isinf(weighted_width(0.5f, 3e38f, 0, 1, 1)));
  EXPECT_EQ(surface_width(0, 3e38f, 0.5f), 3e38f);
  // VM multiplies by the single reciprocal of A, not by the exact one.
  EXPECT_EQ(mean_velocity(4.2003746f, 5.45194483f), 0.770436049f);
  EXPECT_NE(static_cast<float>(4.2003746L / 5.45194483L), 0.770436049f);
  // P2 and P3 take the mean of the neighbours unrounded to single.
  EXPECT_EQ(step_with_double_mean(1.66171098f, 0.941937625f, 8.31307316f), 7.68957663f);
  EXPECT_EQ(step_product(1.66171098f, mean_of_pair(0.941937625f, 8.31307316f)), 7.68957615f);
}

TEST_F(profile_math, power_of_a_negative_base) {
  EXPECT_EQ(power(-2, 3), -8.0L);
  EXPECT_EQ(power(-2, 2), 4.0L);
  EXPECT_FALSE(error_pending());
  EXPECT_EQ(power(-2, 0.5L), 0.0L);
  EXPECT_EQ(pending_error(), 5u);
  reset_core();
  EXPECT_EQ(power(-2, NAN), 0.0L);
  EXPECT_EQ(pending_error(), 5u);
}

// Squares and cubes give the C library's pow: at the ends of the range, for
// singles that are not normal, and where the exact cube lies closest to
// halfway between two doubles (one unit of its 72 bits away), where the
// library's rounding is not the correct one.
TEST_F(profile_math, whole_powers_equal_the_library_pow) {
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.3f, 0.85f, 1.0000001f, 16777215.0f, 3.4028235e38f, -3.4028235e38f,
                          1.17549435e-38f, 1.4e-45f, -1.4e-45f, 0.99999994f, 1.00781238f, 1.00781262f, -1.03906238f,
                          1.02343762f * 0x1p-60f, INFINITY, -INFINITY};
  volatile double exponents[] = {2.0, 3.0};  // a real call, not one the compiler folds
  for (const float x : values) {
    for (const int exponent : {2, 3}) {
      SCOPED_TRACE(::testing::Message() << x << "^" << exponent);
      const double expected = std::pow(static_cast<double>(x), exponents[exponent - 2]);
      EXPECT_EQ(static_cast<double>(whole_power(x, exponent)), expected);
      EXPECT_EQ(std::signbit(static_cast<double>(whole_power(x, exponent))), std::signbit(expected));
    }
  }
}

class program_data : public ::testing::Test {
 protected:
  void SetUp() override { allocate_program_data(); }

  testing::fresh_runtime runtime_;
};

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
