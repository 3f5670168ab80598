// Numbers' shortest forms against the C++ library's std::to_chars, which
// they replace: the same text for edge values, for every bit pattern drawn
// and for values of the sizes tables hold; never a byte past the room.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "kernel/kernel.h"

namespace {

using rt::batch::shortest_form_room;
using rt::batch::write_shortest_form;

// Writes the value with the library and with write_shortest_form and requires the same text. The
// buffer is shortest_form_room plus eight bytes, all prefilled with '#', so any byte changed at or
// beyond shortest_form_room counts as a write past the room. It serves float and double alike; a
// mismatch reports the raw bits, as uint32_t or uint64_t by size, so the failing value can be
// rebuilt exactly.
template <typename Number>
void expect_as_the_library(Number value) {
  char expected[64];
  // std::to_chars with no format gives the shortest text that reads back to the same value; the
  // string runs from the buffer's start to the returned ptr.
  const std::string library(expected, std::to_chars(expected, expected + sizeof expected, value).ptr);
  char text[shortest_form_room + 8];
  std::memset(text, '#', sizeof text);
  char* end = write_shortest_form(text, value);
  using bits = std::conditional_t<sizeof(Number) == 4, uint32_t, uint64_t>;
  ASSERT_EQ(std::string(text, end), library) << "bits " << std::bit_cast<bits>(value);
  for (size_t i = shortest_form_room; i < sizeof text; ++i) {
    ASSERT_EQ(text[i], '#') << "wrote past the room: " << library;
  }
}

TEST(shortest_form, edge_values_as_the_library) {
  // Covers signed zeros, the neighbours of 2^53 (9007199254740993.0 is not a double and reads as
  // 9007199254740992), the smallest subnormal and normal, the largest finite values, both
  // infinities and NaN.
  const double doubles[] = {0.0, -0.0, 1.0, -2.5, 100, 1e-4, 1e-5, 0.001, 0.00012345678901234568, 123456, 1e6,
                            1234567, 1e15, 1e16, 9007199254740991.0, 9007199254740992.0, 9007199254740993.0,
                            123456789012345680000.0,
                            1e22, 1e23, 0.1, 1.0 / 3, -1.0 / 3, 5e-324, 2.2250738585072014e-308, 1e-300,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 0.30000000000000004, 9.5367431640625e-07};
  for (double value : doubles) expect_as_the_library(value);
  const float floats[] = {0.0f, -0.0f, 0.75427364f, 123456792.0f, 16777215.0f, 16777216.0f, 16777217.0f, 1e10f, 3e38f,
                          1.5e-7f, 1e-4f, 1e-5f, 0.001f, 1e-45f, 1.17549435e-38f, std::numeric_limits<float>::max(),
                          1.1021621f, 11.200001f, 1e6f, 1234567.0f, -0.4643904f, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (float value : floats) expect_as_the_library(value);
}

TEST(shortest_form, random_singles_and_doubles_as_the_library) {
  // A fixed seed of 19 draws the same 200000 patterns on every run, so a failure repeats.
  std::mt19937_64 random(19);
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    // Every bit pattern, values of the sizes tables hold, and short decimals.
    expect_as_the_library(std::bit_cast<double>(bits));
    // The single takes the top 32 bits of the same draw, so its patterns differ from the double's.
    expect_as_the_library(std::bit_cast<float>(static_cast<uint32_t>(bits >> 32)));
    // bits % 10^12 divided by 1e6 has up to six digits on each side of the point; a draw ending in
    // 123456789012 gives 123456.789012.
    expect_as_the_library(static_cast<double>(bits % 1000000000000) / 1e6);
    expect_as_the_library(static_cast<float>(bits % 10000000) / 1000.0f);
    // A short decimal is computed in single and widened to double, so the double carries the
    // single's rounding error in its long digits.
    expect_as_the_library(static_cast<double>(static_cast<float>(bits % 100000) / 100.0f));
  }
}

}  // namespace
