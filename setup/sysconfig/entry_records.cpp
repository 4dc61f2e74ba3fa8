// Reading the unscrambled entry blocks: bounded texts, INI entries, registry entries, file
// patches and the ":hex:" data of registry values. Pure: no system calls and no state.
#include "sysconfig/entry_blocks.h"

#include <string.h>

#include "format/archive_format.h"
#include "format/bytes.h"

const char* take_text(const uint8_t* block, uint32_t length, uint32_t* offset) {
  uint32_t at = *offset;
  // An offset equal to length is normal after a text that ended on the block's last byte.
  // Returning here also keeps length - at from wrapping below.
  if (at >= length) return 0;
  const void* end = memchr(block + at, 0, length - at);
  if (!end) return 0;
  *offset = (uint32_t)((const uint8_t*)end - block) + 1;
  return (const char*)(block + at);
}

static char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

int starts_with_nocase(const char* text, const char* prefix) {
  // A text shorter than prefix ends the loop at its own NUL, which differs from the prefix
  // character, so nothing past it is read. An empty prefix matches.
  for (; *prefix; text++, prefix++)
    if (lower_ascii(*text) != lower_ascii(*prefix)) return 0;
  return 1;
}

int read_ini_entry(const uint8_t* block, uint32_t length, uint32_t* offset, IniEntry* out) {
  uint32_t at = *offset;
  // The first test must come first: with at beyond length the unsigned subtraction would wrap and
  // pass.
  if (at > length || length - at < fmt::kIniEntryFixedSize) return 0;
  out->flags = block[at + fmt::IE_FLAGS];
  at += fmt::IE_FILE;
  // The texts are read through the local at, so a failure leaves *offset at the entry's start,
  // though out may be partly filled.
  if (!(out->file = take_text(block, length, &at))) return 0;
  if (!(out->section = take_text(block, length, &at))) return 0;
  if (!(out->key = take_text(block, length, &at))) return 0;
  if (!(out->value = take_text(block, length, &at))) return 0;
  *offset = at;
  return 1;
}

int read_registry_entry(const uint8_t* block, uint32_t length, uint32_t* offset, RegistryEntry* out) {
  uint32_t at = *offset;
  if (at > length || length - at < fmt::kRegistryEntryFixedSize) return 0;
  out->root_index = fmt::get_u32(block + at + fmt::RE_ROOT);
  out->flags = block[at + fmt::RE_FLAGS];
  at += fmt::RE_KEY;
  if (!(out->key = take_text(block, length, &at))) return 0;
  if (!(out->name = take_text(block, length, &at))) return 0;
  if (!(out->data = take_text(block, length, &at))) return 0;
  *offset = at;
  return 1;
}

static char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
// Expects a character already passed through upper_ascii; lower-case digits are refused.
static int is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
static uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9') return (uint8_t)(c - '0');
  if (c >= 'A' && c <= 'F') return (uint8_t)(c - 'A' + 10);
  return 0;
}

/* Reading runs at least one character ahead of writing, so the decode can work in place. */
uint32_t decode_hex_data(uint8_t* out, const char* text) {
  uint32_t n = 0;
  const char* p = text;
  while (*p) {
    uint8_t byte = hex_value(upper_ascii(*p++));
    // A lone digit before a comma or the end is a whole byte: "A,1f 2" gives 0A 1F 02.
    if (*p && *p != ',') {
      char second = upper_ascii(*p++);
      // A second character that is no hex digit is consumed but ignored, so "4G" gives 04.
      if (is_hex_digit(second)) byte = (uint8_t)(byte * 16 + hex_value(second));
    }
    out[n++] = byte;
    while (*p == ' ' || *p == ',') p++;
  }
  return n;
}

int read_file_patch(const uint8_t* block, uint32_t length, uint32_t* offset, FilePatch* out) {
  uint32_t at = *offset;
  if (at > length || length - at < fmt::kFilePatchFixedSize) return 0;
  out->position = fmt::get_i32(block + at + fmt::FP_POSITION);
  out->pattern_length = fmt::get_u32(block + at + fmt::FP_PATTERN_LENGTH);
  out->flags = block[at + fmt::FP_FLAGS];
  at += fmt::FP_FILE;
  if (!(out->file = take_text(block, length, &at))) return 0;
  if (!(out->text = take_text(block, length, &at))) return 0;
  // take_text leaves at no greater than length, so this cannot wrap, whereas at + pattern_length
  // could. With 10 bytes left, a pattern of 10 passes and 11 fails.
  if (out->pattern_length > length - at) return 0;
  out->pattern = block + at;
  *offset = at + out->pattern_length;
  return 1;
}
