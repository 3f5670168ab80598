// Shortest forms: the shortest digits from fmt's Dragonbox (about twice as
// fast as the C++ library's own search), laid out here by the library's
// rule. What the layout cannot take at once (zeros, infinities, NaNs, and
// integers too large for every digit of their fixed form to be the value's
// own) goes to std::to_chars.
#include "kernel/kernel.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <fmt/format.h>  // header-only: the program needs no fmt library
#endif

namespace rt::batch {

namespace {

#ifndef __EMSCRIPTEN__

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of value (below 10^8) to end at end; returns where they start.
char* put_short(char* end, uint32_t value) {
  while (value >= 100) {
    const uint32_t pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * pair, 2);
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Writes the eight digits of value (below 10^8, with its leading zeros) to end at end.
void put_eight(char* end, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t pair = value % 100;
    value /= 100;
    end -= 2;
    std::memcpy(end, digit_pairs + 2 * pair, 2);
  }
}

char* put_digits(char* end, uint64_t value) {
  constexpr uint64_t eight = 100000000;
  if (value < eight) return put_short(end, static_cast<uint32_t>(value));
  uint64_t high = value / eight;
  put_eight(end, static_cast<uint32_t>(value - high * eight));
  end -= 8;
  if (high < eight) return put_short(end, static_cast<uint32_t>(high));
  const uint64_t top = high / eight;
  put_eight(end, static_cast<uint32_t>(high - top * eight));
  return put_short(end - 8, static_cast<uint32_t>(top));
}

int digit_count(uint64_t value) {
  static constexpr uint64_t powers[] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};
  // bits * log10(2) is the count, or one less.
  const int estimate = (64 - __builtin_clzll(value | 1)) * 1233 >> 12;
  return estimate + (value >= powers[estimate]);
}

// The layout of significand x 10^exponent (significand without trailing
// zeros), sign first, at out (32 bytes of room). The digits are written
// where they go, or one place to the right of it, and nothing written is
// read back wider than it was written.
char* lay_out(char* out, bool negative, uint64_t significand, int exponent) {
  const int count = digit_count(significand);
  const int scientific_exponent = exponent + count - 1;
  const int exponent_size = std::abs(scientific_exponent);
  const int scientific_length = count + (count > 1) + 2 + (exponent_size >= 100 ? 3 : 2);
  const int fixed_length = exponent >= 0 ? count + exponent : scientific_exponent >= 0 ? count + 1 : 2 - exponent;
  char* at = out;
  *at = '-';
  at += negative;
  if (fixed_length > scientific_length) {  // d.ddde+XX
    put_digits(at + 1 + count, significand);
    at[0] = at[1];
    at[1] = '.';
    at += count > 1 ? count + 1 : 1;
    at[0] = 'e';
    at[1] = scientific_exponent < 0 ? '-' : '+';
    at += 2;
    if (exponent_size >= 100) *at++ = static_cast<char>('0' + exponent_size / 100);
    std::memcpy(at, digit_pairs + 2 * (exponent_size % 100), 2);
    return at + 2;
  }
  if (exponent >= 0) {  // an integer of at most 16 digits: every digit its own
    put_digits(at + count, significand);
    std::memset(at + count, '0', 15);
    return at + count + exponent;
  }
  if (scientific_exponent >= 0) {  // the point among the digits
    const int whole = count + exponent;
    put_digits(at + 1 + count, significand);
    for (int i = 0; i < whole; ++i) at[i] = at[i + 1];
    at[whole] = '.';
    return at + count + 1;
  }
  // 0. and at most three zeros before the digits
  const int zeros = -exponent - count;
  std::memcpy(at, "0.000000", 8);
  put_digits(at + 2 + zeros + count, significand);
  return at + 2 + zeros + count;
}

template <typename Number>
char* write_form(char* out, Number value) {
  // Below 2^24 (singles) or 2^53 (doubles) an integer's fixed form is its
  // shortest digits and zeros; above, its other digits are needed.
  constexpr Number exact_integers = sizeof(Number) == 4 ? 16777216.0f : 9007199254740992.0;
  const Number magnitude = std::fabs(value);
  if (!(magnitude < exact_integers) || magnitude == 0) return std::to_chars(out, out + shortest_form_room, value).ptr;
  const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
  return lay_out(out, value < 0, decimal.significand, decimal.exponent);
}

#else  // the web build's own std::to_chars

template <typename Number>
char* write_form(char* out, Number value) {
  return std::to_chars(out, out + shortest_form_room, value).ptr;
}

#endif

}  // namespace

char* write_shortest_form(char* out, float value) { return write_form(out, value); }
char* write_shortest_form(char* out, double value) { return write_form(out, value); }

}  // namespace rt::batch
