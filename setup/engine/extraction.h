// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// Installing one file: its new contents written into a temporary file beside the target,
// verified against the record's size and checksum, and put in place under the replacement
// policy (engine/replacement.h); the version and language check; the questions and error
// states of extraction.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Writes the file of record (target path and in-use indication resolved by the install
   driver) and puts it into place or leaves it pending; start and end are percentages. Returns
   1 with the record's result code set, 0 on failure (error state set, or the user cancelled);
   the caller then removes the file named by the temporary name. */
int install_file(const uint8_t* record, uint32_t start, uint32_t end);
/* 1 when the record's file, once no file is found at its target, needs nothing of the
   replacement path: an ordinary file (from the archive or a download) that is placed at once,
   neither pending nor a font. Such a file is written straight to its target. */
int writes_in_place(const uint8_t* record);
/* Creates the target path with CREATE_NEW, naming it as the temporary file so that a failure
   removes it. Returns the handle, or -1 when a file is there or the target cannot be made
   (GetLastError tells which). */
HANDLE create_in_place();
/* Gives the open file the times of its record, when the record has them. */
void set_record_file_times(HANDLE file, const uint8_t* record);

/* Writes record's contents into output (from create_in_place) and closes it: result 25, the
   read-only attribute when the record asks for it. Returns 1, or 0 as install_file does; the
   caller then removes the file named by the temporary name. */
int install_in_place(const uint8_t* record, HANDLE output, uint32_t start, uint32_t end);
/* 1 when the record's file may replace the existing target, 0 when the existing file is kept
   (it is newer, or of another language and the user said No). */
int version_check(const uint8_t* record);
/* 1 when a file whose size or checksum is wrong is accepted (option R, or Yes to 7/32); 0 after
   setting error 21 with the target path. */
int ask_data_error();
/* Copies the file name (a stored file name, may hold subfolders) from the setup program's
   folder to destination. Returns 1, or 0 after setting error 1000 with the system error code
   and name as error file name. */
int copy_from_source(const char* destination, const char* name);
/* Turns an extraction result into an error state: 2 -> 12, 3 -> 18, 4 -> 19, 5 -> 20, any other
   -> 31; name becomes the error file name. 6 (contents longer than the record's size) is the
   size error 21 with the target path, never offered to the data-error question: the file was
   stopped, not written whole. */
void extraction_error(int code, const char* name);
/* Replaces the extension of path (260 bytes; from its last dot after the last backslash) by
   extension, or appends it. Returns 1, or 0 when the result would not fit (path unchanged).
   Pure. */
int replace_extension(char* path, const char* extension);
/* Raises the code of the last character of name by one. Returns 0 when it cannot be raised
   (empty name, or the character is 0xFF). Pure. */
int raise_last_character(char* name);
