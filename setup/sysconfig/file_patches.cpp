// File patches of the current data set: the target file by stored name or path text, the
// write position (end of file with an optional line break, a fixed offset, or after a pattern
// found through a sliding window), operation 8 of the extension module, and the write.
#include "sysconfig/file_patches.h"

#include <string.h>

#include "base/file_io.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/seams.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/entry_blocks.h"

static_assert(sizeof(FilePatchCall) == 16, "operation 8 reads four 32-bit fields");

static const uint32_t kMeasureSize = 65500;
static const uint8_t kLineBreak[2] = {'\r', '\n'};

int32_t find_in_window(const uint8_t* window, uint32_t got, int more_follows,
                       const uint8_t* pattern, uint32_t n) {
  if (n == 0 || n > got) return -1;
  uint32_t last = got - n;  // the last start at which the whole pattern fits
  if (more_follows && last > fmt::kPatchWindowStep - 1) last = fmt::kPatchWindowStep - 1;
  for (uint32_t k = 0; k <= last; k++)
    if (window[k] == pattern[0] && memcmp(window + k, pattern, n) == 0) return (int32_t)k;
  return -1;
}

int find_pattern(HANDLE file, const uint8_t* pattern, uint32_t n, uint32_t* position) {
  uint32_t size = file_size(file);
  if (size == INVALID_FILE_SIZE || n == 0) return 0;
  uint8_t* window;
  if (!allocate(fmt::kPatchWindowSize, &window)) return 0;
  uint32_t got = size < fmt::kPatchWindowSize ? size : fmt::kPatchWindowSize;
  uint32_t left = size - got;
  uint32_t start = 0;  // file offset of the window's first byte
  int found = 0;
  if (file_seek_from_start(file, 0) == 0 && file_read(file, window, got) == 0) {
    for (;;) {
      int32_t k = find_in_window(window, got, left != 0, pattern, n);
      if (k >= 0) {
        *position = start + (uint32_t)k + n;
        found = 1;
        break;
      }
      if (left == 0) break;
      // While bytes are left the window is full: keep its second half, read behind it.
      memmove(window, window + fmt::kPatchWindowStep, got - fmt::kPatchWindowStep);
      start += fmt::kPatchWindowStep;
      got -= fmt::kPatchWindowStep;
      uint32_t more = left < fmt::kPatchWindowStep ? left : fmt::kPatchWindowStep;
      if (file_read(file, window + got, more)) break;
      got += more;
      left -= more;
    }
  }
  release(&window);
  return found;
}

int needs_line_break(const uint8_t last[2]) {
  int crlf = last[0] == '\r' && last[1] == '\n';
  int lfcr = last[0] == '\n' && last[1] == '\r';
  return !crlf && !lfcr;
}

/* The write position of a patch in the open file; 0 when the patch is not to be written. */
static int patch_position(HANDLE file, const FilePatch* p, uint32_t* position) {
  if (p->flags & fmt::FPF_APPEND) {
    uint32_t size = file_size(file);
    if (size == INVALID_FILE_SIZE) return 0;
    *position = size;
    if ((p->flags & fmt::FPF_NEW_LINE) && size >= 2) {
      uint8_t last[2];
      if (file_seek_from_start(file, size - 2) == size - 2 && file_read(file, last, 2) == 0 &&
          needs_line_break(last) && file_write(file, kLineBreak, 2) == 0)
        *position = size + 2;
    }
    return 1;
  }
  if (p->position != fmt::kNoPatchPosition) {
    if (p->position < 0) return 0;  // no such offset
    *position = (uint32_t)p->position;
    return 1;
  }
  if (p->pattern_length) return find_pattern(file, p->pattern, p->pattern_length, position);
  return 0;
}

static void apply_patch(const FilePatch* p) {
  named_file_path(p->file);
  const char* path = g_run.target_path;
  if (!path[0]) return;
  uint32_t length = expand_text(0, p->text, kMeasureSize);
  if (length == 0) return;
  uint32_t room = 2 * length + 1;
  char* text;
  if (!allocate_zeroed(room, &text)) return;
  uint32_t got = expand_text(text, p->text, length + 1);
  if (got < length) length = got;

  HANDLE file = file_open(path, FILE_READ_WRITE);
  if (file == INVALID_HANDLE_VALUE && (p->flags & fmt::FPF_APPEND)) file = file_create(path);
  uint32_t position;
  if (file != INVALID_HANDLE_VALUE && length && patch_position(file, p, &position)) {
    // The module may move the write, change the length (0 cancels) and rewrite the text.
    FilePatchCall call = {path, (int32_t)position, text, length};
    call_module(MOD_FILE_PATCH, (uint32_t)(uintptr_t)&call, 0);
    uint32_t n = call.length < room - 1 ? call.length : room - 1;
    position = (uint32_t)call.position;
    if (n && call.position >= 0 && file_seek_from_start(file, position) == position) {
      file_write(file, text, n);
      file_seek_from_end(file, 0);
    }
  }
  if (file != INVALID_HANDLE_VALUE) file_close(file);
  release(&text);
}

void apply_file_patches() {
  if (g_run.context.forced_page_set) return;
  uint32_t length;
  uint8_t* block = entry_block(EB_FILE_PATCHES, &length);
  if (!block || length < fmt::kEntryCountSize) return;
  uint32_t count = fmt::get_u16(block);
  uint32_t offset = fmt::kEntryCountSize;
  for (uint32_t i = 0; i < count; i++) {
    FilePatch patch;
    if (!read_file_patch(block, length, &offset, &patch)) return;
    apply_patch(&patch);
  }
}
