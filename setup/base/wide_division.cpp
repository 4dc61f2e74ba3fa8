// Two 32-bit divisions (high half, then the remainder with the low half) in place of the
// general 64-by-64 division routine, which the compiler would otherwise link in.
#include "base/wide_division.h"

uint64_t divide_u64(uint64_t n, uint32_t d, uint32_t* rest) {
#if defined(__i386__)
  uint32_t high = (uint32_t)(n >> 32), low = (uint32_t)n;
  uint32_t quotient_high = high / d, r = high % d, quotient_low;
  // r < d, so the quotient of r:low by d fits in 32 bits.
  __asm__("divl %4" : "=a"(quotient_low), "=d"(r) : "0"(low), "1"(r), "rm"(d));
  if (rest) *rest = r;
  return (uint64_t)quotient_high << 32 | quotient_low;
#else
  if (rest) *rest = (uint32_t)(n % d);
  return n / d;
#endif
}
