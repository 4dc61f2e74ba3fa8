// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// The setup author's registry entries (block 0x1441 of the current data set): values written,
// numbers, binary data, deletions of values and of whole key trees; and the write test that
// decides whether HKEY_LOCAL_MACHINE can be used.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "sysconfig/entry_blocks.h"

/* What extension-module operation 7 receives: six 32-bit fields in this order. */
struct RegistryValueCall {
  HKEY root;
  const char* key;
  const char* name;
  DWORD type;
  uint8_t* data;
  DWORD size;
};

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
