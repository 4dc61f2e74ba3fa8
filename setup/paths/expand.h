// paths/ owns directory macros, text expansion, target paths, initial install folders.
// Text expansion: every directory macro inside a text replaced by its value.
#pragma once
#include <stdint.h>

/* Expands every macro token of src. Returns the length of the whole expansion (without the
   terminator, at most 65,499). When dst is given and dst_size is not 0, dst receives the
   expansion cut to dst_size - 1 characters and terminated; dst may be src. A null dst only
   measures (callers pass 65,500 as the size, allocate length + 1 and expand again). When the
   work buffer cannot be had, src is copied unexpanded and its length returned. */
uint32_t expand_text(char* dst, const char* src, uint32_t dst_size);
