// Registry entries of the current data set: the root by index and the write test, deletions of
// values and key trees, only-if-missing probes, number and ":hex:" conversion, operation 7 of
// the extension module, and the write itself.
#include "sysconfig/registry_entries.h"

#include <stdlib.h>
#include <string.h>

#include "base/file_io.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/seams.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/entry_blocks.h"

static_assert(sizeof(RegistryValueCall) == 24, "operation 7 reads six 32-bit fields");

static const char kTestKey[] = "Software\\Quorvel\\TestWrite";
static const char kTestParent[] = "Software\\Quorvel";
static const uint32_t kProbeSize = 20;
static const DWORD kKeyNameSize = 1024;
static const uint32_t kMeasureSize = 65500;  // expand_text's size for measuring

int (*g_machine_write_test)() = registry_write_test;

void convert_registry_data(uint8_t* buffer, uint32_t length, uint8_t flags, DWORD* type, DWORD* size) {
  if (flags & fmt::REF_NUMBER) {
    long number = atol((const char*)buffer);
    fmt::set_u32(buffer, (uint32_t)number);
    *type = REG_DWORD;
    *size = 4;
  } else if (starts_with_nocase((const char*)buffer, fmt::kHexDataPrefix)) {
    *size = decode_hex_data(buffer, (const char*)buffer + fmt::kHexDataPrefixSize);
    *type = REG_BINARY;
  } else {
    *type = REG_SZ;
    *size = length;
  }
}

int registry_write_test() {
  HKEY key;
  int had_parent = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTestParent, 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (had_parent) RegCloseKey(key);
  int writable = RegCreateKeyA(HKEY_LOCAL_MACHINE, kTestKey, &key) == ERROR_SUCCESS;
  if (writable) {
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKey);
  }
  if (!had_parent) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTestParent);
  return writable;
}

HKEY registry_root(uint32_t index) {
  switch (index) {
    case fmt::RR_CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case fmt::RR_LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case fmt::RR_USERS: return HKEY_USERS;
    case fmt::RR_MACHINE_IF_WRITABLE: return g_machine_write_test() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    default: return HKEY_CURRENT_USER;
  }
}

/* 1 when path names no key below the root: the registry opens the root itself for a path made
   only of backslashes. */
static int names_root(const char* path) {
  if (!path) return 1;
  while (*path == '\\') path++;
  return *path == 0;
}

/* Subkey 0 is read every time: each deletion moves the next subkey to index 0. */
LONG delete_key_tree(HKEY root, const char* key_path) {
  if (names_root(key_path)) return ERROR_BADKEY;
  HKEY key;
  LONG rc = RegOpenKeyExA(root, key_path, 0, KEY_ENUMERATE_SUB_KEYS | DELETE, &key);
  if (rc != ERROR_SUCCESS) return rc;
  char* name;
  if (!allocate(kKeyNameSize, &name)) {
    RegCloseKey(key);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  for (;;) {
    DWORD n = kKeyNameSize;
    rc = RegEnumKeyExA(key, 0, name, &n, 0, 0, 0, 0);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) rc = delete_key_tree(key, name);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      release(&name);
      return rc;
    }
  }
  release(&name);
  rc = RegDeleteKeyA(root, key_path);
  RegCloseKey(key);
  return rc;
}

/* A deletion: a value, or the whole key with its subkeys. The key tree is walked on both
   lines: the Windows 95 line's RegDeleteKeyA would remove the subkeys by itself, but a system
   that only reports that line (an emulation) may not. Errors are ignored. */
static void delete_entry(HKEY root, const RegistryEntry* e) {
  if (e->name[0]) {
    HKEY key;
    if (RegOpenKeyA(root, e->key, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, e->name);
      RegCloseKey(key);
    }
  } else {
    delete_key_tree(root, e->key);
  }
}

/* Only-if-missing: 1 when the value exists with a non-zero number or a non-empty first byte. A
   value that cannot be read whole into the probe counts as missing. */
static int value_present(HKEY root, const RegistryEntry* e) {
  int number = (e->flags & fmt::REF_NUMBER) != 0;
  uint8_t probe[kProbeSize];
  memset(probe, 0, sizeof probe);
  HKEY key;
  if (RegOpenKeyExA(root, e->key, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = number ? 4 : kProbeSize;
    if (RegQueryValueExA(key, e->name, 0, 0, probe, &size) != ERROR_SUCCESS) memset(probe, 0, sizeof probe);
    RegCloseKey(key);
  }
  return number ? fmt::get_u32(probe) != 0 : probe[0] != 0;
}

static void write_entry(HKEY root, const RegistryEntry* e) {
  uint32_t length = expand_text(0, e->data, kMeasureSize);
  uint32_t room = 2 * length + 1;
  if (room < 4) room = 4;
  uint8_t* data;
  if (!allocate_zeroed(room, &data)) return;
  uint32_t got = expand_text((char*)data, e->data, length + 1);
  if (got > length) got = length;
  DWORD type, size;
  convert_registry_data(data, got, e->flags, &type, &size);

  // The module may change the type and the size and rewrite the data in place.
  RegistryValueCall call = {root, e->key, e->name, type, data, size};
  call_module(MOD_REGISTRY_VALUE, (uint32_t)(uintptr_t)&call, 0);
  type = call.type;
  size = call.size;
  if (type == REG_SZ) {
    if (size > room - 1) size = room - 1;
    size += 1;  // the terminator
  } else if (size > room) {
    size = room;
  }

  HKEY key;
  if (RegCreateKeyA(root, e->key, &key) == ERROR_SUCCESS) {
    RegSetValueExA(key, e->name, 0, type, data, size);
    RegCloseKey(key);
  }
  release(&data);
}

void apply_registry_entries() {
  if (g_run.context.forced_page_set) return;
  uint32_t length;
  uint8_t* block = entry_block(EB_REGISTRY, &length);
  if (!block || length < fmt::kEntryCountSize) return;
  uint32_t count = fmt::get_u16(block);
  uint32_t offset = fmt::kEntryCountSize;
  for (uint32_t i = 0; i < count; i++) {
    RegistryEntry entry;
    if (!read_registry_entry(block, length, &offset, &entry)) return;
    HKEY root = registry_root(entry.root_index);
    if (entry.flags & fmt::REF_DELETE)
      delete_entry(root, &entry);
    else if (!((entry.flags & fmt::REF_ONLY_IF_MISSING) && value_present(root, &entry)))
      write_entry(root, &entry);
  }
}
