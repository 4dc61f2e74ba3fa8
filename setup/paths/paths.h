// Directory macros, text expansion, target paths of file records and the small path and record
// helpers that every subsystem shares. The results of target_path and named_file_path live in
// the shared target-path buffer (g_run.target_path) until the next resolution.
#pragma once
#include <stdint.h>

/* Replaces the macro token in buffer (a hash sign, a name, a hash sign; room for at least 260
   characters) by its value. An unknown name gives the empty text; a lookup that fails without
   a fall-back leaves the token. No result. */
void resolve_macro(char* buffer);

/* Writes the path of shell special folder folder_id (a CSIDL number) into out (260
   characters). Returns 1 when a path was obtained, 0 otherwise (out is then untouched). */
int special_folder_path(char* out, int folder_id);

/* Expands every macro token of src. Returns the length of the whole expansion (without the
   terminator, at most 65,499). When dst is given and dst_size is not 0, dst receives the
   expansion cut to dst_size - 1 characters and terminated; dst may be src. A null dst only
   measures. When the work buffer cannot be had, src is copied unexpanded and its length
   returned. */
uint32_t expand_text(char* dst, const char* src, uint32_t dst_size);

/* Writes the target path of a file record into the target-path buffer; empty means the file is
   to be skipped (also when the path would not fit in 260 characters). in_use_out (optional)
   receives 1 when the target file is in use by another program, else 0. */
void target_path(const uint8_t* record, int* in_use_out);

/* Writes into the target-path buffer the target path of the first record of the current file
   list whose stored file name equals name (letter case ignored), else the expansion of name. */
void named_file_path(const char* name);

/* Writes into dst (260 characters) the folder of the setup program (record_flags with the
   beside-the-setup-program bit) or the install folder, a backslash and name; "" when name is
   empty or missing. The name is not expanded. */
void icon_path(char* dst, const char* name, uint32_t record_flags);

/* Copies src into dst (size bytes, size > 0), cut to size - 1 characters and terminated.
   Returns 1 when it fit whole, 0 when it was cut. */
int copy_bounded(char* dst, const char* src, uint32_t size);
/* Appends src to the text in dst (size bytes) the same way. Returns 1 when it fit whole. */
int append_bounded(char* dst, const char* src, uint32_t size);

/* Appends a backslash unless path is empty or already ends in one. The caller provides room. */
void add_backslash(char* path);
/* Removes one trailing backslash when path is longer than 3 characters (C:\ keeps it). */
void strip_backslash(char* path);

/* The record that follows record in its file list (record address + record length). */
const uint8_t* next_record(const uint8_t* record);
/* The n-th string (from 0) of a record; "" when the record has fewer strings. */
const char* record_string(const uint8_t* record, int n);
