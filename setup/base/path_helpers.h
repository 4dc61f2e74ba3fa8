// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// Small path and record helpers that every subsystem shares.
#pragma once
#include <stdint.h>

/* Copies src into dst (size bytes, size > 0), cut to size - 1 characters and terminated; dst
   may overlap src. Returns 1 when it fit whole, 0 when it was cut. */
int copy_bounded(char* dst, const char* src, uint32_t size);
/* Appends src to the text in dst (size bytes) the same way. Returns 1 when it fit whole. */
int append_bounded(char* dst, const char* src, uint32_t size);

/* Appends a backslash unless path is empty or already ends in one. The caller provides room. */
void add_backslash(char* path);
/* Removes one trailing backslash when path is longer than 3 characters (C:\ keeps it). */
void strip_backslash(char* path);

/* 1 when the last component of path (after its last backslash or slash) is empty, ".", ".." or
   any other run of dots and spaces only: such a path names a folder, never a file in it. Pure. */
int names_folder(const char* path);

/* The record that follows record in its file list (record address + record length). */
const uint8_t* next_record(const uint8_t* record);
/* The n-th string (from 0) of a record; "" when the record has fewer strings. */
const char* record_string(const uint8_t* record, int n);
