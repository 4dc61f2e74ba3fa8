// Small helpers shared by every subsystem: bounded copies of texts, trailing backslashes, and
// walking a file list and the strings of its records.
#include <string.h>

#include "base/file_list.h"
#include "base/path_helpers.h"

int copy_bounded(char* dst, const char* src, uint32_t size) {
  if (size == 0) return 0;
  size_t n = src ? strlen(src) : 0;
  int whole = 1;
  if (n >= size) {
    n = size - 1;
    whole = 0;
  }
  memmove(dst, src, n);
  dst[n] = 0;
  return whole;
}

int append_bounded(char* dst, const char* src, uint32_t size) {
  size_t used = strlen(dst);
  if (used >= size) return 0;
  return copy_bounded(dst + used, src, (uint32_t)(size - used));
}

void add_backslash(char* path) {
  size_t n = strlen(path);
  if (n == 0 || path[n - 1] == '\\') return;
  path[n] = '\\';
  path[n + 1] = 0;
}

void strip_backslash(char* path) {
  size_t n = strlen(path);
  if (n > 3 && path[n - 1] == '\\') path[n - 1] = 0;
}

int names_folder(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') last = p + 1;
  // Windows drops trailing dots and spaces from a name, so "..." names the folder too.
  for (; *last; last++)
    if (*last != '.' && *last != ' ') return 0;
  return 1;
}

const uint8_t* next_record(const uint8_t* record) { return record + record_length(record); }

const char* record_string(const uint8_t* record, int n) {
  const uint8_t* end = record + record_length(record);
  const uint8_t* p = record + record_strings_offset(record);
  for (int i = 0; i < n && p < end; i++) {
    while (p < end && *p) p++;
    p++;
  }
  if (p >= end) return "";
  return (const char*)p;
}
