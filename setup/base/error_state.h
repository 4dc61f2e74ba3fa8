// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The error state of a run: the group-7 message number that ends it and the file it names.
#pragma once
#include <stdint.h>

// Error states (numbers of group-7 messages).
enum ErrorState {
  ERR_IN_USE = 10, ERR_DISK_SPACE = 11, ERR_MEMORY = 12, ERR_GAVE_UP = 15, ERR_OPEN = 16,
  ERR_CREATE = 17, ERR_READ = 18, ERR_WRITE = 19, ERR_DISK_FULL = 20, ERR_DATA = 21,
  ERR_ACCESS = 22, ERR_INVALID_DATA = 31, ERR_REQUIRED_FILE = 35, ERR_COPY = 1000
};

/* Sets the error state to code; name (when given) becomes the error file name. */
void set_error(uint32_t code, const char* name);
