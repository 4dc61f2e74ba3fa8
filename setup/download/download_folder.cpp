// The temporary download folder: created under a fresh "qvtmp%d" name in the folder for
// temporary files, removed with its ".bin" files when the program ends.
#include "download/download_folder.h"

#include <string.h>

#include "base/file_io.h"
#include "download/download_state.h"
#include "base/error_state.h"
#include "base/run_state.h"
#include "paths/paths.h"

char* g_download_folder;

static const int kMaxFolderNumber = 998;

int create_download_folder() {
  if (g_download_folder) return 0;
  char* name;
  if (!allocate_zeroed(PATH_SIZE, &name)) {
    set_error(ERR_MEMORY, 0);
    return ERR_MEMORY;
  }
  char temp[PATH_SIZE];
  DWORD n = GetTempPathA(PATH_SIZE, temp);
  if (n == 0 || n >= PATH_SIZE) temp[0] = 0;
  add_backslash(temp);
  for (int i = 1; i <= kMaxFolderNumber; i++) {
    char leaf[16];
    wsprintfA(leaf, "qvtmp%d", i);
    copy_bounded(name, temp, PATH_SIZE);
    if (!append_bounded(name, leaf, PATH_SIZE)) break;
    // Creating the folder is the existence test: a name that exists fails here and is passed
    // over, so a folder planted under our name is never used.
    if (CreateDirectoryA(name, 0)) {
      g_download_folder = name;
      return 0;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  set_error(ERR_CREATE, name);
  release(&name);
  return ERR_CREATE;
}

void remove_download_folder() {
  if (!g_download_folder) return;
  char path[PATH_SIZE];
  copy_bounded(path, g_download_folder, PATH_SIZE);
  int fits = append_bounded(path, "\\*.bin", PATH_SIZE);
  WIN32_FIND_DATAA found;
  HANDLE search = fits ? FindFirstFileA(path, &found) : INVALID_HANDLE_VALUE;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      copy_bounded(path, g_download_folder, PATH_SIZE);
      if (append_bounded(path, "\\", PATH_SIZE) && append_bounded(path, found.cFileName, PATH_SIZE))
        DeleteFileA(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(g_download_folder);
  release(&g_download_folder);
}
