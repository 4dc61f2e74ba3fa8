// SHA-256 digests of whole files through the system's cryptographic provider, and the lookup
// of a numbered digest in the digest blocks (downloads 0x1447, data volumes 0x1449).
#include "archive/file_digest.h"

#include <wincrypt.h>

#include "base/file_io.h"
#include "format/archive_format.h"
#include "format/bytes.h"

// Large enough that a volume of hundreds of megabytes takes few calls, small enough to keep
// the window answering between chunks.
static const uint32_t kHashChunk = 65536;
// CALG_SHA_256; the headers declare it only for targets newer than the one this program builds
// for, and the provider answers with an error where it does not know it.
static const ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;

const uint8_t* find_numbered_digest(const uint8_t* block, uint32_t length, int32_t number) {
  if (!block || length < fmt::kDigestCountSize) return 0;
  uint32_t count = fmt::get_u32(block);
  if (count > (length - fmt::kDigestCountSize) / fmt::kDigestEntrySize) return 0;
  const uint8_t* entry = block + fmt::kDigestCountSize;
  for (uint32_t i = 0; i < count; i++, entry += fmt::kDigestEntrySize)
    if (fmt::get_i32(entry) == number) return entry + 4;
  return 0;
}

// The provider functions, looked up at run time: the first systems of the 95 line have an
// advapi32.dll without them, and the program must still start there.
typedef BOOL(WINAPI* AcquireFunction)(HCRYPTPROV*, LPCSTR, LPCSTR, DWORD, DWORD);
typedef BOOL(WINAPI* CreateHashFunction)(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH*);
typedef BOOL(WINAPI* HashDataFunction)(HCRYPTHASH, const BYTE*, DWORD, DWORD);
typedef BOOL(WINAPI* GetHashParamFunction)(HCRYPTHASH, DWORD, BYTE*, DWORD*, DWORD);
typedef BOOL(WINAPI* DestroyHashFunction)(HCRYPTHASH);
typedef BOOL(WINAPI* ReleaseFunction)(HCRYPTPROV, DWORD);

struct CryptFunctions {
  AcquireFunction acquire;
  CreateHashFunction create_hash;
  HashDataFunction hash_data;
  GetHashParamFunction get_param;
  DestroyHashFunction destroy_hash;
  ReleaseFunction release;
};

/* advapi32 is loaded with the program (the registry functions come from it). */
static int crypt_functions(CryptFunctions* f) {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  if (!advapi) return 0;
  f->acquire = (AcquireFunction)GetProcAddress(advapi, "CryptAcquireContextA");
  f->create_hash = (CreateHashFunction)GetProcAddress(advapi, "CryptCreateHash");
  f->hash_data = (HashDataFunction)GetProcAddress(advapi, "CryptHashData");
  f->get_param = (GetHashParamFunction)GetProcAddress(advapi, "CryptGetHashParam");
  f->destroy_hash = (DestroyHashFunction)GetProcAddress(advapi, "CryptDestroyHash");
  f->release = (ReleaseFunction)GetProcAddress(advapi, "CryptReleaseContext");
  return f->acquire && f->create_hash && f->hash_data && f->get_param && f->destroy_hash && f->release;
}

int file_sha256(HANDLE file, uint8_t digest[32], void (*between_chunks)(void)) {
  CryptFunctions f;
  if (!crypt_functions(&f)) return SHA256_UNAVAILABLE;
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  uint8_t* chunk = 0;
  if (!f.acquire(&provider, 0, 0, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return SHA256_UNAVAILABLE;
  if (!f.create_hash(provider, kSha256, 0, 0, &hash)) {
    f.release(provider, 0);
    return SHA256_UNAVAILABLE;
  }
  int ok = allocate(kHashChunk, &chunk);
  if (ok) {
    uint32_t left = file_size(file);
    file_seek_from_start(file, 0);
    while (ok && left > 0) {
      uint32_t n = left < kHashChunk ? left : kHashChunk;
      ok = file_read(file, chunk, n) == 0 && f.hash_data(hash, chunk, n, 0);
      left -= n;
      if (between_chunks) between_chunks();
    }
  }
  if (ok) {
    DWORD size = 32;
    ok = f.get_param(hash, HP_HASHVAL, digest, &size, 0) && size == 32;
  }
  release(&chunk);
  if (hash) f.destroy_hash(hash);
  if (provider) f.release(provider, 0);
  return ok ? SHA256_OK : SHA256_FAILED;
}

