// paths/ owns directory macros, text expansion, target paths, initial install folders.
// The state of the path operations: where the directory macros get their special folders and
// program-files values, and the version library that finds the shared system folder. The
// defaults are the system's own answers; unit tests replace single entries to reach the
// fall-backs that a working system never takes.
#pragma once
#include <windows.h>

typedef DWORD(APIENTRY* VerFindFileFn)(DWORD flags, LPCSTR name, LPCSTR windows_folder,
                                       LPCSTR application_folder, LPSTR current_folder,
                                       PUINT current_length, LPSTR destination_folder,
                                       PUINT destination_length);

struct PathsState {
  // Special folders for the directory macros: special_folder_path.
  int (*special_folder)(char* out, int folder_id);
  // Key under HKEY_LOCAL_MACHINE that holds "CommonFilesDir" and "ProgramFilesDir".
  const char* current_version_key;
  // version.dll from the system folder and its VerFindFileA, looked up on first use
  // (version_looked_up then 1; ver_find_file stays 0 when the library or export is missing).
  HMODULE version_library;
  VerFindFileFn ver_find_file;
  int version_looked_up;
};

extern PathsState g_paths;
