/* Runs many programs in one Wine process, one after the other: argv[1] is a file of command
   lines (one per line, program path included), argv[2] the milliseconds each may take. Prints
   "<line number> <exit code>" for each (the full 32-bit code, so a crash shows as 0xC0000005),
   or "<line number> timeout" after killing one that did not end in time. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void run_one(int number, char* command_line, DWORD timeout) {
  STARTUPINFOA si;
  PROCESS_INFORMATION pi;
  DWORD code = 0;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessA(NULL, command_line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    printf("%d cannot-start-%lu\n", number, GetLastError());
    return;
  }
  if (WaitForSingleObject(pi.hProcess, timeout) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    printf("%d timeout\n", number);
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
    printf("%d %lu\n", number, code);
  }
  fflush(stdout);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

int main(int argc, char** argv) {
  char line[4096];
  int number = 0;
  FILE* list;
  if (argc < 3) return 2;
  list = fopen(argv[1], "r");
  if (!list) return 3;
  while (fgets(line, sizeof line, list)) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    number++;
    if (n > 0) run_one(number, line, (DWORD)strtoul(argv[2], NULL, 10));
  }
  fclose(list);
  return 0;
}
