// Replacement and deletion of files at the next start of Windows: a delayed MoveFileExA on the
// NT line, WININIT.INI's [Rename] section on Windows 95, 98 and Me.
#include "base/restart_replacement.h"

#include <windows.h>
#include <string.h>

#include "base/file_io.h"
#include "base/path_helpers.h"
#include "base/run_state.h"

static const char kRenameSection[] = "Rename";
static const char kDeletionPlaceholder[] = "xyz";
static const char kDeletionKey[] = "NUL";

int mark_deletion_entry(char* text, uint32_t length, const char* short_source) {
  uint32_t source_length = (uint32_t)strlen(short_source);
  uint32_t key_length = sizeof kDeletionPlaceholder - 1;
  for (uint32_t i = 0; i + key_length + 1 + source_length <= length; i++) {
    if (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') continue;  // keys start lines
    if (_strnicmp(text + i, kDeletionPlaceholder, key_length) != 0 || text[i + key_length] != '=') continue;
    if (_strnicmp(text + i + key_length + 1, short_source, source_length) != 0) continue;
    memcpy(text + i, kDeletionKey, key_length);
    return 1;
  }
  return 0;
}

/* The short form of path into out (260); the path itself when it has none (it may not exist). */
static void short_path(const char* path, char* out) {
  DWORD n = GetShortPathNameA(path, out, PATH_SIZE);
  if (n == 0 || n >= PATH_SIZE) copy_bounded(out, path, PATH_SIZE);
}

/* Rewrites the placeholder entry just written for short_source into a deletion entry. The
   profile functions keep one value per key, so deletions are written under "xyz" and renamed
   in the file itself. */
static void rename_placeholder_entry(const char* file, const char* short_source) {
  HANDLE ini = file_open(file, FILE_READ_WRITE);
  if (ini == INVALID_HANDLE_VALUE) return;
  uint32_t size = file_size(ini);
  char* text = 0;
  if (size != INVALID_FILE_SIZE && size < 0x1000000 && allocate(size + 512, &text) &&
      file_read(ini, text, size) == 0 && mark_deletion_entry(text, size, short_source)) {
    file_seek_from_start(ini, 0);
    file_write(ini, text, size);
  }
  release(&text);
  file_close(ini);
}

int replace_at_restart(const char* target, const char* source) {
  if (target) change_read_only(target, 0);
  if (g_run.nt_line) {
    BOOL ok = target ? MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)
                     : MoveFileExA(source, 0, MOVEFILE_DELAY_UNTIL_REBOOT);
    return ok ? 1 : 0;
  }
  char short_source[PATH_SIZE], short_target[PATH_SIZE], file[PATH_SIZE];
  short_path(source, short_source);
  UINT n = GetWindowsDirectoryA(file, PATH_SIZE);
  if (n == 0 || n >= PATH_SIZE) return 0;
  strip_backslash(file);
  if (!append_bounded(file, "\\WININIT.INI", PATH_SIZE)) return 0;
  if (target) {
    short_path(target, short_target);
    WritePrivateProfileStringA(kRenameSection, short_target, short_source, file);
    WritePrivateProfileStringA(0, 0, 0, file);
    return 1;
  }
  WritePrivateProfileStringA(kRenameSection, kDeletionPlaceholder, short_source, file);
  WritePrivateProfileStringA(0, 0, 0, file);
  rename_placeholder_entry(file, short_source);
  return 1;
}
