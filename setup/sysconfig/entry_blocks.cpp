// The scrambled entry blocks of the current data set: the one place that unscrambles them, and
// the bounded text reader their entry parsers share.
#include "sysconfig/entry_blocks.h"

#include <string.h>

#include "archive/archive_state.h"
#include "format/archive_format.h"
#include "format/scramble.h"
#include "base/run_state.h"

uint8_t* entry_block(int kind, uint32_t* length) {
  *length = 0;
  int index = g_run.context.current_data_set;
  if (index < 0 || index >= g_archive.data_set_count || index >= fmt::kMaxDataSets) return 0;
  DataSet* set = &g_archive.data_sets[index];
  uint8_t* block;
  uint32_t size;
  uint8_t base;
  switch (kind) {
    case EB_INI:
      block = set->ini, size = set->ini_length, base = fmt::kScrambleBaseIni;
      break;
    case EB_REGISTRY:
      block = set->registry, size = set->registry_length, base = fmt::kScrambleBaseRegistry;
      break;
    case EB_FILE_PATCHES:
      block = set->file_patches, size = set->file_patches_length, base = fmt::kScrambleBaseFilePatch;
      break;
    default:
      return 0;
  }
  if (!block) return 0;
  if (!(set->unscrambled & (uint32_t)kind)) {
    fmt::scramble(block, size, base);
    set->unscrambled |= (uint32_t)kind;
  }
  *length = size;
  return block;
}

const char* take_text(const uint8_t* block, uint32_t length, uint32_t* offset) {
  uint32_t at = *offset;
  if (at >= length) return 0;
  const void* end = memchr(block + at, 0, length - at);
  if (!end) return 0;
  *offset = (uint32_t)((const uint8_t*)end - block) + 1;
  return (const char*)(block + at);
}

static char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

int starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (lower_ascii(*text) != lower_ascii(*prefix)) return 0;
  return 1;
}
