// mksetup/lib/ owns the archive-writing library.
// The archive-writing library: builds setup archives block by block and appends them to a stub.
// Portable C++17 (Linux and Windows). The layouts come from format/archive_format.h, shared
// with the setup program's reader.
//
// Two levels:
//  - records: SetupHeader, DataSetRecord, FileRecord, ... turn into the exact bytes of their
//    block payloads (build_*), computing the offsets of texts and records they hold;
//  - container: ArchiveWriter collects blocks (stored, deflate or bzip2), the file data area and
//    data volumes, and writes the archive; append_archive() puts it behind a stub at the marker
//    offset. Low-level calls (raw blocks, raw heads) exist so tests can build damaged archives.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/archive_format.h"
#include "format/module_check.h"

namespace mks {

using Bytes = std::vector<uint8_t>;

enum class Method { Stored = 0, Deflate = 1, Bzip2 = 2 };

struct Compression {
  Method method = Method::Stored;
  int level = 9;  // deflate 0..9, bzip2 1..9
};

// ---- Little-endian helpers over growing byte vectors ----
void put_u8(Bytes& out, uint8_t v);
void put_u16(Bytes& out, uint16_t v);
void put_u32(Bytes& out, uint32_t v);
void put_bytes(Bytes& out, const void* p, size_t n);
void put_text(Bytes& out, const std::string& s);  // with its NUL

// ---- Compression ----
// A zlib-format (deflate) or bzip2 stream of data; Stored returns data unchanged.
// Throws std::runtime_error when the library fails, std::invalid_argument for a bad level.
Bytes compress(const Bytes& data, Compression c);
// A compressed block payload: u32 unpacked size, u8 method, stream. (Stored: data as it is.)
Bytes compressed_payload(const Bytes& data, Compression c);
// Stored contents of a file in the file data area: u8 method (1 or 2), stream. Stored is not a
// method of file contents: throws std::invalid_argument.
Bytes stored_contents(const Bytes& data, Compression c);
// Decodes a zlib-format deflate stream (method byte 1) or a bzip2 stream (2) of n bytes that
// must give exactly `expected` bytes. The output grows in pieces as the stream really yields
// them, so a damaged size can never make it reserve more: memory follows the stream, at most
// `expected`. Returns false with a reason when the method is unknown, the stream is damaged,
// ends early, gives more than expected or memory runs out.
bool decode_stream(uint8_t method, const uint8_t* p, size_t n, uint64_t expected, Bytes& out,
                   std::string& error);
// The same, streaming, for contents that do not fit in memory: `source` fills a buffer and
// returns how many bytes it put there (0 at the end); `sink` receives the method byte and the
// stream in pieces. The bytes are those of stored_contents over the whole input, except for
// deflate level 0, whose stored blocks follow the pieces (the same pieces, the same bytes).
using StreamSource = std::function<size_t(uint8_t* buffer, size_t capacity)>;
using StreamSink = std::function<void(const uint8_t* data, size_t size)>;
void stream_contents(const StreamSource& source, const StreamSink& sink, Compression c);

// ---- Records ----
struct ControlRecord {  // 32 bytes, layout owned by the page-layout code
  std::array<uint8_t, fmt::kControlRecordSize> bytes{};
};

struct SetupHeader {
  uint32_t flags = 0;
  uint32_t color1 = 0x00FF0000, color2 = 0;
  int32_t frame_width = 490, frame_height = 364;
  uint32_t flags2 = 0;
  std::array<uint8_t, fmt::kLogFontSize> font{};  // LOGFONTA; default_font() fills Arial -11
  uint32_t bar_color = 0xFFFFFFFF;
  int32_t bar_height = 48;
  std::vector<ControlRecord> bar_controls;
  uint32_t autorun_root = 0;       // e.g. 0x80000002 HKEY_LOCAL_MACHINE; 0 = none
  std::string autorun_key;         // written only when autorun_root != 0 or non-empty
  std::string required_file;       // empty = none (offset 0)
  std::string download_base;       // empty = none
  std::array<uint8_t, fmt::kHeaderCheckBytes> check_bytes{};
  // Page layouts of page types 0..13: the raw bytes of each layout record (empty = none).
  std::array<Bytes, fmt::kPageTypes> page_layouts;
  // Extra bytes appended to the variable area (tests of odd offsets).
  Bytes extra;
  // Zero bytes put between the fixed part and the first record or text, so that every offset
  // of the variable area moves (tests of odd offsets).
  uint32_t lead_padding = 0;
};
std::array<uint8_t, fmt::kLogFontSize> default_font();  // "Tahoma", height -11 (8 points), weight 400
// Fixed part, then bar controls, page layouts, autorun key, required file, download base, extra.
// Empty texts and layouts get offset 0. Throws std::length_error past 4 GiB.
Bytes build_header(const SetupHeader& h);

struct DataSetRecord {
  uint16_t flags = 0;
  uint32_t wizard_flags = 0;
  std::string product_name, display_name, default_folder;
  uint32_t folder_root = 2;
  std::string folder_key, folder_value;
  std::string folder_ini_file, folder_ini_section, folder_ini_key;
  std::string unused_text_60, unused_text_64;  // converted by the reader, used by nothing
  std::vector<uint8_t> page_sequence;  // page types; the 255 end byte is added when room
  // String groups 0..13; a group without texts is written as offset 0 (none).
  std::array<std::vector<std::string>, fmt::kStringGroups> groups;
  uint32_t lead_padding = 0;  // zero bytes between the fixed part and the first text
};
// Texts (empty = offset 0) and string groups get self-relative offsets. Page sequence bytes
// after the sequence are 255. Throws std::invalid_argument for a sequence longer than 16 or a
// group of more than 65535 texts.
Bytes build_data_set(const DataSetRecord& d);

struct FileRecord {
  uint16_t kind = 0;
  uint16_t icon_index = 0;
  int32_t data_position = 0;
  uint32_t stored_size = 0;
  uint32_t file_size = 0;
  uint32_t checksum = 0;
  uint32_t flags = fmt::WV_ALL;
  uint32_t flags2 = 0;
  uint32_t folder_code = 0;
  uint16_t base_data_set = 0;
  int32_t base_index = 0;
  // Version block (written when flags has the version or language check bit).
  uint32_t version_ms = 0, version_ls = 0, language = 0;
  std::array<uint8_t, 8> version_extra{};
  // File times (written when flags has the file-times bit): creation, access, write.
  std::array<uint64_t, 3> times{};
  // Record strings 0..9 (stored name, shortcut fields, arguments, custom folder); trailing
  // empty strings after the last non-empty one are still written up to strings.size().
  std::vector<std::string> strings;
};
// Throws std::length_error when the record exceeds 65535 bytes.
Bytes build_file_record(const FileRecord& r);
Bytes build_file_list(const std::vector<FileRecord>& records);

// ---- Checksum and check word (same definitions as the reader) ----
uint32_t checksum(const Bytes& data);
uint32_t module_check_word(const std::array<uint8_t, fmt::kHeaderCheckBytes>& check_bytes,
                           uint32_t image_length);
void scramble(Bytes& data, uint8_t base);  // same call unscrambles

// ---- Container ----
class ArchiveWriter {
 public:
  // A block with its payload, stored or compressed.
  void add_block(uint16_t id, const Bytes& payload, Compression c = {});
  // A block written exactly as given: head fields and stored bytes (damaged archives in tests).
  void add_raw_block(uint16_t id, uint16_t flags, uint32_t stored_size, const Bytes& stored);
  // Convenience forms of the blocks with fixed shapes.
  void add_header(const SetupHeader& h, Compression c = {});
  void add_data_set(const DataSetRecord& d, Compression c = {});
  void add_file_list(const std::vector<FileRecord>& records, Compression c = {});
  void add_forced_page(uint16_t page_type, uint16_t data_set);
  // The module block: check word derived from the header's check bytes, then the DLL image.
  void add_module(const Bytes& dll, const std::array<uint8_t, fmt::kHeaderCheckBytes>& check_bytes,
                  Compression c = {});
  // A scrambled data-set block (INI, registry, file patches) from its plain bytes.
  void add_scrambled(uint16_t id, const Bytes& plain, uint8_t base, Compression c = {});
  // Bytes put into the block sequence as they are (a truncated head, garbage).
  void add_raw_bytes(const Bytes& bytes);

