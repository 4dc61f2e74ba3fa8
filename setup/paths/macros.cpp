// Directory macros: the value of each #Name# token on the running system, with the fall-backs
// of the NT line and the Windows 95 line, and the shell special-folder lookup they share with
// the shortcut code.
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "base/registry.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "paths/paths_state.h"

enum Macro {
  MAC_WINDOWS, MAC_SYSTEM, MAC_TEMP, MAC_COMMON_FILES, MAC_PROGRAM_FILES, MAC_MY_DOCUMENTS,
  MAC_DESKTOP, MAC_APP_DATA, MAC_LOCAL_APP_DATA, MAC_ALL_USERS_APP_DATA,
  MAC_ALL_USERS_DOCUMENTS, MAC_ALL_USERS_DESKTOP, MAC_USER_DIR, MAC_ALL_USERS_DIR,
  MAC_INSTALL_DIR, MAC_SOURCE_DIR, MAC_DATE, MAC_COUNT
};

// In the order of comparison; the index is the Macro value.
static const char* const kMacroNames[MAC_COUNT] = {
    "#Windows#", "#System#", "#TempDir#", "#CommonFiles#", "#Program Files#", "#MyDocuments#",
    "#Desktop#", "#AppData#", "#LocalAppData#", "#AllUsersAppData#", "#AllUsersDocuments#",
    "#AllUsersDesktop#", "#UserDir#", "#AllUsersDir#", "#InstallDir#", "#SourceDir#", "#Date#"};

// Shell folder numbers (CSIDL values) of the macros.
enum {
  SF_PERSONAL = 5, SF_DESKTOP_DIRECTORY = 16, SF_COMMON_DESKTOP_DIRECTORY = 25, SF_APP_DATA = 26,
  SF_LOCAL_APP_DATA = 28, SF_COMMON_APP_DATA = 35, SF_PROFILE = 40, SF_COMMON_DOCUMENTS = 46
};

int special_folder_path(char* out, int folder_id) {
  LPITEMIDLIST list = 0;
  if (FAILED(SHGetSpecialFolderLocation(0, folder_id, &list)) || !list) return 0;
  char path[MAX_PATH];
  path[0] = 0;
  int ok = SHGetPathFromIDListA(list, path) ? 1 : 0;
  if (ok) copy_bounded(out, path, PATH_SIZE);
  IMalloc* allocator = 0;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
  return ok;
}

// Macro names are plain ASCII; compare them without the user's locale.
static int same_name(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return 0;
    if (!x) return 1;
  }
}

// Cuts text at its last backslash; 0 (text unchanged) when it has none.
static int cut_at_last_backslash(char* text) {
  char* p = strrchr(text, '\\');
  if (!p) return 0;
  *p = 0;
  return 1;
}

// The Windows folder, a backslash unless it ends in one, then tail.
static void windows_folder_plus(char* out, const char* tail) {
  UINT n = GetWindowsDirectoryA(out, PATH_SIZE);
  if (n == 0 || n >= PATH_SIZE) out[0] = 0;
  if (out[0] && strlen(out) < PATH_SIZE - 1) add_backslash(out);
  append_bounded(out, tail, PATH_SIZE);
}

// AppData with its last two components removed; 0 when AppData is unavailable or has fewer
// than two backslashes.
static int profiles_root(char* out) {
  char path[PATH_SIZE];
  if (!g_paths.special_folder(path, SF_APP_DATA)) return 0;
  if (!cut_at_last_backslash(path) || !cut_at_last_backslash(path)) return 0;
  copy_bounded(out, path, PATH_SIZE);
  return 1;
}

// NT line: profiles root + nt_tail, else Windows folder + nt_default. 95 line: Windows folder
// + tail_95.
static void all_users_fall_back(char* out, const char* nt_tail, const char* nt_default,
                                const char* tail_95) {
  if (!g_run.nt_line) {
    windows_folder_plus(out, tail_95);
  } else if (profiles_root(out)) {
    append_bounded(out, nt_tail, PATH_SIZE);
  } else {
    windows_folder_plus(out, nt_default);
  }
}

static void program_files_value(char* buffer, int common_files) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, g_paths.current_version_key, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;  // the token stays
  if (!common_files) {
    read_registry_text(key, "ProgramFilesDir", buffer);
  } else if (!read_registry_text(key, "CommonFilesDir", buffer)) {
    // Without the value itself: the program files folder (or the token) + "\Common Files".
    read_registry_text(key, "ProgramFilesDir", buffer);
    append_bounded(buffer, "\\Common Files", PATH_SIZE);
  }
  RegCloseKey(key);
}

static void all_users_dir(char* buffer) {
  char path[PATH_SIZE];
  if (!g_paths.special_folder(path, SF_COMMON_DOCUMENTS)) {
    all_users_fall_back(buffer, "\\All Users", "Profiles\\All Users", "All Users");
    return;
  }
  char* p = strrchr(path, '\\');
  if (!p) {
    copy_bounded(buffer, "c:\\", PATH_SIZE);
    return;
  }
  // D:\Shared gives D:\, not D:
  if (p > path && p[-1] == ':')
    p[1] = 0;
  else
    *p = 0;
  copy_bounded(buffer, path, PATH_SIZE);
}

