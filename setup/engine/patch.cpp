// Binary patch application: reads a patch record's instruction and literal sections, rebuilds
// the new file from base bytes and literals into a ".$AA" file beside the base's temporary
// file, verifies size and checksum and puts it in the base's place. Every operand, literal and
// base range is checked against its section or the base file before it is used: a damaged or
// hostile patch ends with an error state, never with a read outside a buffer.
#include "engine/patch.h"

#include <string.h>

#include "archive/container.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "download/downloads.h"
#include "engine/extraction.h"
#include "base/file_list.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "format/patch_format.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "base/seams.h"

static const char kOutputExtension[] = ".$AA";
static const uint32_t kOutputBufferSize = 32768;
static const uint32_t kProgressUnit = 10000;

static int leaving() { return g_run.navigation_result == NAV_EXIT; }

// ---- Sections ----------------------------------------------------------------------------------

/* Reads n bytes of the record's stored contents. Returns 0, 18 read failed, 31 past the end of
   the stored contents. */
static int read_stored(HANDLE* holder, uint32_t* left, void* buffer, uint32_t n) {
  if (n > *left) return ERR_INVALID_DATA;
  if (read_data(holder, buffer, n)) return ERR_READ;
  *left -= n;
  return 0;
}

/* A u16 or u32 length field. */
static int read_length(HANDLE* holder, uint32_t* left, int wide, uint32_t* value) {
  uint8_t raw[4];
  int rc = read_stored(holder, left, raw, wide ? 4 : 2);
  if (rc == 0) *value = wide ? fmt::get_u32(raw) : fmt::get_u16(raw);
  return rc;
}

/* Turns a failure into the section result: the archive path becomes the error file name. */
static int section_failure(int rc) {
  if (!(rc == ERR_READ && leaving()) && rc != ERR_MEMORY && g_run.context.error_file_name)
    copy_bounded(g_run.context.error_file_name, g_run.archive_path, PATH_SIZE);
  return rc;
}

int read_section(HANDLE* holder, uint32_t* left, uint32_t limit, uint8_t** buffer,
                 uint32_t* length) {
  *buffer = 0;
  *length = 0;
  uint8_t flags;
  uint32_t size = 0, packed = 0;
  int rc = read_stored(holder, left, &flags, 1);
  if (rc == 0) rc = read_length(holder, left, flags & fmt::PS_LONG_LENGTH, &size);
  if (rc) return section_failure(rc);
  if (size == 0) return 0;
  if (size > limit) return section_failure(ERR_INVALID_DATA);
  int compressed = flags & fmt::PS_COMPRESSED;
  if (compressed) {
    rc = read_length(holder, left, flags & fmt::PS_LONG_PACKED_LENGTH, &packed);
    // A packed length of 0 would make the decoder read to the end of the file.
    if (rc == 0 && (packed == 0 || packed > *left)) rc = ERR_INVALID_DATA;
  } else if (size > *left) {
    rc = ERR_INVALID_DATA;
  }
  if (rc) return section_failure(rc);
  // Zero-filled, so a stream that decodes short leaves defined bytes behind.
  if (!allocate_zeroed(size, buffer)) return ERR_MEMORY;
  if (compressed) {
    int decoded = decompress_to_memory(*buffer, holder, size, packed);
    *left -= packed;
    if (decoded == EXTRACT_NO_MEMORY)
      rc = ERR_MEMORY;
    else if (decoded == EXTRACT_BAD_DATA)
      rc = ERR_INVALID_DATA;
    else if (decoded)
      rc = ERR_READ;
  } else {
    rc = read_stored(holder, left, *buffer, size);
  }
  if (rc) {
    release(buffer);
    return section_failure(rc);
  }
  *length = size;
  return 0;
}

// ---- Progress ----------------------------------------------------------------------------------

uint32_t patch_units(uint32_t file_size) { return (file_size + kProgressUnit) / kProgressUnit; }

uint32_t patch_percentage(uint32_t written, uint32_t units, uint32_t start, uint32_t end) {
  if (units == 0) return start;
  return start + ((written + kProgressUnit) / kProgressUnit) * (end - start) / units;
}

