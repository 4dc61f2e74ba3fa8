// Runs parts of the setup program's start-up in a process of its own and prints what they
// found, for tests that need another process: Wine emulates a Windows version per program,
// and the single-instance test looks for another process's window.
//   frame_probe version  prints "bit=<hex> nt=<0|1> nt4=<0|1> newer=<0|1>"
//   frame_probe startup  runs startup() and prints "startup=<result>"
//   frame_probe hash     prints "hash=<hex>", the program-path hash of this program
#include <stdio.h>
#include <string.h>
#include "frame/startup.h"
#include "format/checksum.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (strcmp(argv[1], "version") == 0) {
    detect_system_version();
    printf("bit=%x nt=%u nt4=%u newer=%u\n", (unsigned)g_run.system_version_bit, (unsigned)g_run.nt_line,
           (unsigned)g_run.nt4, (unsigned)g_run.newer_nt);
  } else if (strcmp(argv[1], "startup") == 0) {
    int result = startup(GetModuleHandleA(0));
    printf("startup=%d\n", result);
    if (result) shutdown();
  } else if (strcmp(argv[1], "hash") == 0) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(0, path, MAX_PATH);
    printf("hash=%x\n", (unsigned)fmt::checksum_text(path));
  } else {
    return 2;
  }
  fflush(stdout);
  return 0;
}
