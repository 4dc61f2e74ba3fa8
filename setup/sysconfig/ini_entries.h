// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The setup author's INI entries (block 0x1440 of the current data set), written through the
// system's profile functions.
#pragma once
#include <stdint.h>

/* One entry of the unscrambled block; the texts point into the block. */
struct IniEntry {
  uint8_t flags;  // IEF_*
  const char* file;
  const char* section;
  const char* key;
  const char* value;  // not expanded yet
};

/* Reads the entry at *offset of the unscrambled block (length bytes). Returns 1 and moves
   *offset past it, or 0 when the entry runs past the end of the block. Pure. */
int read_ini_entry(const uint8_t* block, uint32_t length, uint32_t* offset, IniEntry* out);

/* Writes the INI entries of the current data set in block order (nothing with a forced page
   type or without a block): the file is an installed file named by its stored name or an
   expanded path; only-if-empty entries leave keys that have a value. Failures are passed
   over; an entry that runs past the block ends the step. */
void apply_ini_entries();
