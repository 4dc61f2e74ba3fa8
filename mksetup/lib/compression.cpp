// Compression of block payloads and file contents: zlib-format deflate streams (zlib) and
// bzip2 streams (libbz2), and the two framings the archive uses around a stream.
#include <bzlib.h>
#include <zlib.h>

#include <stdexcept>

#include "archive_writer.h"

namespace mks {

namespace {

Bytes deflate_stream(const Bytes& data, int level) {
  if (level < 0 || level > 9) throw std::invalid_argument("deflate level must be 0..9");
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
  if (rc != Z_OK) throw std::runtime_error("deflate failed: " + std::to_string(rc));
  out.resize(size);
  return out;
}

Bytes bzip2_stream(const Bytes& data, int level) {
  if (level < 1 || level > 9) throw std::invalid_argument("bzip2 level must be 1..9");
  // Worst case of the library: input + 1% + 600 bytes.
  unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  Bytes out(size);
  // The library refuses a null source even for no bytes; an empty vector may have one.
  char none = 0;
  char* source =
      data.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(data.data()));
  int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, source,
                                    static_cast<unsigned int>(data.size()), level, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("bzip2 failed: " + std::to_string(rc));
  out.resize(size);
  return out;
}

uint8_t method_byte(Method m) {
  return m == Method::Deflate ? fmt::kMethodDeflate : fmt::kMethodBzip2;
}

}  // namespace

Bytes compress(const Bytes& data, Compression c) {
  switch (c.method) {
    case Method::Stored:
      return data;
    case Method::Deflate:
      return deflate_stream(data, c.level);
    case Method::Bzip2:
      return bzip2_stream(data, c.level);
  }
  throw std::invalid_argument("unknown compression method");
}

Bytes compressed_payload(const Bytes& data, Compression c) {
  if (c.method == Method::Stored) return data;
  if (data.size() > UINT32_MAX) throw std::length_error("payload too large");
  Bytes out;
  put_u32(out, static_cast<uint32_t>(data.size()));
  put_u8(out, method_byte(c.method));
  Bytes stream = compress(data, c);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

Bytes stored_contents(const Bytes& data, Compression c) {
  if (c.method == Method::Stored)
    throw std::invalid_argument("file contents are stored with deflate or bzip2");
  Bytes out;
  put_u8(out, method_byte(c.method));
  Bytes stream = compress(data, c);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace mks
