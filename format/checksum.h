// The rotate-and-add sum: the data checksum of installed files and the program-path hash.
// Start with 0; for each byte rotate the 32-bit value left by one bit and add the byte.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace fmt {

inline uint32_t checksum_update(uint32_t sum, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) sum = ((sum << 1) | (sum >> 31)) + p[i];
  return sum;
}

inline uint32_t checksum(const uint8_t* p, size_t n) { return checksum_update(0, p, n); }

// Over a NUL-terminated text (the program-path hash).
inline uint32_t checksum_text(const char* s) {
  uint32_t sum = 0;
  for (; *s; s++) sum = ((sum << 1) | (sum >> 31)) + (uint8_t)*s;
  return sum;
}

}  // namespace fmt