  // File data: appends stored contents and returns their data position (from the area's start).
  uint32_t add_file_data(const Bytes& stored);
  // Split the file data area into volumes: volume 0 (in the setup file) holds at most
  // first_volume_size data bytes, each further volume at most volume_size (0 = all the rest in
  // volume 1). set_volume_sizes(0, 0) means no split: everything stays in volume 0. Volumes
  // are made only for data that is left over (no empty trailing volumes).
  void set_volume_sizes(uint32_t first_volume_size, uint32_t volume_size);
  // Volume data size written after the end head; default: what volume 0 really holds.
  void override_volume_size(uint32_t size);
  // Omit the end head and everything after it (incomplete archives in tests).
  void omit_end(bool omit = true);

  // The whole file data area (all volumes' data, in order) and its size.
  const Bytes& file_data() const { return file_data_; }
  uint32_t file_data_size() const { return static_cast<uint32_t>(file_data_.size()); }
  // Data bytes that volume 0 (in the setup file) holds.
  uint32_t first_volume_data_size() const;

  // The archive as it goes behind the marker's position: marker, blocks, end head, size word,
  // volume 0's data.
  Bytes archive() const;
  // The further volumes (setup.D01, ...): each u32 data size then the data bytes.
  std::vector<Bytes> volumes() const;
  // Streaming builds keep the file data area outside the writer (add_file_data unused) and
  // copy it after this head: marker, blocks, end head and the size word saying that volume 0
  // holds volume0_data_size bytes.
  Bytes archive_head(uint32_t volume0_data_size) const;

