// The archive container: the marker, the block sequence (heads and payloads), the end head
// with volume 0's data size, the file data area and its split into data volumes, and the
// setup file (stub padded to the marker offset, then the archive).
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "archive_writer.h"

namespace mks {

namespace {

// Writes the 8 bytes that open each block, little-endian: u16 id, u16 flags, u32 stored size. An
// end head with id 0x7F7F comes out as 7F 7F 00 00 00 00 00 00.
void put_head(Bytes& out, uint16_t id, uint16_t flags, uint32_t stored_size) {
  put_u16(out, id);
  put_u16(out, flags);
  put_u32(out, stored_size);
}

}  // namespace

void ArchiveWriter::add_block(uint16_t id, const Bytes& payload, Compression c) {
  // For deflate and bzip2 this already includes the 5 bytes of unpacked size and method in front
  // of the stream, so the size in the head counts them too. The limit is checked before the head
  // is written, so a throw there leaves blocks_ unchanged.
  Bytes stored = compressed_payload(payload, c);
  if (stored.size() > UINT32_MAX) throw std::length_error("block larger than 4 GiB");
  uint16_t flags = c.method == Method::Stored ? 0 : fmt::kHeadCompressed;
  put_head(blocks_, id, flags, static_cast<uint32_t>(stored.size()));
  blocks_.insert(blocks_.end(), stored.begin(), stored.end());
}

// stored_size goes into the head unchecked and may differ from stored.size(): a head can declare
// 100 bytes and be followed by 10.
void ArchiveWriter::add_raw_block(uint16_t id, uint16_t flags, uint32_t stored_size,
                                  const Bytes& stored) {
  put_head(blocks_, id, flags, stored_size);
  blocks_.insert(blocks_.end(), stored.begin(), stored.end());
}

void ArchiveWriter::add_raw_bytes(const Bytes& bytes) {
  blocks_.insert(blocks_.end(), bytes.begin(), bytes.end());
}

void ArchiveWriter::add_header(const SetupHeader& h, Compression c) {
  add_block(fmt::BLK_HEADER, build_header(h), c);
}

void ArchiveWriter::add_data_set(const DataSetRecord& d, Compression c) {
  add_block(fmt::BLK_DATA_SET, build_data_set(d), c);
}

void ArchiveWriter::add_file_list(const std::vector<FileRecord>& records, Compression c) {
  add_block(fmt::BLK_FILE_LIST, build_file_list(records), c);
}

// The reader takes the two values straight from the file, so this block is never compressed.
void ArchiveWriter::add_forced_page(uint16_t page_type, uint16_t data_set) {
  Bytes p;
  put_u16(p, page_type);
  put_u16(p, data_set);
  add_block(fmt::BLK_FORCED_PAGE, p);
}

void ArchiveWriter::add_module(const Bytes& dll,
                               const std::array<uint8_t, fmt::kHeaderCheckBytes>& check_bytes,
                               Compression c) {
  // Subtracting on the limit's side avoids an overflowing sum and keeps check word plus image
  // within a u32.
  if (dll.size() > UINT32_MAX - fmt::kModuleCheckWordSize)
    throw std::length_error("module image too large");
  Bytes p;
  // The word is computed from the length of the plain image, before any compression.
  put_u32(p, module_check_word(check_bytes, static_cast<uint32_t>(dll.size())));
  p.insert(p.end(), dll.begin(), dll.end());
  add_block(fmt::BLK_MODULE, p, c);
}

void ArchiveWriter::add_scrambled(uint16_t id, const Bytes& plain, uint8_t base, Compression c) {
  Bytes p = plain;
  // Scrambling comes before compression, so positions count plain bytes: with base 0x5C, byte 0 is
  // combined with 0x5C and byte 1 with 0x5D. Reading has to decompress first, then unscramble.
  scramble(p, base);
  add_block(id, p, c);
}

uint32_t ArchiveWriter::add_file_data(const Bytes& stored) {
  if (file_data_.size() + stored.size() > UINT32_MAX)
    throw std::length_error("file data area larger than 4 GiB");
  // Taken before the insert, so it is where these contents begin. It counts from the start of the
  // whole area, not of a volume, and so does not depend on the split.
  uint32_t position = static_cast<uint32_t>(file_data_.size());
  file_data_.insert(file_data_.end(), stored.begin(), stored.end());
  return position;
}

void ArchiveWriter::set_volume_sizes(uint32_t first_volume_size, uint32_t volume_size) {
  first_volume_size_ = first_volume_size;
  volume_size_ = volume_size;
  // One nonzero size is enough to split: (0, 100) leaves volume 0 without data and puts everything
  // into further volumes.
  split_ = first_volume_size != 0 || volume_size != 0;
}

void ArchiveWriter::override_volume_size(uint32_t size) {
  override_size_ = true;
  size_override_ = size;
}

void ArchiveWriter::omit_end(bool omit) { omit_end_ = omit; }

uint32_t ArchiveWriter::first_volume_data_size() const {
  uint32_t total = file_data_size();
  // Capping at the total keeps the copy in archive() and the start position in volumes() inside
  // file_data_.
  if (!split_ || first_volume_size_ > total) return total;
  return first_volume_size_;
}

Bytes ArchiveWriter::archive() const {
  Bytes out;
  put_bytes(out, fmt::kMarkerHead, fmt::kMarkerHeadSize);
  put_bytes(out, fmt::kMarkerTail, fmt::kMarkerTailSize);
  out.insert(out.end(), blocks_.begin(), blocks_.end());
  if (omit_end_) return out;
  // The end head has no payload of its own; the size word follows it directly.
  put_head(out, fmt::BLK_END, 0, 0);
  uint32_t in_first = first_volume_data_size();
  // The override changes only this word; the data copied below is still what volume 0 really
  // holds.
  put_u32(out, override_size_ ? size_override_ : in_first);
  out.insert(out.end(), file_data_.begin(), file_data_.begin() + in_first);
  return out;
}

// Neither omit_end() nor override_volume_size() has an effect here: the end head and the given
// size are always written.
Bytes ArchiveWriter::archive_head(uint32_t volume0_data_size) const {
  Bytes out;
  put_bytes(out, fmt::kMarkerHead, fmt::kMarkerHeadSize);
  put_bytes(out, fmt::kMarkerTail, fmt::kMarkerTailSize);
  out.insert(out.end(), blocks_.begin(), blocks_.end());
  put_head(out, fmt::BLK_END, 0, 0);
  put_u32(out, volume0_data_size);
  return out;
}

// Must cut at the same places as first_volume_data_size() and volumes(). A total of 1000 with
// first 300 and each 250 gives 300, 250, 250, 200; with each 0 it gives 300, 700.
std::vector<uint64_t> volume_data_sizes(uint64_t total, uint32_t first, uint32_t each) {
  std::vector<uint64_t> out;
  bool split = first != 0 || each != 0;
  uint64_t in_first = (!split || first > total) ? total : first;
  out.push_back(in_first);
  uint64_t at = in_first;
  while (at < total) {
    uint64_t n = total - at;
    if (each != 0 && n > each) n = each;
    out.push_back(n);
    at += n;
  }
  return out;
}

std::vector<Bytes> ArchiveWriter::volumes() const {
  std::vector<Bytes> out;
  if (omit_end_) return out;
  size_t at = first_volume_data_size();
  while (at < file_data_.size()) {
    size_t n = file_data_.size() - at;
    if (volume_size_ != 0 && n > volume_size_) n = volume_size_;
    Bytes v;
    // The cast loses nothing, because add_file_data() keeps the whole area within a u32.
    put_u32(v, static_cast<uint32_t>(n));
    v.insert(v.end(), file_data_.begin() + at, file_data_.begin() + at + n);
    out.push_back(std::move(v));
    at += n;
  }
  return out;
}

Bytes append_archive(const Bytes& stub, const Bytes& archive, uint32_t marker_offset) {
  if (stub.size() > marker_offset)
    throw std::runtime_error("the stub (" + std::to_string(stub.size()) +
                             " bytes) is larger than the marker offset " +
                             std::to_string(marker_offset));
  Bytes out = stub;
  // Zero padding puts the first marker byte exactly at marker_offset; a stub of just that length
  // gets none.
  out.resize(marker_offset, 0);
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

std::string volume_path(const std::string& setup_path, int n) {
  if (n < 1) throw std::invalid_argument("volume numbers start at 1");
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, fmt::kVolumeSuffixFormat, n);
  size_t dot = setup_path.rfind('.');
  size_t sep = setup_path.find_last_of("/\\");
  std::string base = setup_path;
  // A dot before the last separator belongs to a folder: "out.v2/setup" becomes
  // "out.v2/setup.D01", while "out/setup.exe" becomes "out/setup.D01".
  if (dot != std::string::npos && (sep == std::string::npos || sep < dot)) base.resize(dot);
  return base + suffix;
}

Bytes uninstaller_image(const Bytes& program) {
  Bytes out = program;
  put_head(out, fmt::BLK_END, 0, 0);
  return out;
}

void write_setup(const std::string& path, const Bytes& stub, const ArchiveWriter& w,
                 uint32_t marker_offset) {
  write_file(path, append_archive(stub, w.archive(), marker_offset));
  std::vector<Bytes> vols = w.volumes();
  // Index 0 is volume 1, since volume 0 is inside the setup file. A failed write throws and leaves
  // the files already written in place.
  for (size_t i = 0; i < vols.size(); i++)
    write_file(volume_path(path, static_cast<int>(i + 1)), vols[i]);
}

}  // namespace mks
