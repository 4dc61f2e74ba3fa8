// mksetup/lib/ owns the archive-writing library.
// Records of a data set's system configuration: the registry (0x1441), INI (0x1440) and
// file-patch (0x1442) blocks, written plain and scrambled by ArchiveWriter::add_scrambled, and
// the ready-made records of the uninstall block (0x1445). Layouts: format/archive_format.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace mks {

struct RegistryEntryRecord {
  uint32_t root_index = fmt::RR_CURRENT_USER;
  uint8_t flags = 0;  // REF_*
  std::string key;
  std::string name;   // empty: the default value, or the whole key for a deletion
  std::string data;   // text with macros; a decimal number with REF_NUMBER; ":hex:..." binary
};

struct IniEntryRecord {
  uint8_t flags = 0;  // IEF_*
  std::string file;   // stored name of an installed file, or a path text with macros
  std::string section, key, value;
};

struct FilePatchRecord {
  int32_t position = fmt::kNoPatchPosition;
  uint8_t flags = 0;  // FPF_*
  uint32_t unused = 0;
  std::string file;   // stored name of an installed file, or a path text with macros
  std::string text;   // with macros; its NUL is not written into the file
  Bytes pattern;      // empty = no pattern
};

// Plain (unscrambled) blocks: u16 count, then the entries. Texts must not hold a NUL.
// Throw std::length_error for more than 65535 entries, std::invalid_argument for a text with
// a NUL.
Bytes build_registry_entries(const std::vector<RegistryEntryRecord>& entries);
Bytes build_ini_entries(const std::vector<IniEntryRecord>& entries);
Bytes build_file_patches(const std::vector<FilePatchRecord>& patches);

// The blocks, scrambled with their bases, added to a writer (after the data set they belong to).
void add_registry_entries(ArchiveWriter& w, const std::vector<RegistryEntryRecord>& entries,
                          Compression c = {});
void add_ini_entries(ArchiveWriter& w, const std::vector<IniEntryRecord>& entries, Compression c = {});
void add_file_patches(ArchiveWriter& w, const std::vector<FilePatchRecord>& patches, Compression c = {});

// Uninstall data: a string is u16 length then its bytes (throws std::length_error past 65535).
void put_uninstall_string(Bytes& out, const std::string& s);
// One record with the 8-byte block head {id, flags 0, body size}.
Bytes uninstall_record(uint16_t id, const Bytes& body);

struct UninstallKey {
  uint32_t root = 0x80000002u;  // predefined root handle value (HKEY_LOCAL_MACHINE)
  std::string key;
};
// Record 0x1237: the registry keys the uninstaller removes.
Bytes uninstall_registry_keys(const std::vector<UninstallKey>& keys);
// Record 0x123A: three numbers.
Bytes uninstall_settings(uint32_t a = 2, uint32_t b = 0, uint32_t c = 0);
// Record 0x1238: the uninstaller's texts by number (fmt::UT_*); empty ones are the
// uninstaller's defaults. Throws std::invalid_argument for a text with a NUL.
Bytes uninstall_texts(const std::vector<std::string>& texts);

// One value of the product's entry in the list of installed programs (block 0x1448).
struct UninstallValueRecord {
  uint8_t kind = fmt::UEK_TEXT;  // UEK_*
  std::string name;
  std::string text;     // UEK_TEXT: the data (macros); UEK_UNINSTALLER: the arguments
  uint32_t number = 0;  // UEK_NUMBER
};
// The payload of block 0x1448. Throws std::length_error past 65535 entries or an entry longer
// than 65535 bytes, std::invalid_argument for a text with a NUL or an empty name.
Bytes build_uninstall_values(const std::vector<UninstallValueRecord>& values);

}  // namespace mks
