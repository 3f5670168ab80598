// The web build's floating-point to_chars against the native library's:
// the same text for edge values and for random singles and doubles of
// every magnitude.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "web/compat/batch_compat.h"

namespace {

using web_charconv::layout;

// Shorter calls to_chars without a format, giving the shortest round-trip text; the other layouts
// map to chars_format. The 512 bytes hold the longest fixed-form double, a little over 300
// characters.
template <typename Number>
std::string native(Number value, layout form) {
  char text[512];
  std::to_chars_result result;
  if (form == layout::shorter) {
    result = std::to_chars(text, text + sizeof text, value);
  } else {
    const std::chars_format format = form == layout::general ? std::chars_format::general
                                     : form == layout::fixed ? std::chars_format::fixed
                                                             : std::chars_format::scientific;
    result = std::to_chars(text, text + sizeof text, value, format);
  }
  return std::string(text, result.ptr);
}

template <typename Number>
std::string web(Number value, layout form) {
  char text[512];
  // Writes into the same 512-byte buffer so both texts are made under equal limits.
  const std::to_chars_result result = web_charconv::shortest(text, text + sizeof text, value, form);
  return std::string(text, result.ptr);
}

template <typename Number>
void expect_same(Number value) {
  const layout forms[] = {layout::shorter, layout::general, layout::fixed, layout::scientific};
  for (layout form : forms) {
    // Singles are compared in the shorter layout only.
    if (sizeof(Number) == 4 && form != layout::shorter) continue;  // the batch code uses only these
    // A fatal failure returns from expect_same only, so the caller's loop goes on with the next
    // value.
    ASSERT_EQ(web(value, form), native(value, form)) << "value " << value << ", layout " << static_cast<int>(form);
  }
}

// Includes signed zero, pairs such as 1e15/1e16 and 1e22/1e23, the smallest subnormal, the largest
// finite value, infinities, NaN, 2^53+1 (which rounds to 2^53), and 0.1+0.2.
TEST(web_to_chars, edge_values_as_the_native_library) {
  const double doubles[] = {0.0, -0.0, 1.0, -2.5, 100, 1e-4, 1e-5, 123456, 1234567, 1e15, 1e16, 1e22, 1e23,
                            0.1, 1.0 / 3, 5e-324, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 9007199254740993.0, 0.30000000000000004};
  for (double value : doubles) expect_same(value);
  const float floats[] = {0.0f, 0.75427364f, 123456792.0f, 16777216.0f, 1e10f, 3e38f, 1.5e-7f, 1e-4f, 1e-45f,
                          std::numeric_limits<float>::max(), 1.1021621f, 11.200001f};
  for (float value : floats) expect_same(value);
}

TEST(web_to_chars, random_singles_and_doubles_as_the_native_library) {
  // A fixed seed makes each run check the same values.
  std::mt19937_64 random(21);
  for (int i = 0; i < 50000; ++i) {
    const uint64_t bits = random();
    // Every bit pattern, and values of the sizes tables hold.
    expect_same(std::bit_cast<double>(bits));
    // A single is made from the high 32 bits.
    expect_same(std::bit_cast<float>(static_cast<uint32_t>(bits >> 32)));
    // Values up to 99999.999 with three decimals; the float line below goes up to 999.999.
    expect_same(static_cast<double>(bits % 100000000) / 1000.0);
    expect_same(static_cast<float>(bits % 1000000) / 1000.0f);
  }
}

}  // namespace
