// The x87 unit's precision control, which the hardware's `extended`
// (long double) computes under: set once by each thread that computes.
#include "extended/extended.h"

namespace rt {

uint16_t x87_control_word() {
  uint16_t word = 0;
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnstcw %0" : "=m"(word));
#endif
  return word;
}

void set_extended_precision() {
#if defined(__x86_64__) || defined(__i386__)
  // Precision control (bits 8-9) = 11b: 64-bit significand; rounding
  // control (bits 10-11) = 00b: to nearest, ties to even; all six exception
  // masks (bits 0-5) set.
  uint16_t word = x87_control_word();
  word = static_cast<uint16_t>((word & ~0x0F3Fu) | 0x0300u | 0x003Fu);
  __asm__ volatile("fldcw %0" : : "m"(word));
#endif
}

}  // namespace rt
