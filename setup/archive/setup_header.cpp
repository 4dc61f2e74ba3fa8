// The setup header record (block 0x1435): its load-time processing and in-place field access.
// The header buffer is owned by g_archive (container.cpp); this file only reads and converts it.
#include "archive/setup_header.h"

#include "archive/archive_state.h"
#include "format/bytes.h"
#include "base/run_state.h"

int load_setup_header(uint8_t* header, uint32_t length) {
  if (convert_setup_header(header, length)) return 31;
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

const char* header_text(uint32_t field) {
  return header_record_text(g_archive.header, g_archive.header_length, field);
}

const uint8_t* page_layout(int page_type) {
  if (!g_archive.header || page_type < 0 || page_type >= fmt::kPageTypes) return 0;
  const uint8_t* field = g_archive.header + fmt::HDR_PAGE_LAYOUTS + 4 * page_type;
  return (const uint8_t*)(uintptr_t)fmt::get_u32(field);
}
