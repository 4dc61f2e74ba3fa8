// Registry helpers.
#include "base/registry.h"

#include "base/path_helpers.h"
#include "base/run_state.h"

int read_registry_text(HKEY key, const char* name, char* out) {
  // The extra byte leaves room for the terminator at value[260] when the data fills all 260 bytes;
  // copy_bounded then keeps at most 259 characters.
  char value[PATH_SIZE + 1];
  DWORD type = 0, size = PATH_SIZE;
  if (RegQueryValueExA(key, name, 0, &type, (BYTE*)value, &size) != ERROR_SUCCESS) return 0;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return 0;
  if (size > PATH_SIZE) size = PATH_SIZE;
  value[size] = 0;
  copy_bounded(out, value, PATH_SIZE);
  return 1;
}
