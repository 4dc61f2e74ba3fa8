// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The scrambled entry blocks of the current data set (INI entries, registry entries, file
// patches): unscrambled once, in place, on first use, and read text by text within their size.
#pragma once
#include <stdint.h>

enum EntryBlock { EB_INI = 1, EB_REGISTRY = 2, EB_FILE_PATCHES = 4 };

/* The current data set's block of that kind, unscrambled in place the first time it is asked
   for, with its length in *length; 0 when there is no current data set or it has no such
   block. */
uint8_t* entry_block(int kind, uint32_t* length);

/* The NUL-terminated text at *offset of block (length bytes): returns it and moves *offset past
   its terminator; 0 when no terminator lies inside the block (offset unchanged). Pure. */
const char* take_text(const uint8_t* block, uint32_t length, uint32_t* offset);

/* 1 when text begins with prefix, ASCII letters compared without regard to case. Pure. */
int starts_with_nocase(const char* text, const char* prefix);
