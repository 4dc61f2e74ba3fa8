// Streaming compression of file contents: the input is read and the stream written in pieces,
// so a file of any size passes through a few fixed buffers. zlib's deflate and libbz2's
// compressor give the same stream whether fed at once or in pieces.
#include <bzlib.h>
#include <zlib.h>

#include <stdexcept>

#include "archive_writer.h"

namespace mks {

namespace {

// Size of each of the two buffers of a call, 1 MiB; it must fit in 32 bits, since the libraries'
// avail_in and avail_out fields are set from it by a narrowing cast.
constexpr size_t kChunk = 1 << 20;

void deflate_stream(const StreamSource& source, const StreamSink& sink, int level) {
  if (level < 0 || level > 9) throw std::invalid_argument("deflate level must be 0..9");
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflate could not start");
  Bytes in(kChunk), out(kChunk);
  int flush = Z_NO_FLUSH;
  try {
    do {
      size_t n = source(in.data(), in.size());
      // Only an empty read ends the input, so a source may return short pieces; an empty source
      // still gets one Z_FINISH pass and yields a complete, empty stream.
      flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      int rc;
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = deflate(&z, flush);
        // Z_BUF_ERROR is no failure here: it comes when the pass before filled the output exactly
        // and nothing is left, and the unfilled buffer then ends the loop.
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        sink(out.data(), out.size() - z.avail_out);
      } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    } while (flush != Z_FINISH);
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
}

void bzip2_stream(const StreamSource& source, const StreamSink& sink, int level) {
  if (level < 1 || level > 9) throw std::invalid_argument("bzip2 level must be 1..9");
  bz_stream z{};
  if (BZ2_bzCompressInit(&z, level, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2 could not start");
  Bytes in(kChunk), out(kChunk);
  bool end = false;
  try {
    while (!end) {
      size_t n = source(in.data(), in.size());
      end = n == 0;
      z.next_in = reinterpret_cast<char*>(in.data());
      z.avail_in = static_cast<unsigned>(n);
      int action = end ? BZ_FINISH : BZ_RUN;
      int rc;
      // BZ_RUN repeats until the piece is consumed, as the next read overwrites in, and running
      // again without input would be an error; BZ_FINISH repeats until the library has handed over
      // all it holds.
      do {
        z.next_out = reinterpret_cast<char*>(out.data());
        z.avail_out = static_cast<unsigned>(out.size());
        rc = BZ2_bzCompress(&z, action);
        if (rc < 0) throw std::runtime_error("bzip2 failed: " + std::to_string(rc));
        sink(out.data(), out.size() - z.avail_out);
      } while (end ? rc != BZ_STREAM_END : z.avail_in > 0);
    }
  } catch (...) {
    BZ2_bzCompressEnd(&z);
    throw;
  }
  BZ2_bzCompressEnd(&z);
}

}  // namespace

void stream_contents(const StreamSource& source, const StreamSink& sink, Compression c) {
  uint8_t method;
  switch (c.method) {
    case Method::Deflate: method = fmt::kMethodDeflate; break;
    case Method::Bzip2: method = fmt::kMethodBzip2; break;
    default: throw std::invalid_argument("file contents are stored with deflate or bzip2");
  }
  // The method byte goes ahead of the stream, and only once the switch has accepted the method, so
  // a rejected one writes nothing.
  sink(&method, 1);
  if (c.method == Method::Deflate) deflate_stream(source, sink, c.level);
  else bzip2_stream(source, sink, c.level);
}

}  // namespace mks
