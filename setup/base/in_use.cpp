// The in-use test: a file that exists but cannot be opened for reading and writing is held by
// another program. Read-only files are tested with the attribute cleared, then get it back.
#include "base/in_use.h"

#include <windows.h>
#include <errno.h>
#include <io.h>

#include "base/missing_folders.h"

static int cannot_open_for_writing(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  return 0;
}

int in_use(const char* path) {
  DWORD attributes = lookup_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  if (_access(path, 2) == 0) return cannot_open_for_writing(path);
  if (errno != EACCES) return 0;
  // Read-only: clear the attribute for the test.
  SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (_access(path, 2) != 0 && errno == EACCES) return 1;  // the attribute stays cleared
  int result = cannot_open_for_writing(path);
  SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_READONLY);
  return result;
}
