// Text expansion: every #Name# token of a text replaced by its directory-macro value, built in
// a work buffer of its own and copied out within the caller's size.
#include <string.h>

#include "base/file_io.h"
#include "base/run_state.h"
#include "paths/paths.h"

static const uint32_t kWorkSize = 65500;

// Appends n characters of text to the work buffer, as many as fit before its last byte (which,
// like everything not yet written, stays 0).
static void put(char* work, uint32_t* used, const char* text, size_t n) {
  uint32_t room = kWorkSize - 1 - *used;
  if (n > room) n = room;
  memcpy(work + *used, text, n);
  *used += (uint32_t)n;
}

uint32_t expand_text(char* dst, const char* src, uint32_t dst_size) {
  if (!src) src = "";
  char* work = 0;
  if (!allocate_zeroed(kWorkSize, &work)) {
    // No work buffer: the text is used as it is.
    uint32_t length = (uint32_t)strlen(src);
    if (dst && dst_size) copy_bounded(dst, src, dst_size);
    return length;
  }
  uint32_t used = 0;
  const char* p = src;
  for (;;) {
    const char* open = strchr(p, '#');
    if (!open) {
      put(work, &used, p, strlen(p));
      break;
    }
    put(work, &used, p, (size_t)(open - p));
    const char* close = strchr(open + 1, '#');
    if (!close) {
      put(work, &used, open, strlen(open));  // a lone '#' stays as it is
      break;
    }
    // The token with both '#'. One that does not fit the value buffer names no macro, so it
    // resolves to the empty text like every unknown name.
    size_t token = (size_t)(close - open) + 1;
    if (token < PATH_SIZE) {
      char value[PATH_SIZE];
      memcpy(value, open, token);
      value[token] = 0;
      resolve_macro(value);
      put(work, &used, value, strlen(value));
    }
    p = close + 1;  // the value is not scanned again
  }
  if (dst && dst_size) copy_bounded(dst, work, dst_size);
  release(&work);
  return used;
}
