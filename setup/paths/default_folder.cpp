// The initial installation folder of a data set, computed while the archive is read: the data
// set's default folder text, or the folder that an earlier installation of the host product
// left in the registry or in an INI file (a program path gives its folder, "#parent#" asks for
// the parent), spelled as on disk and expanded.
#include "paths/default_folder.h"

#include <windows.h>
#include <direct.h>
#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "format/bytes.h"
#include "base/registry.h"
#include "base/run_state.h"
#include "paths/paths.h"

// The predefined root of a folder registry root index (4 reads HKEY_LOCAL_MACHINE first).
static HKEY folder_root(uint32_t index) {
  switch (index) {
    case 0: return HKEY_CLASSES_ROOT;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    case 4: return HKEY_LOCAL_MACHINE;
    default: return HKEY_CURRENT_USER;
  }
}

// A string value into out (260). Returns 1 when read.
static int read_registry_folder(HKEY root, const char* key, const char* name, char* out) {
  HKEY opened;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
  int read = read_registry_text(opened, name, out);
  RegCloseKey(opened);
  return read;
}

// The folder registry value into t. With root index 4 a name "first\second" reads first under
// HKEY_LOCAL_MACHINE and, when that is not found, second under HKEY_CURRENT_USER.
static void read_folder_registry(const uint8_t* record, char* t) {
  const char* key = data_set_text(record, fmt::DS_FOLDER_KEY);
  if (!key || !key[0]) return;
  const char* name = data_set_text(record, fmt::DS_FOLDER_VALUE);
  uint32_t index = fmt::get_u32(record + fmt::DS_FOLDER_ROOT);
  char first[PATH_SIZE];
  const char* second = name;
  if (name && index == 4) {
    const char* slash = strchr(name, '\\');
    if (slash) {
      second = slash + 1;
      size_t n = (size_t)(slash - name);
      if (n >= PATH_SIZE) return;  // no such value name can be read
      memcpy(first, name, n);
      first[n] = 0;
      name = first;
    }
  }
  if (read_registry_folder(folder_root(index), key, name, t)) return;
  if (index == 4) read_registry_folder(HKEY_CURRENT_USER, key, second, t);
}

// The folder INI value into t, when file, section and key are all given. The file name may
// hold directory macros.
static void read_folder_ini(const uint8_t* record, char* t) {
  const char* file = data_set_text(record, fmt::DS_FOLDER_INI_FILE);
  const char* section = data_set_text(record, fmt::DS_FOLDER_INI_SECTION);
  const char* key = data_set_text(record, fmt::DS_FOLDER_INI_KEY);
  if (!file || !file[0] || !section || !section[0] || !key || !key[0]) return;
  char path[PATH_SIZE];
  expand_text(path, file, PATH_SIZE);
  GetPrivateProfileStringA(section, key, "", t, PATH_SIZE, path);
}

// A found folder t: its quotes removed, reduced to its folder when it names a file, and kept
// only when that folder exists. Returns 1 with t usable, 0 with t empty.
static int check_found_folder(char* t) {
  if (t[0] == '"') {
    char* close = strchr(t + 1, '"');
    if (close) {
      *close = 0;
      memmove(t, t + 1, strlen(t + 1) + 1);
    }
  }
  if (_chdir(t) == 0) return 1;
  char* slash = strrchr(t, '\\');
  if (slash && strchr(slash + 1, '.')) {
    *slash = 0;
    if (_chdir(t) == 0) return 1;
  }
  t[0] = 0;
  return 0;
}

void default_install_folder(int index) {
  const uint8_t* record = g_archive.data_sets[index].record;
  char* folder = g_run.context.install_folder;
  char* t = g_run.temp_name;
  t[0] = 0;
  int parent = 0;

  const char* text = data_set_text(record, fmt::DS_DEFAULT_FOLDER);
  if (text) {
    if (lstrcmpiA(text, "#parent#") == 0)
      parent = 1;
    else
      copy_bounded(folder, text, PATH_SIZE);
  }

  // A folder found in the registry or, failing that, in the INI file goes through the same
  // checks: a setup author names the same kind of value in either place.
  read_folder_registry(record, t);
  if (!t[0]) read_folder_ini(record, t);
  if (t[0] && check_found_folder(t)) {
    if (parent) {
      char* slash = strrchr(t, '\\');
      if (slash) *slash = 0;
    }
    copy_bounded(folder, t, PATH_SIZE);
    if (folder[0]) normalize_path_case(folder);
  }
  expand_text(folder, folder, PATH_SIZE);
}

// Replaces the last component of n by the name found on disk. Returns 0 when nothing is found.
static int respell_last_component(char* n) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(n, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  char* slash = strrchr(n, '\\');
  char* last = slash ? slash + 1 : n;
  *last = 0;
  return append_bounded(n, found.cFileName, PATH_SIZE);
}

// Appends a backslash and the first length characters of component to n.
static int append_component(char* n, const char* component, size_t length) {
  size_t used = strlen(n);
  if (used + 1 + length >= PATH_SIZE) return 0;
  n[used] = '\\';
  memcpy(n + used + 1, component, length);
  n[used + 1 + length] = 0;
  return 1;
}

void normalize_path_case(char* path) {
  if (path[0] == '\\' && path[1] == '\\') return;  // UNC paths are accepted as they are
  if (strpbrk(path, "*?")) return;                  // a pattern would find some other name
  char n[PATH_SIZE];
  n[0] = 0;
  const char* p = path;
  if (path[0] && path[1] == ':') {
    n[0] = path[0];
    n[1] = ':';
    n[2] = 0;
    p += 2;
  }
  while (*p == '\\') p++;
  for (const char* slash; (slash = strchr(p, '\\')) != 0; p = slash + 1) {
    if (!append_component(n, p, (size_t)(slash - p))) return;
    if (!respell_last_component(n)) return;
  }
  if (!append_component(n, p, strlen(p))) return;
  strip_backslash(n);
  if (!respell_last_component(n)) return;
  copy_bounded(path, n, PATH_SIZE);
}
