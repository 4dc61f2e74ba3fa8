// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The setup author's file patches (block 0x1442 of the current data set): text appended to a
// file, written at a fixed offset, or written right after the first occurrence of a pattern.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "sysconfig/entry_blocks.h"

/* What extension-module operation 8 receives: four 32-bit fields in this order. */
struct FilePatchCall {
  const char* path;
  int32_t position;
  char* text;
  uint32_t length;
};

/* The first start position k in window (got bytes) at which the whole pattern (n > 0 bytes)
   fits and matches, or -1. With more_follows only the first half of the window's start
   positions are tried (the rest are tried after the window slides). Pure. */
int32_t find_in_window(const uint8_t* window, uint32_t got, int more_follows,
                       const uint8_t* pattern, uint32_t n);

/* Searches the open file for the pattern through a 32,768-byte window that slides by 16,384
   bytes. Returns 1 with *position = the offset right after the first occurrence, 0 when it
   is not found (also when the window cannot be allocated or a read fails). */
int find_pattern(HANDLE file, const uint8_t* pattern, uint32_t n, uint32_t* position);

/* 1 when text appended to a file that ends in last[0], last[1] must start with CR LF: the
   last two bytes are neither CR LF nor LF CR. Pure. */
int needs_line_break(const uint8_t last[2]);

/* Applies the file patches of the current data set in block order (nothing with a forced page
   type or without a block). File errors are passed over; a patch that runs past the block ends
   the step. */
void apply_file_patches();
