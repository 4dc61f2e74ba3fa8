// Reads from the file data area: plain reads of other files, and reads on the archive handle
// that run on from one data volume into the next, asking for further disks when the setup runs
// from a copy (option DEL). Positions reads at data positions and streams stored file contents
// (deflate or bzip2) into output files, counting the bytes and their checksum. Owns g_stream.
// Reads process pending window messages when some time has passed since they were last
// processed, so long reads keep the window alive without asking for messages on every read.
#include "archive/data_stream.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/file_digest.h"
#include "base/file_io.h"
#include "base/message_text.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "base/run_state.h"
#include "base/seams.h"
#include "zlib.h"
#include "bzlib.h"

StreamState g_stream = {0, 0, 0, 0, 0, INVALID_HANDLE_VALUE, 0};


static const DWORD kPumpInterval = 20;  // milliseconds
// Read and write sizes of extraction, chosen by measurement: 128 KB each came out fastest of
// 8 KB to 1 MB (larger ones fall out of the processor's cache, smaller ones cost calls).
static const uint32_t kInputChunk = 131072;
static const uint32_t kOutputBuffer = 131072;
static const char kZlibVersion[] = "1.1.3";  // the zlib interface this reader is written against

// Texts of the current data set (group 7) used by the disk request.
static const unsigned kInsertDiskText = 28;
static const int kCancelQuestion = 13;
static const uint32_t kErrorGaveUp = 15;
static const uint32_t kErrorUnreadable = 18;

int messages_due() {
  DWORD now = GetTickCount();
  if (now - g_stream.last_pump < kPumpInterval) return 0;
  g_stream.last_pump = now;
  return 1;
}

void pump_messages_when_due() {
  if (messages_due()) pump_messages();
}

/* Returns 0, or 1 when a read failed or no further volume could be opened. */
int read_data(HANDLE* holder, void* buffer, uint32_t n) {
  pump_messages_when_due();
  if (*holder != g_stream.archive || *holder == INVALID_HANDLE_VALUE)
    return file_read(*holder, buffer, n);
  uint8_t* out = (uint8_t*)buffer;
  while (n > 0) {
    if (n <= g_stream.remaining) {
      if (file_read(*holder, out, n)) return 1;
      g_stream.remaining -= n;
      return 0;
    }
    if (g_stream.remaining != 0) {
      if (file_read(*holder, out, g_stream.remaining)) return 1;
      out += g_stream.remaining;
      n -= g_stream.remaining;
    }
    g_stream.remaining = 0;
    *holder = open_next_volume();
    if (*holder == INVALID_HANDLE_VALUE) return 1;
  }
  return 0;
}

/* Volumes are opened strictly forward, so a position in a volume already left is refused. */
int seek_data(uint32_t position) {
  while ((uint64_t)position >= (uint64_t)g_stream.earlier_volumes + g_stream.volume_data_size) {
    g_stream.remaining = 0;
    if (open_next_volume() == INVALID_HANDLE_VALUE) {
      if (g_run.options.relaunched_copy) return kErrorGaveUp;
      lstrcpynA(g_run.context.error_file_name, g_run.archive_path, PATH_SIZE);
      return kErrorUnreadable;
    }
  }
  if (position < g_stream.earlier_volumes || g_stream.archive == INVALID_HANDLE_VALUE) {
    lstrcpynA(g_run.context.error_file_name, g_run.archive_path, PATH_SIZE);
    return kErrorUnreadable;
  }
  uint32_t local = position - g_stream.earlier_volumes;
  uint64_t offset = (uint64_t)local + fmt::kVolumeSizeWordSize;
  if (g_stream.volume_counter == 0) offset += g_stream.data_area_position;
  if (offset > 0xFFFFFFFEu) {
    lstrcpynA(g_run.context.error_file_name, g_run.archive_path, PATH_SIZE);
    return kErrorUnreadable;
  }
  file_seek_from_start(g_stream.archive, (uint32_t)offset);
  g_stream.remaining = g_stream.volume_data_size - local;
  return 0;
}

/* Puts the volume suffix for counter in place of path's extension (from its last '.' when no
   backslash follows it), or appends it. Returns 0, or 1 when the name would not fit. */
int volume_file_name(char* path, uint32_t counter) {
  char suffix[16];
  int suffix_len = wsprintfA(suffix, fmt::kVolumeSuffixFormat, (int)counter);
  char* dot = strrchr(path, '.');
  if (!dot || strchr(dot, '\\')) dot = path + lstrlenA(path);
  if ((dot - path) + suffix_len >= PATH_SIZE) return 1;
  memcpy(dot, suffix, (size_t)suffix_len + 1);
  return 0;
}

static void pump_between_chunks() { pump_messages_when_due(); }

