// Per-file actions and pending files: fonts (announced to the system and entered in its font
// list), component registration (self-registration, registry files, type libraries, deferred
// through RunOnce for files replaced at the next start of Windows), shared-use counts, and the
// commit or roll-back of the files that wait for the end of an installation. System programs
// and libraries are always taken by their full path in the system or Windows folder.
#include "engine/file_actions.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <string.h>

#include "archive/archive_state.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "base/in_use.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "engine/replacement.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "base/system_library.h"
#include "paths/paths.h"
#include "sysconfig/run_programs.h"

static const char kFontsKeyNt[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
static const char kFontsKey95[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
static const char kSharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
static const char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
static const char kRunOncePrefix[] = "QVLaunch";
static const char kTrueTypeSuffix[] = " (TrueType)";
static const uint32_t kFontNameSize = 520;
static const uint32_t kCommandSize = 520;
static const uint32_t kRunOnceNames = 100;
static const DWORD kRegistrationPoll = 250;

static int self_registers(uint32_t flags, uint32_t flags2) {
  return (flags & fmt::FF_REGISTER) && !(flags2 & (fmt::FF2_REGISTRY_FILE | fmt::FF2_TYPE_LIBRARY));
}

static void forget_pending(FileState* state, int delete_file) {
  if (!state->pending) return;
  if (delete_file) DeleteFileA(state->pending);
  release(&state->pending);
}

// ---- Fonts -------------------------------------------------------------------------------------

static uint16_t be16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
static uint32_t be32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static int read_at(HANDLE file, uint32_t offset, void* buffer, uint32_t n) {
  if (file_seek_from_start(file, offset) != offset) return 0;
  return file_read(file, buffer, n) == 0;
}

/* Reads a name of length bytes at offset into buffer, cut to size - 1. */
static void read_name(HANDLE file, uint32_t offset, uint32_t length, char* buffer, uint32_t size) {
  uint32_t n = length < size - 1 ? length : size - 1;
  if (!read_at(file, offset, buffer, n)) n = 0;
  buffer[n] = 0;
}

void font_name(const char* path, char* buffer, uint32_t size) {
  buffer[0] = 0;
  HANDLE file = file_open(path, FILE_READ);
  if (file == INVALID_HANDLE_VALUE) return;
  uint8_t offset_table[12];
  if (read_at(file, 0, offset_table, sizeof offset_table)) {
    uint32_t tables = be16(offset_table + 4);
    if (tables > 40) tables = 40;
    uint32_t name_table = 0;
    int found = 0;
    for (uint32_t i = 0; i < tables && !found; i++) {
      uint8_t entry[16];
      if (!read_at(file, 12 + 16 * i, entry, sizeof entry)) break;
      if (memcmp(entry, "name", 4) == 0) {
        name_table = be32(entry + 8);
        found = 1;
      }
    }
    uint8_t header[6];
    if (found && read_at(file, name_table, header, sizeof header)) {
      uint32_t count = be16(header + 2), strings = be16(header + 4);
      for (uint32_t i = 0; i < count; i++) {
        uint8_t name[12];
        if (!read_at(file, name_table + 6 + 12 * i, name, sizeof name)) break;
        if (be16(name) != 1 || be16(name + 6) != 4) continue;  // Macintosh platform, full name
        uint64_t at = (uint64_t)name_table + strings + be16(name + 10);
        if (at < 0xFFFFFFFFull) read_name(file, (uint32_t)at, be16(name + 8), buffer, size);
      }
    }
  }
  file_close(file);
}

static const char* fonts_key() { return g_run.nt_line ? kFontsKeyNt : kFontsKey95; }

static void announce_font_change() {
  // A window that does not answer must not stop the installation.
  SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, 0);
}

/* The registry value name of the font at path into name (kFontNameSize): "" when it has none. */
static void font_value_name(const char* path, char* name) {
  font_name(path, name, kFontNameSize - (uint32_t)strlen(kTrueTypeSuffix));
  if (name[0]) append_bounded(name, kTrueTypeSuffix, kFontNameSize);
}

void install_font(const char* path) {
  char name[kFontNameSize];
  font_value_name(path, name);
  AddFontResourceA(path);
  HKEY key;
  if (name[0] && RegOpenKeyA(HKEY_LOCAL_MACHINE, fonts_key(), &key) == ERROR_SUCCESS) {
    const char* file_part = strrchr(path, '\\');
    file_part = file_part ? file_part + 1 : path;
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)file_part, (DWORD)strlen(file_part) + 1);
    RegCloseKey(key);
  }
  announce_font_change();
}

