// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Reading a written setup program back: the container (marker, blocks, end head, volumes),
// the records decoded into the writer's own record types, the scrambled entry blocks, and
// the verification of every stored file by decoding its contents. Used by `mksetup inspect`
// and by the tests; bounds are checked everywhere, since a setup file may be damaged.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace mkt {

struct BlockInfo {
  uint16_t id = 0, flags = 0;
  uint32_t stored_size = 0;
  uint64_t offset = 0;   // file offset of the head
  uint8_t method = 0;    // 0 stored, else the method byte of a compressed payload
  mks::Bytes payload;    // decoded
  std::string error;     // non-empty: could not be decoded
};

struct VolumeInfo {
  std::string path;
  uint64_t data_offset = 0;  // file offset of the first data byte
  uint64_t size = 0;         // data bytes (its size word)
  bool present = false;
};

struct IniEntry {
  uint8_t flags = 0;
  std::string file, section, key, value;
};
struct RegistryEntry {
  uint32_t root = 0;
  uint8_t flags = 0;
  std::string key, name, data;
};
struct FilePatchEntry {
  int32_t position = -1;
  uint8_t flags = 0;
  std::string file, text;
  mks::Bytes pattern;
};

struct FileCheck {
  bool checked = false;  // false: the record has no contents in the data area
  bool ok = false;
  uint64_t size = 0;     // decoded bytes
  uint32_t checksum = 0;
  std::string error;
};

// A value of the entry in the list of installed programs (block 0x1448).
struct UninstallValueEntry {
  uint8_t kind = 0;  // fmt::UEK_*
  std::string name, text;
  uint32_t number = 0;
};

struct DataSetInfo {
  mks::DataSetRecord record;  // groups hold the texts as stored
  bool has_file_list = false;
  std::vector<mks::FileRecord> files;
  std::vector<FileCheck> checks;  // per file, after verify()
  bool has_ini = false, has_registry = false, has_patches = false;
  std::vector<IniEntry> ini;
  std::vector<RegistryEntry> registry;
  std::vector<FilePatchEntry> patches;
  std::string entries_error;  // a scrambled block that could not be decoded
  uint64_t uninstall_data_size = 0;
  bool has_uninstall_data = false;
  bool has_uninstall_values = false;
  std::vector<UninstallValueEntry> uninstall_values;
};

// The program's code signature: the certificate table of its PE image and, after
// verify_signature (signing.h), what the signer's check found.
struct SignatureInfo {
  bool present = false;      // the image has a certificate table
  uint64_t table_offset = 0, table_size = 0;
  bool at_end = false;       // the table ends where the file ends
  bool checked = false;      // the signer's check ran
  bool digest_ok = false;    // the file's digest is the signed one
  bool verified = false;     // the check's verdict: digest and certificate chain accepted
  std::string signer, issuer;  // subject and issuer of the signer's certificate
  std::string failure;       // why the check failed
};

// The data volumes' digests (block 0x1449), checked against the files by check_volume_digests.
struct VolumeDigest {
  uint32_t volume = 0;
  std::array<uint8_t, 32> digest{};
  int state = 0;  // 0 not checked, 1 matches, 2 differs, 3 the volume cannot be read
};

struct SetupInfo {
  std::string path;
  uint64_t file_size = 0;
  uint64_t marker_offset = 0;
  std::vector<BlockInfo> blocks;  // in file order, the end head not included
  bool has_end = false;
  bool complete = false;
  uint64_t data_area_size = 0;    // over all volumes
  std::vector<VolumeInfo> volumes;  // volume 0 first

  bool has_header = false;
  mks::SetupHeader header;  // page_layouts hold each layout's bytes
  std::string title_text;
  uint32_t picture_count = 0;
  std::vector<std::pair<int32_t, int32_t>> resolutions;
  uint32_t background_count = 0;
  bool has_title_style = false;
  mks::Bytes title_style;
  bool has_forced_page = false;
  uint16_t forced_page = 0, forced_data_set = 0;
  bool has_module = false, module_check_ok = false;
  uint64_t module_size = 0;
  bool has_module_data = false;
  uint64_t module_data_size = 0;
  bool has_uninstaller = false;
  uint64_t uninstaller_size = 0;
  std::vector<DataSetInfo> data_sets;
  SignatureInfo signature;
  bool has_volume_digests = false;
  std::vector<VolumeDigest> volume_digests;
  std::vector<std::string> problems;  // damaged parts found while reading
};

// Reads a setup file and its volumes. Throws InputError when the file cannot be read or holds
// no archive; damaged parts inside are listed in problems.
SetupInfo read_setup(const std::string& path);

// Decodes the stored contents of every record that has them and compares size and checksum;
// fills DataSetInfo::checks. Returns the number of failed files.
size_t verify_files(SetupInfo& info);

// Compares each volume file's SHA-256 with block 0x1449; a differing or unreadable volume, a
// volume without a digest and a digest without a volume are problems. Reads every volume once.
void check_volume_digests(SetupInfo& info);

// The certificate table of a PE image (its security directory: a file offset and a size), read
// from the image's first bytes. False when the bytes are no PE image or it has no table.
bool pe_certificate_table(const uint8_t* data, size_t size, uint64_t& offset, uint64_t& length);

// Record decoders (also used on their own by tests).
bool decode_header(const mks::Bytes& b, mks::SetupHeader& h, std::string& error);
bool decode_data_set(const mks::Bytes& b, mks::DataSetRecord& d, std::string& error);
bool decode_file_list(const mks::Bytes& b, std::vector<mks::FileRecord>& out, std::string& error);
// Block 0x1448; false when an entry is damaged or the count does not match the entries.
bool decode_uninstall_values(const mks::Bytes& b, std::vector<UninstallValueEntry>& out);

const char* block_name(uint16_t id);

}  // namespace mkt
