// File and memory helpers: thin wrappers over the Win32 file calls and the C run-time heap,
// plus the creation of unique temporary files. Every subsystem that touches files uses them.
#include "base/file_io.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include "base/missing_folders.h"
#include "base/path_helpers.h"
#include "base/run_state.h"
#include "format/checksum.h"

static const uint32_t kChecksumPiece = 16384;
static const DWORD kOpenAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
static const DWORD kOpenShare[3] = {FILE_SHARE_READ, 0, FILE_SHARE_READ};

HANDLE file_open(const char* path, int mode) {
  if (mode < FILE_READ || mode > FILE_READ_WRITE) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, kOpenAccess[mode], kOpenShare[mode], NULL, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, NULL);
}

HANDLE file_create(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

int file_read(HANDLE file, void* buffer, uint32_t n) {
  DWORD got = 0;
  if (!ReadFile(file, buffer, n, &got, NULL)) return 1;
  return got == n ? 0 : 1;
}

int file_write(HANDLE file, const void* buffer, uint32_t n) {
  DWORD written = 0;
  if (!WriteFile(file, buffer, n, &written, NULL)) return 2;
  return written == n ? 0 : 3;
}

uint32_t file_position(HANDLE file) { return SetFilePointer(file, 0, NULL, FILE_CURRENT); }

uint32_t file_seek_from_start(HANDLE file, uint32_t n) {
  return SetFilePointer(file, (LONG)n, NULL, FILE_BEGIN);
}

uint32_t file_seek_from_current(HANDLE file, int32_t n) {
  return SetFilePointer(file, n, NULL, FILE_CURRENT);
}

uint32_t file_seek_from_end(HANDLE file, int32_t n) {
  return SetFilePointer(file, n, NULL, FILE_END);
}

uint32_t file_size(HANDLE file) { return GetFileSize(file, NULL); }

void file_close(HANDLE file) {
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

/* Tries the numbers 1..998. CREATE_NEW makes the existence test and the creation one step, so a
   file planted under a predictable name is never opened and written through. Names that would
   not fit into the 260-byte buffer are refused. */
HANDLE unique_temp_file(char* buffer, const char* pattern) {
  char folder[PATH_SIZE];
  DWORD len = GetTempPathA(PATH_SIZE, folder);
  if (len == 0 || len >= PATH_SIZE - 1) return INVALID_HANDLE_VALUE;
  if (folder[len - 1] != '\\') {
    folder[len++] = '\\';
    folder[len] = 0;
  }
  for (int n = 1; n <= 998; n++) {
    char name[1024];  // wsprintfA writes at most 1024 characters
    int name_len = wsprintfA(name, pattern, n);
    if (name_len < 0 || len + (DWORD)name_len >= PATH_SIZE) return INVALID_HANDLE_VALUE;
    memcpy(buffer, folder, len);
    memcpy(buffer + len, name, (size_t)name_len + 1);
    HANDLE h = CreateFileA(buffer, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) return h;
  }
  return INVALID_HANDLE_VALUE;
}

/* A request for 0 bytes still gets a (1-byte) block, so "obtained" always means a pointer. */
int mem_allocate(size_t n, void** out) {
  if (n == 0) n = 1;
  void* p = malloc(n);
  if (!p) {
    _heapmin();
    p = malloc(n);
  }
  *out = p;
  return p != NULL;
}

int mem_allocate_zeroed(size_t n, void** out) {
  if (n == 0) n = 1;
  void* p = calloc(1, n);
  if (!p) {
    _heapmin();
    p = calloc(1, n);
  }
  *out = p;
  return p != NULL;
}

void mem_release(void** holder) {
  if (*holder) {
    free(*holder);
    *holder = NULL;
  }
}

// ---- Existence, checksums and folders -------------------------------------------------------

int file_exists(const char* path) {
  if (known_missing(path)) return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return 1;
}

uint32_t file_checksum(HANDLE file) {
  uint32_t size = file_size(file), position = file_position(file);
  uint32_t left = size > position ? size - position : 0;
  uint8_t* buffer;
  if (!allocate(kChecksumPiece, &buffer)) return 0;  // allocate retries once itself
  uint32_t sum = 0;
  while (left > 0) {
    uint32_t n = left < kChecksumPiece ? left : kChecksumPiece;
    if (file_read(file, buffer, n)) break;
    sum = fmt::checksum_update(sum, buffer, n);
    left -= n;
  }
  release(&buffer);
  return sum;
}

/* Makes folder the current directory, creating it first when that fails. Returns 1 when it
   is the current directory afterwards. */
static int enter_folder(const char* folder) {
  if (!folder[0]) return 1;
  if (SetCurrentDirectoryA(folder)) return 1;
  if (CreateDirectoryA(folder, 0)) note_folder_made(folder);
  return SetCurrentDirectoryA(folder) ? 1 : 0;
}

int make_folders(const char* path) {
  char work[TARGET_PATH_SIZE];
  if (!copy_bounded(work, path, sizeof work)) return 1;
  char* last = strrchr(work, '\\');
  if (last) last[1] = 0;
  size_t length = strlen(work);

  // Backslashes up to the end of the root do not end a folder of their own.
  size_t first = 0;
  if (length >= 3 && work[1] == ':' && work[2] == '\\') {
    first = 3;
  } else if (work[0] == '\\' && work[1] == '\\') {
    char* server_end = strchr(work + 2, '\\');
    char* share_end = server_end ? strchr(server_end + 1, '\\') : 0;
    first = share_end ? (size_t)(share_end - work) : length;
  }
  int entered_any = 0;
  for (size_t i = first; i < length; i++) {
    if (work[i] != '\\' || i == 0) continue;
    work[i] = 0;
    int ok = enter_folder(work);
    work[i] = '\\';
    if (!ok) return 1;
    entered_any = 1;
  }
  if (!entered_any) {
    // No backslash after the root: the part itself is the only folder.
    if (length > 3 && work[length - 1] == '\\') work[length - 1] = 0;
    if (!enter_folder(work)) return 1;
  }
  return 0;
}

void change_read_only(const char* path, int read_only) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  attributes = read_only ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
  SetFileAttributesA(path, attributes);
}
