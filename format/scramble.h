// format/ owns the archive format: ids, layouts, checksum, scrambling (writer and readers).
// Scrambling of the INI, registry and file-patch blocks: every byte is combined by exclusive-or
// with the low 8 bits of (its position in the block, from 0, plus the block's base). The same
// operation scrambles and unscrambles. The bases are part of the file format: never change them.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace fmt {

constexpr uint8_t kScrambleBaseIni = 0x5C;
constexpr uint8_t kScrambleBaseRegistry = 0xA3;
constexpr uint8_t kScrambleBaseFilePatch = 0x37;

inline void scramble(uint8_t* p, size_t n, uint8_t base) {
  for (size_t i = 0; i < n; i++) p[i] ^= (uint8_t)(i + base);
}

}  // namespace fmt
