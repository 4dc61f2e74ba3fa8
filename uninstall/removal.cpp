// Removing the recorded files, shortcuts, keys and folders (Win32 edge of the uninstaller).
#include "uninstall/removal.h"

#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "base/restart_replacement.h"
#include "base/system_library.h"
#include "format/archive_format.h"
#include "format/bytes.h"

static const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
static const char kFontsKeyNt[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
static const char kFontsKey95[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
static const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static const int kMaxKeyDepth = 32;
static const UINT kFontChangeTimeout = 2000;

// ---- Folders left empty --------------------------------------------------------------------

// The folders to try at the end: a growing list of paths, tried longest first.
struct FolderList {
  char (*paths)[UNINSTALL_PATH_SIZE];
  uint32_t count, capacity;
};

static void add_folder(void* context, const char* folder) {
  FolderList* list = (FolderList*)context;
  for (uint32_t i = 0; i < list->count; i++)
    if (lstrcmpiA(list->paths[i], folder) == 0) return;
  if (list->count == list->capacity) {
    uint32_t capacity = list->capacity ? list->capacity * 2 : 64;
    void* grown = list->paths ? HeapReAlloc(GetProcessHeap(), 0, list->paths, capacity * UNINSTALL_PATH_SIZE)
                              : HeapAlloc(GetProcessHeap(), 0, capacity * UNINSTALL_PATH_SIZE);
    if (!grown) return;  // the folder stays; nothing else is lost
    list->paths = (char(*)[UNINSTALL_PATH_SIZE])grown;
    list->capacity = capacity;
  }
  lstrcpynA(list->paths[list->count++], folder, UNINSTALL_PATH_SIZE);
}

void folders_below(const char* folder, const char* path, void (*add)(void* context, const char* folder),
                   void* context) {
  size_t base = strlen(folder);
  if (_strnicmp(path, folder, base) != 0 || path[base] != '\\') return;
  char part[UNINSTALL_PATH_SIZE];
  lstrcpynA(part, path, sizeof part);
  for (;;) {
    char* last = strrchr(part, '\\');
    if (!last || (size_t)(last - part) <= base) return;
    *last = 0;
    add(context, part);
  }
}

/* Removes the listed folders that are empty, deepest (longest) first; on the NT line a folder
   that still holds a file waiting for the next start is deleted there after it. */
static void remove_folders(Removal* r, FolderList* list) {
  for (uint32_t done = 0; done < list->count; done++) {
    uint32_t longest = done;
    for (uint32_t i = done + 1; i < list->count; i++)
      if (strlen(list->paths[i]) > strlen(list->paths[longest])) longest = i;
    char path[UNINSTALL_PATH_SIZE];
    lstrcpynA(path, list->paths[longest], sizeof path);
    lstrcpynA(list->paths[longest], list->paths[done], UNINSTALL_PATH_SIZE);
    if (!RemoveDirectoryA(path) && r->restart_needed && r->nt_line &&
        GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      MoveFileExA(path, 0, MOVEFILE_DELAY_UNTIL_REBOOT);  // fails harmlessly if not empty then
  }
}

// ---- Files ---------------------------------------------------------------------------------

/* Lowers the file's use count under SharedDLLs. Returns 1 when the count reached zero (the
   value is gone and the file may go), 0 while other products still count on it. */
static int release_shared_use(const char* path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 1;
  DWORD type = 0, count = 0, size = sizeof count;
  int last = 1;
  if (RegQueryValueExA(key, path, 0, &type, (BYTE*)&count, &size) == ERROR_SUCCESS && type == REG_DWORD &&
      size == sizeof count && count > 1) {
    count--;
    RegSetValueExA(key, path, 0, REG_DWORD, (const BYTE*)&count, sizeof count);
    last = 0;
  } else {
    RegDeleteValueA(key, path);
  }
  RegCloseKey(key);
  return last;
}

/* Withdraws the font and deletes its value under the Fonts key: the value whose data is the
   file's name or its full path. */
static void remove_font_entry(Removal* r, const char* path) {
  RemoveFontResourceA(path);
  const char* name = strrchr(path, '\\');
  name = name ? name + 1 : path;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, r->nt_line ? kFontsKeyNt : kFontsKey95, 0, KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS) {
    char value[UNINSTALL_PATH_SIZE];
    BYTE data[UNINSTALL_PATH_SIZE];
    for (DWORD i = 0;; i++) {
      DWORD value_size = sizeof value, data_size = sizeof data - 1, type = 0;
      LONG rc = RegEnumValueA(key, i, value, &value_size, 0, &type, data, &data_size);
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS) break;
      if (type != REG_SZ) continue;
      data[data_size] = 0;  // a registry text need not end in a NUL
      if (lstrcmpiA((const char*)data, name) == 0 || lstrcmpiA((const char*)data, path) == 0) {
        RegDeleteValueA(key, value);
        break;
      }
    }
    RegCloseKey(key);
  }
  DWORD_PTR answer;
  SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, kFontChangeTimeout, &answer);
}

