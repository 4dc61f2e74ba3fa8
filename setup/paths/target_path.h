// paths/ owns directory macros, text expansion, target paths, initial install folders.
// Target paths of file-list records, files named by their stored name, and icon paths. The
// results of target_path and named_file_path live in the run state's target-path buffer until
// the next resolution.
#pragma once
#include <stdint.h>

/* Writes the target path of record into the target-path buffer; empty means the file is to be
   skipped (also when the path would not fit in 260 characters, or when a file record's name
   resolves to a folder: its last component is empty, "." or ".."). in_use_out (may be 0)
   receives 1 when the target file is in use by another program, else 0. */
void target_path(const uint8_t* record, int* in_use_out);

/* Writes into the target-path buffer the target path of the first record of the current file
   list whose stored file name equals name (letter case ignored), else the expansion of name. */
void named_file_path(const char* name);

/* Writes into dst (260 characters) the folder of the setup program (record_flags with the
   beside-the-setup-program bit) or the install folder, a backslash and name; "" when name is
   empty or missing, or when the path would not fit. The name is not expanded. */
void icon_path(char* dst, const char* name, uint32_t record_flags);
