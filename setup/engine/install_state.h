// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// The installation state: where the file loop stands, the flags other parts read, and the
// run-time state of every record of the current file list (result code, pending file).
// Written by the install driver (prepare_installation, install_next), the replacement policy
// and the pending-file commit; read by the progress and end pages and the after-install steps.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "base/error_state.h"

// Result codes of a record (also the numbers of the group-7 texts of the uninstall log).
enum ResultCode {
  RES_NONE = 0,           // not handled (skipped, folder record, uninstaller)
  RES_REPLACED = 23,      // an existing file was replaced
  RES_CREATED = 25,       // no file existed at the target
  RES_FAILED = 27,        // the file could not be put in place
  RES_AT_RESTART = 500,   // waits in a temporary file for the next start of Windows
  RES_KEPT = 501,         // the existing file was kept
  RES_PENDING = 502       // waits in a temporary file for the finishing stage
};

struct FileState {
  const uint8_t* record;  // the record in the current file list
  uint16_t result;        // ResultCode
  char* pending;          // 260: temporary file of a pending (or, while committing, scheduled) file
};

struct InstallState {
  int32_t position;           // index of the record in progress; -1 before the first
  uint8_t* record;            // the record at position (the first before the loop starts)
  uint32_t running;           // installation-running flag: the extension module's answer
  uint32_t downloads_pending;
  uint32_t no_cancel;         // a point-of-no-return file was installed
  uint32_t files_in_use;      // a file in use was renamed out of the way
  int target_in_use;          // in-use indication of the target path of the file in progress
  uint32_t run_once_counter;  // run-once value names tried so far
  FileState* files;           // one per record of the current file list
  uint32_t file_count;
  HMODULE version_library;    // version.dll, loaded on the first version check
  int version_looked_up;
};

extern InstallState g_install;

/* The state of a record of the current file list, or 0 for a record outside it. */
FileState* file_state(const uint8_t* record);
