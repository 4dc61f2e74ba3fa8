// download/ owns stored contents fetched at install time and their verification.
// Verification of downloaded stored contents against the SHA-256 digests of block 0x1447.
#pragma once
#include <windows.h>
#include <stdint.h>

/* 1 when the open file holds what record's download must hold: exactly its stored size and,
   when the archive carries a digest block, the digest listed for its number (a number the block
   does not list, or a digest that cannot be computed, fails). The file is left at its start. */
int verify_download(HANDLE file, const uint8_t* record);
