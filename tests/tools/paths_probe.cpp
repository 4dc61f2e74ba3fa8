// Resolves every directory macro with the setup program's own code, in a process of its own,
// and prints the results beside what the system reports, for end-to-end tests under emulated
// Windows versions (Wine emulates a version per program name).
//   paths_probe <install folder>
// One line per item:
//   nt=<0|1> bit=<hex>                 the line and version bit that start-up detected
//   macro:<token>=<value>              resolve_macro of the token
//   expand=<value>                     expand_text of a text with several tokens
//   system:<name>=<value>              the system's answer: windows, system, temp, source,
//                                      date, CommonFilesDir, ProgramFilesDir, csidl<n>
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>

#include "frame/startup.h"
#include "paths/paths.h"

static const char* const kTokens[] = {
    "#Windows#", "#System#", "#TempDir#", "#CommonFiles#", "#Program Files#", "#MyDocuments#",
    "#Desktop#", "#AppData#", "#LocalAppData#", "#AllUsersAppData#", "#AllUsersDocuments#",
    "#AllUsersDesktop#", "#UserDir#", "#AllUsersDir#", "#InstallDir#", "#SourceDir#", "#Date#",
    "#Nothing#"};

static const int kFolders[] = {CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_APPDATA,
                               CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DOCUMENTS,
                               CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PROFILE};

static void print_registry(const char* name) {
  char value[MAX_PATH] = "";
  DWORD size = sizeof value - 1;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExA(key, name, 0, 0, (BYTE*)value, &size) != ERROR_SUCCESS) value[0] = 0;
    RegCloseKey(key);
  }
  printf("system:%s=%s\n", name, value);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!startup(GetModuleHandleA(0))) return 3;
  lstrcpynA(g_run.context.install_folder, argv[1], PATH_SIZE);
  printf("nt=%u bit=%x\n", (unsigned)g_run.nt_line, (unsigned)g_run.system_version_bit);

  for (const char* token : kTokens) {
    char value[PATH_SIZE];
    lstrcpynA(value, token, PATH_SIZE);
    resolve_macro(value);
    printf("macro:%s=%s\n", token, value);
  }
  char expanded[PATH_SIZE];
  expand_text(expanded, "#Windows#|#Nothing#|#InstallDir#\\x|#TempDir", PATH_SIZE);
  printf("expand=%s\n", expanded);

  char path[MAX_PATH];
  GetWindowsDirectoryA(path, MAX_PATH);
  printf("system:windows=%s\n", path);
  GetSystemDirectoryA(path, MAX_PATH);
  printf("system:system=%s\n", path);
  GetTempPathA(MAX_PATH, path);
  printf("system:temp=%s\n", path);
  GetModuleFileNameA(0, path, MAX_PATH);
  printf("system:source=%s\n", path);
  SYSTEMTIME now;
  GetLocalTime(&now);
  printf("system:date=%04u%02u%02u\n", now.wYear, now.wMonth, now.wDay);
  print_registry("CommonFilesDir");
  print_registry("ProgramFilesDir");
  for (int csidl : kFolders) {
    path[0] = 0;
    if (!SHGetSpecialFolderPathA(0, path, csidl, FALSE)) path[0] = 0;
    printf("system:csidl%d=%s\n", csidl, path);
  }
  fflush(stdout);
  shutdown();
  return 0;
}
