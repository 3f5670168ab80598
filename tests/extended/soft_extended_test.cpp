// soft_extended against the x87 unit: every operation on the same operands
// must give the same 80 bits. Operands are drawn at random over the whole
// format and, for a large share, aimed at the places where rounding is
// hard: sums and products whose exact value lies on or next to a halfway
// point, quotients built to land there, and results at the edges of the
// subnormal and overflow ranges.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "extended/extended.h"

#if LDBL_MANT_DIG == 64

namespace rt {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t operation_count = 2'000'000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr uint64_t operation_count = 2'000'000;
#else
constexpr uint64_t operation_count = 100'000'000;
#endif
#else
constexpr uint64_t operation_count = 100'000'000;
#endif

struct random_bits {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

long double hardware(soft_extended x) {
  long double value = 0;
  const uint64_t significand = x.significand();
  const uint16_t sign_exponent = x.sign_exponent();
  std::memcpy(&value, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &sign_exponent, 2);
  return value;
}

soft_extended software(long double x) {
  uint64_t significand = 0;
  uint16_t sign_exponent = 0;
  std::memcpy(&significand, &x, 8);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return soft_extended::from_bits(sign_exponent, significand);
}

bool same_bits(soft_extended a, long double b) {
  const soft_extended c = software(b);
  return a.sign_exponent() == c.sign_exponent() && a.significand() == c.significand();
}

// A finite operand: a biased exponent from the ranges that matter, a
// significand that is random, sparse, or a run of ones or zeros.
soft_extended operand(random_bits& random) {
  const uint64_t kind = random.next();
  int biased;
  switch (kind % 8) {
    case 0: biased = random.below(0x7FFF); break;                   // anywhere
    case 1: biased = random.below(140); break;                      // near the subnormals
    case 2: biased = 0x7FFE - random.below(140); break;             // near overflow
    default: biased = 16383 - 70 + random.below(140); break;        // near 1
  }
  uint64_t significand;
  switch ((kind >> 8) % 6) {
    case 0: significand = uint64_t{1} << 63 | uint64_t{1} << random.below(63); break;
    case 1: significand = ~uint64_t{0} << random.below(64); break;
    case 2: significand = ~uint64_t{0} >> random.below(64); break;
    case 3: significand = (uint64_t{1} << 63) | (uint64_t{1} << 63 >> random.below(64)) | random.below(4); break;
    default: significand = random.next(); break;
  }
  if (biased == 0) {
    significand &= ~(uint64_t{1} << 63);
  } else {
    significand |= uint64_t{1} << 63;
  }
  const uint16_t sign = (kind >> 16) & 1 ? 0x8000 : 0;
  return soft_extended::from_bits(static_cast<uint16_t>(sign | biased), significand);
}

// b close to a's last bit (sums on or beside a halfway point) or near a
// itself (cancellation).
soft_extended addend(random_bits& random, soft_extended a) {
  soft_extended b = operand(random);
  const int a_biased = a.sign_exponent() & 0x7FFF;
  int biased = a_biased - 62 + random.below(8) - random.below(2) * 62;
  if (biased < 0) biased = 0;
  if (biased > 0x7FFE) biased = 0x7FFE;
  uint64_t significand = b.significand();
  if (biased == 0) significand &= ~(uint64_t{1} << 63);
  else significand |= uint64_t{1} << 63;
  return soft_extended::from_bits(static_cast<uint16_t>((b.sign_exponent() & 0x8000) | biased), significand);
}

// A quotient on or next to a halfway point: a = (t * b) for a 65-bit t.
soft_extended dividend_near_tie(random_bits& random, soft_extended b) {
  const long double t = std::ldexp(static_cast<long double>(random.next() | 1), random.below(3) - 1) +
                        static_cast<long double>(random.below(2)) * 0.5L;
  return software(t * hardware(b));
}

soft_extended with_exponent(soft_extended x, int biased) {
  return soft_extended::from_bits(static_cast<uint16_t>((x.sign_exponent() & 0x8000) | biased),
                                  x.significand() | uint64_t{1} << 63);
}

TEST(extended_precision, sets_a_64_bit_significand) {
  set_extended_precision();
  EXPECT_EQ(x87_control_word() & 0x0F3F, 0x033F);
  volatile long double third = 1.0L / 3.0L;
  EXPECT_NE(static_cast<long double>(static_cast<double>(third)), third);
}

TEST(soft_extended, arithmetic_gives_the_x87_bits) {
  set_extended_precision();
  random_bits random{20261216};
  uint64_t mismatches = 0;
  for (uint64_t i = 0; i < operation_count; ++i) {
    const int operation = static_cast<int>(i & 3);
    soft_extended a = operand(random);
    soft_extended b = operand(random);
    const int aim = random.below(4);
    if (operation < 2 && aim != 0) b = addend(random, a);
    if (operation == 2 && aim == 1) b = with_exponent(b, 16383);  // products at a's own scale
    if (operation == 3 && aim != 0) {
      b = with_exponent(b, 16383 - 8 + random.below(16));
      a = dividend_near_tie(random, b);
    }
    const long double x = hardware(a), y = hardware(b);
    soft_extended result;
    long double expected;
    switch (operation) {
      case 0: result = a + b; expected = x + y; break;
      case 1: result = a - b; expected = x - y; break;
      case 2: result = a * b; expected = x * y; break;
      default: result = a / b; expected = x / y; break;
    }
    if (!same_bits(result, expected) && ++mismatches <= 5) {
      ADD_FAILURE() << "operation " << "+-*/"[operation] << std::hexfloat << " of " << x << " and " << y
                    << ": " << hardware(result) << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << operation_count;
}

TEST(soft_extended, conversions_and_comparisons_agree_with_the_hardware) {
  set_extended_precision();
  random_bits random{7};
  uint64_t mismatches = 0;
  const uint64_t count = operation_count / 10;
  for (uint64_t i = 0; i < count; ++i) {
    soft_extended a = operand(random);
    // Aim at the float and double ranges and at their halfway points.
    if (i % 3 == 0) a = with_exponent(a, 16383 - 160 + random.below(320));
    if (i % 3 == 1) a = with_exponent(a, 16383 - 1100 + random.below(2200));
    if (i % 2 == 0) {
      const int keep = random.below(2) == 0 ? 24 : 53;
      const uint64_t halfway = uint64_t{1} << (63 - keep);
      const uint64_t significand = (a.significand() & ~(2 * halfway - 1)) | halfway;
      a = soft_extended::from_bits(a.sign_exponent(), significand + static_cast<uint64_t>(random.below(3)) - 1);
    }
    const soft_extended b = operand(random);
    const long double x = hardware(a), y = hardware(b);
    const float single = static_cast<float>(a);
    const double real = static_cast<double>(a);
    bool ok = std::bit_cast<uint32_t>(single) == std::bit_cast<uint32_t>(static_cast<float>(x)) &&
              std::bit_cast<uint64_t>(real) == std::bit_cast<uint64_t>(static_cast<double>(x));
    ok = ok && same_bits(soft_extended(single), static_cast<long double>(single)) &&
         same_bits(soft_extended(real), static_cast<long double>(real));
    const int64_t whole = static_cast<int64_t>(random.next()) >> random.below(64);
    ok = ok && same_bits(soft_extended(whole), static_cast<long double>(whole)) &&
         same_bits(soft_extended(static_cast<uint64_t>(whole)), static_cast<long double>(static_cast<uint64_t>(whole)));
    ok = ok && same_bits(soft_extended(x), x) && static_cast<long double>(a) == x;
    ok = ok && (a < b) == (x < y) && (a == b) == (x == y) && (a > b) == (x > y) && (a == a) && (b <= b);
    ok = ok && a.is_whole() == (std::floor(x) == x);
    if (!ok && ++mismatches <= 5) ADD_FAILURE() << std::hexfloat << x << " and " << y;
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(soft_extended, special_values_follow_the_x87_rules) {
  set_extended_precision();
  const long double infinity = std::numeric_limits<long double>::infinity();
  const long double values[] = {0.0L, -0.0L, 1.0L, -1.0L, infinity, -infinity, LDBL_MIN, LDBL_TRUE_MIN, -LDBL_TRUE_MIN,
                                LDBL_MAX, -LDBL_MAX, 3.0L, 0.1L, std::numeric_limits<long double>::quiet_NaN()};
  for (long double x : values) {
    for (long double y : values) {
      const soft_extended a = software(x), b = software(y);
      const struct {
        char name;
        soft_extended result;
        long double expected;
      } cases[] = {{'+', a + b, x + y}, {'-', a - b, x - y}, {'*', a * b, x * y}, {'/', a / b, x / y}};
      for (const auto& c : cases) {
        if (std::isnan(c.expected)) {
          EXPECT_TRUE(c.result.is_nan()) << c.name << std::hexfloat << " of " << x << " and " << y;
        } else {
          EXPECT_TRUE(same_bits(c.result, c.expected)) << c.name << std::hexfloat << " of " << x << " and " << y;
        }
      }
      EXPECT_EQ(a < b, x < y);
      EXPECT_EQ(a == b, x == y);
      EXPECT_EQ(a >= b, x >= y);
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(software(x))), std::bit_cast<uint64_t>(static_cast<double>(x)));
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(software(x))), std::bit_cast<uint32_t>(static_cast<float>(x)));
  }
  // The NaN that an invalid operation gives is x87's real indefinite (the
  // operands volatile, so that the x87 unit and not the compiler forms it).
  volatile long double operand = infinity;
  const soft_extended indefinite = software(infinity) - software(infinity);
  EXPECT_TRUE(same_bits(indefinite, operand - operand));
}

}  // namespace
}  // namespace rt

#endif
