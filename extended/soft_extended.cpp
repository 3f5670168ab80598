// soft_extended: x87 extended arithmetic from 64- and 128-bit integers.
//
// A finite value is significand * 2^(exponent - 63): normal numbers have
// the integer bit (bit 63) set and a biased exponent 1..32766; subnormals
// have biased exponent 0, read as -16382, and no integer bit. Every result
// is formed exactly (or with a sticky bit for what lies below) and rounded
// once by round_to_format, which also serves the conversions to float and
// double. With underflow masked, x87 denormalises a tiny result and rounds
// it once at the subnormal's last bit, as IEEE does; overflow gives infinity.
#include "extended/extended.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace rt {

namespace {

using u128 = unsigned __int128;

constexpr int bias = 16383;
constexpr uint16_t max_biased = 0x7FFF;
constexpr uint64_t integer_bit = uint64_t{1} << 63;
// x87's "real indefinite", the NaN an invalid operation gives.
constexpr uint64_t indefinite_significand = 0xC000000000000000u;

struct format {
  int bits;       // significand bits, the integer bit included
  int min_exponent;  // of the smallest normal number, unbiased
  int max_exponent;  // of the largest finite number, unbiased
};
constexpr format extended_format{64, -16382, 16383};
constexpr format double_format{53, -1022, 1023};
constexpr format single_format{24, -126, 127};

// A finite result after rounding: significand * 2^(lowest), where lowest is
// the weight of the significand's last bit; significand has at most
// format.bits bits and is below 2^(bits - 1) only for a subnormal or zero.
struct rounded {
  uint64_t significand;
  int lowest;
  bool overflow;
};

// std::bit_cast, which not every C++ library offers yet.
template <typename To, typename From>
To same_bits_as(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

int bit_length(u128 m) {
  const uint64_t high = static_cast<uint64_t>(m >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<uint64_t>(m));
}

// Rounds m * 2^scale (m > 0; sticky: nonzero bits lie below m's last bit)
// to the format, to nearest with ties to even.
rounded round_to_format(u128 m, int scale, bool sticky, const format& f) {
  const int top = scale + bit_length(m) - 1;  // the exponent of m's leading bit
  const int leading = top > f.min_exponent ? top : f.min_exponent;
  const int lowest = leading - (f.bits - 1);
  const int shift = lowest - scale;
  uint64_t kept;
  if (shift <= 0) {
    kept = static_cast<uint64_t>(m << -shift);  // exact: m has fewer bits than the format
  } else {
    bool round_up;
    if (shift > 128) {
      kept = 0;
      round_up = false;  // below half of the last bit
    } else if (shift == 128) {
      kept = 0;
      const u128 half = u128{1} << 127;
      round_up = m > half || (m == half && sticky);
    } else {
      kept = static_cast<uint64_t>(m >> shift);
      const u128 rest = m & ((u128{1} << shift) - 1);
      const u128 half = u128{1} << (shift - 1);
      round_up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
    }
    if (round_up) {
      ++kept;
      // A carry out of the format's width: one bit more, one place higher.
      if (f.bits < 64 ? kept == (uint64_t{1} << f.bits) : kept == 0) {
        return {uint64_t{1} << (f.bits - 1), lowest + 1, lowest + 1 + (f.bits - 1) > f.max_exponent};
      }
    }
  }
  const bool overflow = kept != 0 && lowest + (63 - std::countl_zero(kept)) > f.max_exponent;
  return {kept, lowest, overflow};
}

struct unpacked {
  bool negative;
  bool nan, infinity, zero;
  uint64_t significand;
  int scale;  // the value is significand * 2^scale
};

unpacked unpack(soft_extended x) {
  const uint16_t se = x.sign_exponent();
  const int biased = se & max_biased;
  unpacked u{(se & 0x8000u) != 0, false, false, false, x.significand(), 0};
  if (biased == max_biased) {
    // The integer bit clear (a pseudo-infinity or pseudo-NaN) counts as NaN,
    // as x87 takes such operands as invalid.
    u.infinity = x.significand() == integer_bit;
    u.nan = !u.infinity;
  } else if (x.significand() == 0) {
    u.zero = true;
  } else {
    u.scale = (biased == 0 ? 1 : biased) - bias - 63;
  }
  return u;
}

soft_extended make_zero(bool negative) { return soft_extended::from_bits(negative ? 0x8000 : 0, 0); }
soft_extended make_infinity(bool negative) {
  return soft_extended::from_bits(static_cast<uint16_t>((negative ? 0x8000 : 0) | max_biased), integer_bit);
}
soft_extended make_indefinite() { return soft_extended::from_bits(0xFFFF, indefinite_significand); }

// The x87 answer to a NaN operand: the NaN quieted; of two, the one with
// the larger significand (the first on a tie).
soft_extended propagate_nan(soft_extended a, soft_extended b) {
  const unpacked ua = unpack(a), ub = unpack(b);
  soft_extended pick = a;
  if (!ua.nan || (ub.nan && (b.significand() | (integer_bit >> 1)) > (a.significand() | (integer_bit >> 1)))) pick = b;
  return soft_extended::from_bits(pick.sign_exponent(), pick.significand() | integer_bit | (integer_bit >> 1));
}

soft_extended pack(bool negative, u128 m, int scale, bool sticky) {
  if (m == 0) return make_zero(negative);
  const rounded r = round_to_format(m, scale, sticky, extended_format);
  if (r.overflow) return make_infinity(negative);
  const uint16_t sign = negative ? 0x8000 : 0;
  if (r.significand == 0) return make_zero(negative);
  const int biased = (r.significand & integer_bit) != 0 ? r.lowest + 63 + bias : 0;
  return soft_extended::from_bits(static_cast<uint16_t>(sign | biased), r.significand);
}

soft_extended add_magnitudes(const unpacked& a, const unpacked& b, bool b_negative) {
  // Both finite and nonzero. Each significand sits 62 places up in 128 bits
  // so that the sum cannot overflow; the smaller operand's bits that shift
  // out are kept as one sticky bit in its last place, which rounds the
  // same as the exact value with this many guard bits.
  const unpacked& big = a.scale + bit_length(a.significand) >= b.scale + bit_length(b.significand) ? a : b;
  const unpacked& small = &big == &a ? b : a;
  const bool big_negative = &big == &a ? a.negative : b_negative;
  const bool small_negative = &big == &a ? b_negative : a.negative;
  const int scale = big.scale - 62;
  u128 large = u128{big.significand} << 62;
  u128 little = u128{small.significand} << 62;
  const int distance = big.scale - small.scale;
  if (distance > 0) {
    if (distance >= 127) {
      little = 1;
    } else {
      const bool lost = (little & ((u128{1} << distance) - 1)) != 0;
      little = (little >> distance) | (lost ? 1 : 0);
    }
  } else if (distance < 0) {
    // The smaller by magnitude can have the larger scale only when its
    // significand is shorter; it then shifts up exactly.
    little <<= -distance;
  }
  if (big_negative == small_negative) return pack(big_negative, large + little, scale, false);
  if (large == little) return make_zero(false);  // x + (-x) is +0 when rounding to nearest
  if (large > little) return pack(big_negative, large - little, scale, false);
  return pack(small_negative, little - large, scale, false);
}

soft_extended add(soft_extended a, soft_extended b, bool subtract) {
  unpacked ua = unpack(a), ub = unpack(b);
  const bool b_negative = ub.negative != subtract;
  if (ua.nan || ub.nan) return propagate_nan(a, b);
  if (ua.infinity || ub.infinity) {
    if (ua.infinity && ub.infinity && ua.negative != b_negative) return make_indefinite();
    return make_infinity(ua.infinity ? ua.negative : b_negative);
  }
  if (ua.zero && ub.zero) return make_zero(ua.negative && b_negative);
  if (ua.zero) return subtract ? -b : b;
  if (ub.zero) return a;
  return add_magnitudes(ua, ub, b_negative);
}

soft_extended from_integer(bool negative, uint64_t magnitude) {
  if (magnitude == 0) return make_zero(false);
  return pack(negative, magnitude, 0, false);
}

// Splits a binary IEEE value (float or double) into sign, significand and
// scale; false for NaN and infinity.
template <typename Bits>
soft_extended from_ieee(Bits bits, int fraction_bits, int exponent_bits) {
  const bool negative = (bits >> (fraction_bits + exponent_bits)) != 0;
  const int max_biased_ieee = (1 << exponent_bits) - 1;
  const int ieee_bias = max_biased_ieee >> 1;
  const int biased = static_cast<int>((bits >> fraction_bits) & static_cast<Bits>(max_biased_ieee));
  const uint64_t fraction = static_cast<uint64_t>(bits & ((Bits{1} << fraction_bits) - 1));
  if (biased == max_biased_ieee) {
    if (fraction == 0) return make_infinity(negative);
    // The payload moves to the top of the significand, quiet bit included.
    return soft_extended::from_bits(static_cast<uint16_t>((negative ? 0x8000 : 0) | max_biased),
                                    integer_bit | (fraction << (63 - fraction_bits)));
  }
  if (biased == 0 && fraction == 0) return make_zero(negative);
  const uint64_t significand = biased == 0 ? fraction : fraction | (uint64_t{1} << fraction_bits);
  const int scale = (biased == 0 ? 1 : biased) - ieee_bias - fraction_bits;
  return pack(negative, significand, scale, false);
}

// Rounds to a binary IEEE format and returns its bits.
uint64_t to_ieee(soft_extended x, const format& f, int exponent_bits) {
  const unpacked u = unpack(x);
  const int fraction_bits = f.bits - 1;
  const uint64_t sign = u.negative ? uint64_t{1} << (fraction_bits + exponent_bits) : 0;
  const uint64_t all_ones = (uint64_t{1} << exponent_bits) - 1;
  if (u.nan) {
    const uint64_t payload = (x.significand() & ~integer_bit) >> (63 - fraction_bits);
    return sign | (all_ones << fraction_bits) | payload | (uint64_t{1} << (fraction_bits - 1));
  }
  if (u.infinity) return sign | (all_ones << fraction_bits);
  if (u.zero) return sign;
  const rounded r = round_to_format(u.significand, u.scale, false, f);
  if (r.overflow) return sign | (all_ones << fraction_bits);
  if (r.significand == 0) return sign;
  const uint64_t normal = uint64_t{1} << fraction_bits;
  const uint64_t biased = (r.significand & normal) != 0 ? static_cast<uint64_t>(r.lowest + fraction_bits - f.min_exponent + 1) : 0;
  return sign | (biased << fraction_bits) | (r.significand & (normal - 1));
}

}  // namespace

soft_extended soft_extended::from_bits(uint16_t sign_exponent, uint64_t significand) {
  soft_extended x;
  x.sign_exponent_ = sign_exponent;
  x.significand_ = significand;
  return x;
}

soft_extended::soft_extended(float x) : soft_extended(from_ieee(same_bits_as<uint32_t>(x), 23, 8)) {}
soft_extended::soft_extended(double x) : soft_extended(from_ieee(same_bits_as<uint64_t>(x), 52, 11)) {}
soft_extended::soft_extended(int64_t x)
    : soft_extended(from_integer(x < 0, x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x))) {}
