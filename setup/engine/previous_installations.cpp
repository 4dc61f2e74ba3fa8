// Removal of earlier installations of the other data sets of this setup: each one whose file
// list starts with its uninstaller has that uninstaller, as registered in the list of installed
// programs, run with /X, waited for and then deleted, with the product's folder when that is
// left empty.
#include "engine/previous_installations.h"

#include <windows.h>
#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/run_programs.h"

static const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
static const char kUninstallString[] = "UninstallString";
static const uint32_t kBufferSize = 360;  // the key path, then the value
static const DWORD kDeleteTime = 3000;

/* The registered uninstaller of data set index into buffer (kBufferSize), or 0 when the data
   set ships none, has no name, or no readable registration names an openable file. */
static int registered_uninstaller(int index, char* buffer) {
  const DataSet* set = &g_archive.data_sets[index];
  if (!set->file_list || file_list_count(set->file_list) == 0) return 0;
  const uint8_t* first = file_list_record(set->file_list, 0);
  if (!first || !(record_kind(first) & fmt::FK_UNINSTALLER)) return 0;
  const char* name = data_set_text(set->record, fmt::DS_PRODUCT_NAME);
  if (!name || !name[0]) return 0;

  buffer[0] = 0;
  if (!append_bounded(buffer, kUninstallKey, kBufferSize) || !append_bounded(buffer, name, kBufferSize)) return 0;
  HKEY key;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, buffer, &key) != ERROR_SUCCESS &&
      RegOpenKeyA(HKEY_CURRENT_USER, buffer, &key) != ERROR_SUCCESS)
    return 0;
  memset(buffer, 0, kBufferSize);
  DWORD size = kBufferSize;
  LONG rc = RegQueryValueExA(key, kUninstallString, 0, 0, (BYTE*)buffer, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return 0;
  buffer[kBufferSize - 1] = 0;  // a registry text need not end in a NUL

  HANDLE file = file_open(buffer, FILE_READ);
  if (file == INVALID_HANDLE_VALUE) return 0;
  file_close(file);
  return 1;
}

/* With /X the uninstaller leaves its own file, and so the product's folder, which it would
   otherwise remove once empty: the folder goes now if the uninstaller was all it held. */
static void remove_emptied_folder(char* uninstaller) {
  char* slash = strrchr(uninstaller, '\\');
  if (!slash || slash == uninstaller || slash[-1] == ':') return;
  *slash = 0;
  RemoveDirectoryA(uninstaller);  // fails, as it should, unless the folder is empty
}

void remove_previous_installations() {
  for (int i = 0; i < g_archive.data_set_count && i < fmt::kMaxDataSets; i++) {
    if (i == g_run.context.current_data_set) continue;
    char uninstaller[kBufferSize];
    if (!registered_uninstaller(i, uninstaller)) continue;
    if (!run_program(uninstaller, "/X", 1)) continue;
    // The uninstaller may hold its file a little longer after it has ended.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kDeleteTime) {
      MSG message;
      PeekMessageA(&message, 0, 0, 0, PM_NOREMOVE);
      if (DeleteFileA(uninstaller)) {
        remove_emptied_folder(uninstaller);
        break;
      }
    }
  }
}
