// The restart of Windows.
#include "base/system_restart.h"

#include <windows.h>

#include "base/run_state.h"

void restart_windows() {
  // On the NT line ExitWindowsEx fails unless SeShutdownPrivilege is enabled in the process token,
  // where it is normally held but disabled; Windows 95, 98 and Me need no privilege.
  if (g_run.nt_line) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(0, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, 0, 0);
    CloseHandle(token);
  }
  ExitWindowsEx(EWX_REBOOT, 0);
}
