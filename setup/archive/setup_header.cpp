// The setup header record (block 0x1435): its load-time processing and in-place field access.
// The header buffer is owned by g_archive (container.cpp); this file only reads and converts it.
#include "archive/setup_header.h"

#include <string.h>

#include "archive/archive_state.h"
#include "format/bytes.h"
#include "base/run_state.h"

static_assert(sizeof(void*) == 4, "converted offsets are stored as 32-bit addresses");

/* Returns 0, or 31 when the header is shorter than its fixed part or a page-layout offset points
   outside the block (the archive is then refused). */
int load_setup_header(uint8_t* header, uint32_t length) {
  if (length < fmt::kHeaderFixedSize) return 31;
  for (int k = 0; k < fmt::kPageTypes; k++) {
    if (fmt::get_u32(header + fmt::HDR_PAGE_LAYOUTS + 4 * k) >= length) return 31;
  }
  for (int k = 0; k < fmt::kPageTypes; k++) {
    uint8_t* field = header + fmt::HDR_PAGE_LAYOUTS + 4 * k;
    uint32_t offset = fmt::get_u32(field);
    if (offset != 0) fmt::set_u32(field, (uint32_t)(uintptr_t)(header + offset));
  }
  uint32_t flags = fmt::get_u32(header + fmt::HDR_FLAGS);
  if (flags & fmt::HF_SILENT) {
    if (g_run.options.visible)
      fmt::set_u32(header + fmt::HDR_FLAGS, flags & ~fmt::HF_SILENT);
    else
      g_run.context.silent_mode = 1;
  }
  return 0;
}

uint32_t header_flags() {
  return g_archive.header ? fmt::get_u32(g_archive.header + fmt::HDR_FLAGS) : 0;
}

uint32_t header_flags2() {
  return g_archive.header ? fmt::get_u32(g_archive.header + fmt::HDR_FLAGS2) : 0;
}

/* 0 for a field outside the fixed part, an offset of 0 or outside the block, or a text whose NUL
   does not lie inside the block. */
const char* header_text(uint32_t field) {
  const uint8_t* h = g_archive.header;
  uint32_t length = g_archive.header_length;
  if (!h || field > fmt::kHeaderFixedSize - 4) return 0;
  uint32_t offset = fmt::get_u32(h + field);
  if (offset == 0 || offset >= length) return 0;
  if (!memchr(h + offset, 0, length - offset)) return 0;
  return (const char*)(h + offset);
}

const uint8_t* page_layout(int page_type) {
  if (!g_archive.header || page_type < 0 || page_type >= fmt::kPageTypes) return 0;
  const uint8_t* field = g_archive.header + fmt::HDR_PAGE_LAYOUTS + 4 * page_type;
  return (const uint8_t*)(uintptr_t)fmt::get_u32(field);
}
