// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// Deleting the uninstaller's own file and its folder after the program has ended. A running
// program cannot delete its file, so a small command script in the temporary folder waits for
// the file to become free, deletes it, removes the folder when it is empty and deletes itself.
#pragma once
#include <stdint.h>

/* The script's text into out (size bytes): delete program until it is gone (a bounded number
   of tries), remove folder (only when empty), delete script. '%' is doubled so the command
   processor takes the paths as they stand. Returns the length, or 0 when a path holds a '"'
   or the text does not fit. Pure. */
uint32_t self_delete_script(char* out, uint32_t size, const char* program, const char* folder,
                            const char* script);

/* Writes the script into a new file of the temporary folder and starts it without a window
   through the command processor of the system folder (the Windows folder's COMMAND.COM when
   there is none). Returns 1 when it runs. */
int start_self_delete(const char* program, const char* folder);
