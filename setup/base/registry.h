// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// Registry helpers shared by the readers of folder values and the directory macros.
#pragma once
#include <windows.h>

/* A string value (REG_SZ or REG_EXPAND_SZ) of an open key into out (260 bytes), cut to 260
   bytes and terminated (registry texts need not be). Returns 1 when it was read, else 0 with out
   untouched. */
int read_registry_text(HKEY key, const char* name, char* out);
