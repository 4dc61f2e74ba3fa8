// Filling the placeholders of the setup author's texts (messages and questions).
#include "base/message_text.h"

#include <windows.h>
#include <string.h>

// Appends n bytes of p to dst at *used; returns 0 when they did not all fit.
static int put(char* dst, uint32_t size, uint32_t* used, const char* p, uint32_t n) {
  uint32_t room = size - 1 - *used;
  uint32_t take = n < room ? n : room;
  memcpy(dst + *used, p, take);
  *used += take;
  return take == n;
}

int format_message(char* dst, uint32_t size, const char* pattern, const char* text, int number) {
  uint32_t used = 0;
  int whole = 1, text_done = 0, number_done = 0;
  for (const char* p = pattern ? pattern : ""; *p; p++) {
    if (p[0] == '%' && p[1] == 's' && !text_done) {
      text_done = 1;
      p++;
      if (text) whole &= put(dst, size, &used, text, (uint32_t)strlen(text));
    } else if (p[0] == '%' && p[1] == 'd' && !number_done) {
      char digits[16];
      number_done = 1;
      p++;
      whole &= put(dst, size, &used, digits, (uint32_t)wsprintfA(digits, "%d", number));
    } else if (p[0] == '%' && p[1] == '%') {
      p++;
      whole &= put(dst, size, &used, "%", 1);
    } else {
      whole &= put(dst, size, &used, p, 1);
    }
  }
  dst[used] = 0;
  return whole;
}