soft_extended::soft_extended(uint64_t x) : soft_extended(from_integer(false, x)) {}

soft_extended::soft_extended(long double x) {
  const bool negative = std::signbit(x);
  if (std::isnan(x)) {
    *this = make_indefinite();
  } else if (std::isinf(x)) {
    *this = make_infinity(negative);
  } else if (x == 0) {
    *this = make_zero(negative);
  } else {
    // The leading 64 bits as an integer, then the next 64 with what lies
    // below as sticky: enough for long double up to 128 significand bits.
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1)
    const long double high_part = std::ldexp(fraction, 64);
    const long double high = std::trunc(high_part);
    const long double low_part = std::ldexp(high_part - high, 64);
    const long double low = std::trunc(low_part);
    const u128 m = (u128{static_cast<uint64_t>(high)} << 64) | static_cast<uint64_t>(low);
    *this = pack(negative, m, exponent - 128, low_part != low);
  }
}

soft_extended::operator float() const {
  return same_bits_as<float>(static_cast<uint32_t>(to_ieee(*this, single_format, 8)));
}

soft_extended::operator double() const { return same_bits_as<double>(to_ieee(*this, double_format, 11)); }

soft_extended::operator long double() const {
  const unpacked u = unpack(*this);
  if (u.nan) return u.negative ? -NAN : NAN;
  if (u.infinity) return u.negative ? -HUGE_VALL : HUGE_VALL;
  const long double magnitude = u.zero ? 0.0L : std::ldexp(static_cast<long double>(u.significand), u.scale);
  return u.negative ? -magnitude : magnitude;
}

