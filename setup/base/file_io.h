// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// File and memory helpers used by every part of the program that touches files: open, read,
// write, seek, temporary files, existence, checksums, folder creation, attributes.
// Handles are Win32 file handles; INVALID_HANDLE_VALUE (-1) is the invalid handle.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

enum FileMode { FILE_READ = 0, FILE_WRITE = 1, FILE_READ_WRITE = 2 };

/* OPEN_EXISTING; mode 0 read with read sharing, 1 write without sharing, 2 read and write with
   read sharing. Returns the handle or INVALID_HANDLE_VALUE. */
HANDLE file_open(const char* path, int mode);
/* CREATE_ALWAYS for writing, no sharing. Returns the handle or INVALID_HANDLE_VALUE. */
HANDLE file_create(const char* path);
/* Returns 0 when exactly n bytes were read, 1 otherwise. */
int file_read(HANDLE file, void* buffer, uint32_t n);
/* Returns 0 when exactly n bytes were written, 2 when the call failed, 3 when fewer were. */
int file_write(HANDLE file, const void* buffer, uint32_t n);
/* SetFilePointer with the matching origin; each returns the new position. */
uint32_t file_position(HANDLE file);
uint32_t file_seek_from_start(HANDLE file, uint32_t n);
uint32_t file_seek_from_current(HANDLE file, int32_t n);
uint32_t file_seek_from_end(HANDLE file, int32_t n);
/* The end position; the current position stays where it was. */
uint32_t file_size(HANDLE file);
void file_close(HANDLE file);
/* For n = 1..998: temp folder + pattern (wsprintf, one %d) into buffer (260); the first name
   that does not exist is created with CREATE_NEW. Returns the handle open for writing, or -1. */
HANDLE unique_temp_file(char* buffer, const char* pattern);

/* Memory: try once, give unused heap back, try again. Return 1 when memory was obtained. */
int mem_allocate(size_t n, void** out);
int mem_allocate_zeroed(size_t n, void** out);
/* Frees a non-empty pointer and sets it to none. */
void mem_release(void** holder);

template <class T> inline int allocate(size_t n, T** out) { return mem_allocate(n, (void**)out); }
template <class T> inline int allocate_zeroed(size_t n, T** out) { return mem_allocate_zeroed(n, (void**)out); }
template <class T> inline void release(T** holder) { mem_release((void**)holder); }

/* The checksum of an open file from its current position to its end; 0 when the buffer cannot
   be had. */
uint32_t file_checksum(HANDLE file);
/* 1 when FindFirstFileA finds path (wildcards match), else 0. */
int file_exists(const char* path);
/* Creates the missing folders of path up to its last backslash (a path without one is taken
   whole), from the top down; the last folder entered stays the current directory. Returns 0
   when every folder exists, 1 when one could not be created or entered (or the path does not
   fit in 520 characters). */
int make_folders(const char* path);
/* Clears (0) or sets (1) the read-only attribute of path; a missing file is left alone. */
void change_read_only(const char* path, int read_only);
