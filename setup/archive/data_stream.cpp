// Reads from the file data area: plain reads of other files, and reads on the archive handle
// that run on from one data volume into the next. Owns g_stream. Every read counts against a
// budget after which pending window messages are processed, so long reads keep the window
// alive.
#include "archive/data_stream.h"

#include <string.h>

#include "archive/file_io.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "frame/run_state.h"
#include "wizard/pump.h"

StreamState g_stream = {0, 0, 0, 0, 0, INVALID_HANDLE_VALUE, 0};

static const int32_t kPumpInterval = 4096;

static void count_against_pump_budget(uint32_t n) {
  if ((int64_t)g_stream.pump_budget - (int64_t)n > 0) {
    g_stream.pump_budget -= (int32_t)n;
    return;
  }
  g_stream.pump_budget = kPumpInterval;
  pump_messages();
}

/* Returns 0, or 1 when a read failed or no further volume could be opened. */
int read_data(HANDLE* holder, void* buffer, uint32_t n) {
  count_against_pump_budget(n);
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

/* Closes the open volume and opens the next one beside the setup file. A volume that opens but
   whose size word cannot be read counts as missing. Returns the new archive handle, or -1. */
HANDLE open_next_volume() {
  file_close(g_stream.archive);
  g_stream.archive = INVALID_HANDLE_VALUE;
  g_stream.volume_counter++;
  g_stream.earlier_volumes += g_stream.volume_data_size;
  g_stream.volume_data_size = 0;
  g_stream.remaining = 0;
  if (volume_file_name(g_run.archive_path, g_stream.volume_counter)) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(g_run.archive_path, &found);  // makes the system look again
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  HANDLE volume = file_open(g_run.archive_path, FILE_READ);
  if (volume == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  uint8_t size_word[fmt::kVolumeSizeWordSize];
  if (file_read(volume, size_word, sizeof size_word)) {
    file_close(volume);
    return INVALID_HANDLE_VALUE;
  }
  g_stream.volume_data_size = g_stream.remaining = fmt::get_u32(size_word);
  g_stream.archive = volume;
  return volume;
}
