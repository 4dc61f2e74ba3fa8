// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// Per-file actions after a file is in place (fonts, component registration, shared-use
// counts) and the pending files that wait for the end of an installation. All actions work on
// the target path that the caller has resolved for the record.
#pragma once
#include <stdint.h>

/* Puts every pending file into place and runs its actions; a file that cannot be placed or
   registered sets error 22 with its target path, and the pending files after it are deleted. */
void commit_pending_files();
/* Deletes every pending file and forgets it. */
void roll_back_pending_files();
/* Announces the font file at path to the system and, when it has a full name, enters
   "<name> (TrueType)" = <file name> under the Fonts key of the running line. */
void install_font(const char* path);
/* Withdraws the font at path and deletes its entry under the Fonts key. */
void remove_font(const char* path);
/* The full name (Macintosh platform, name 4) of the TrueType font at path into buffer (size
   bytes), cut to size - 1 characters; "" when the file is no such font. */
void font_name(const char* path, char* buffer, uint32_t size);
/* Runs the registration (1) or unregistration (0) entry point of the target path: through
   regsvr32 from the system folder on NT 6 and later, else in this process. */
void self_register(int reg);
/* Registers the target path by the kind its flags 2 choose (registry file, type library,
   self-registration; deferred through RunOnce for a file replaced at the next start). Returns
   1 on success, 0 on failure. */
int register_file(const uint8_t* record);
/* Raises the target path's use count under SharedDLLs (a new count starts at 1). */
void add_shared_use();
