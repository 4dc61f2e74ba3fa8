// Data set records: checked against their block before any offset becomes an address, texts
// and string groups confined to the variable area; the language list of a display name.
#include "archive/data_set_record.h"

#include <string.h>

#include "format/archive_format.h"
#include "format/bytes.h"

static_assert(sizeof(void*) == 4, "converted offsets are stored as 32-bit addresses");

static const char kLanguageTag[] = "#Lang=";
static const uint32_t kLanguageTagSize = 6;

/* Texts and groups lie in the variable area. One placed over the fixed part would change when
   that part's offsets become addresses, after it was checked. */

/* 1 when a NUL-terminated text starts at offset in the variable area and ends inside the block. */
static int text_inside(const uint8_t* record, uint32_t length, uint32_t offset) {
  return offset >= fmt::kDataSetFixedSize && offset < length &&
         memchr(record + offset, 0, length - offset) != NULL;
}

/* 1 when the string group at offset (u16 count, count texts) lies in the variable area. */
static int group_inside(const uint8_t* record, uint32_t length, uint32_t offset) {
  if (offset < fmt::kDataSetFixedSize) return 0;
  if (offset >= length || length - offset < fmt::kStringGroupCountSize) return 0;
  uint32_t count = fmt::get_u16(record + offset);
  uint32_t p = offset + fmt::kStringGroupCountSize;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* nul = p < length ? (const uint8_t*)memchr(record + p, 0, length - p) : NULL;
    if (!nul) return 0;
    p = (uint32_t)(nul - record) + 1;
  }
  return 1;
}

int load_data_set_record(uint8_t* record, uint32_t length) {
  if (length < fmt::kDataSetFixedSize) return 31;
  // Check everything first, so a refused record is left as it was read.
  for (int i = 0; i < fmt::kDataSetTextFieldCount; i++) {
    uint32_t offset = fmt::get_u32(record + fmt::kDataSetTextFields[i]);
    if (offset != 0 && !text_inside(record, length, offset)) return 31;
  }
  for (int g = 0; g < fmt::kStringGroups; g++) {
    uint32_t offset = fmt::get_u32(record + fmt::DS_STRING_GROUPS + 4 * g);
    if (offset != 0 && !group_inside(record, length, offset)) return 31;
  }
  for (int i = 0; i < fmt::kDataSetTextFieldCount; i++) {
    uint8_t* field = record + fmt::kDataSetTextFields[i];
    uint32_t offset = fmt::get_u32(field);
    if (offset != 0) fmt::set_u32(field, (uint32_t)(uintptr_t)(record + offset));
  }
  for (int g = 0; g < fmt::kStringGroups; g++) {
    uint8_t* field = record + fmt::DS_STRING_GROUPS + 4 * g;
    uint32_t offset = fmt::get_u32(field);
    if (offset != 0) fmt::set_u32(field, (uint32_t)(uintptr_t)(record + offset));
  }
  return 0;
}

const char* data_set_text(const uint8_t* record, uint32_t field) {
  if (!record) return 0;
  return (const char*)(uintptr_t)fmt::get_u32(record + field);
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static int starts_with_language_tag(const char* name) {
  for (uint32_t i = 0; i < kLanguageTagSize; i++) {
    char c = name[i], t = kLanguageTag[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (t >= 'A' && t <= 'Z') t = (char)(t - 'A' + 'a');
    if (c != t) return 0;  // also stops at the NUL of a short name
  }
  return 1;
}

/* The list is "0x" + hex digits, separated by runs of ',' or ';', up to '#' or the end. Anything
   else ends the parse; identifiers read so far still count. */
int match_language_list(const char* name, uint16_t language, const char** label) {
  if (label) *label = name;
  if (!name || !starts_with_language_tag(name)) return 0;
  int matched = 0;
  const char* p = name + kLanguageTagSize;
  while (*p && *p != '#') {
    if (p[0] != '0' || p[1] != 'x') break;
    p += 2;
    uint32_t id = 0;
    for (int d; (d = hex_digit(*p)) >= 0; p++) id = (id << 4) | (uint32_t)d;
    while (*p == ',' || *p == ';') p++;
    if (id == language) matched = 1;
  }
  const char* end = strchr(name + 1, '#');
  if (label && end) *label = end + 1;
  return matched;
}

