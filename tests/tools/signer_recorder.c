/* A stand-in for the code signer that tests run: it writes beside itself what it was given, its
   arguments one a line ("<its own path>.argv"), its environment ("<...>.env") and its standard
   input ("<...>.stdin"), then copies the file after -in to the file after -out with the bytes
   "SIGNATURE" behind it. Exit code 0, or 1 when a file cannot be written. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static FILE* open_beside(const char* suffix) {
  char path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameA(0, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  strcat(path, suffix);
  return fopen(path, "wb");
}

int main(int argc, char** argv) {
  const char *in = 0, *out = 0;
  FILE* f = open_beside(".argv");
  if (!f) return 1;
  for (int i = 1; i < argc; i++) {
    fprintf(f, "%s\n", argv[i]);
    if (strcmp(argv[i], "-in") == 0 && i + 1 < argc) in = argv[i + 1];
    if (strcmp(argv[i], "-out") == 0 && i + 1 < argc) out = argv[i + 1];
  }
  fclose(f);
  f = open_beside(".env");
  if (!f) return 1;
  char* block = GetEnvironmentStringsA();
  for (const char* e = block; e && *e; e += strlen(e) + 1) fprintf(f, "%s\n", e);
  if (block) FreeEnvironmentStringsA(block);
  fclose(f);
  f = open_beside(".stdin");
  if (!f) return 1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) fwrite(buf, 1, n, f);
  fclose(f);
  if (!in || !out) return 0;
  FILE* src = fopen(in, "rb");
  FILE* dst = fopen(out, "wb");
  if (!src || !dst) return 1;
  while ((n = fread(buf, 1, sizeof buf, src)) > 0) fwrite(buf, 1, n, dst);
  fputs("SIGNATURE", dst);
  fclose(src);
  return fclose(dst) == 0 ? 0 : 1;
}
