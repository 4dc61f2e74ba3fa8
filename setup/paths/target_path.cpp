// Target paths of file records: the folder that a record's folder code names (the shared
// system folder through the version library), the in-use indication, the path of a file named
// by its stored name, and icon paths. Results go to the shared target-path buffer.
#include <windows.h>
#include <winver.h>
#include <stdint.h>
#include <string.h>

#include "archive/archive_state.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "base/in_use.h"
#include "format/archive_format.h"
#include "base/seams.h"
#include "base/run_state.h"
#include "base/system_library.h"
#include "paths/paths.h"
#include "paths/paths_state.h"

// Folder codes of file records.
enum {
  FOLDER_INSTALL_TREE = 0, FOLDER_WINDOWS = 1, FOLDER_SHARED_SYSTEM = 2, FOLDER_FONTS = 3,
  FOLDER_INSTALL = 4, FOLDER_DESKTOP = 5, FOLDER_COMMON_DESKTOP = 6, FOLDER_TEMP = 7,
  FOLDER_CUSTOM = 8, FOLDER_DOCUMENTS = 9, FOLDER_APP_DATA = 10
};

// Shell folder numbers (CSIDL values) of the folder codes.
enum {
  SF_PERSONAL = 5, SF_DESKTOP_DIRECTORY = 16, SF_FONTS = 20, SF_COMMON_DESKTOP_DIRECTORY = 25,
  SF_APP_DATA = 26
};

static const char* install_folder() {
  return g_run.context.install_folder ? g_run.context.install_folder : "";
}

// VerFindFileA of version.dll, loaded once from the system folder; 0 when unavailable.
static VerFindFileFn version_find_file() {
  if (!g_paths.version_looked_up) {
    g_paths.version_looked_up = 1;
    g_paths.version_library = load_system_library("version.dll");
    if (g_paths.version_library)
      g_paths.ver_find_file =
          (VerFindFileFn)GetProcAddress(g_paths.version_library, "VerFindFileA");
  }
  return g_paths.ver_find_file;
}

// The special folder into path; path keeps what it held when the folder cannot be obtained.
static void special_folder_into(char* path, int folder_id) {
  char folder[PATH_SIZE];
  if (g_paths.special_folder(folder, folder_id)) copy_bounded(path, folder, PATH_SIZE);
}

// The folder where the system keeps shared files for name, with path holding the install
// folder on entry. Sets *in_use when the system reports the file there in use.
static void shared_system_folder(char* path, const char* name, int* in_use) {
  char* areas = 0;
  if (!allocate_zeroed(3 * PATH_SIZE, &areas)) {
    GetSystemDirectoryA(path, PATH_SIZE);
    return;
  }
  char* destination = areas;
  char* current = areas + PATH_SIZE;
  char* windows = areas + 2 * PATH_SIZE;
  strip_backslash(path);
  GetWindowsDirectoryA(windows, PATH_SIZE);
  VerFindFileFn find = version_find_file();
  if (find) {
    UINT current_length = PATH_SIZE, destination_length = PATH_SIZE;
    DWORD result = find(VFFF_ISSHAREDFILE, name, windows, path, current, &current_length,
                        destination, &destination_length);
    if (result & VFF_FILEINUSE) *in_use = 1;
    destination[PATH_SIZE - 1] = 0;
  }
  if (destination[0])
    copy_bounded(path, destination, PATH_SIZE);
  else
    GetSystemDirectoryA(path, PATH_SIZE);
  release(&areas);
}

// folder, a backslash unless it ends in one, and name; 0 when that does not fit in 260.
static int append_name(char* path, const char* name) {
  size_t n = strlen(path);
  if (n > 0 && path[n - 1] != '\\') {
    if (n + 1 >= PATH_SIZE) return 0;
    add_backslash(path);
  }
  return append_bounded(path, name, PATH_SIZE);
}

static void finish(char* result, const char* path, int fits) {
  copy_bounded(result, fits ? path : "", PATH_SIZE);
}

