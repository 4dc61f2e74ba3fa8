// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The scrambled entry blocks of the current data set (INI entries, registry entries, file
// patches): unscrambled once, in place, on first use, and read entry by entry within their
// size (the readers are pure, in entry_records.cpp).
#pragma once
#include <stdint.h>

enum EntryBlock { EB_INI = 1, EB_REGISTRY = 2, EB_FILE_PATCHES = 4 };

/* The current data set's block of that kind, unscrambled in place the first time it is asked
   for, with its length in *length; 0 when there is no current data set or it has no such
   block. */
uint8_t* entry_block(int kind, uint32_t* length);

/* The NUL-terminated text at *offset of block (length bytes): returns it and moves *offset past
   its terminator; 0 when no terminator lies inside the block (offset unchanged). Pure. */
const char* take_text(const uint8_t* block, uint32_t length, uint32_t* offset);

/* 1 when text begins with prefix, ASCII letters compared without regard to case. Pure. */
int starts_with_nocase(const char* text, const char* prefix);

/* One INI entry of the unscrambled block; the texts point into the block. */
struct IniEntry {
  uint8_t flags;  // IEF_*
  const char* file;
  const char* section;
  const char* key;
  const char* value;  // not expanded yet
};

/* One registry entry of the unscrambled block; the texts point into the block. */
struct RegistryEntry {
  uint32_t root_index;
  uint8_t flags;     // REF_*
  const char* key;
  const char* name;  // "" = the default value, or the whole key for a deletion
  const char* data;  // not expanded yet
};

/* One patch of the unscrambled block; texts and pattern point into the block. */
struct FilePatch {
  int32_t position;  // -1 = none
  uint32_t pattern_length;
  uint8_t flags;     // FPF_*
  const char* file;
  const char* text;  // not expanded yet
  const uint8_t* pattern;
};

/* Reads the entry at *offset of the unscrambled block (length bytes). Returns 1 and moves
   *offset past it, or 0 when the entry runs past the end of the block. Pure. */
int read_ini_entry(const uint8_t* block, uint32_t length, uint32_t* offset, IniEntry* out);

/* Reads the entry at *offset of the unscrambled block (length bytes). Returns 1 and moves
   *offset past it, or 0 when the entry runs past the end of the block. Pure. */
int read_registry_entry(const uint8_t* block, uint32_t length, uint32_t* offset, RegistryEntry* out);

/* Decodes the hex data text (what follows ":hex:") into out, from its start; out may be the
   text's own buffer at least 5 bytes before text. Returns the number of bytes. Pure. */
uint32_t decode_hex_data(uint8_t* out, const char* text);

/* Reads the patch at *offset of the unscrambled block (length bytes). Returns 1 and moves
   *offset past it, or 0 when the patch runs past the end of the block. Pure. */
int read_file_patch(const uint8_t* block, uint32_t length, uint32_t* offset, FilePatch* out);
