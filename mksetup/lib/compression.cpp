// Compression of block payloads and file contents: zlib-format deflate streams (zlib) and
// bzip2 streams (libbz2), and the two framings the archive uses around a stream.
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <new>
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

namespace {

constexpr size_t kDecodePiece = 1 << 20;
constexpr uint64_t kDeflateMaxRatio = 1032;

// One decoder over the two libraries: feed everything, take output a piece at a time.
struct StreamDecoder {
  uint8_t method;
  z_stream z{};
  bz_stream bz{};
  bool started = false;
  ~StreamDecoder() {
    if (!started) return;
    if (method == fmt::kMethodDeflate) inflateEnd(&z);
    else BZ2_bzDecompressEnd(&bz);
  }
  bool start(const uint8_t* p, size_t n) {
    if (method == fmt::kMethodDeflate) {
      if (inflateInit(&z) != Z_OK) return false;
      z.next_in = const_cast<uint8_t*>(p);
      z.avail_in = static_cast<uInt>(n);
    } else {
      if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
      bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(p));
      bz.avail_in = static_cast<unsigned>(n);
    }
    started = true;
    return true;
  }
  // Decodes into [out, out + room): the bytes given, whether the stream ended, false on damage.
  bool step(uint8_t* out, size_t room, size_t& got, bool& ended) {
    if (method == fmt::kMethodDeflate) {
      z.next_out = out;
      z.avail_out = static_cast<uInt>(room);
      int rc = inflate(&z, Z_NO_FLUSH);
      got = room - z.avail_out;
      ended = rc == Z_STREAM_END;
      return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;  // no progress: see caller
    }
    bz.next_out = reinterpret_cast<char*>(out);
    bz.avail_out = static_cast<unsigned>(room);
    int rc = BZ2_bzDecompress(&bz);
    got = room - bz.avail_out;
    ended = rc == BZ_STREAM_END;
    return rc == BZ_OK || rc == BZ_STREAM_END;
  }
  size_t input_left() const { return method == fmt::kMethodDeflate ? z.avail_in : bz.avail_in; }
};

}  // namespace

bool decode_stream(uint8_t method, const uint8_t* p, size_t n, uint64_t expected, Bytes& out,
                   std::string& error) {
  out.clear();
  const char* name = method == fmt::kMethodDeflate ? "deflate" : "bzip2";
  if (method != fmt::kMethodDeflate && method != fmt::kMethodBzip2) {
    error = "unknown method " + std::to_string(method);
    return false;
  }
  if (n > UINT32_MAX) {
    error = std::string(name) + " stream too long";
    return false;
  }
  // Deflate gives at most 1032 bytes per stream byte: a larger declared size is damage,
  // refused before anything is decoded.
  if (method == fmt::kMethodDeflate && expected / kDeflateMaxRatio > n + 64) {
    error = "deflate stream of " + std::to_string(n) + " bytes cannot give the declared " +
            std::to_string(expected) + " bytes";
    return false;
  }
  try {
    StreamDecoder d{method};
    if (!d.start(p, n)) {
      error = std::string(name) + " decoder could not start";
      return false;
    }
    bool ended = false;
    while (!ended) {
      // Room for the next piece, and one byte more than expected to see a stream that runs on.
      size_t have = out.size();
      size_t room = static_cast<size_t>(std::min<uint64_t>(kDecodePiece, expected + 1 - have));
      out.resize(have + room);
      size_t got = 0, input_before = d.input_left();
      bool ok = d.step(out.data() + have, room, got, ended);
      out.resize(have + got);
      if (!ok) {
        error = std::string(name) + " stream damaged";
        return false;
      }
      if (out.size() > expected) {
        error = std::string(name) + " stream gives more than its declared " +
                std::to_string(expected) + " bytes";
        return false;
      }
      if (!ended && got == 0 && (d.input_left() == 0 || d.input_left() == input_before)) {
        error = std::string(name) + " stream ends early (" + std::to_string(out.size()) + " of " +
                std::to_string(expected) + " bytes)";
        return false;
      }
    }
    if (out.size() != expected) {
      error = std::string(name) + " stream gives " + std::to_string(out.size()) + " bytes, not " +
              "its declared " + std::to_string(expected);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    out = Bytes();
    error = std::string(name) + " stream too large to decode in memory (" +
            std::to_string(expected) + " bytes declared)";
    return false;
  }
}

}  // namespace mks
