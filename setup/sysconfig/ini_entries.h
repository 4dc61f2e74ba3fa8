// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The setup author's INI entries (block 0x1440 of the current data set), written through the
// system's profile functions.
#pragma once
#include <stdint.h>

#include "sysconfig/entry_blocks.h"

/* Writes the INI entries of the current data set in block order (nothing with a forced page
   type or without a block): the file is an installed file named by its stored name or an
   expanded path; only-if-empty entries leave keys that have a value. Failures are passed
   over; an entry that runs past the block ends the step. */
void apply_ini_entries();
