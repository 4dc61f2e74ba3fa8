// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// The setup header record (block 0x1435), read in place for the whole run. The record itself
// is checked, converted and read by pure functions (header_record.cpp); the rest works on the
// header the archive keeps.
#pragma once
#include <stdint.h>

/* Checks the header's length and page-layout offsets, turns the page-layout offsets into
   addresses and applies the silent-mode flag (option V clears it in the loaded header, else it
   sets silent mode). Returns 0, or 31 when the header is shorter than its 182-byte fixed part
   or a page-layout offset points outside the block. */
int load_setup_header(uint8_t* header, uint32_t length);
/* Checks a header record's length and page-layout offsets and turns those offsets into
   addresses. Returns 0, or 31 (the record is left as it was) when it is shorter than its fixed
   part or a page-layout offset points outside it. Pure. */
int convert_setup_header(uint8_t* header, uint32_t length);
/* The text at the offset stored at field of a header record (length bytes), or 0 when field
   lies outside the fixed part, the offset is 0 or outside the record, or the text has no NUL
   inside it. Pure. */
const char* header_record_text(const uint8_t* header, uint32_t length, uint32_t field);
/* Header fields (0 when no header is loaded). */
uint32_t header_flags();
uint32_t header_flags2();
/* The text at the header offset stored at field, or 0 when the offset is 0, points outside the
   block, or the text has no NUL inside the block. */
const char* header_text(uint32_t field);
/* The page layout of a page type (0..13), or 0. */
const uint8_t* page_layout(int page_type);