/* 1 when the open volume is the one the archive vouches for: the archive lists no volume
   digests (written before they existed), or the SHA-256 of the whole file is the one listed
   for the volume's number. A system without a SHA-256 provider (the 95 line, NT 4 and 2000
   before the AES provider) cannot check, and reads the volume as if the archive had no
   digests, so that its setups still install there. Costs one more read of the volume. Leaves
   the file after its size word. */
static int volume_matches_digest(HANDLE volume) {
  if (!g_archive.volume_digests) return 1;
  const uint8_t* expected = find_numbered_digest(g_archive.volume_digests,
                                                 g_archive.volume_digests_length,
                                                 (int32_t)g_stream.volume_counter);
  uint8_t digest[fmt::kDigestSize];
  int hashed = expected ? file_sha256(volume, digest, pump_between_chunks) : SHA256_FAILED;
  int ok = hashed == SHA256_UNAVAILABLE ||
           (hashed == SHA256_OK && memcmp(digest, expected, sizeof digest) == 0);
  file_seek_from_start(volume, fmt::kVolumeSizeWordSize);
  return ok;
}

/* Opens the volume named by the archive path and reads its size word. A file that opens but
   whose size word cannot be read, or whose digest is not the archive's, counts as missing: the
   caller asks for the disk again (or fails), so a damaged volume never makes the reader retry
   by itself. Returns the handle or -1. */
static HANDLE open_volume_file() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(g_run.archive_path, &found);  // makes the system look again
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  HANDLE volume = file_open(g_run.archive_path, FILE_READ);
  if (volume == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  uint8_t size_word[fmt::kVolumeSizeWordSize];
  if (file_read(volume, size_word, sizeof size_word) || !volume_matches_digest(volume)) {
    file_close(volume);
    return INVALID_HANDLE_VALUE;
  }
  g_stream.volume_data_size = g_stream.remaining = fmt::get_u32(size_word);
  return volume;
}

/* Asks for the disk of the volume now named by the archive path. Returns 1 to look again, 0
   when the user gave up (error 15, navigation result Exit, installation aborted, cancelled). */
