// INI entries of the current data set: the file by stored name or path text, the only-if-empty
// probe, the expanded value, operation 6 of the extension module, and the write with a flush.
#include "sysconfig/ini_entries.h"

#include <windows.h>

#include "base/file_io.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/seams.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/entry_blocks.h"

static const DWORD kProbeSize = 20;
static const uint32_t kMeasureSize = 65500;

static void write_entry(const IniEntry* e) {
  named_file_path(e->file);
  const char* file = g_run.target_path;
  if (!file[0]) return;  // an empty name would reach the system's own WIN.INI
  if (e->flags & fmt::IEF_ONLY_IF_EMPTY) {
    char probe[kProbeSize];
    if (GetPrivateProfileStringA(e->section, e->key, "", probe, kProbeSize, file) != 0) return;
  }
  uint32_t length = expand_text(0, e->value, kMeasureSize);
  char* value;
  if (!allocate_zeroed(2 * length + 1, &value)) return;
  expand_text(value, e->value, length + 1);

  // The module sees the four texts and may rewrite the value in place; what the record then
  // holds is written.
  const char* call[4] = {file, e->section, e->key, value};
  call_module(MOD_INI_VALUE, (uint32_t)(uintptr_t)call, 0);
  WritePrivateProfileStringA(call[1], call[2], call[3], call[0]);
  WritePrivateProfileStringA(0, 0, 0, call[0]);  // the system writes its cached copy to disk
  release(&value);
}

void apply_ini_entries() {
  if (g_run.context.forced_page_set) return;
  uint32_t length;
  uint8_t* block = entry_block(EB_INI, &length);
  if (!block || length < fmt::kEntryCountSize) return;
  uint32_t count = fmt::get_u16(block);
  uint32_t offset = fmt::kEntryCountSize;
  for (uint32_t i = 0; i < count; i++) {
    IniEntry entry;
    if (!read_ini_entry(block, length, &offset, &entry)) return;
    write_entry(&entry);
  }
}
