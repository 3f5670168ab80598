// Included before every unit test of the WebAssembly build. The browser's
// runtime has no child processes, so the checks that run the program in a
// child and read its exit status are skipped there (they run natively);
// std::bit_cast comes from the compiler where the C++ library lacks it.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if !GTEST_HAS_DEATH_TEST
#define VP_NO_CHILD_PROCESS GTEST_SKIP() << "runs in a child process: checked in the native build"
#define EXPECT_EXIT(statement, predicate, pattern) VP_NO_CHILD_PROCESS
#define ASSERT_EXIT(statement, predicate, pattern) VP_NO_CHILD_PROCESS
#define EXPECT_DEATH(statement, pattern) VP_NO_CHILD_PROCESS
#define ASSERT_DEATH(statement, pattern) VP_NO_CHILD_PROCESS
#endif
