// The download list, built by the install driver's preparation and walked by its download
// phase, and the fetching of one record's stored contents into the temporary download folder,
// verified before the handle is given out.
#include "download/downloads.h"

#include <string.h>

#include "archive/archive_state.h"
#include "base/file_io.h"
#include "archive/setup_header.h"
#include "download/digest.h"
#include "download/download_folder.h"
#include "base/file_list.h"
#include "base/error_state.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "base/seams.h"

DownloadList g_downloads;

static const uint32_t kAddressSize = 1024;

// ---- The list ----------------------------------------------------------------------------------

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

// ---- Names -------------------------------------------------------------------------------------

int download_address(char* out, uint32_t size, const char* base, int32_t number) {
  char tail[24];
  wsprintfA(tail, "%d.bin", (int)number);
  int fits = copy_bounded(out, base ? base : "", size);
  return append_bounded(out, tail, size) && fits;
}

int is_local_path(const char* a) {
  if (a[0] == '\\' && a[1] == '\\') return 1;
  return a[0] && a[1] == ':' && (a[2] == '\\' || a[2] == '/');
}

int is_file_address(const char* address) {
  static const char kScheme[] = "file://";
  for (int i = 0; kScheme[i]; i++) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != kScheme[i]) return 0;
  }
  return 1;
}

int file_address_path(const char* address, char* out) {
  out[0] = 0;
  char text[PATH_SIZE];
  if (is_file_address(address)) {
    copy_bounded(text, address + 7, PATH_SIZE);
  } else if (is_local_path(address)) {
    copy_bounded(text, address, PATH_SIZE);
    for (char* p = text; *p; p++)
      if (*p == '/') *p = '\\';
    copy_bounded(out, text, PATH_SIZE);
    return 1;
  } else {
    return 0;
  }
  for (char* p = text; *p; p++)
    if (*p == '/') *p = '\\';
  char* drive = strstr(text, ":\\");
  if (!drive || drive == text) return 0;
  copy_bounded(out, drive - 1, PATH_SIZE);
  return 1;
}

/* The local file of a record: the download folder, a backslash, the number and ".bin". */
static int local_file_name(char* out, const uint8_t* record) {
  char leaf[24];
  wsprintfA(leaf, "\\%d.bin", (int)record_data_position(record));
  return copy_bounded(out, g_download_folder, PATH_SIZE) && append_bounded(out, leaf, PATH_SIZE);
}

// ---- Fetching ----------------------------------------------------------------------------------

/* Opens the local file and verifies it. Returns the handle at its start, or -1 (a file that
   fails the verification is closed and deleted, and *refused is set). */
static HANDLE open_verified(const char* local, const uint8_t* record, int* refused) {
  *refused = 0;
  HANDLE file = file_open(local, FILE_READ);
  if (file == INVALID_HANDLE_VALUE) return file;
  if (verify_download(file, record)) return file;
  file_close(file);
  DeleteFileA(local);
  *refused = 1;
  return INVALID_HANDLE_VALUE;
}

HANDLE fetch_download(const uint8_t* record, uint32_t start, uint32_t end) {
  if (create_download_folder()) return INVALID_HANDLE_VALUE;
  char local[PATH_SIZE];
  char address[kAddressSize];
  download_address(address, sizeof address, header_text(fmt::HDR_DOWNLOAD_BASE),
                   record_data_position(record));
  if (!local_file_name(local, record)) {
    set_error(ERR_CREATE, local);
    return INVALID_HANDLE_VALUE;
  }
  int refused;
  HANDLE file = open_verified(local, record, &refused);
  if (file == INVALID_HANDLE_VALUE && !refused) {
    if (!transfer(local, address, record_stored_size(record), start, end)) {
      DeleteFileA(local);  // a partial file must not be found again as fetched
      set_error(ERR_OPEN, address);
      return INVALID_HANDLE_VALUE;
    }
    file = open_verified(local, record, &refused);
    if (file == INVALID_HANDLE_VALUE && !refused) {
      set_error(ERR_OPEN, local);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    set_error(ERR_OPEN, address);
    return INVALID_HANDLE_VALUE;
  }
  set_percentage(end);
  return file;
}
