// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// SHA-256 digests of whole files and the numbered digest blocks that list them: the download
// digests (0x1447) and the data volume digests (0x1449) share one layout.
#pragma once
#include <windows.h>
#include <stdint.h>

/* The digest listed for number in a digest block (u32 count, count x {i32 number, 32 bytes}),
   or 0 when the block is malformed (its count does not fit its length) or does not list the
   number. Pure. */
const uint8_t* find_numbered_digest(const uint8_t* block, uint32_t length, int32_t number);
enum Sha256Result {
  SHA256_FAILED = 0,       // a read or the provider failed while hashing
  SHA256_OK = 1,
  SHA256_UNAVAILABLE = 2   // this system has no SHA-256 provider (older systems of both lines)
};
/* The SHA-256 digest of file from its start to its end (advapi32's CryptAcquireContextA with
   PROV_RSA_AES, CryptCreateHash with CALG_SHA_256, looked up at run time). between_chunks, when
   given, is called after each 64 KiB read (to keep the window answering). Returns a
   Sha256Result: unavailable when the functions, the AES provider or its SHA-256 are missing.
   The file position is left at its end. */
int file_sha256(HANDLE file, uint8_t digest[32], void (*between_chunks)(void));
