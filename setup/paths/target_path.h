// Target paths of file-list records.
#pragma once
#include <stdint.h>

/* Writes the target path of record into the run state's target-path buffer; an empty buffer
   means the file is to be skipped. in_use_out (may be 0) receives 1 when the target is in use. */
void target_path(const uint8_t* record, int* in_use_out);