void remove_font(const char* path) {
  char name[kFontNameSize];
  font_value_name(path, name);
  RemoveFontResourceA(path);
  HKEY key;
  if (name[0] && RegOpenKeyA(HKEY_LOCAL_MACHINE, fonts_key(), &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, name);
    RegCloseKey(key);
  }
  announce_font_change();
}

// ---- Registration ------------------------------------------------------------------------------

/* folder (the system folder, or the Windows folder when windows_folder) + "\" + program into
   out (260). Returns 0 when it does not fit. */
static int system_program(char* out, const char* program, int windows_folder) {
  UINT n = windows_folder ? GetWindowsDirectoryA(out, PATH_SIZE) : GetSystemDirectoryA(out, PATH_SIZE);
  if (n == 0 || n >= PATH_SIZE) return 0;
  strip_backslash(out);
  return append_bounded(out, "\\", PATH_SIZE) && append_bounded(out, program, PATH_SIZE);
}

/* The command of a registration program: the program's full path in quotation marks and its
   switch, e.g. "C:\windows\system32\regsvr32.exe" /s. Returns 0 when it does not fit. */
static int registration_command(char* out, uint32_t size, const char* program, const char* switches) {
  char path[PATH_SIZE];
  if (!system_program(path, program, 0)) return 0;
  out[0] = 0;
  return append_bounded(out, "\"", size) && append_bounded(out, path, size) &&
         append_bounded(out, "\" ", size) && append_bounded(out, switches, size);
}

/* command, a space and path in quotation marks. */
static int append_quoted(char* out, uint32_t size, const char* path) {
  return append_bounded(out, " \"", size) && append_bounded(out, path, size) && append_bounded(out, "\"", size);
}

/* Through regsvr32, waited for. Returns 1 when it was started. */
static int register_through_regsvr32(int reg) {
  char* command;
  if (!allocate(kCommandSize, &command)) return 0;
  int started = 0;
  if (registration_command(command, kCommandSize, "regsvr32.exe", reg ? "/s" : "/u /s") &&
      append_quoted(command, kCommandSize, g_run.target_path)) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (CreateProcessA(0, command, 0, 0, TRUE, NORMAL_PRIORITY_CLASS, 0, 0, &startup, &process)) {
      started = 1;
      CloseHandle(process.hThread);
      DWORD code;
      while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) Sleep(kRegistrationPoll);
      CloseHandle(process.hProcess);
    }
  }
  release(&command);
  return started;
}

typedef HRESULT(STDAPICALLTYPE* RegistrationEntry)();

/* In this process: the target loaded by its full path with its folder as current directory. */
static void register_in_process(int reg) {
  char previous[PATH_SIZE];
  DWORD had = GetCurrentDirectoryA(PATH_SIZE, previous);
  char folder[PATH_SIZE];
  copy_bounded(folder, g_run.target_path, PATH_SIZE);
  char* slash = strrchr(folder, '\\');
  if (slash) {
    slash[slash == folder + 2 && folder[1] == ':' ? 1 : 0] = 0;
    SetCurrentDirectoryA(folder);
  }
  HMODULE library = load_component(g_run.target_path);
  if (library) {
    RegistrationEntry entry =
        (RegistrationEntry)GetProcAddress(library, reg ? "DllRegisterServer" : "DllUnregisterServer");
    if (entry) entry();
    FreeLibrary(library);
  }
  if (had > 0 && had < PATH_SIZE) SetCurrentDirectoryA(previous);
}