 private:
  Bytes blocks_;
  Bytes file_data_;
  uint32_t first_volume_size_ = 0, volume_size_ = 0;
  bool split_ = false, override_size_ = false, omit_end_ = false;
  uint32_t size_override_ = 0;
};

// The setup file: stub, padded with zeros to marker_offset (the stub must be shorter), then the
// archive. Throws std::runtime_error when the stub does not fit.
Bytes append_archive(const Bytes& stub, const Bytes& archive,
                     uint32_t marker_offset = fmt::kDefaultMarkerOffset);

// The path of data volume n (1, 2, ...): the setup path with its extension (from the last '.'
// not followed by a '/' or '\\') replaced by ".D%2.2d", or that suffix appended.
std::string volume_path(const std::string& setup_path, int n);

// How a file data area of `total` bytes is split into volumes by set_volume_sizes(first,
// each): the data bytes of volume 0 (always present), then of volumes 1, 2, ... (none empty).
std::vector<uint64_t> volume_data_sizes(uint64_t total, uint32_t first, uint32_t each);

// The payload of the uninstaller block (0x143f) for an uninstaller program: the program's
// bytes followed by an end head (id 0x7F7F, flags 0, size 0). The setup program installs the
// image followed by the uninstaller record's stored contents (empty contents keep the end head
// last) and later writes the uninstall data over that end head.
Bytes uninstaller_image(const Bytes& program);

// File helpers.
Bytes read_file(const std::string& path);             // throws std::runtime_error
void write_file(const std::string& path, const Bytes& data);  // throws std::runtime_error
// Writes setup file and volumes: path, then path with its extension replaced by .D01, .D02, ...
void write_setup(const std::string& path, const Bytes& stub, const ArchiveWriter& w,
                 uint32_t marker_offset = fmt::kDefaultMarkerOffset);

}  // namespace mks