void target_path(const uint8_t* record, int* in_use_out) {
  char* result = g_run.target_path;
  const char* stored = record_string(record, fmt::FS_STORED_NAME);

  // The extension module may name the path itself.
  uint32_t request[3] = {(uint32_t)(uintptr_t)result, PATH_SIZE, (uint32_t)(uintptr_t)stored};
  if (call_module(MOD_TARGET_PATH, (uint32_t)(uintptr_t)request, 0)) {
    result[TARGET_PATH_SIZE - 1] = 0;
    if (in_use_out) *in_use_out = in_use(result);
    return;
  }

  // The install folder and the source path are 260-byte buffers: their copies always fit.
  char path[PATH_SIZE];
  copy_bounded(path, install_folder(), PATH_SIZE);
  int fits = 1;

  if (record_flags(record) & fmt::FF_BESIDE_SETUP) {
    // The file lies in the setup program's folder.
    copy_bounded(path, g_run.context.source_path ? g_run.context.source_path : "", PATH_SIZE);
    char* slash = strrchr(path, '\\');
    if (slash)
      slash[1] = 0;
    else
      path[0] = 0;
    fits = append_bounded(path, stored, PATH_SIZE);
    finish(result, path, fits);
    if (in_use_out) *in_use_out = 0;
    return;
  }

  const char* name_part = strrchr(stored, '\\');
  name_part = name_part ? name_part + 1 : stored;
  const char* appended = name_part;
  int found_in_use = 0;
  switch (record_folder_code(record)) {
    case FOLDER_INSTALL_TREE:
      appended = stored;
      break;
    case FOLDER_WINDOWS:
      GetWindowsDirectoryA(path, PATH_SIZE);
      break;
    case FOLDER_SHARED_SYSTEM:
      shared_system_folder(path, name_part, &found_in_use);
      break;
    case FOLDER_FONTS:
      special_folder_into(path, SF_FONTS);
      break;
    case FOLDER_DESKTOP:
      special_folder_into(path, SF_DESKTOP_DIRECTORY);
      break;
    case FOLDER_COMMON_DESKTOP:
      special_folder_into(path, SF_COMMON_DESKTOP_DIRECTORY);
      break;
    case FOLDER_TEMP:
      GetTempPathA(PATH_SIZE, path);
      break;
    case FOLDER_CUSTOM:
      fits = copy_bounded(path, record_string(record, fmt::FS_CUSTOM_FOLDER), PATH_SIZE) &&
             expand_text(path, path, PATH_SIZE) < PATH_SIZE;
      break;
    case FOLDER_DOCUMENTS:
      special_folder_into(path, SF_PERSONAL);
      appended = stored;
      break;
    case FOLDER_APP_DATA:
      special_folder_into(path, SF_APP_DATA);
      appended = stored;
      break;
    default:  // FOLDER_INSTALL and unknown codes: the install folder
      break;
  }
  fits = fits && append_name(path, appended);
  // A file whose name resolves to a folder ("", "sub\", "x\..") is skipped like one whose path
  // does not fit: its temporary file and its replacement would be the folder's.
  if (!(record_flags(record) & fmt::FF_FOLDER) && names_folder(path)) fits = 0;
  finish(result, path, fits);

  if (in_use_out) *in_use_out = found_in_use ? 1 : (result[0] ? in_use(result) : 0);
}

void named_file_path(const char* name) {
  if (!name) name = "";
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; record && i < g_current.file_count; i++, record = next_record(record)) {
    if (lstrcmpiA(record_string(record, fmt::FS_STORED_NAME), name) == 0) {
      target_path(record, 0);
      return;
    }
  }
  expand_text(g_run.target_path, name, PATH_SIZE);
}

void icon_path(char* dst, const char* name, uint32_t record_flags) {
  dst[0] = 0;
  if (!name || !name[0]) return;
  char path[PATH_SIZE];
  if (record_flags & fmt::FF_BESIDE_SETUP) {
    copy_bounded(path, g_run.context.source_path ? g_run.context.source_path : "", PATH_SIZE);
    char* slash = strrchr(path, '\\');
    if (slash)
      *slash = 0;
    else
      path[0] = 0;
  } else {
    copy_bounded(path, install_folder(), PATH_SIZE);
  }
  if (append_name(path, name)) copy_bounded(dst, path, PATH_SIZE);
}
