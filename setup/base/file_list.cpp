// The file list and its records: validation of a loaded file-list block and the accessors of
// the record fields. Records are used in place inside the decompressed block.
#include "base/file_list.h"

#include "format/archive_format.h"
#include "format/bytes.h"

// Checks a file-list block once, then reads its records in place by walking from one record length
// to the next. Validation must succeed first: the accessors take no block length and test no
// bounds, so they rely on the limits proved here. The flags of a record decide which optional
// parts precede its strings, and the check and the accessors share one offset calculation for
// that. Nothing is copied or kept, so the block must outlive the record pointers handed out.
int validate_file_list(const uint8_t* list, uint32_t length) {
  if (!list || length < fmt::kFileListCountSize) return 31;
  uint32_t count = fmt::get_u32(list);
  uint32_t position = fmt::kFileListCountSize;
  for (uint32_t i = 0; i < count; i++) {
    // Cannot wrap below zero: position only grows by record lengths already found to fit in what
    // was left.
    uint32_t left = length - position;
    // Must come before the length and flags are read. It also ends the walk when count promises
    // more records than the block holds.
    if (left < fmt::kFileRecordFixedSize) return 31;
    const uint8_t* record = list + position;
    uint32_t record_length = fmt::get_u16(record + fmt::FR_LENGTH);
    if (record_length > left) return 31;
    uint32_t strings = fmt::file_record_strings_offset(fmt::get_u32(record + fmt::FR_FLAGS));
    // Guarantees room for the announced optional parts, and that position moves forward, since a
    // length of 0 is refused here.
    if (record_length < strings) return 31;
    // Every string must end inside its record: the last byte of a string area is a NUL.
    if (record_length > strings && record[record_length - 1] != 0) return 31;
    position += record_length;
  }
  // Bytes left over after the last counted record are accepted.
  return 0;
}

uint32_t file_list_count(const uint8_t* list) { return list ? fmt::get_u32(list) : 0; }

const uint8_t* file_list_record(const uint8_t* list, uint32_t index) {
  // Also covers a null list, whose count is 0.
  if (index >= file_list_count(list)) return 0;
  const uint8_t* record = list + fmt::kFileListCountSize;
  // Index 2 adds the lengths of records 0 and 1. Each call starts again at the first record, so
  // late indexes cost more.
  for (uint32_t i = 0; i < index; i++) record += record_length(record);
  return record;
}

uint16_t record_length(const uint8_t* record) { return fmt::get_u16(record + fmt::FR_LENGTH); }
uint16_t record_kind(const uint8_t* record) { return fmt::get_u16(record + fmt::FR_KIND); }
uint16_t record_icon_index(const uint8_t* record) {
  return fmt::get_u16(record + fmt::FR_ICON_INDEX);
}
int32_t record_data_position(const uint8_t* record) {
  return fmt::get_i32(record + fmt::FR_DATA_POSITION);
}
uint32_t record_stored_size(const uint8_t* record) {
  return fmt::get_u32(record + fmt::FR_STORED_SIZE);
}
uint32_t record_file_size(const uint8_t* record) { return fmt::get_u32(record + fmt::FR_FILE_SIZE); }
uint32_t record_checksum(const uint8_t* record) { return fmt::get_u32(record + fmt::FR_CHECKSUM); }
uint32_t record_flags(const uint8_t* record) { return fmt::get_u32(record + fmt::FR_FLAGS); }
uint32_t record_flags2(const uint8_t* record) { return fmt::get_u32(record + fmt::FR_FLAGS2); }
uint32_t record_folder_code(const uint8_t* record) {
  return fmt::get_u32(record + fmt::FR_FOLDER_CODE);
}
uint16_t record_base_data_set(const uint8_t* record) {
  return fmt::get_u16(record + fmt::FR_BASE_DATA_SET);
}
int32_t record_base_index(const uint8_t* record) { return fmt::get_i32(record + fmt::FR_BASE_INDEX); }

uint32_t record_strings_offset(const uint8_t* record) {
  return fmt::file_record_strings_offset(record_flags(record));
}

int record_version(const uint8_t* record, uint32_t* version_ms, uint32_t* version_ls,
                   uint32_t* language) {
  // Either flag alone means the whole block is present, so all three fields can be read.
  if (!(record_flags(record) & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK))) return 0;
  const uint8_t* block = record + fmt::kFileRecordFixedSize;
  if (version_ms) *version_ms = fmt::get_u32(block + fmt::VB_VERSION_MS);
  if (version_ls) *version_ls = fmt::get_u32(block + fmt::VB_VERSION_LS);
  if (language) *language = fmt::get_u32(block + fmt::VB_LANGUAGE);
  return 1;
}

int record_file_times(const uint8_t* record, uint64_t times[3]) {
  uint32_t flags = record_flags(record);
  if (!(flags & fmt::FF_FILE_TIMES)) return 0;
  // The times follow the fixed part and the version block when there is one.
  const uint8_t* p = record + fmt::file_record_strings_offset(flags) - fmt::kFileTimesSize;
  // The low half is stored first. Halves 5 and 1 give 4294967301; the cast widens the high half
  // before the shift, which 32 bits could not hold.
  for (int i = 0; i < 3; i++, p += 8) times[i] = fmt::get_u32(p) | ((uint64_t)fmt::get_u32(p + 4) << 32);
  return 1;
}