// ---- Output --------------------------------------------------------------------------------------

struct PatchOutput {
  HANDLE file;
  char name[PATH_SIZE];
  uint8_t* buffer;   // kOutputBufferSize
  uint32_t used;     // bytes waiting in the buffer
  uint32_t count;    // bytes written to the file
  uint32_t sum;      // their checksum
  uint32_t limit;    // the record's file size: the output never grows past it
};

/* Creates base_path with ".$AA" with CREATE_NEW, raising the last character while the name is
   taken. Returns 1, or 0 after error 17 (out->name is then empty unless a name was formed). */
static int create_output(PatchOutput* out, const char* base_path) {
  copy_bounded(out->name, base_path, PATH_SIZE);
  int formed = replace_extension(out->name, kOutputExtension);
  while (formed) {
    out->file = CreateFileA(out->name, GENERIC_WRITE, 0, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    if (out->file != INVALID_HANDLE_VALUE) return 1;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    formed = raise_last_character(out->name);
  }
  set_error(ERR_CREATE, out->name[0] ? out->name : base_path);
  out->name[0] = 0;
  return 0;
}

/* Writes the buffered bytes, counting and summing them first. Returns 0, 19 or 20. */
static int flush_output(PatchOutput* out) {
  if (out->used == 0) return 0;
  out->sum = fmt::checksum_update(out->sum, out->buffer, out->used);
  out->count += out->used;
  int rc = file_write(out->file, out->buffer, out->used);
  out->used = 0;
  if (rc == 0) return 0;
  DWORD error = GetLastError();
  if (rc == 3 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ERR_DISK_FULL;
  return ERR_WRITE;
}

/* Appends n bytes, writing each full buffer. Returns 0, 19, 20, or 21 when the output would
   pass the record's file size (a few hundred bytes of instructions can copy without end). */
static int append_output(PatchOutput* out, const uint8_t* p, uint32_t n) {
  if ((uint64_t)out->count + out->used + n > out->limit) return ERR_DATA;
  while (n > 0) {
    uint32_t room = kOutputBufferSize - out->used;
    uint32_t take = n < room ? n : room;
    memcpy(out->buffer + out->used, p, take);
    out->used += take;
    p += take;
    n -= take;
    if (out->used == kOutputBufferSize) {
      int rc = flush_output(out);
      if (rc) return rc;
    }
  }
  return 0;
}

// ---- Applying --------------------------------------------------------------------------------

struct PatchRun {
  HANDLE base;
  uint32_t base_size;
  uint8_t* instructions;
  uint32_t instructions_length;
  uint8_t* literals;
  uint32_t literals_length;
  uint8_t* copy_buffer;  // fmt::kMaxCopy
};

/* Sets the error state of a failed append: the size error names the target, as a wrong size
   found afterwards would; write errors name the output. Returns rc. */
static int output_failure(int rc, const PatchOutput* out) {
  set_error((uint32_t)rc, rc == ERR_DATA ? g_run.target_path : out->name);
  return rc;
}

/* Carries out the instructions. Returns 0 or an error state whose file name it has set. */
static int run_instructions(PatchRun* run, PatchOutput* out, const uint8_t* record,
                            uint32_t start, uint32_t end) {
  uint32_t units = patch_units(record_file_size(record));
  uint32_t ip = 0, lp = 0;
  int64_t cursor = 0;
  while (ip < run->instructions_length) {
    fmt::PatchOp op;
    uint32_t used = fmt::decode_operation(run->instructions + ip, run->instructions_length - ip, &op);
    if (used == 0) {
      set_error(ERR_INVALID_DATA, g_run.archive_path);
      return ERR_INVALID_DATA;
    }
    ip += used;
    if (op.literals) {
      if (run->literals_length == 0) {
        set_error(ERR_WRITE, out->name);
        return ERR_WRITE;
      }
      if (op.literals > run->literals_length - lp) {
        set_error(ERR_INVALID_DATA, g_run.archive_path);
        return ERR_INVALID_DATA;
      }
      int rc = append_output(out, run->literals + lp, op.literals);
      lp += op.literals;
      if (rc) return output_failure(rc, out);
    }
    if (op.copy) {
      int64_t from = fmt::copy_source(cursor, op.distance, op.copy, run->base_size);
      if (from < 0 || file_seek_from_start(run->base, (uint32_t)from) != (uint32_t)from ||
          file_read(run->base, run->copy_buffer, op.copy)) {
        set_error(ERR_READ, g_run.target_path);
        return ERR_READ;
      }
      cursor = from + op.copy;
      int rc = append_output(out, run->copy_buffer, op.copy);
      if (rc) return output_failure(rc, out);
    }
    if (start != end) {
      uint32_t percent = patch_percentage(out->count, units, start, end);
      if (percent != g_progress.percentage) set_percentage(percent);
    }
  }
  int rc = flush_output(out);
  if (rc) set_error((uint32_t)rc, out->name);
  return rc;
}

/* Reads both sections from the record's download or the archive handle. Returns 0 or an error
   state (set unless the user is leaving). */
static int read_sections(PatchRun* run, const uint8_t* record, uint32_t start) {
  HANDLE download = INVALID_HANDLE_VALUE, holder;
  if (record_flags(record) & fmt::FF_DOWNLOAD) {
    download = fetch_download(record, start, start);
    if (download == INVALID_HANDLE_VALUE) return g_run.context.error_state ? (int)g_run.context.error_state : ERR_OPEN;
    holder = download;
  } else {
    holder = g_stream.archive;
  }
  // Every operation makes at least one byte of the new file and takes at most
  // kMaxOperationSize bytes, and no more literals can be used than the file has bytes: larger
  // sections are damaged, and are refused before memory is taken for them.
  uint32_t file_size = record_file_size(record);
  uint64_t most = (uint64_t)file_size * fmt::kMaxOperationSize;
  uint32_t left = record_stored_size(record);
  int rc = read_section(&holder, &left, most > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)most,
                        &run->instructions, &run->instructions_length);
  if (rc == 0) rc = read_section(&holder, &left, file_size, &run->literals, &run->literals_length);
  file_close(download);
  if (rc && !(rc == ERR_READ && leaving())) g_run.context.error_state = (uint32_t)rc;
  return rc;
}

int apply_patch(const uint8_t* record, const char* base_path, uint32_t start, uint32_t end) {
  PatchRun run;
  memset(&run, 0, sizeof run);
  PatchOutput out;
  memset(&out, 0, sizeof out);
  out.file = INVALID_HANDLE_VALUE;
  out.limit = record_file_size(record);
  int rc = 0;

  run.base = file_open(base_path, FILE_READ);
  if (run.base == INVALID_HANDLE_VALUE) {
    set_error(ERR_OPEN, base_path);
    return 0;
  }
  run.base_size = file_size(run.base);
  if (!create_output(&out, base_path)) rc = ERR_CREATE;
  if (rc == 0 && !allocate(kOutputBufferSize, &out.buffer)) rc = ERR_MEMORY;
  if (rc == 0) rc = read_sections(&run, record, start);
  if (rc == 0 && !allocate(fmt::kMaxCopy, &run.copy_buffer)) rc = ERR_MEMORY;
  if (rc == ERR_MEMORY) set_error(ERR_MEMORY, 0);
  if (rc == 0) rc = run_instructions(&run, &out, record, start, end);
  file_close(run.base);
  run.base = INVALID_HANDLE_VALUE;

  if (rc == 0) set_record_file_times(out.file, record);
  file_close(out.file);
  out.file = INVALID_HANDLE_VALUE;
  release(&out.buffer);
  release(&run.copy_buffer);
  release(&run.instructions);
  release(&run.literals);

  if (rc == 0 && (out.count != record_file_size(record) || out.sum != record_checksum(record)) &&
      !ask_data_error())
    rc = ERR_DATA;
  if (rc == 0) {
    DeleteFileA(base_path);
    if (!MoveFileA(out.name, base_path)) {
      set_error(ERR_CREATE, out.name);
      rc = ERR_CREATE;
    }
  }
  if (rc && out.name[0]) DeleteFileA(out.name);
  return rc == 0;
}
