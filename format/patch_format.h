// format/ owns the archive format: ids, layouts, checksum, scrambling (writer and readers).
// Binary patches: the layout of a patch record's stored contents and the decoding of its
// operations, shared by the encoder (mksetup/lib/delta) and the setup program (engine/patch).
//
// Stored contents of a patch record: the instruction section, then the literal section.
// Section: u8 flags (PS_*), u16/u32 length (0 = empty, nothing follows), and when compressed a
// u16/u32 packed length followed by that many bytes (method byte + stream); otherwise length
// bytes of contents. Copies read the base at cursor + distance and move the cursor to the end
// of the bytes copied.
#pragma once
#include <stdint.h>

namespace fmt {

// Section flags.
constexpr uint8_t PS_COMPRESSED = 0x1;
constexpr uint8_t PS_LONG_LENGTH = 0x2;         // the length field is u32 (else u16)
constexpr uint8_t PS_LONG_PACKED_LENGTH = 0x4;  // the packed length field is u32 (else u16)

// Operation bytes.
constexpr uint8_t OP_LONG_COPY = 0x00;      // u16 v, distance: copy 129 + v bytes
constexpr uint8_t OP_COPY_LAST = 0x7F;      // 0x01..0x7F, distance: copy byte + 1 bytes
constexpr uint8_t OP_INSERT_FIRST = 0x80;   // 0x80..0x9F: insert (byte & 0x1F) + 1 literals
constexpr uint8_t OP_INSERT_LAST = 0x9F;
constexpr uint8_t OP_INSERT_COPY_FIRST = 0xA0;  // 0xA0..0xFF, distance: insert (byte >> 5) & 3,
                                                // then copy (byte & 0x1F) + 2
constexpr uint32_t kLongCopyBase = 129, kMaxCopy = 129 + 0xFFFF;  // 65,664
constexpr uint32_t kShortCopyMin = 2, kShortCopyMax = 128;
constexpr uint32_t kMaxInsert = 32;
constexpr uint32_t kInsertCopyMaxLiterals = 3, kInsertCopyMinCopy = 2, kInsertCopyMaxCopy = 33;

// Distances: 10xxxxxx one byte (-32..31); 0xxxxxxx + 1 byte, 15 bits offset by 32;
// 11xxxxxx + 2 bytes, 22 bits offset by 16,416; the 22-bit value 0x100000 escapes to a 32-bit
// value (4 more bytes, most significant first) offset by 16,416.
constexpr int32_t kDistanceOffset2 = 32, kDistanceOffset3 = 16416;
constexpr uint32_t kDistanceEscape = 0x100000;
constexpr uint32_t kMaxOperationSize = 3 + 7;  // long copy: op, u16, 7-byte distance

struct PatchOp {
  uint32_t literals;  // literal bytes inserted first
  uint32_t copy;      // base bytes copied afterwards (0 = none)
  int64_t distance;   // from the base cursor to the first byte copied
};

/* Decodes the distance at p, of which avail bytes belong to the section. Returns the number of
   bytes it takes (1, 2, 3 or 7), or 0 when they run past avail. Pure. */
inline uint32_t decode_distance(const uint8_t* p, uint32_t avail, int64_t* distance) {
  if (avail < 1) return 0;
  uint8_t c = p[0];
  if ((c & 0xC0) == 0x80) {
    int32_t v = c & 0x3F;
    *distance = v >= 0x20 ? v - 0x40 : v;
    return 1;
  }
  if ((c & 0x80) == 0) {
    if (avail < 2) return 0;
    int32_t v = ((c & 0x7F) << 8) | p[1];
    if (v >= 0x4000) v -= 0x8000;
    *distance = v >= 0 ? v + kDistanceOffset2 : v - kDistanceOffset2;
    return 2;
  }
  if (avail < 3) return 0;
  int32_t v = ((c & 0x3F) << 16) | (p[1] << 8) | p[2];
  uint32_t used = 3;
  if ((uint32_t)v == kDistanceEscape) {
    if (avail < 7) return 0;
    v = (int32_t)(((uint32_t)p[3] << 24) | ((uint32_t)p[4] << 16) | ((uint32_t)p[5] << 8) | p[6]);
    used = 7;
  } else if (v >= 0x200000) {
    v -= 0x400000;
  }
  *distance = v >= 0 ? (int64_t)v + kDistanceOffset3 : (int64_t)v - kDistanceOffset3;
  return used;
}

/* Decodes the operation at p, of which avail bytes remain in the instruction section. Returns
   its length with its operands, or 0 when they run past avail. Pure. */
inline uint32_t decode_operation(const uint8_t* p, uint32_t avail, PatchOp* op) {
  if (avail < 1) return 0;
  uint8_t b = p[0];
  uint32_t used = 1;
  op->literals = 0;
  op->copy = 0;
  op->distance = 0;
  if (b >= OP_INSERT_FIRST && b <= OP_INSERT_LAST) {
    op->literals = (b & 0x1F) + 1u;
    return used;
  }
  if (b == OP_LONG_COPY) {
    if (avail < 3) return 0;
    op->copy = kLongCopyBase + (uint32_t)(p[1] | (p[2] << 8));
    used = 3;
  } else if (b <= OP_COPY_LAST) {
    op->copy = b + 1u;
  } else {
    op->literals = (b >> 5) & 3u;
    op->copy = (b & 0x1Fu) + kInsertCopyMinCopy;
  }
  uint32_t d = decode_distance(p + used, avail - used, &op->distance);
  return d ? used + d : 0;
}

/* The base position a copy reads from, or -1 when the copy of n bytes at cursor + distance
   does not lie wholly inside a base of base_size bytes. Pure. */
inline int64_t copy_source(int64_t cursor, int64_t distance, uint32_t n, uint32_t base_size) {
  int64_t from = cursor + distance;
  if (from < 0 || from + (int64_t)n > (int64_t)base_size) return -1;
  return from;
}

}  // namespace fmt
