// The download list, built by the install driver's preparation and walked by its download
// phase. Fetching is not written yet: a record marked for download fails to open its contents
// (error 16 with the stored file name), and there is no internet handle to close.
#include "download/downloads.h"

#include "archive/archive_state.h"
#include "archive/file_io.h"
#include "engine/file_list.h"
#include "engine/install_driver.h"
#include "format/archive_format.h"
#include "paths/paths.h"

DownloadList g_downloads;

static const uint32_t kErrorOpen = 16;

void add_download(const uint8_t* record) {
  if (!g_downloads.entries) {
    uint32_t capacity = 2 * g_current.file_count + 2;
    if (!allocate_zeroed(sizeof(const uint8_t*) * capacity, &g_downloads.entries)) return;
    g_downloads.capacity = capacity;
    g_downloads.cursor = 0;
    g_downloads.total = g_downloads.done = 0;
  }
  for (uint32_t i = 0; i < g_downloads.cursor; i++)
    if (g_downloads.entries[i] == record) return;
  if (g_downloads.cursor + 1 >= g_downloads.capacity) return;  // the last entry ends the list
  g_downloads.entries[g_downloads.cursor++] = record;
  g_downloads.total += record_stored_size(record);
}

int rewind_downloads() {
  if (!g_downloads.entries) return 0;
  g_downloads.entries[g_downloads.cursor] = 0;
  g_downloads.cursor = 0;
  g_downloads.done = 0;
  return 1;
}

const uint8_t* next_download() {
  if (!g_downloads.entries || g_downloads.cursor >= g_downloads.capacity) return 0;
  const uint8_t* entry = g_downloads.entries[g_downloads.cursor];
  if (entry) g_downloads.cursor++;
  return entry;
}

HANDLE fetch_download(const uint8_t* record, uint32_t start, uint32_t end) {
  set_error(kErrorOpen, record_string(record, fmt::FS_STORED_NAME));
  return INVALID_HANDLE_VALUE;
}

void close_internet() {}
