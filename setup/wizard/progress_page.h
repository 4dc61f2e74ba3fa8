// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The progress and end pages' texts of a failed installation.
#pragma once

/* Group-7 message number formatted with the error file name in place of "%s" (1024 bytes). */
void format_error_message(char* buffer, unsigned number);
/* The reason of the current error state as the end page shows it inside text 6/5 (1024 bytes):
   for 1000 the file and the system's text of the copy error, for 31 the file, message 7/31 and
   the decompression status, else the message of that number with the file. */
void failure_reason(char* reason);
