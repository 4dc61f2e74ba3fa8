// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// Replacing or deleting files at the next start of Windows, on both Windows lines.
#pragma once
#include <stdint.h>

/* Schedules source to replace target at the next start of Windows, or to be deleted there when
   target is 0 (NT line: a delayed MoveFileExA; Windows 95 line: WININIT.INI [Rename] with short
   paths). Returns 1 on success, 0 otherwise. */
int replace_at_restart(const char* target, const char* source);
/* In the WININIT.INI text (length bytes), replaces the key "xyz" of the first line
   "xyz=<short_source>..." by "NUL". Returns 1 when one was replaced. Pure. */
int mark_deletion_entry(char* text, uint32_t length, const char* short_source);
