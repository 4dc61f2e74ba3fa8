// Opening documents, folders and web addresses: the shell's "open" verb first, then the open
// command that the registry gives the file type of the document's extension.
#include "sysconfig/open_document.h"

#include <windows.h>
#include <shellapi.h>
#include <string.h>

namespace {

const int kPathSize = 260;
const int kCommandSize = 1024;

int is_web_address(const char* path) {
  return _strnicmp(path, "http://", 7) == 0 || _strnicmp(path, "https://", 8) == 0;
}

// The working folder of path into folder (kPathSize): the path up to its last backslash (a
// drive root keeps its backslash); "" when there is none or it does not fit.
void working_folder(const char* path, char* folder) {
  folder[0] = 0;
  if (is_web_address(path)) return;
  const char* last = strrchr(path, '\\');
  if (!last) return;
  size_t n = (size_t)(last - path);
  if (n == 2 && path[1] == ':') n = 3;
  if (n == 0 || n >= (size_t)kPathSize) return;
  memcpy(folder, path, n);
  folder[n] = 0;
}

// The default value of HKEY_CLASSES_ROOT\name into value (size bytes, terminated), with
// environment variables expanded when it is stored as such. Returns 1, or 0 when the key
// cannot be opened or has no text value.
int read_class_default(const char* name, char* value, DWORD size) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  char raw[kCommandSize];
  DWORD type = 0, length = sizeof raw - 1;
  LONG rc = RegQueryValueExA(key, 0, 0, &type, (BYTE*)raw, &length);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
  raw[length < sizeof raw ? length : sizeof raw - 1] = 0;  // registry texts need not end in NUL
  if (type == REG_EXPAND_SZ) {
    DWORD n = ExpandEnvironmentStringsA(raw, value, size);
    if (n == 0 || n > size) return 0;
  } else {
    lstrcpynA(value, raw, (int)size);
  }
  return 1;
}

}  // namespace

int open_document(const char* path, const char* extension) {
  if (!path || !path[0]) return 2;
  char folder[kPathSize];
  working_folder(path, folder);
  HINSTANCE shell = ShellExecuteA(0, "open", path, 0, folder[0] ? folder : 0, SW_SHOW);
  if ((INT_PTR)shell > 32) return 0;

  if (!extension || !extension[0]) return 2;
  char type_key[kPathSize + 32];
  if (!read_class_default(extension, type_key, kPathSize) || !type_key[0]) return 2;
  lstrcatA(type_key, "\\shell\\open\\command");
  char command[kCommandSize];
  if (!read_class_default(type_key, command, kCommandSize - kPathSize - 2)) return 2;

  char* placeholder = strstr(command, "\"%1\"");
  if (!placeholder) placeholder = strstr(command, "%1");
  if (placeholder) *placeholder = 0;
  size_t n = strlen(command);
  if (n + 1 + strlen(path) + 1 > sizeof command) return 2;
  command[n] = ' ';
  strcpy(command + n + 1, path);
  WinExec(command, SW_SHOW);
  return 1;
}