typedef HRESULT(WINAPI* RegistrationEntry)();

/* Runs the component's DllUnregisterServer, the DLL loaded by its full path. */
static void unregister_component(const char* path) {
  UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = load_component(path);
  if (module) {
    RegistrationEntry entry = (RegistrationEntry)GetProcAddress(module, "DllUnregisterServer");
    if (entry) entry();
    FreeLibrary(module);
  }
  SetErrorMode(mode);
}

/* Deletes the file; one in use is asked about (Retry) or left for the next start of Windows. */
static void delete_file(Removal* r, const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  for (;;) {
    if (DeleteFileA(path)) return;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    if (r->silent || !r->ask_in_use || !r->ask_in_use(path)) break;
  }
  if (replace_at_restart(0, path)) r->restart_needed = 1;
}

static void remove_file(Removal* r, const UninstallFileEntry* e) {
  if (lstrcmpiA(e->path, r->self) == 0) return;  // the uninstaller goes after it ends
  DWORD attributes = GetFileAttributesA(e->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return;  // a folder record: tried with the folders
  if ((e->flags & fmt::UFE_SHARED) && !release_shared_use(e->path)) return;
  if (e->flags & fmt::UFE_REGISTERED) unregister_component(e->path);
  if (e->flags & fmt::UFE_FONT) remove_font_entry(r, e->path);
  delete_file(r, e->path);
}

// ---- Registry ------------------------------------------------------------------------------

static HKEY predefined_root(uint32_t value) {
  switch (value) {
    case 0x80000000u: return HKEY_CLASSES_ROOT;
    case 0x80000001u: return HKEY_CURRENT_USER;
    case 0x80000002u: return HKEY_LOCAL_MACHINE;
    case 0x80000003u: return HKEY_USERS;
    default: return 0;
  }
}

/* Deletes the key path under root with all its subkeys. */
static void delete_key_tree(HKEY root, const char* path, int depth) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  char name[256], sub[UNINSTALL_KEY_SIZE];
  DWORD index = 0, n = sizeof name;
  while (depth < kMaxKeyDepth && RegEnumKeyExA(key, index, name, &n, 0, 0, 0, 0) == ERROR_SUCCESS) {
    n = sizeof name;
    if (lstrlenA(path) + 1 + lstrlenA(name) >= (int)sizeof sub) {
      index++;
      continue;
    }
    wsprintfA(sub, "%s\\%s", path, name);
    delete_key_tree(root, sub, depth + 1);
    HKEY still;
    if (RegOpenKeyExA(root, sub, 0, KEY_READ, &still) == ERROR_SUCCESS) {
      RegCloseKey(still);
      index++;  // it could not be deleted: go on with the next
    }
  }
  RegCloseKey(key);
  RegDeleteKeyA(root, path);
}

static void remove_key(uint32_t root_value, const char* path) {
  HKEY root = predefined_root(root_value);
  if (!root || !path[0] || path[0] == '\\') return;  // never a whole root
  delete_key_tree(root, path, 0);
}

static void remove_keys(const uint8_t* body, uint32_t size) {
  uint32_t count = entry_count(body, size), offset = fmt::kUninstallCountSize;
  UninstallKeyEntry e;
  for (uint32_t i = 0; i < count && read_key_entry(body, size, &offset, &e); i++) remove_key(e.root, e.key);
}

/* The product's own entry in the list of installed programs, under both roots. */
static void remove_uninstall_entry(const char* product) {
  char key[UNINSTALL_KEY_SIZE];
  if (!product || !product[0] || lstrlenA(kUninstallKey) + lstrlenA(product) >= (int)sizeof key) return;
  wsprintfA(key, "%s%s", kUninstallKey, product);
  remove_key(0x80000002u, key);
  remove_key(0x80000001u, key);
}

// ---- Shortcuts -----------------------------------------------------------------------------

