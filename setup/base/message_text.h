// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// Filling the placeholders of texts from the archive. The texts are the setup author's, so
// they are never handed to wsprintf as formats: only one "%s" and one "%d" are replaced.
#pragma once
#include <stdint.h>

/* Copies pattern into dst (size bytes, size > 0), replacing its first "%s" by text (when given)
   and its first "%d" by number; "%%" becomes "%"; any other '%' is copied as it is. The result
   is cut to size - 1 characters and terminated. Returns 1 when it fit whole, 0 when it was cut.
   Pure. */
int format_message(char* dst, uint32_t size, const char* pattern, const char* text, int number);