bool soft_extended::is_nan() const { return unpack(*this).nan; }

bool soft_extended::is_whole() const {
  const unpacked u = unpack(*this);
  if (u.nan) return false;
  if (u.infinity || u.zero || u.scale >= 0) return true;
  if (u.scale <= -64) return false;  // below 1, and not zero
  return (u.significand & ((uint64_t{1} << -u.scale) - 1)) == 0;
}

soft_extended operator+(soft_extended a, soft_extended b) { return add(a, b, false); }
soft_extended operator-(soft_extended a, soft_extended b) { return add(a, b, true); }

soft_extended operator*(soft_extended a, soft_extended b) {
  const unpacked ua = unpack(a), ub = unpack(b);
  const bool negative = ua.negative != ub.negative;
  if (ua.nan || ub.nan) return propagate_nan(a, b);
  if (ua.infinity || ub.infinity) {
    if (ua.zero || ub.zero) return make_indefinite();
    return make_infinity(negative);
  }
  if (ua.zero || ub.zero) return make_zero(negative);
  return pack(negative, u128{ua.significand} * ub.significand, ua.scale + ub.scale, false);
}

soft_extended operator/(soft_extended a, soft_extended b) {
  const unpacked ua = unpack(a), ub = unpack(b);
  const bool negative = ua.negative != ub.negative;
  if (ua.nan || ub.nan) return propagate_nan(a, b);
  if (ua.infinity) return ub.infinity ? make_indefinite() : make_infinity(negative);
  if (ub.infinity) return make_zero(negative);
  if (ub.zero) return ua.zero ? make_indefinite() : make_infinity(negative);
  if (ua.zero) return make_zero(negative);
  // Normalised operands give a quotient of 64 or 65 bits from the first
  // long division and 32 more from the second; the remainder is sticky.
  uint64_t dividend = ua.significand, divisor = ub.significand;
  int scale = ua.scale - ub.scale;
  const int dividend_shift = std::countl_zero(dividend), divisor_shift = std::countl_zero(divisor);
  dividend <<= dividend_shift;
  divisor <<= divisor_shift;
  scale += divisor_shift - dividend_shift;
  const u128 first = (u128{dividend} << 64) / divisor;
  const uint64_t remainder = static_cast<uint64_t>((u128{dividend} << 64) % divisor);
  const u128 second = (u128{remainder} << 64) / divisor;
  const bool sticky = (u128{remainder} << 64) % divisor != 0 || (second & 0xFFFFFFFFu) != 0;
  const u128 quotient = (first << 32) | static_cast<uint64_t>(second >> 32);
  return pack(negative, quotient, scale - 64 - 32, sticky);
}

