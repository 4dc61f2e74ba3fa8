// The setup header record on its own: its check, the conversion of its page-layout offsets
// into addresses, and its texts. Pure, so it is tested and fuzzed without the archive.
#include <string.h>

#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"

static_assert(sizeof(void*) == 4, "converted offsets are stored as 32-bit addresses");

int convert_setup_header(uint8_t* header, uint32_t length) {
  if (length < fmt::kHeaderFixedSize) return 31;
  for (int k = 0; k < fmt::kPageTypes; k++) {
    if (fmt::get_u32(header + fmt::HDR_PAGE_LAYOUTS + 4 * k) >= length) return 31;
  }
  for (int k = 0; k < fmt::kPageTypes; k++) {
    uint8_t* field = header + fmt::HDR_PAGE_LAYOUTS + 4 * k;
    uint32_t offset = fmt::get_u32(field);
    if (offset != 0) fmt::set_u32(field, (uint32_t)(uintptr_t)(header + offset));
  }
  return 0;
}

const char* header_record_text(const uint8_t* header, uint32_t length, uint32_t field) {
  if (!header || field > fmt::kHeaderFixedSize - 4) return 0;
  uint32_t offset = fmt::get_u32(header + field);
  if (offset == 0 || offset >= length) return 0;
  if (!memchr(header + offset, 0, length - offset)) return 0;
  return (const char*)(header + offset);
}
