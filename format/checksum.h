// format/ owns the archive format: ids, layouts, checksum, scrambling (writer and readers).
// The rotate-and-add sum: the data checksum of installed files and the program-path hash.
// Start with 0; for each byte rotate the 32-bit value left by one bit and add the byte.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace fmt {

inline uint32_t rotate_left(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

/* The sum byte by byte, exactly as defined. */
inline uint32_t checksum_update_bytes(uint32_t sum, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) sum = rotate_left(sum, 1) + p[i];
  return sum;
}

/* The same sum four bytes at a time. Rotating by one is doubling plus the bit that falls out at
   the top; while the bytes added cannot carry into bit 31 of any of the four intermediate sums,
   the four steps are one rotation by four plus 8*b0 + 4*b1 + 2*b2 + b3. Such a carry needs
   bits 10..27 of the sum all set (the added values stay below 2^11 and reach bit 31 of the
   rotated sums only through them), so those rare words take the byte-wise steps. */
inline uint32_t checksum_update(uint32_t sum, const uint8_t* p, size_t n) {
  const uint32_t kCarryRisk = 0x0FFFFC00u;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    if ((sum & kCarryRisk) == kCarryRisk) {
      sum = checksum_update_bytes(sum, p + i, 4);
      continue;
    }
    uint32_t w;
    memcpy(&w, p + i, 4);  // little-endian: p[i] is the low byte
    // Pairs first: x holds 2*b0 + b1 in its low half and 2*b2 + b3 in its high half; the
    // multiplication gathers four times the low half plus the high half into bits 16..31.
    uint32_t x = ((w & 0x00FF00FFu) << 1) + ((w >> 8) & 0x00FF00FFu);
    uint32_t added = (x * 0x40001u) >> 16;
    sum = rotate_left(sum, 4) + added;
  }
  return checksum_update_bytes(sum, p + i, n - i);
}

inline uint32_t checksum(const uint8_t* p, size_t n) { return checksum_update(0, p, n); }

// Over a NUL-terminated text (the program-path hash).
inline uint32_t checksum_text(const char* s) {
  uint32_t sum = 0;
  for (; *s; s++) sum = rotate_left(sum, 1) + (uint8_t)*s;
  return sum;
}

}  // namespace fmt
