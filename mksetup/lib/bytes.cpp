// Little-endian output helpers, the checksum, the module check word, scrambling and the file
// helpers of the archive writer. The definitions of the sums live in format/ (shared with the
// reader); these are thin wrappers over byte vectors.
#include <cstdio>
#include <stdexcept>

#include "archive_writer.h"
#include "format/checksum.h"
#include "format/scramble.h"

namespace mks {

void put_u8(Bytes& out, uint8_t v) { out.push_back(v); }

void put_u16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_bytes(Bytes& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

void put_text(Bytes& out, const std::string& s) {
  put_bytes(out, s.data(), s.size());
  out.push_back(0);
}

uint32_t checksum(const Bytes& data) { return fmt::checksum(data.data(), data.size()); }

uint32_t module_check_word(const std::array<uint8_t, fmt::kHeaderCheckBytes>& check_bytes,
                           uint32_t image_length) {
  return fmt::module_check_word(check_bytes.data(), image_length);
}

void scramble(Bytes& data, uint8_t base) { fmt::scramble(data.data(), data.size(), base); }

Bytes read_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  Bytes data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::runtime_error("cannot read " + path);
  return data;
}

void write_file(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace mks
