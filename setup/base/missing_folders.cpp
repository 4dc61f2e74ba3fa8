// The folder known to be missing (see missing_folders.h). One folder is remembered: the files of
// a list lie below one install folder, so on a fresh installation one is enough.
#include "base/missing_folders.h"

#include <string.h>

// Target paths hold up to 520 bytes.
static const size_t kFolderSize = 520;

struct MissingFolders {
  int active;
  char folder[kFolderSize];  // without a trailing backslash; empty when none is known
};
static MissingFolders g_missing = {0, {0}};

void missing_folders_begin() {
  g_missing.active = 1;
  g_missing.folder[0] = 0;
}

void missing_folders_end() {
  g_missing.active = 0;
  g_missing.folder[0] = 0;
}

/* Paths whose text is not simply a walk down from the root (".", "..", doubled or forward
   separators) are always looked up: a text prefix would not tell what lies below what. */
static int plain_path(const char* path) {
  if (strchr(path, '/')) return 0;
  for (const char* p = strchr(path, '\\'); p; p = strchr(p + 1, '\\')) {
    if (p > path + 1 && p[-1] == '\\') return 0;
    if (p[1] == '.' && (p[2] == '\\' || p[2] == 0 || (p[2] == '.' && (p[3] == '\\' || p[3] == 0))))
      return 0;
  }
  return 1;
}

/* 1 when path lies strictly below folder. */
static int below(const char* path, const char* folder) {
  size_t n = strlen(folder);
  return n > 0 && _strnicmp(path, folder, n) == 0 && path[n] == '\\';
}

int known_missing(const char* path) {
  return g_missing.active && g_missing.folder[0] && plain_path(path) && below(path, g_missing.folder);
}

void note_folder_made(const char* folder) {
  if (!g_missing.folder[0]) return;
  if (_stricmp(folder, g_missing.folder) == 0 || below(folder, g_missing.folder) || !plain_path(folder))
    g_missing.folder[0] = 0;
}

/* Length of the part of path before its last backslash when that part is a folder below a
   root (C:\A of C:\A\B, not C:\ or \\server\share); 0 otherwise. */
static size_t parent_length(const char* path, size_t n) {
  size_t i = n;
  while (i > 0 && path[i - 1] != '\\') i--;
  if (i < 2) return 0;
  size_t parent = i - 1;
  if (parent <= 2 && path[1] == ':') return 0;  // the drive root
  if (path[0] == '\\' && path[1] == '\\') {
    // \\server\share is a root: a parent needs a further backslash after the share.
    const char* share = strchr(path + 2, '\\');
    const char* after = share ? strchr(share + 1, '\\') : 0;
    if (!after || (size_t)(after - path) >= parent) return 0;
  }
  return parent;
}

/* The system said path's folder is not there: remember the topmost folder of its path that is
   missing. */
static void remember_missing(const char* path) {
  if (!g_missing.active || !plain_path(path)) return;
  char folder[kFolderSize];
  size_t n = strlen(path);
  if (n >= sizeof folder) return;
  memcpy(folder, path, n + 1);
  n = parent_length(folder, n);
  if (n == 0) return;
  folder[n] = 0;
  for (;;) {
    size_t up = parent_length(folder, n);
    if (up == 0) break;
    folder[up] = 0;
    DWORD attributes = GetFileAttributesA(folder);
    DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
    folder[up] = '\\';
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) break;
    n = up;
    folder[n] = 0;
  }
  memcpy(g_missing.folder, folder, n + 1);
}

DWORD lookup_attributes(const char* path) {
  if (known_missing(path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_PATH_NOT_FOUND) {
    remember_missing(path);
    SetLastError(ERROR_PATH_NOT_FOUND);
  }
  return attributes;
}

BOOL lookup_attributes_ex(const char* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  if (known_missing(path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  BOOL found = GetFileAttributesExA(path, GetFileExInfoStandard, data);
  if (!found && GetLastError() == ERROR_PATH_NOT_FOUND) {
    remember_missing(path);
    SetLastError(ERROR_PATH_NOT_FOUND);
  }
  return found;
}
