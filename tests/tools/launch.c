/* Starts a program with a command line given word for word (argv[1] is the whole command line,
   program path included), waits for it and returns its exit code. Wine quotes each argument it
   is handed; this lets tests pass command lines exactly as a user or a shortcut would. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
  STARTUPINFOA si;
  PROCESS_INFORMATION pi;
  DWORD code = 0;
  if (argc < 2) return 2;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  if (!CreateProcessA(NULL, argv[1], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    fprintf(stderr, "cannot start: %lu\n", GetLastError());
    return 3;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return (int)code;
}
