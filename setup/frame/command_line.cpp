// The one-letter options of the command line: A, B<n>, DEL, F, N, R, S<path>, V (any case,
// introduced by '-' or '/'). Pure: parse_command_line (main_flow.cpp) applies it to the run state.
#include "frame/command_line.h"

static char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
static int is_digit(char c) { return c >= '0' && c <= '9'; }

/* Reads the path of option S from p into path (260 bytes; at most 259 characters are kept,
   the rest is read over). Returns the position after the path (after a closing quote). */
static const char* read_path(const char* p, char* path) {
  unsigned kept = 0;
  while (*p == ' ') p++;
  char end = ' ';
  if (*p == '"') {
    end = '"';
    p++;
  }
  for (; *p && *p != end; p++)
    if (kept < PATH_SIZE - 1) {
      if (path) path[kept] = *p;
      kept++;
    }
  if (path) path[kept] = 0;
  if (end == '"' && *p == '"') p++;
  return p;
}

void parse_options(const char* text, CommandOptions* options, uint32_t* launch_at_exit, char* source_path) {
  if (!text) return;
  const char* p = text;
  while (*p == ' ') p++;
  while (*p == '-' || *p == '/') {
    p++;
    char letter = upper(*p);
    if (*p) p++;  // p is now the argument area
    switch (letter) {
      case 'A': options->autorun_test = 1; break;
      case 'F': options->register_kept = 1; break;
      case 'V': options->visible = 1; break;
      case 'B':
        options->after_restart_set = 0;
        if (is_digit(p[0])) {
          options->after_restart_set = (uint32_t)(p[0] - '0');
          if (is_digit(p[1])) options->after_restart_set = options->after_restart_set * 10 + (uint32_t)(p[1] - '0');
        }
        break;
      case 'D':
        if (upper(p[0]) == 'E' && upper(p[1]) == 'L') options->relaunched_copy = 1;
        break;
      case 'N': *launch_at_exit = 0; break;
      case 'R':
        if (*p == ' ' || *p == 0) options->accept_data_errors = 1;
        break;
      case 'S': p = read_path(p, source_path); break;
      default: break;  // any other letter is accepted and ignored
    }
    while (*p && *p != ' ' && *p != '-' && *p != '/') p++;  // the rest of the word
    while (*p == ' ') p++;
  }
}
