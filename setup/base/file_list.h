// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The file list of a data set (block 0x143a: u32 record count, then the records) and the
// fields of its file records, read in place at the offsets of format/archive_format.h. A list is
// validated once when its block is loaded; afterwards every record lies wholly inside it, its
// strings end inside the record, and walking by record lengths visits exactly count records.
#pragma once
#include <stdint.h>

/* Checks a file-list block: the count, every record length (at least the fixed part and the
   optional version block and file times, and within the block) and that the record's strings
   end inside the record (its last byte is a NUL when it has a string area). Returns 0 ok, 31
   bad data. */
int validate_file_list(const uint8_t* list, uint32_t length);

/* The record count of a validated list, and its record at position index (0 = first), or 0
   when index is not below the count. */
uint32_t file_list_count(const uint8_t* list);
const uint8_t* file_list_record(const uint8_t* list, uint32_t index);

/* Fields of a file record. */
uint16_t record_length(const uint8_t* record);
uint16_t record_kind(const uint8_t* record);
uint16_t record_icon_index(const uint8_t* record);
int32_t record_data_position(const uint8_t* record);
uint32_t record_stored_size(const uint8_t* record);
uint32_t record_file_size(const uint8_t* record);
uint32_t record_checksum(const uint8_t* record);
uint32_t record_flags(const uint8_t* record);
uint32_t record_flags2(const uint8_t* record);
uint32_t record_folder_code(const uint8_t* record);
uint16_t record_base_data_set(const uint8_t* record);
int32_t record_base_index(const uint8_t* record);
/* Offset of the record's strings: after the fixed part, the version block and the file times
   that its flags announce. */
uint32_t record_strings_offset(const uint8_t* record);

/* The version block: returns 1 with its fields when the flags announce it (version or language
   check), else 0 and the outputs untouched. Any output may be 0. */
int record_version(const uint8_t* record, uint32_t* version_ms, uint32_t* version_ls,
                   uint32_t* language);
/* The file times (creation, last access, last write; FILETIME values, 100 ns since 1601):
   returns 1 with them when the flags announce them, else 0 and times untouched. */
int record_file_times(const uint8_t* record, uint64_t times[3]);