bool operator==(soft_extended a, soft_extended b) { return (a <=> b) == std::partial_ordering::equivalent; }

std::partial_ordering operator<=>(soft_extended a, soft_extended b) {
  const unpacked ua = unpack(a), ub = unpack(b);
  if (ua.nan || ub.nan) return std::partial_ordering::unordered;
  if (ua.zero && ub.zero) return std::partial_ordering::equivalent;
  // Sign, then magnitude: the raw fields of finite values and infinities
  // order like the numbers (a subnormal's biased 0 sorts below every normal).
  const auto key = [](const unpacked& u, soft_extended x) {
    if (u.zero) return u128{0};
    return (u128{static_cast<uint16_t>(x.sign_exponent() & max_biased)} << 64) | x.significand();
  };
  if (ua.negative != ub.negative) {
    return ua.zero ? (ub.negative ? std::partial_ordering::greater : std::partial_ordering::less)
           : ub.zero ? (ua.negative ? std::partial_ordering::less : std::partial_ordering::greater)
           : (ua.negative ? std::partial_ordering::less : std::partial_ordering::greater);
  }
  const u128 ka = key(ua, a), kb = key(ub, b);
  if (ka == kb) return std::partial_ordering::equivalent;
  const bool a_larger = ka > kb;
  return (a_larger != ua.negative) ? std::partial_ordering::greater : std::partial_ordering::less;
}

}  // namespace rt
