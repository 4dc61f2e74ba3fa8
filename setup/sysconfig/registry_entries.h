// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The setup author's registry entries (block 0x1441 of the current data set): values written,
// numbers, binary data, deletions of values and of whole key trees; and the write test that
// decides whether HKEY_LOCAL_MACHINE can be used.
#pragma once
#include <windows.h>
#include <stdint.h>

/* One entry of the unscrambled block; the texts point into the block. */
struct RegistryEntry {
  uint32_t root_index;
  uint8_t flags;     // REF_*
  const char* key;
  const char* name;  // "" = the default value, or the whole key for a deletion
  const char* data;  // not expanded yet
};

/* What extension-module operation 7 receives: six 32-bit fields in this order. */
struct RegistryValueCall {
  HKEY root;
  const char* key;
  const char* name;
  DWORD type;
  uint8_t* data;
  DWORD size;
};

/* Reads the entry at *offset of the unscrambled block (length bytes). Returns 1 and moves
   *offset past it, or 0 when the entry runs past the end of the block. Pure. */
int read_registry_entry(const uint8_t* block, uint32_t length, uint32_t* offset, RegistryEntry* out);

/* Decodes the hex data text (what follows ":hex:") into out, from its start; out may be the
   text's own buffer at least 5 bytes before text. Returns the number of bytes. Pure. */
uint32_t decode_hex_data(uint8_t* out, const char* text);

/* Turns the expanded data text in buffer (length characters, room for at least 4 bytes) into
   the value to write: REG_DWORD of the decimal number read as atol does (flags REF_NUMBER),
   REG_BINARY of ":hex:" data, else REG_SZ of length characters. Pure. */
void convert_registry_data(uint8_t* buffer, uint32_t length, uint8_t flags, DWORD* type, DWORD* size);

/* Creates "Software\Quorvel\TestWrite" under HKEY_LOCAL_MACHINE and deletes it again (with
   "Software\Quorvel" when it did not exist before). Returns 1 when it could be created. */
int registry_write_test();
/* The write test in use: registry_write_test, or a test's replacement. */
extern int (*g_machine_write_test)();

/* The root key of a root index: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE,
   3 HKEY_USERS, 4 HKEY_LOCAL_MACHINE when the write test succeeds (made anew on every call),
   else HKEY_CURRENT_USER; any other index HKEY_CURRENT_USER. */
HKEY registry_root(uint32_t index);

/* Deletes key_path under root with everything below it. Returns 0, ERROR_BADKEY (1010) for a
   missing path or one that is empty or holds only backslashes (it would name the root), or the
   registry error that stopped it. */
LONG delete_key_tree(HKEY root, const char* key_path);

/* Writes and deletes the registry entries of the current data set in block order (nothing with
   a forced page type or without a block). Registry errors are passed over; an entry that runs
   past the block ends the step. */
void apply_registry_entries();
