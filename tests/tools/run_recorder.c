/* A program that tests run: it appends one line to the file named by the environment variable
   RUN_RECORD (else "<its own path>.log"): its command line after the program name and its
   current folder, "args=<...>|cwd=<...>". With the first argument "slow" it sleeps 600 ms
   before writing, so a test can tell whether it was waited for. Exit code 0. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const char* line = GetCommandLineA();
  /* Skip the program name, quoted or not, and the spaces after it. */
  if (*line == '"') {
    line++;
    while (*line && *line != '"') line++;
    if (*line) line++;
  } else {
    while (*line && *line != ' ') line++;
  }
  while (*line == ' ') line++;
  if (strncmp(line, "slow", 4) == 0) Sleep(600);

  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("RUN_RECORD", path, sizeof path);
  if (n == 0 || n >= sizeof path) {
    GetModuleFileNameA(0, path, MAX_PATH - 4);
    strcat(path, ".log");
  }
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  FILE* f = fopen(path, "ab");
  if (!f) return 1;
  fprintf(f, "args=%s|cwd=%s\n", line, folder);
  fclose(f);
  return 0;
}
