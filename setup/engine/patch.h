// Binary patches: rebuilding a file from the contents of its base record.
#pragma once
#include <stdint.h>

/* Applies the patch read from the stream at the record's sections to the verified base
   contents in base_path; start and end are percentages. Returns 1 when base_path holds the new
   contents, 0 with the error state set. */
int apply_patch(const uint8_t* record, const char* base_path, uint32_t start, uint32_t end);
