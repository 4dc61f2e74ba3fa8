// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// The replacement policy: putting a verified temporary file onto its target, comparing with
// or scheduling a target that cannot be deleted, renaming a file in use out of the way.
#pragma once
#include <stdint.h>

#include "base/restart_replacement.h"

/* Moves new_path onto the target path, keeping a read-only target read-only, and sets the
   record's result code: 23 replaced, 25 created, 500 scheduled, 27 failed. */
void replace_file(const uint8_t* record, const char* new_path);
/* For a target that cannot be deleted: 23 (and new_path removed) when it already holds the new
   contents, else 500 when the replacement could be scheduled; the result stays 27 otherwise. */
void compare_or_schedule(const uint8_t* record, const char* new_path);
/* Renames the target path to the first free name "<name>_NNN<extension>" (NNN from 000 to
   099), schedules that file's deletion at the next start of Windows and sets the files-in-use
   flag. Returns 1 with the new name in buffer (260), 0 when no name was free or the rename
   failed. */
int rename_away(char* buffer);
/* The name of try n of rename_away for target into buffer (260): the target without its
   extension (the text from its last dot after the last backslash), "_%3.3d" of n, and the
   extension. Returns 0 when it does not fit. Pure. */
int renamed_name(char* buffer, const char* target, int n);
