// Shared helpers of the unit tests: a fresh run state as start-up leaves it, fixture files in
// the Windows temporary folder, and a recorder in place of the message box.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

/* Frees what the previous call allocated, zero-fills the run state and allocates its buffers
   zero-filled as start-up does (source path, install folder, error file name, archive path,
   target path (520), temporary name, uninstaller path and folder); current data set -1,
   forced page type 0xFFFF, launch-at-exit 1. Clears g_archive, g_current and g_stream (archive
   handle -1), the installation state and the install-folder checks, and installs the
   message-box recorder with no calls recorded. */
void reset_run_state();

/* The Windows temporary folder with name appended. */
std::string temp_path(const char* name);
/* Writes bytes to path (replacing it); fails the current test when it cannot. */
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

/* Message boxes that show_message would have shown since reset_run_state. */
struct MessageBoxCall {
  HWND owner;
  std::string text, caption;
  unsigned style;
};
extern std::vector<MessageBoxCall> g_message_boxes;
/* The button the recorder reports as pressed; reset_run_state sets IDOK. */
extern int g_message_box_answer;
