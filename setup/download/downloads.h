// download/ owns stored contents fetched at install time and their verification.
// The download list: records whose stored contents are fetched before the file loop, and the
// fetching itself, from http:// addresses through the system's internet library or by copying
// file:// addresses and local paths, into a private temporary folder; every fetched file is
// verified against its record before it is used.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "download/download_state.h"

/* Adds record to the download list unless it is listed already. */
void add_download(const uint8_t* record);
/* Ends the list and moves its cursor back to the first entry, with nothing done. Returns 0 when
   there is no list. */
int rewind_downloads();
/* The entry at the cursor (the cursor moves on), or 0 when the list is exhausted. */
const uint8_t* next_download();
/* An open read handle, at its start, of the record's fetched stored contents, or
   INVALID_HANDLE_VALUE with the error state set. start and end are percentages for the
   progress display. A file fetched before is opened again, not fetched. The contents are
   verified every time: their size must be the record's stored size and, when the archive
   carries download digests, their SHA-256 digest the one listed for the record's number.
   Errors: 12 no memory for the folder name; 17 no download folder could be created (folder
   name); 16 the address could not be fetched or its contents fail the verification (download
   address), or the fetched file cannot be opened (local file name). */
HANDLE fetch_download(const uint8_t* record, uint32_t start, uint32_t end);
/* Copies address into the new file local_path: "file://" addresses and local paths (a drive
   letter with ":\" or "\\\\server") by CopyFileA, anything else through the internet library
   in 4096-byte chunks with the progress range start..end against expected_size and message
   pumping after every chunk. A transfer stops as failed when the user leaves (navigation
   result not 0) or when more than expected_size bytes arrive. Returns 1 on
   success, 0 on failure (local_path may then hold a partial file). */
int transfer(const char* local_path, const char* address, uint32_t expected_size, uint32_t start,
             uint32_t end);
/* The root internet handle: wininet.dll from the system folder and its five functions on first
   use, then InternetOpenA with the setup's title as agent. 0 when the library is unusable or
   the handle could not be opened. */
InternetHandle open_internet();
/* Closes the root internet handle and unloads the internet library. */
void close_internet();
/* The download address: base, number in decimal, ".bin", into out (size bytes). Returns 1, or 0
   when it does not fit (out then holds what fits). Pure. */
int download_address(char* out, uint32_t size, const char* base, int32_t number);
/* The local path of a "file://" address or of a local path, into out (260 bytes): the text
   after "file://" (at most 259 characters), every '/' turned into '\\', starting one character
   before its first ":\\" (the drive letter); a local path is taken as it is. Returns 1, or 0
   when the address names no drive path (or is not a file address or local path). Pure. */
int file_address_path(const char* address, char* out);
/* 1 when the address starts with "file://" in any case (a short address is never read past its
   end). Pure. */
int is_file_address(const char* address);
/* 1 when the address is a local path: "X:\\" or "X:/" or "\\\\" at its start. Pure. */
int is_local_path(const char* address);
