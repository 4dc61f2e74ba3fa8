// Fuzzes the binary patch decoder: a u16 base length, the base, then the patch contents
// (instruction and literal sections, each stored or compressed).
#include <cstdint>
#include <string>

#include "delta.h"
#include "format/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t base_size = fmt::get_u16(data);
  if (base_size > size - 2) base_size = size - 2;
  mks::Bytes base(data + 2, data + 2 + base_size);
  mks::Bytes patch(data + 2 + base_size, data + size);
  mks::Bytes out;
  std::string error;
  const uint64_t limit = 1 << 24;
  if (mks::decode_delta(base, patch, &out, &error, limit) && out.size() > limit) __builtin_trap();
  return 0;
}
