// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// The uninstaller's texts: the setup's own ones (record 0x1238 of the last installation), else
// the English defaults; "%s" in them stands for the product name. Pure.
#pragma once
#include <stdint.h>

/* Text n (fmt::UT_*) from the 0x1238 body texts (may be 0), else the default; never null. */
const char* uninstaller_text(const uint8_t* texts, uint32_t size, int n);
/* The English default of text n; "" for the product name and numbers out of range. */
const char* default_uninstaller_text(int n);
/* pattern with each "%s" replaced by arg (other characters, other '%' included, as they
   stand) into out (out_size > 0), cut to fit and terminated. */
void format_uninstaller_text(char* out, uint32_t out_size, const char* pattern, const char* arg);