static int ask_for_disk() {
  char message[1024];
  format_message(message, sizeof message, get_text(fmt::GRP_GENERAL, kInsertDiskText), 0,
                 (int)g_stream.volume_counter + 1);
  if (show_message(message, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) return 1;
  if (!ask_yes_no(kCancelQuestion, 0)) return 1;
  g_run.navigation_result = NAV_EXIT;
  g_run.context.error_state = kErrorGaveUp;
  if (g_frame_seams.abort_installation) g_frame_seams.abort_installation();
  g_run.cancelled = 1;
  return 0;
}

HANDLE open_next_volume() {
  file_close(g_stream.archive);
  g_stream.archive = INVALID_HANDLE_VALUE;
  g_stream.volume_counter++;
  g_stream.earlier_volumes += g_stream.volume_data_size;
  g_stream.volume_data_size = 0;
  g_stream.remaining = 0;
  if (volume_file_name(g_run.archive_path, g_stream.volume_counter)) return INVALID_HANDLE_VALUE;
  for (;;) {
    HANDLE volume = open_volume_file();
    if (volume != INVALID_HANDLE_VALUE) {
      g_stream.archive = volume;
      return volume;
    }
    if (!g_run.options.relaunched_copy || !ask_for_disk()) return INVALID_HANDLE_VALUE;
  }
}

// ---- Streaming extraction ------------------------------------------------------------------

// Kept from one file to the next: the buffers, the inflate state (reset for each stream) and
// the blocks bzip2 allocates (its 3.6 MB work area above all), which each file would otherwise
// allocate, touch and free again. release_decoders gives them back.
static const int kKeptBlocks = 3;
struct Decoders {
  int busy;  // an extraction is running (a message handled during a read may end the run)
  uint8_t* input;
  uint8_t* output;
  z_stream inflater;
  int inflater_ready;
  void* blocks[kKeptBlocks];  // freed by bzip2, kept for its next stream
  uint32_t block_sizes[kKeptBlocks];
};
static Decoders g_decoders;

struct Extraction {
  HANDLE output;
  HANDLE* holder;
  uint32_t remaining;  // stream bytes not yet read
  uint32_t limit;      // the most bytes the output may receive
  uint64_t count;      // 64 bits: a stream may decode to more than 4 GiB before it is stopped
  uint32_t sum;
  uint8_t* input;
  uint8_t* output_buffer;
};

static void set_status(uint32_t status_class, int library_code) {
  g_archive.decompression_status = status_class | ((uint32_t)library_code & 0xFF);
}

/* Reads the next input chunk. Returns 0 with *got bytes (0 when no input is left) or 3. */
static int next_chunk(Extraction* x, uint32_t* got) {
  uint32_t n = x->remaining < kInputChunk ? x->remaining : kInputChunk;
  *got = 0;
  if (n == 0) return EXTRACT_OK;
  if (read_data(x->holder, x->input, n)) return EXTRACT_READ_ERROR;
  x->remaining -= n;
  *got = n;
  return EXTRACT_OK;
}

/* Writes the n decoded bytes of the output buffer, adding them to the count and the sum. Bytes
   past the limit are never written: a small stream can decode to any size, so a stream longer
   than its record says ends the decode at once. */
static int flush_output(Extraction* x, uint32_t n) {
  if (n == 0) return EXTRACT_OK;
  if (x->count + n > x->limit) return EXTRACT_TOO_LONG;
  int rc = file_write(x->output, x->output_buffer, n);
  if (rc != 0) {
    DWORD error = GetLastError();
    if (rc == 3 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
      return EXTRACT_DISK_FULL;
    return EXTRACT_WRITE_ERROR;
  }
  x->sum = fmt::checksum_update(x->sum, x->output_buffer, n);
  x->count += n;
  return EXTRACT_OK;
}

static int library_failure(int out_of_memory) {
  return out_of_memory ? EXTRACT_NO_MEMORY : EXTRACT_BAD_DATA;
}

/* The inflate state for a new stream: made once, reset for every further stream. The stream's
   own Adler-32 is not computed: the size and checksum of the record vouch for the contents, and
   a second sum over every byte would cost as much as the copy of a stored block. Returns the
   zlib result. */
static int start_inflater() {
  z_stream* zs = &g_decoders.inflater;
  int zr = Z_OK;
  if (g_decoders.inflater_ready) {
    zr = inflateReset(zs);
    if (zr != Z_OK) {
      inflateEnd(zs);
      g_decoders.inflater_ready = 0;
    }
  }
  if (!g_decoders.inflater_ready) {
    memset(zs, 0, sizeof *zs);
    zr = inflateInit_(zs, kZlibVersion, (int)sizeof(z_stream));
    g_decoders.inflater_ready = zr == Z_OK;
  }
  if (zr == Z_OK) inflateValidate(zs, 0);
  return zr;
}

/* Returns an ExtractResult. Once the input is used up, Z_FINISH must end the stream: a stream
   cut short ends with Z_BUF_ERROR instead of waiting for input that never comes. */
static int inflate_stream(Extraction* x) {
  int zr = start_inflater();
  if (zr != Z_OK) {
    set_status(STATUS_EXTRACT_INFLATE_INIT, zr);
    return library_failure(zr == Z_MEM_ERROR);
  }
  z_stream& zs = g_decoders.inflater;
  zs.avail_in = 0;
  int rc = EXTRACT_OK, finishing = 0;
  for (;;) {
    if (zs.avail_in == 0 && !finishing) {
      uint32_t got;
      rc = next_chunk(x, &got);
      if (rc) break;
      zs.next_in = x->input;
      zs.avail_in = got;
      if (got == 0) finishing = 1;
    }
    zs.next_out = x->output_buffer;
    zs.avail_out = kOutputBuffer;
    zr = inflate(&zs, finishing ? Z_FINISH : Z_NO_FLUSH);
    rc = flush_output(x, kOutputBuffer - zs.avail_out);
    if (rc) break;
    if (zr == Z_STREAM_END) break;
    if (zr != Z_OK) {
      set_status(STATUS_EXTRACT_INFLATE, zr);
      rc = library_failure(zr == Z_MEM_ERROR);
      break;
    }
  }
  if (rc == EXTRACT_OK) g_archive.decompression_status = 0;
  return rc;
}

// bzip2's allocator: each block carries its size in front, so that a block freed by bzip2 can
// be kept and handed out again for a request it covers.
static const uint32_t kBlockHeader = 8;

static void* bzip2_allocate(void*, int items, int size) {
  uint64_t n = (uint64_t)(uint32_t)items * (uint32_t)size;
  if (items <= 0 || size <= 0 || n > 0x7FFFFFF0u) return 0;
  int best = -1;
  for (int i = 0; i < kKeptBlocks; i++) {
    if (g_decoders.blocks[i] && g_decoders.block_sizes[i] >= n &&
        (best < 0 || g_decoders.block_sizes[i] < g_decoders.block_sizes[best]))
      best = i;
  }
  uint8_t* block;
  if (best >= 0) {
    block = (uint8_t*)g_decoders.blocks[best];
    g_decoders.blocks[best] = 0;
  } else {
    if (!allocate((size_t)n + kBlockHeader, &block)) return 0;
    uint32_t length = (uint32_t)n;
    memcpy(block, &length, sizeof length);
  }
  return block + kBlockHeader;
}

/* Keeps the block in a free place, or in place of a smaller kept one. */
static void bzip2_free(void*, void* address) {
  if (!address) return;
  uint8_t* block = (uint8_t*)address - kBlockHeader;
  uint32_t length;
  memcpy(&length, block, sizeof length);
  int smallest = 0;
  for (int i = 0; i < kKeptBlocks; i++) {
    if (!g_decoders.blocks[i]) {
      smallest = i;
      break;
    }
    if (g_decoders.block_sizes[i] < g_decoders.block_sizes[smallest]) smallest = i;
  }
  void* given_back = block;
  if (!g_decoders.blocks[smallest] || g_decoders.block_sizes[smallest] < length) {
    given_back = g_decoders.blocks[smallest];
    g_decoders.blocks[smallest] = block;
    g_decoders.block_sizes[smallest] = length;
  }
  mem_release(&given_back);
}

void release_decoders() {
  if (g_decoders.busy) return;  // the extraction in progress still uses them
  release(&g_decoders.input);
  release(&g_decoders.output);
  if (g_decoders.inflater_ready) inflateEnd(&g_decoders.inflater);
  g_decoders.inflater_ready = 0;
  for (int i = 0; i < kKeptBlocks; i++) mem_release(&g_decoders.blocks[i]);
}

/* Returns an ExtractResult. A call that neither consumes input nor produces output after the
   input is used up means the stream was cut short (status low byte BZ_UNEXPECTED_EOF). */
static int bunzip_stream(Extraction* x) {
  bz_stream bs;
  memset(&bs, 0, sizeof bs);
  bs.bzalloc = bzip2_allocate;
  bs.bzfree = bzip2_free;
  int br = BZ2_bzDecompressInit(&bs, 0, 0);
  if (br != BZ_OK) {
    set_status(STATUS_EXTRACT_BZIP2_INIT, br);
    return library_failure(br == BZ_MEM_ERROR);
  }
  int rc = EXTRACT_OK;
  for (;;) {
    if (bs.avail_in == 0) {
      uint32_t got;
      rc = next_chunk(x, &got);
      if (rc) break;
      bs.next_in = (char*)x->input;
      bs.avail_in = got;
    }
    uint32_t in_before = bs.avail_in;
    bs.next_out = (char*)x->output_buffer;
    bs.avail_out = kOutputBuffer;
    br = BZ2_bzDecompress(&bs);
    uint32_t produced = kOutputBuffer - bs.avail_out;
    rc = flush_output(x, produced);
    if (rc) break;
    if (br == BZ_STREAM_END) break;
    if (br != BZ_OK) {
      set_status(STATUS_EXTRACT_BZIP2, br);
      rc = library_failure(br == BZ_MEM_ERROR);
      break;
    }
    if (produced == 0 && bs.avail_in == in_before && x->remaining == 0) {
      set_status(STATUS_EXTRACT_BZIP2, BZ_UNEXPECTED_EOF);
      rc = EXTRACT_BAD_DATA;
      break;
    }
  }
  BZ2_bzDecompressEnd(&bs);
  return rc;
}

/* A failure to read the method byte is a read error (3), like any later read. */
int extract_to_file(HANDLE output, HANDLE* holder, uint32_t stored, uint32_t limit, uint32_t* count,
                    uint32_t* sum) {
  if (count) *count = 0;
  if (sum) *sum = 0;
  uint8_t method;
  if (read_data(holder, &method, 1)) return EXTRACT_READ_ERROR;
  Extraction x;
  memset(&x, 0, sizeof x);
  x.output = output;
  x.holder = holder;
  x.limit = limit;
  if (stored == 0) {
    uint32_t size = file_size(*holder), position = file_position(*holder);
    x.remaining = size > position ? size - position : 0;
  } else {
    x.remaining = stored - 1;
  }
  if (x.remaining == 0) return EXTRACT_OK;
  if (method != fmt::kMethodDeflate && method != fmt::kMethodBzip2) return EXTRACT_BAD_DATA;
  if ((!g_decoders.input && !allocate(kInputChunk, &g_decoders.input)) ||
      (!g_decoders.output && !allocate(kOutputBuffer, &g_decoders.output)))
    return EXTRACT_NO_MEMORY;
  x.input = g_decoders.input;
  x.output_buffer = g_decoders.output;
  g_decoders.busy = 1;
  int rc = method == fmt::kMethodDeflate ? inflate_stream(&x) : bunzip_stream(&x);
  g_decoders.busy = 0;
  if (count) *count = (uint32_t)x.count;  // never above the limit
  if (sum) *sum = x.sum;
  return rc;
}
