// The download list: records whose stored contents are fetched before the file loop, and the
// fetching itself.
#pragma once
#include <windows.h>
#include <stdint.h>

struct DownloadList {
  const uint8_t** entries;  // room for 2 x records + 2; ended by an empty entry once rewound
  uint32_t capacity;
  uint32_t cursor;          // next free entry while building, next to fetch afterwards
  uint32_t total, done;     // stored bytes of all entries, and of those fetched so far
};
extern DownloadList g_downloads;

/* Adds record to the download list unless it is listed already. */
void add_download(const uint8_t* record);
/* Ends the list and moves its cursor back to the first entry, with nothing done. Returns 0 when
   there is no list. */
int rewind_downloads();
/* The entry at the cursor (the cursor moves on), or 0 when the list is exhausted. */
const uint8_t* next_download();
/* An open read handle of the record's fetched stored contents, or INVALID_HANDLE_VALUE with
   the error state set. start and end are percentages for the progress display. */
HANDLE fetch_download(const uint8_t* record, uint32_t start, uint32_t end);
/* Closes the root internet handle and unloads the internet library. */
void close_internet();