static void user_dir(char* buffer) {
  if (g_paths.special_folder(buffer, SF_PROFILE)) return;
  if (!g_run.nt_line) {
    GetWindowsDirectoryA(buffer, PATH_SIZE);
    return;
  }
  // The profile folder is AppData's parent; a text without a backslash gives "c:\".
  char path[PATH_SIZE];
  if (!g_paths.special_folder(path, SF_APP_DATA)) path[0] = 0;
  if (cut_at_last_backslash(path))
    copy_bounded(buffer, path, PATH_SIZE);
  else
    copy_bounded(buffer, "c:\\", PATH_SIZE);
}

static void local_app_data(char* buffer) {
  if (g_paths.special_folder(buffer, SF_LOCAL_APP_DATA)) return;
  if (!g_run.nt_line) {
    windows_folder_plus(buffer, "Application Data");
    return;
  }
  char path[PATH_SIZE];
  if (g_paths.special_folder(path, SF_APP_DATA) && cut_at_last_backslash(path)) {
    append_bounded(path, "\\Local Settings\\Application Data", PATH_SIZE);
    copy_bounded(buffer, path, PATH_SIZE);
  } else {
    windows_folder_plus(buffer, "Profiles\\Administrator\\Local Settings\\Application Data");
  }
}

static void source_dir(char* buffer) {
  copy_bounded(buffer, g_run.context.source_path ? g_run.context.source_path : "", PATH_SIZE);
  cut_at_last_backslash(buffer);
}

static void today(char* buffer) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  unsigned long date = now.wYear * 10000UL + now.wMonth * 100UL + now.wDay;
  wsprintfA(buffer, "%lu", date);
}

static void compute_value(int macro, char* buffer) {
  switch (macro) {
    case MAC_WINDOWS:
      GetWindowsDirectoryA(buffer, PATH_SIZE);
      break;
    case MAC_SYSTEM:
      GetSystemDirectoryA(buffer, PATH_SIZE);
      break;
    case MAC_TEMP:
      GetTempPathA(PATH_SIZE, buffer);
      break;
    case MAC_COMMON_FILES:
      program_files_value(buffer, 1);
      break;
    case MAC_PROGRAM_FILES:
      program_files_value(buffer, 0);
      break;
    case MAC_MY_DOCUMENTS:
      g_paths.special_folder(buffer, SF_PERSONAL);
      break;
    case MAC_DESKTOP:
      g_paths.special_folder(buffer, SF_DESKTOP_DIRECTORY);
      break;
    case MAC_APP_DATA:
      if (!g_paths.special_folder(buffer, SF_APP_DATA))
        windows_folder_plus(buffer, g_run.nt_line ? "Profiles\\Administrator\\Application Data"
                                                  : "Application Data");
      break;
    case MAC_LOCAL_APP_DATA:
      local_app_data(buffer);
      break;
    case MAC_ALL_USERS_APP_DATA:
      if (!g_paths.special_folder(buffer, SF_COMMON_APP_DATA))
        all_users_fall_back(buffer, "\\All Users\\Application Data",
                            "Profiles\\All Users\\Application Data", "All Users\\Application Data");
      break;
    case MAC_ALL_USERS_DOCUMENTS:
      if (!g_paths.special_folder(buffer, SF_COMMON_DOCUMENTS))
        all_users_fall_back(buffer, "\\All Users\\Documents", "Profiles\\All Users\\Documents",
                            "All Users\\Documents");
      break;
    case MAC_ALL_USERS_DESKTOP:
      if (!g_paths.special_folder(buffer, SF_COMMON_DESKTOP_DIRECTORY))
        all_users_fall_back(buffer, "\\All Users\\Desktop", "Profiles\\All Users\\Desktop",
                            "All Users\\Desktop");
      break;
    case MAC_USER_DIR:
      user_dir(buffer);
      break;
    case MAC_ALL_USERS_DIR:
      all_users_dir(buffer);
      break;
    case MAC_INSTALL_DIR:
      copy_bounded(buffer, g_run.context.install_folder ? g_run.context.install_folder : "",
                   PATH_SIZE);
      break;
    case MAC_SOURCE_DIR:
      source_dir(buffer);
      break;
    case MAC_DATE:
      today(buffer);
      break;
  }
}

void resolve_macro(char* buffer) {
  int macro = 0;
  while (macro < MAC_COUNT && !same_name(buffer, kMacroNames[macro])) macro++;
  if (macro == MAC_COUNT) {
    buffer[0] = 0;  // unknown names vanish from the text
    return;
  }
  compute_value(macro, buffer);
  if (buffer[0]) strip_backslash(buffer);
}
