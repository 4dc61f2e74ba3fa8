// The replacement policy of installed files: the move of a verified temporary file onto its
// target, the comparison with a target that cannot be deleted (scheduled for the next start of
// Windows, base/restart_replacement.h) and renaming a file in use out of the way.
#include "engine/replacement.h"

#include <windows.h>
#include <errno.h>
#include <io.h>
#include <string.h>

#include "base/file_io.h"
#include "base/file_list.h"
#include "base/restart_replacement.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "base/run_state.h"
#include "paths/paths.h"

static const uint32_t kComparePiece = 8192;
static const int kRenameTries = 100;

static void set_result(const uint8_t* record, uint16_t result) {
  FileState* state = file_state(record);
  if (state) state->result = result;
}

/* 1 when a write-access test of path fails because access is denied (a read-only file). */
static int write_access_denied(const char* path) { return _access(path, 2) != 0 && errno == EACCES; }

// ---- Replacing the target --------------------------------------------------------------------

/* 1 when both files hold the same bytes (the target's size being the record's file size). */
static int same_contents(const uint8_t* record, const char* new_path) {
  HANDLE old_file = file_open(g_run.target_path, FILE_READ);
  if (old_file == INVALID_HANDLE_VALUE) return 0;
  HANDLE new_file = INVALID_HANDLE_VALUE;
  uint8_t* pieces = 0;
  int same = file_size(old_file) == record_file_size(record);
  if (same) new_file = file_open(new_path, FILE_READ);
  if (new_file == INVALID_HANDLE_VALUE || !allocate(2 * kComparePiece, &pieces)) same = 0;
  while (same) {
    DWORD got_old = 0, got_new = 0;
    if (!ReadFile(old_file, pieces, kComparePiece, &got_old, 0) ||
        !ReadFile(new_file, pieces + kComparePiece, kComparePiece, &got_new, 0) || got_old != got_new ||
        memcmp(pieces, pieces + kComparePiece, got_old) != 0) {
      same = 0;
      break;
    }
    if (got_old == 0) break;
  }
  release(&pieces);
  file_close(new_file);
  file_close(old_file);
  return same;
}

void compare_or_schedule(const uint8_t* record, const char* new_path) {
  if (same_contents(record, new_path)) {
    DeleteFileA(new_path);
    set_result(record, RES_REPLACED);
    return;
  }
  if (replace_at_restart(g_run.target_path, new_path)) {
    g_run.context.restart_needed = 1;
    set_result(record, RES_AT_RESTART);
  }
}

/* The rename onto the target is checked: a file that did not arrive is a failure (27), so the
   caller reports it instead of counting a file as installed that is not there. */
void replace_file(const uint8_t* record, const char* new_path) {
  const char* target = g_run.target_path;
  set_result(record, RES_FAILED);
  if (write_access_denied(target)) {
    change_read_only(target, 0);
    if (!DeleteFileA(target)) {
      compare_or_schedule(record, new_path);
      return;
    }
    if (!MoveFileA(new_path, target)) return;
    change_read_only(target, 1);
    set_result(record, RES_REPLACED);
    return;
  }
  BOOL deleted = DeleteFileA(target);
  DWORD error = deleted ? 0 : GetLastError();
  // A file held open without delete sharing cannot be deleted either, though it is there.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    compare_or_schedule(record, new_path);
    return;
  }
  if (!MoveFileA(new_path, target)) return;
  set_result(record, deleted ? RES_REPLACED : RES_CREATED);
}

// ---- Files in use ------------------------------------------------------------------------------

int renamed_name(char* buffer, const char* target, int n) {
  const char* dot = strrchr(target, '.');
  const char* slash = strrchr(target, '\\');
  if (dot && slash && dot < slash) dot = 0;
  size_t stem = dot ? (size_t)(dot - target) : strlen(target);
  char number[8];
  wsprintfA(number, "_%3.3d", n);
  size_t n_length = strlen(number), extension = dot ? strlen(dot) : 0;
  if (stem + n_length + extension >= PATH_SIZE) return 0;
  memcpy(buffer, target, stem);
  memcpy(buffer + stem, number, n_length);
  memcpy(buffer + stem + n_length, dot ? dot : "", extension + 1);
  return 1;
}

int rename_away(char* buffer) {
  for (int n = 0; n < kRenameTries; n++) {
    if (!renamed_name(buffer, g_run.target_path, n)) return 0;
    if (file_exists(buffer)) continue;
    if (!MoveFileA(g_run.target_path, buffer)) return 0;
    g_install.files_in_use = 1;
    replace_at_restart(0, buffer);
    return 1;
  }
  return 0;
}
