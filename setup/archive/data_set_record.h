// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// Data set records: the load-time check and conversion of a record read from the archive, its
// text fields, and the language list of a display name. Pure: no system calls, no state, so
// they are tested and fuzzed on their own.
#pragma once
#include <stdint.h>

/* Checks a data set record (block 0x143e) against its length and turns its text fields and
   string-group offsets into addresses. Returns 0, or 31 when the record is shorter than its
   fixed part, an offset points outside the block or into its fixed part, a text has no NUL
   inside the block or a string group's texts do not fit into the block. */
int load_data_set_record(uint8_t* record, uint32_t length);

/* The converted text field of a data set record (DS_PRODUCT_NAME, ...), or 0 for none. */
const char* data_set_text(const uint8_t* record, uint32_t field);

/* A display name's language list: returns 1 when name begins with "#Lang=" (any letter case)
   and its list holds language; *label (when given) receives the text to show: the part after
   the list's closing '#', or name itself when there is no list or no closing '#'. Pure. */
int match_language_list(const char* name, uint16_t language, const char** label);
