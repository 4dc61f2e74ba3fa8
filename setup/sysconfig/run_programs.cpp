// Starting programs, waited for or not, with the window kept alive while waiting. Running the
// marked files of the file list is not written yet, so no marked file is run or opened.
#include "sysconfig/run_programs.h"

#include <string.h>

#include "frame/run_state.h"
#include "paths/paths.h"
#include "wizard/pump.h"
#include "wizard/wizard_state.h"

static const uint32_t kCommandSize = 520;
static const DWORD kWaitPoll = 200;

void run_marked_files(int moment, int kind_filter, int pass) {}

int start_process(const char* path, const char* arguments, HANDLE* process_out) {
  char command[kCommandSize];
  command[0] = 0;
  int fits = append_bounded(command, "\"", kCommandSize) && append_bounded(command, path, kCommandSize) &&
             append_bounded(command, "\"", kCommandSize);
  if (fits && arguments && arguments[0])
    fits = append_bounded(command, " ", kCommandSize) && append_bounded(command, arguments, kCommandSize);
  if (!fits) return 0;

  char previous[PATH_SIZE];
  DWORD had = GetCurrentDirectoryA(PATH_SIZE, previous);
  const char* slash = strrchr(path, '\\');
  if (slash) {
    char folder[PATH_SIZE];
    size_t n = (size_t)(slash - path) + (slash == path + 2 && path[1] == ':' ? 1 : 0);
    if (n < PATH_SIZE) {
      memcpy(folder, path, n);
      folder[n] = 0;
      SetCurrentDirectoryA(folder);
    }
  }
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  BOOL started = CreateProcessA(0, command, 0, 0, TRUE, NORMAL_PRIORITY_CLASS, 0, 0, &startup, &process);
  if (had > 0 && had < PATH_SIZE) SetCurrentDirectoryA(previous);
  if (!started) return 0;
  CloseHandle(process.hThread);
  *process_out = process.hProcess;
  return 1;
}

int run_program(const char* path, const char* arguments, int wait) {
  HANDLE process;
  if (!start_process(path, arguments, &process)) return 0;
  if (wait) {
    HWND bar = g_wizard.button_bar;
    if (bar) EnableWindow(bar, FALSE);
    DWORD code;
    while (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
      pump_messages();
      Sleep(kWaitPoll);
    }
    if (bar) EnableWindow(bar, TRUE);
  }
  CloseHandle(process);
  return 1;
}
