// mksetup/lib/ owns the archive-writing library.
// Files whose stored contents are left out of the archive and fetched by the setup program from
// the download base of the setup header: the records that name them, the "N.bin" files
// published beside the setup, and the digest block (0x1447) that lets the setup program verify
// each fetched file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace mks {

struct DownloadFile {
  int32_t number = 0;  // the record's data position; names the file "<number>.bin"
  Bytes stored;        // the stored contents: method byte and stream, or the two patch sections
};

// SHA-256 of data.
std::array<uint8_t, 32> sha256(const Bytes& data);

// Marks record as downloaded: flags bit 21, data position = number, stored size of stored.
FileRecord download_record(FileRecord record, int32_t number, const Bytes& stored);
// The payload of block 0x1447: u32 count, then {i32 number, SHA-256 of the stored contents}
// per file. Throws std::invalid_argument when two files share a number.
Bytes build_download_digests(const std::vector<DownloadFile>& files);
// Writes folder/<prefix><number>.bin for every file (the folder is created when missing).
// Throws std::runtime_error when a file cannot be written.
void write_download_files(const std::string& folder, const std::vector<DownloadFile>& files,
                          const std::string& prefix = "");
// The file-name prefix of a download base: what follows its last '/' or '\\' ("data_" for
// "http://host/pkg/data_", "" for "file:///D:/dist/").
std::string download_name_prefix(const std::string& base);
// All three steps of a setup with downloads: the files into folder, named as the addresses
// built from base name them (download_name_prefix), base as the header's
// download base (an address ending where "<number>.bin" is appended, e.g.
// "http://host/pkg/data_" or "file:///D:/dist/"), and the digest block into w.
void publish_downloads(const std::string& folder, const std::string& base,
                       const std::vector<DownloadFile>& files, SetupHeader& header,
                       ArchiveWriter& w);

}  // namespace mks
