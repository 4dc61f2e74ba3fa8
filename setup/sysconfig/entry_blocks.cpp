// The scrambled entry blocks of the current data set: the one place that unscrambles them, and
// the bounded text reader their entry parsers share.
#include "sysconfig/entry_blocks.h"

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
