// Decoding of compressed block payloads into memory: a method byte followed by a deflate
// (zlib format) or bzip2 stream, read through read_data in 8192-byte chunks and decoded
// straight into a buffer of the final size. Sets g_archive.decompression_status on failures.
#include <string.h>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "zlib.h"
#include "bzlib.h"

static const uint32_t kInputChunk = 8192;

// Decompression status classes of block decoding; the low byte is the library's result code.
static const uint32_t STATUS_INFLATE_INIT = 0x3000;
static const uint32_t STATUS_INFLATE_STREAM = 0x3100;
static const uint32_t STATUS_BZIP2_INIT = 0x4000;
static const uint32_t STATUS_BZIP2_STREAM = 0x4100;

// The zlib interface this reader was written against; zlib checks the first digit only.
static const char kZlibVersion[] = "1.1.3";

static void set_status(uint32_t status_class, int library_code) {
  g_archive.decompression_status = status_class | ((uint32_t)library_code & 0xFF);
}

/* Reads the next input chunk of min(remaining, 8192) bytes. Returns 0, or 3 when the read
   failed. */
static int read_chunk(HANDLE* file, uint8_t* input, uint32_t* remaining, uint32_t* got) {
  uint32_t n = *remaining < kInputChunk ? *remaining : kInputChunk;
  if (read_data(file, input, n)) return 3;
  *remaining -= n;
  *got = n;
  return 0;
}

/* Returns 0, 1 stream error, 2 out of memory, 3 read error. */
static int inflate_to_memory(uint8_t* destination, HANDLE* file, uint32_t unpacked,
                             uint32_t remaining, uint8_t* input) {
  z_stream zs;
  memset(&zs, 0, sizeof zs);
  int zr = inflateInit_(&zs, kZlibVersion, (int)sizeof(z_stream));
  if (zr != Z_OK) {
    set_status(STATUS_INFLATE_INIT, zr);
    return zr == Z_MEM_ERROR ? 2 : 1;
  }
  zs.next_out = destination;
  zs.avail_out = unpacked;
  int rc = 0;
  zr = Z_OK;
  for (;;) {
    if (zs.avail_in == 0 && remaining != 0) {
      uint32_t got;
      rc = read_chunk(file, input, &remaining, &got);
      if (rc) break;
      zs.next_in = input;
      zs.avail_in = got;
    }
    if (zs.avail_in == 0) {
      // Input used up: the stream must end now. Z_FINISH reports Z_BUF_ERROR when it cannot.
      zr = inflate(&zs, Z_FINISH);
      break;
    }
    zr = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR here means no progress with input present: the output is full.
    if (zr != Z_OK) break;
  }
  if (rc == 0 && zr != Z_STREAM_END) {
    set_status(STATUS_INFLATE_STREAM, zr);
    rc = zr == Z_MEM_ERROR ? 2 : 1;
  }
  inflateEnd(&zs);
  if (rc == 0) g_archive.decompression_status = 0;
  return rc;
}

/* Returns 0, 1 stream error, 2 out of memory, 3 read error. A successful decode leaves the
   status as it was. A call that neither consumes nor produces anything ends the decode: the
   stream was cut short (status low byte BZ_UNEXPECTED_EOF) or the output is full
   (BZ_OUTBUFF_FULL). */
static int bunzip_to_memory(uint8_t* destination, HANDLE* file, uint32_t unpacked,
                            uint32_t remaining, uint8_t* input) {
  bz_stream bs;
  memset(&bs, 0, sizeof bs);
  int br = BZ2_bzDecompressInit(&bs, 0, 0);
  if (br != BZ_OK) {
    set_status(STATUS_BZIP2_INIT, br);
    return br == BZ_MEM_ERROR ? 2 : 1;
  }
  bs.next_out = (char*)destination;
  bs.avail_out = unpacked;
  int rc = 0;
  for (;;) {
    if (bs.avail_in == 0 && remaining != 0) {
      uint32_t got;
      rc = read_chunk(file, input, &remaining, &got);
      if (rc) break;
      bs.next_in = (char*)input;
      bs.avail_in = got;
    }
    uint32_t in_before = bs.avail_in, out_before = bs.avail_out;
    br = BZ2_bzDecompress(&bs);
    if (br >= BZ_RUN_OK && br <= BZ_STREAM_END) break;  // the stream ended well
    if (br != BZ_OK) {
      set_status(STATUS_BZIP2_STREAM, br);
      rc = br == BZ_MEM_ERROR ? 2 : 1;
      break;
    }
    if (bs.avail_in == in_before && bs.avail_out == out_before) {
      set_status(STATUS_BZIP2_STREAM, bs.avail_out == 0 ? BZ_OUTBUFF_FULL : BZ_UNEXPECTED_EOF);
      rc = 1;
      break;
    }
  }
  BZ2_bzDecompressEnd(&bs);
  return rc;
}

/* Returns 0 success, 1 stream error or unknown method, 2 out of memory, 3 read error. A stored
   length of 0 means: everything from the method byte to the end of the file. */
int decompress_to_memory(uint8_t* destination, HANDLE* file, uint32_t unpacked, uint32_t stored) {
  uint8_t method;
  if (read_data(file, &method, 1)) return 3;
  uint32_t remaining;
  if (stored == 0) {
    uint32_t size = file_size(*file), pos = file_position(*file);
    remaining = size > pos ? size - pos : 0;
  } else {
    remaining = stored - 1;
  }
  if (remaining == 0) return 0;
  if (method != fmt::kMethodDeflate && method != fmt::kMethodBzip2) return 1;
  uint8_t* input;
  if (!allocate(kInputChunk, &input)) return 2;
  int rc = method == fmt::kMethodDeflate
               ? inflate_to_memory(destination, file, unpacked, remaining, input)
               : bunzip_to_memory(destination, file, unpacked, remaining, input);
  release(&input);
  return rc;
}

/* bzip2 is built without its stdio layer and reports broken internal state here. That never
   follows from input data; the run ends as for an unreadable archive. */
extern "C" void bz_internal_error(int errcode) { ExitProcess((UINT)-1); }
