// Verification of downloaded stored contents: the SHA-256 digests of block 0x1447 and the
// system's cryptographic provider.
#pragma once
#include <windows.h>
#include <stdint.h>

/* The digest listed for download number in a digest block (u32 count, count x {i32 number,
   32 bytes}), or 0 when the block is malformed (its count does not fit its length) or does not
   list the number. Pure. */
const uint8_t* find_download_digest(const uint8_t* block, uint32_t length, int32_t number);
/* The SHA-256 digest of file from its start to its end (advapi32's CryptAcquireContextA with
   PROV_RSA_AES, CryptCreateHash with CALG_SHA_256, looked up at run time). Returns 1, or 0 when
   the functions, the provider, the hash or a read fail. The file position is left at its end. */
int file_sha256(HANDLE file, uint8_t digest[32]);
/* 1 when the open file holds what record's download must hold: exactly its stored size and,
   when the archive carries a digest block, the digest listed for its number (a number the block
   does not list, or a digest that cannot be computed, fails). The file is left at its start. */
int verify_download(HANDLE file, const uint8_t* record);
