// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// The setup header record (block 0x1435), read in place for the whole run.
#pragma once
#include <stdint.h>

/* Checks the header's length and page-layout offsets, turns the page-layout offsets into
   addresses and applies the silent-mode flag (option V clears it in the loaded header, else it
   sets silent mode). Returns 0, or 31 when the header is shorter than its 182-byte fixed part
   or a page-layout offset points outside the block. */
int load_setup_header(uint8_t* header, uint32_t length);
/* Header fields (0 when no header is loaded). */
uint32_t header_flags();
uint32_t header_flags2();
/* The text at the header offset stored at field, or 0 when the offset is 0, points outside the
   block, or the text has no NUL inside the block. */
const char* header_text(uint32_t field);
/* The page layout of a page type (0..13), or 0. */
const uint8_t* page_layout(int page_type);
