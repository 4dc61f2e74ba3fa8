// Reading the entries of block 0x1448 (the values of the product's entry in the list of
// installed programs), shared by the setup program and the authoring tool's inspect.
#pragma once
#include <stdint.h>

#include "format/archive_format.h"
#include "format/bytes.h"

namespace fmt {

struct UninstallValue {
  uint8_t kind;         // UEK_*; unknown kinds are passed over by the callers
  const char* name;     // the value name, NUL-terminated inside the entry
  const uint8_t* data;  // the bytes after the name's NUL, up to the end of the entry
  uint32_t data_size;
};

// Position in a block while walking it: start with {kEntryCountSize, count from the block}.
struct UninstallValueCursor {
  uint32_t offset;
  uint32_t left;
};

inline UninstallValueCursor first_uninstall_value(const uint8_t* block, uint32_t size) {
  UninstallValueCursor c = {kEntryCountSize, 0};
  if (block && size >= kEntryCountSize) c.left = get_u16(block);
  return c;
}

// The next entry into *out. Returns 1, or 0 at the end of the count and at the first entry
// whose length is below its fixed part, runs past the block or whose name has no NUL inside
// it (the rest of the block is then passed over).
inline int next_uninstall_value(const uint8_t* block, uint32_t size, UninstallValueCursor* c,
                                UninstallValue* out) {
  if (c->left == 0 || c->offset > size || size - c->offset < kUninstallValueFixedSize) return 0;
  const uint8_t* entry = block + c->offset;
  uint32_t length = get_u16(entry);
  if (length < kUninstallValueFixedSize + 1 || length > size - c->offset) return 0;
  uint32_t name_end = kUninstallValueFixedSize;
  while (name_end < length && entry[name_end]) name_end++;
  if (name_end == length) return 0;
  out->kind = entry[2];
  out->name = (const char*)entry + kUninstallValueFixedSize;
  out->data = entry + name_end + 1;
  out->data_size = length - name_end - 1;
  c->offset += length;
  c->left--;
  return 1;
}

// The NUL-terminated text at the start of an entry's data, or 0 when it has no NUL there.
inline const char* uninstall_value_text(const UninstallValue* v) {
  for (uint32_t i = 0; i < v->data_size; i++)
    if (!v->data[i]) return (const char*)v->data;
  return 0;
}

}  // namespace fmt
