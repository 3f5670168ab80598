// The calculator's extended precision as a type: the x87 80-bit format
// (sign, 15-bit exponent, 64-bit significand with its integer bit), every
// operation rounded once to nearest, ties to even, with the precision
// control at 64 bits and every exception masked.
//
// Where long double is that format (x86), `extended` is long double itself
// and the hardware does the work. Elsewhere (WebAssembly, where long double
// is a 128-bit IEEE quad) `extended` is `soft_extended`, which gives the
// same bits from integer arithmetic.
#pragma once

#include <cfloat>
#include <cmath>
#include <compare>
#include <cstdint>

namespace rt {

class soft_extended {
 public:
  constexpr soft_extended() = default;
  // Exact: every float, double and 64-bit integer fits.
  soft_extended(float x);
  soft_extended(double x);
  soft_extended(int x) : soft_extended(static_cast<int64_t>(x)) {}
  soft_extended(int64_t x);
  soft_extended(uint64_t x);
  // Rounded to nearest, ties to even, where long double is wider.
  soft_extended(long double x);

  // The raw fields: sign and biased exponent in 16 bits, the significand.
  static soft_extended from_bits(uint16_t sign_exponent, uint64_t significand);
  uint16_t sign_exponent() const { return sign_exponent_; }
  uint64_t significand() const { return significand_; }

  // Rounded once to nearest, ties to even, as a store to memory does.
  explicit operator float() const;
  explicit operator double() const;
  // Exact where long double is this format or wider.
  explicit operator long double() const;

  bool is_nan() const;
  bool is_whole() const;  // floor(x) == x: true for infinities, false for a NaN

  friend soft_extended operator+(soft_extended a, soft_extended b);
  friend soft_extended operator-(soft_extended a, soft_extended b);
  friend soft_extended operator*(soft_extended a, soft_extended b);
  friend soft_extended operator/(soft_extended a, soft_extended b);
  soft_extended operator-() const { return from_bits(sign_exponent_ ^ 0x8000u, significand_); }
  soft_extended& operator+=(soft_extended b) { return *this = *this + b; }
  soft_extended& operator-=(soft_extended b) { return *this = *this - b; }
  soft_extended& operator*=(soft_extended b) { return *this = *this * b; }
  soft_extended& operator/=(soft_extended b) { return *this = *this / b; }

  // IEEE comparison: a NaN is unordered, -0 equals +0.
  friend bool operator==(soft_extended a, soft_extended b);
  friend std::partial_ordering operator<=>(soft_extended a, soft_extended b);

 private:
  uint64_t significand_ = 0;
  uint16_t sign_exponent_ = 0;
};

// VP_FORCE_SOFTWARE_EXTENDED picks the software type on x86 too (the checks
// that run the calculator through both).
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && !defined(VP_FORCE_SOFTWARE_EXTENDED)
using extended = long double;
inline bool is_whole(long double x) { return std::floor(x) == x; }
#else
#define VP_SOFTWARE_EXTENDED 1
using extended = soft_extended;
inline bool is_whole(soft_extended x) { return x.is_whole(); }
#endif

// ---- The x87 unit's precision -------------------------------------------------

// Sets the calling thread's x87 precision control to a 64-bit significand,
// rounding to nearest, all exceptions masked: every thread that computes
// in `extended` on x86 sets it first. Does nothing elsewhere.
void set_extended_precision();

// The calling thread's x87 control word (for checks); 0 where there is none.
uint16_t x87_control_word();

}  // namespace rt