void self_register(int reg) {
  UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  if (!g_run.newer_nt || !register_through_regsvr32(reg)) register_in_process(reg);
  SetErrorMode(previous_mode);
}

typedef HRESULT(STDAPICALLTYPE* LoadTypeLibExFunction)(LPCOLESTR, REGKIND, ITypeLib**);

/* Registers the type library at path through oleaut32 from the system folder. Returns 1 when
   it was registered. */
static int register_type_library(const char* path) {
  HMODULE oleaut = load_system_library("oleaut32.dll");
  if (!oleaut) return 0;
  int registered = 0;
  LoadTypeLibExFunction load = (LoadTypeLibExFunction)GetProcAddress(oleaut, "LoadTypeLibEx");
  WCHAR wide[PATH_SIZE];
  if (load && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, PATH_SIZE) > 0) {
    ITypeLib* library = 0;
    if (SUCCEEDED(load(wide, REGKIND_REGISTER, &library))) {
      registered = 1;
      if (library) library->Release();
    }
  }
  FreeLibrary(oleaut);
  return registered;
}

/* Runs program (system folder, or Windows folder) with switches and the quoted path, waiting
   for it. */
static void run_with_path(const char* program, int windows_folder, const char* switches, const char* path) {
  char program_path[PATH_SIZE], arguments[kCommandSize];
  if (!system_program(program_path, program, windows_folder)) return;
  copy_bounded(arguments, switches, kCommandSize);
  if (append_quoted(arguments, kCommandSize, path)) run_program(program_path, arguments, 1);
}

/* A registration deferred to the next start of Windows: RunOnce value "QVLaunchNNN" holding
   command and the quoted target path. Returns 0 when no key could be had or the value could
   not be set. */
static int register_at_restart(const char* command, int self) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0) != ERROR_SUCCESS &&
      RegCreateKeyA(HKEY_CURRENT_USER, kRunOnceKey, &key) != ERROR_SUCCESS)
    return 0;
  int result = 1;
  char value[kCommandSize];
  copy_bounded(value, command, kCommandSize);
  if (!append_quoted(value, kCommandSize, g_run.target_path)) result = 0;
  while (result && g_install.run_once_counter < kRunOnceNames) {
    char name[32];
    wsprintfA(name, "%s%3.3d", kRunOncePrefix, (int)g_install.run_once_counter);
    g_install.run_once_counter++;
    if (RegQueryValueExA(key, name, 0, 0, 0, 0) == ERROR_SUCCESS) continue;
    if (RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1) != ERROR_SUCCESS) {
      result = 0;
    } else if (self) {
      self_register(0);  // the old file stays at the target until the restart
    }
    break;
  }
  RegCloseKey(key);
  return result;
}

int register_file(const uint8_t* record) {
  FileState* state = file_state(record);
  uint16_t result = state ? state->result : 0;
  const char* path = (result == RES_AT_RESTART && state && state->pending) ? state->pending : g_run.target_path;
  uint32_t flags2 = record_flags2(record);
  if (flags2 & fmt::FF2_REGISTRY_FILE) {
    run_with_path("regedit.exe", 1, "-s", path);
    return 1;
  }
  char command[kCommandSize];
  if (flags2 & fmt::FF2_TYPE_LIBRARY) {
    if (register_type_library(path)) return 1;
    if (result != RES_AT_RESTART) {
      run_with_path("regtlib.exe", 0, "-q", g_run.target_path);
      return 1;
    }
    if (!registration_command(command, sizeof command, "regtlib.exe", "-q")) return 0;
  } else if (!registration_command(command, sizeof command, "regsvr32.exe", "/s")) {
    return 0;
  }
  if (result == RES_REPLACED || result == RES_CREATED) {
    self_register(1);
    return 1;
  }
  if (result == RES_AT_RESTART) return register_at_restart(command, !(flags2 & fmt::FF2_TYPE_LIBRARY));
  return 1;
}

// ---- Shared use --------------------------------------------------------------------------------

