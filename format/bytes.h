// format/ owns the archive format: ids, layouts, checksum, scrambling (writer and readers).
// Little-endian reads and writes of the archive's integers. Never cast a struct over a buffer
// that may be short: callers check the length, then read field by field with these.
#pragma once
#include <stdint.h>

namespace fmt {

inline uint16_t get_u16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline int32_t get_i32(const uint8_t* p) { return (int32_t)get_u32(p); }

inline void set_u16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void set_u32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

}  // namespace fmt
