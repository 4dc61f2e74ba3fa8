// Verification of downloaded stored contents: their size against the record and their SHA-256
// digest against block 0x1447, computed by the system's cryptographic provider (file_digest). An archive
// without the block (written before it existed) is checked by size alone; the installed file's
// own size and checksum are checked again when it is extracted.
#include "download/digest.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/file_digest.h"
#include "base/file_io.h"
#include "base/file_list.h"
#include "format/archive_format.h"
#include "format/bytes.h"

int verify_download(HANDLE file, const uint8_t* record) {
  int ok = file_size(file) == record_stored_size(record);
  if (ok && g_archive.download_digests) {
    const uint8_t* expected = find_numbered_digest(
        g_archive.download_digests, g_archive.download_digests_length, record_data_position(record));
    uint8_t digest[32];
    ok = expected && file_sha256(file, digest, 0) == SHA256_OK && memcmp(digest, expected, 32) == 0;
  }
  file_seek_from_start(file, 0);
  return ok;
}
