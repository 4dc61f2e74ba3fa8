// The uninstaller's command line: /S silent, /X silent for a newer setup.
#include "uninstall/command_line.h"

static int is_space(char c) { return c == ' ' || c == '\t'; }

UninstallOptions parse_uninstall_options(const char* p) {
  UninstallOptions o = {0, 0};
  if (!p) return o;
  // The program name: up to the closing quote, or to the first space.
  while (is_space(*p)) p++;
  if (*p == '"') {
    p++;
    while (*p && *p != '"') p++;
    if (*p) p++;
  } else {
    while (*p && !is_space(*p)) p++;
  }
  while (*p) {
    while (is_space(*p)) p++;
    const char* word = p;
    while (*p && !is_space(*p)) p++;
    if (p - word != 2 || (word[0] != '/' && word[0] != '-')) continue;
    char letter = (char)(word[1] | 0x20);
    if (letter == 's') o.silent = 1;
    if (letter == 'x') o.silent = o.keep_self = 1;
  }
  return o;
}
