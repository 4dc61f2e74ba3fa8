// Loading system DLLs by their full path in the system folder.
#include "frame/system_library.h"
#include <string.h>

HMODULE load_system_library(const char* name) {
  char path[MAX_PATH];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  if (path[n - 1] != '\\') path[n++] = '\\';
  size_t name_length = strlen(name);
  if (n + name_length >= MAX_PATH) return 0;
  memcpy(path + n, name, name_length + 1);
  return LoadLibraryA(path);
}
