// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Compression of the files' contents, in parallel, into spill files: each worker thread takes
// the next file, streams it from disk through the compressor and appends the stored contents
// to its own spill file. Which worker compressed a file changes nothing in its bytes, so the
// assembled data area is the same for any number of workers.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "sha256.h"

namespace mkt {

struct ContentJob {
  std::string path;  // the source; empty: no bytes (or the premade contents)
  mks::Compression compression;
  // Stored contents made already (binary patches): written as they are.
  std::shared_ptr<const mks::Bytes> premade;
};

struct StoredContent {
  int spill = 0;            // which spill file holds it
  uint64_t offset = 0;      // where in it
  uint64_t stored_size = 0; // method byte + stream
  uint64_t file_size = 0;   // bytes read from the source
  uint32_t checksum = 0;    // over the source bytes
};

struct Progress {
  std::atomic<uint64_t> files_done{0}, bytes_done{0};
  uint64_t files_total = 0, bytes_total = 0;
};

class ContentStore {
 public:
  // Spill files are created beside `spill_base` (spill_base + ".N") and removed by the
  // destructor.
  explicit ContentStore(std::string spill_base) : base_(std::move(spill_base)) {}
  ~ContentStore();
  ContentStore(const ContentStore&) = delete;
  ContentStore& operator=(const ContentStore&) = delete;

  // Compresses every job with `jobs` threads (0 = all cores). Throws InputError for a source
  // that cannot be read or changed its size, std::runtime_error for other failures.
  std::vector<StoredContent> compress_all(const std::vector<ContentJob>& work, unsigned jobs,
                                          Progress* progress);
  // The stored contents of c in memory.
  mks::Bytes read(const StoredContent& c) const;
  // Copies n bytes of c's stored contents, starting `from` bytes in, to `out`, adding them to
  // `hash` when one is given.
  void copy(const StoredContent& c, uint64_t from, uint64_t n, std::FILE* out,
            mks::Sha256* hash = nullptr) const;

 private:
  std::string base_;
  std::vector<std::string> paths_;
  std::vector<std::FILE*> files_;
};

}  // namespace mkt
