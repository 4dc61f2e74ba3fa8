// format/ owns the archive format: ids, layouts, checksum, scrambling (writer and readers).
// The extension module's check word: the first four bytes of the module block must equal this
// value, derived from the setup header's ten check bytes and the length of the module image
// (the block's length less the four bytes of the word). It is FNV-1a (32-bit) over the ten
// check bytes followed by the image length as four little-endian bytes. Part of the file format.
#pragma once
#include <stdint.h>

namespace fmt {

constexpr int kHeaderCheckBytes = 10;

inline uint32_t module_check_word(const uint8_t check_bytes[kHeaderCheckBytes], uint32_t image_length) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < kHeaderCheckBytes; i++) h = (h ^ check_bytes[i]) * 16777619u;
  for (int i = 0; i < 4; i++) h = (h ^ ((image_length >> (8 * i)) & 0xFF)) * 16777619u;
  return h;
}

}  // namespace fmt
