// Downloaded files on the writing side: records marked for download, the published "N.bin"
// files, and the SHA-256 digest block the setup program checks them against.
#include "downloads.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "format/archive_format.h"
#include "sha256.h"

namespace mks {

// Prepares files that the setup program downloads instead of finding them in the archive. The
// number of a file ties everything together: it stands in the record's data position, in the
// published file name and beside the digest. Digests cover the stored bytes exactly as published,
// so the same contents must go to the record, the file and the digest block.
std::array<uint8_t, 32> sha256(const Bytes& data) {
  Sha256 h;
  h.update(data.data(), data.size());
  return h.finish();
}

FileRecord download_record(FileRecord record, int32_t number, const Bytes& stored) {
  record.flags |= fmt::FF_DOWNLOAD;
  record.data_position = number;
  record.stored_size = (uint32_t)stored.size();
  return record;
}

Bytes build_download_digests(const std::vector<DownloadFile>& files) {
  std::set<int32_t> seen;
  Bytes out;
  put_u32(out, (uint32_t)files.size());
  for (const DownloadFile& f : files) {
    // Numbers must be unique, as a second file with the same number would overwrite the first on
    // disk.
    if (!seen.insert(f.number).second)
      throw std::invalid_argument("two downloaded files share the number " + std::to_string(f.number));
    put_u32(out, (uint32_t)f.number);
    std::array<uint8_t, 32> digest = sha256(f.stored);
    put_bytes(out, digest.data(), digest.size());
  }
  return out;
}

std::string download_name_prefix(const std::string& base) {
  size_t slash = base.find_last_of("/\\");
  return slash == std::string::npos ? base : base.substr(slash + 1);
}

void write_download_files(const std::string& folder, const std::vector<DownloadFile>& files,
                          const std::string& prefix) {
  std::error_code ec;
  // The error code overload keeps this call from throwing; an unusable folder shows up when the
  // first file is written.
  std::filesystem::create_directories(folder, ec);
  for (const DownloadFile& f : files)
    write_file((std::filesystem::path(folder) / (prefix + std::to_string(f.number) + ".bin")).string(), f.stored);
}

void publish_downloads(const std::string& folder, const std::string& base,
                       const std::vector<DownloadFile>& files, SetupHeader& header,
                       ArchiveWriter& w) {
  // Built before anything is written, so a duplicate number throws while the folder, header and
  // archive are still untouched.
  Bytes digests = build_download_digests(files);
  write_download_files(folder, files, download_name_prefix(base));
  header.download_base = base;
  w.add_block(fmt::BLK_DOWNLOAD_DIGESTS, digests);
}

}  // namespace mks
