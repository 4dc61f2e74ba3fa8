// Fuzzes the setup program's pure record parsers, built natively as the 32-bit program they
// belong to (converted offsets are 32-bit addresses): the first byte chooses a data-set record,
// the setup header, a file list, an entry block (INI, registry, file patches) or ":hex:" data.
// Records get a buffer of their length and one zero byte, as the block reader gives them, and
// everything a parser accepts is then read the way the program reads it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "archive/data_set_record.h"
#include "archive/setup_header.h"
#include "base/file_list.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "sysconfig/entry_blocks.h"

namespace {

volatile size_t g_sink;  // keeps the reads

void read_text(const char* t) {
  if (t) g_sink += strlen(t);
}

void data_set(uint8_t* r, uint32_t n, uint16_t language) {
  if (load_data_set_record(r, n) != 0) return;
  for (int i = 0; i < fmt::kDataSetTextFieldCount; i++)
    read_text(data_set_text(r, fmt::kDataSetTextFields[i]));
  for (int g = 0; g < fmt::kStringGroups; g++) {
    const uint8_t* texts = (const uint8_t*)(uintptr_t)fmt::get_u32(r + fmt::DS_STRING_GROUPS + 4 * g);
    if (!texts) continue;
    const char* t = (const char*)texts + fmt::kStringGroupCountSize;
    for (uint32_t i = 0, count = fmt::get_u16(texts); i < count; i++) t += strlen(t) + 1;
  }
  const char* label = 0;
  match_language_list(data_set_text(r, fmt::DS_DISPLAY_NAME), language, &label);
  read_text(label);
}

void header(uint8_t* h, uint32_t n) {
  if (convert_setup_header(h, n) != 0) return;
  for (uint32_t field = 0; field + 4 <= fmt::kHeaderFixedSize; field += 4)
    read_text(header_record_text(h, n, field));
}

void file_list(const uint8_t* list, uint32_t n) {
  if (validate_file_list(list, n) != 0) return;
  for (uint32_t i = 0, count = file_list_count(list); i < count; i++) {
    const uint8_t* r = file_list_record(list, i);
    g_sink += record_length(r) + record_kind(r) + record_icon_index(r) + record_stored_size(r) +
              record_file_size(r) + record_checksum(r) + record_flags2(r) + record_folder_code(r) +
              record_base_data_set(r) + (uint32_t)record_data_position(r) + (uint32_t)record_base_index(r);
    uint32_t ms, ls, lang;
    uint64_t times[3];
    record_version(r, &ms, &ls, &lang);
    record_file_times(r, times);
    // The strings: NUL-terminated one after another up to the record's end.
    for (uint32_t at = record_strings_offset(r); at < record_length(r);) {
      const char* s = (const char*)r + at;
      at += (uint32_t)strlen(s) + 1;
    }
  }
}

// ":hex:" data decoded in place, as the registry step does with the expanded data.
void hex_in_place(const char* data) {
  size_t n = strlen(data);
  std::vector<uint8_t> buffer(n + 1);
  memcpy(buffer.data(), data, n + 1);
  if (n >= fmt::kHexDataPrefixSize && starts_with_nocase((const char*)buffer.data(), fmt::kHexDataPrefix))
    g_sink += decode_hex_data(buffer.data(), (const char*)buffer.data() + fmt::kHexDataPrefixSize);
}

// The entries after the block's u16 count, as the program walks them (up to the count).
void entries(const uint8_t* block, uint32_t n, int kind) {
  if (n < fmt::kEntryCountSize) return;
  uint32_t at = fmt::kEntryCountSize;
  for (uint32_t i = 0, count = fmt::get_u16(block); i < count; i++) {
    uint32_t before = at;
    if (kind == 0) {
      IniEntry e;
      if (!read_ini_entry(block, n, &at, &e)) return;
      read_text(e.file), read_text(e.section), read_text(e.key), read_text(e.value);
    } else if (kind == 1) {
      RegistryEntry e;
      if (!read_registry_entry(block, n, &at, &e)) return;
      read_text(e.key), read_text(e.name);
      hex_in_place(e.data);
    } else {
      FilePatch e;
      if (!read_file_patch(block, n, &at, &e)) return;
      read_text(e.file), read_text(e.text);
      for (uint32_t k = 0; k < e.pattern_length; k++) g_sink += e.pattern[k];
    }
    if (at <= before) __builtin_trap();  // every entry moves the reader on
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t choice = data[0];
  uint16_t language = fmt::get_u16(data + 1);
  std::vector<uint8_t> record(data + 3, data + size);
  uint32_t n = (uint32_t)record.size();
  record.push_back(0);  // the reader's extra zero byte
  switch (choice % 7) {
    case 0: data_set(record.data(), n, language); break;
    case 1: header(record.data(), n); break;
    case 2: file_list(record.data(), n); break;
    case 3: case 4: case 5: entries(record.data(), n, choice % 7 - 3); break;
    default: {
      std::vector<uint8_t> out(n + 1);
      g_sink += decode_hex_data(out.data(), (const char*)record.data());
    }
  }
  return 0;
}