/* 1 when folder is one of the shell's folders that shortcuts are made in (of the user or of
   all users). */
static int is_shell_folder(const char* folder) {
  static const int kFolders[] = {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY,
                                 CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
                                 CSIDL_STARTUP, CSIDL_COMMON_STARTUP};
  for (int id : kFolders) {
    char path[MAX_PATH];
    if (SHGetSpecialFolderPathA(0, path, id, FALSE) && lstrcmpiA(path, folder) == 0) return 1;
  }
  return 0;
}

// ---- Installations -------------------------------------------------------------------------

static void step(Removal* r, const char* path) {
  if (r->on_step) r->on_step(path, r->steps_done, r->steps_total);
  r->steps_done++;
}

uint32_t removal_steps(const uint8_t* data, uint32_t size, uint32_t installations) {
  uint32_t steps = 0;
  UninstallInstallation in;
  for (uint32_t i = 0; i < installations && find_installation(data, size, i, &in); i++)
    steps += entry_count(in.files, in.files_size) + entry_count(in.shortcuts, in.shortcuts_size) + 1;
  return steps;
}

static void remove_installation(Removal* r, const UninstallInstallation* in, FolderList* folders) {
  uint32_t count = entry_count(in->files, in->files_size);
  // The entries' offsets, so the files go last listed first.
  uint32_t* offsets = (uint32_t*)HeapAlloc(GetProcessHeap(), 0, (count ? count : 1) * sizeof(uint32_t));
  uint32_t offset = fmt::kUninstallCountSize, listed = 0;
  UninstallFileEntry e;
  while (offsets && listed < count) {
    offsets[listed] = offset;
    if (!read_file_entry(in->files, in->files_size, &offset, r->folder, &e)) break;
    listed++;
  }
  for (uint32_t i = listed; offsets && i-- > 0;) {
    offset = offsets[i];
    read_file_entry(in->files, in->files_size, &offset, r->folder, &e);
    step(r, e.path);
    remove_file(r, &e);
    DWORD attributes = GetFileAttributesA(e.path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) add_folder(folders, e.path);
    folders_below(r->folder, e.path, add_folder, folders);
  }
  if (offsets) HeapFree(GetProcessHeap(), 0, offsets);

  uint32_t shortcuts = entry_count(in->shortcuts, in->shortcuts_size);
  offset = fmt::kUninstallCountSize;
  UninstallShortcutEntry s;
  for (uint32_t i = 0; i < shortcuts && read_shortcut_entry(in->shortcuts, in->shortcuts_size, &offset, &s); i++) {
    step(r, s.path);
    DeleteFileA(s.path);
    if (s.actual_path[0]) DeleteFileA(s.actual_path);
    // The subfolders the shortcut was made in, as far as they are empty now. The depth counts
    // the backslashes of the subfolder text, so a subfolder has depth + 1 levels; a link made
    // in the shell's folder itself has depth 0 too, so the shell's folders always stay.
    for (int pass = 0; pass < 2; pass++) {
      char folder[UNINSTALL_PATH_SIZE];
      lstrcpynA(folder, pass ? s.actual_folder : s.folder, sizeof folder);
      for (int level = 0; folder[0] && level <= s.depth; level++) {
        if (is_shell_folder(folder) || !RemoveDirectoryA(folder)) break;
        char* last = strrchr(folder, '\\');
        if (!last) break;
        *last = 0;
      }
    }
  }

  step(r, "");
  uint32_t at = 0, body_size;
  uint16_t id;
  const uint8_t* body;
  while (next_uninstall_record(in->records, in->records_size, &at, &id, &body, &body_size))
    if (id == fmt::UB_REGISTRY_KEYS) remove_keys(body, body_size);
  remove_uninstall_entry(uninstall_text(in->texts, in->texts_size, fmt::UT_PRODUCT));
}

void remove_installations(Removal* r) {
  FolderList folders = {0, 0, 0};
  r->steps_total = removal_steps(r->data, r->size, r->installations);
  r->steps_done = 0;
  for (uint32_t i = r->installations; i-- > 0;) {
    UninstallInstallation in;
    if (find_installation(r->data, r->size, i, &in)) remove_installation(r, &in, &folders);
  }
  remove_folders(r, &folders);
  if (folders.paths) HeapFree(GetProcessHeap(), 0, folders.paths);
  if (r->on_step) r->on_step("", r->steps_total, r->steps_total);
}