void add_shared_use() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  uint8_t value[4];
  DWORD type = 0, size = sizeof value;
  if (RegQueryValueExA(key, g_run.target_path, 0, &type, value, &size) == ERROR_SUCCESS && size == sizeof value) {
    uint32_t count = (uint32_t)value[0] | ((uint32_t)value[1] << 8) | ((uint32_t)value[2] << 16) |
                     ((uint32_t)value[3] << 24);
    count++;
    for (int i = 0; i < 4; i++) value[i] = (uint8_t)(count >> (8 * i));
    RegSetValueExA(key, g_run.target_path, 0, type, value, size);
  } else {
    DWORD one = 1;
    RegSetValueExA(key, g_run.target_path, 0, REG_DWORD, (const BYTE*)&one, sizeof one);
  }
  RegCloseKey(key);
}

// ---- Pending files -----------------------------------------------------------------------------

static int exists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static void set_read_only(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_READONLY);
}

/* Unregisters the old file renamed to old_name: it stands in for the target for the moment. */
static void unregister_renamed(const char* old_name) {
  char target[PATH_SIZE];
  copy_bounded(target, g_run.target_path, PATH_SIZE);
  copy_bounded(g_run.target_path, old_name, PATH_SIZE);
  self_register(0);
  copy_bounded(g_run.target_path, target, PATH_SIZE);
}

/* Places one pending file. Returns 1 when it is placed (23, 25 or 500). */
static int commit_one(FileState* state) {
  const uint8_t* record = state->record;
  uint32_t flags = record_flags(record), flags2 = record_flags2(record);
  int self = self_registers(flags, flags2);
  int in_use_renamed = 0;
  if (exists(g_run.target_path) && in_use(g_run.target_path)) {
    char renamed[PATH_SIZE];
    if ((flags2 & fmt::FF2_IN_USE_MASK) == fmt::FF2_IN_USE_RENAME && rename_away(renamed)) {
      in_use_renamed = 1;
      if (self) unregister_renamed(renamed);
    } else if (replace_at_restart(g_run.target_path, state->pending)) {
      g_run.context.restart_needed = 1;
      state->result = RES_AT_RESTART;
      return 1;
    } else {
      set_error(ERR_ACCESS, g_run.target_path);
      return 0;
    }
  } else if (self) {
    self_register(0);
  }
  replace_file(record, state->pending);
  // A target renamed away was there: the file was replaced, not created.
  if (in_use_renamed && state->result == RES_CREATED) state->result = RES_REPLACED;
  if (state->result == RES_FAILED) {
    set_error(ERR_ACCESS, g_run.target_path);
    if (self) self_register(1);  // the old file stays
    return 0;
  }
  return 1;
}

void commit_pending_files() {
  for (uint32_t i = 0; i < g_install.file_count; i++) {
    FileState* state = &g_install.files[i];
    if (!state->pending) continue;
    if (g_run.context.error_state) {
      forget_pending(state, 1);
      continue;
    }
    const uint8_t* record = state->record;
    target_path(record, 0);
    if (!g_run.target_path[0] || !commit_one(state)) {
      forget_pending(state, 1);
      continue;
    }
    uint32_t flags = record_flags(record), flags2 = record_flags2(record);
    uint32_t folder = record_folder_code(record);
    if (flags2 & fmt::FF2_READ_ONLY)
      set_read_only(state->result == RES_AT_RESTART ? state->pending : g_run.target_path);
    if ((flags & fmt::FF_SHARED) && folder != fmt::FC_INSTALL_TREE) add_shared_use();
    if (folder == fmt::FC_FONTS && (state->result == RES_REPLACED || state->result == RES_CREATED))
      install_font(g_run.target_path);
    if ((flags & fmt::FF_REGISTER) && !register_file(record)) {
      set_error(ERR_ACCESS, g_run.target_path);
      forget_pending(state, 1);
      continue;
    }
    forget_pending(state, 0);  // a file replaced at the next start stays on disk
  }
}

void roll_back_pending_files() {
  for (uint32_t i = 0; i < g_install.file_count; i++) forget_pending(&g_install.files[i], 1);
}
