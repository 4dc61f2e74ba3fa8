/* holdfile <path> <seconds> [exclusive]: keeps <path> open the way a running program holds its
   file (read access, no write sharing; with "exclusive" no delete sharing either, so it cannot
   be deleted while held), so that an installation finds it in use. Creates "<path>.held"
   once the file is open and closes it after <seconds>, or earlier when "<path>.release" appears.
   Exit code 0, or 1 when the file cannot be opened. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  char marker[MAX_PATH + 16], release[MAX_PATH + 16];
  HANDLE file, created;
  int seconds, i;
  if (argc < 3) return 2;
  file = CreateFileA(argv[1], GENERIC_READ,
                     FILE_SHARE_READ | (argc > 3 && strcmp(argv[3], "exclusive") == 0 ? 0 : FILE_SHARE_DELETE), 0,
                     OPEN_EXISTING, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return 1;
  _snprintf(marker, sizeof marker, "%s.held", argv[1]);
  _snprintf(release, sizeof release, "%s.release", argv[1]);
  marker[sizeof marker - 1] = release[sizeof release - 1] = 0;
  created = CreateFileA(marker, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
  seconds = atoi(argv[2]);
  for (i = 0; i < seconds * 10; i++) {
    if (GetFileAttributesA(release) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(100);
  }
  CloseHandle(file);
  DeleteFileA(marker);
  return 0;
}
