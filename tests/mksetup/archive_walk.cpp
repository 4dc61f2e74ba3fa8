// The test reader of archive_walk.h: literal layout numbers on purpose, so that a wrong
// constant in the shared format header shows up as a mismatch here.
#include "archive_walk.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace walk {

namespace {

void need(const Bytes& b, size_t at, size_t n) {
  if (at > b.size() || n > b.size() - at)
    throw std::runtime_error("read of " + std::to_string(n) + " bytes at " + std::to_string(at) +
                             " beyond " + std::to_string(b.size()));
}

}  // namespace

uint16_t u16(const Bytes& b, size_t at) {
  need(b, at, 2);
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t u32(const Bytes& b, size_t at) {
  need(b, at, 4);
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint64_t u64(const Bytes& b, size_t at) { return u32(b, at) | (uint64_t{u32(b, at + 4)} << 32); }

std::string text(const Bytes& b, size_t at) {
  need(b, at, 1);
  size_t end = at;
  while (end < b.size() && b[end] != 0) end++;
  if (end == b.size()) throw std::runtime_error("text at " + std::to_string(at) + " has no NUL");
  return std::string(b.begin() + at, b.begin() + end);
}

long find_marker(const Bytes& file) {
  size_t n = file.size() < 198988 ? file.size() : 198988;
  size_t window_end = 1012 + n;
  if (window_end > file.size()) window_end = file.size();
  for (size_t at = 1020; at + 6 <= window_end; at++)
    if (std::memcmp(&file[at], "wwgT)H", 6) == 0) return static_cast<long>(at);
  return -1;
}

Bytes inflate_all(const Bytes& stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  Bytes out;
  uint8_t buf[4096];
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("inflate: " + std::to_string(rc));
  if (z.avail_in != 0) throw std::runtime_error("bytes after the deflate stream");
  return out;
}

Bytes bunzip2_all(const Bytes& stream) {
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) throw std::runtime_error("bzDecompressInit");
  s.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream.data()));
  s.avail_in = static_cast<unsigned>(stream.size());
  Bytes out;
  char buf[4096];
  int rc;
  do {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    rc = BZ2_bzDecompress(&s);
    out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
  } while (rc == BZ_OK && (s.avail_in > 0 || s.avail_out == 0));
  BZ2_bzDecompressEnd(&s);
  if (rc != BZ_STREAM_END) throw std::runtime_error("bunzip2: " + std::to_string(rc));
  if (s.avail_in != 0) throw std::runtime_error("bytes after the bzip2 stream");
  return out;
}

Bytes decode_contents(const Bytes& stored) {
  need(stored, 0, 1);
  Bytes stream(stored.begin() + 1, stored.end());
  if (stored[0] == 1) return inflate_all(stream);
  if (stored[0] == 2) return bunzip2_all(stream);
  throw std::runtime_error("unknown method " + std::to_string(stored[0]));
}

Walk walk_archive(const Bytes& a) {
  need(a, 0, 6);
  if (std::memcmp(a.data(), "wwgT)H", 6) != 0) throw std::runtime_error("no marker at start");
  Walk w;
  size_t at = 6;
  while (at < a.size()) {
    Block b;
    b.head_offset = at;
    b.id = u16(a, at);
    b.flags = u16(a, at + 2);
    b.stored_size = u32(a, at + 4);
    at += 8;
    if (b.id == 0x7F7F) {
      w.has_end = true;
      w.volume_size = u32(a, at);
      w.data.assign(a.begin() + at + 4, a.end());
      return w;
    }
    need(a, at, b.stored_size);
    b.stored.assign(a.begin() + at, a.begin() + at + b.stored_size);
    at += b.stored_size;
    if (b.flags & 1) {
      uint32_t unpacked = u32(b.stored, 0);
      need(b.stored, 4, 1);
      b.method = b.stored[4];
      Bytes stream(b.stored.begin() + 5, b.stored.end());
      if (b.method == 1) b.payload = inflate_all(stream);
      else if (b.method == 2) b.payload = bunzip2_all(stream);
      else throw std::runtime_error("unknown block method");
      if (b.payload.size() != unpacked) throw std::runtime_error("unpacked size mismatch");
    } else {
      b.payload = b.stored;
    }
    w.blocks.push_back(std::move(b));
  }
  return w;
}

Walk walk_setup(const Bytes& file) {
  long m = find_marker(file);
  if (m < 0) throw std::runtime_error("marker not found");
  return walk_archive(Bytes(file.begin() + m, file.end()));
}

}  // namespace walk
