// Builders of the registry, INI and file-patch blocks and of the uninstall block's records.
#include "sysconfig_records.h"

#include <stdexcept>

#include "format/bytes.h"
#include "format/scramble.h"

namespace mks {

namespace {

// The check comes before the append, so a rejected text leaves out unchanged.
void put_entry_text(Bytes& out, const std::string& s) {
  if (s.find('\0') != std::string::npos) throw std::invalid_argument("entry text holds a NUL");
  put_text(out, s);
}

// The limit is tested before the cast: 65535 passes, while 65536 would wrap to a count of 0 with
// all its entries still behind it.
void put_count(Bytes& out, size_t n) {
  if (n > 0xFFFF) throw std::length_error("more than 65535 entries");
  put_u16(out, static_cast<uint16_t>(n));
}

}  // namespace

// The order of the puts is the entry's layout, so a field cannot move without changing the format.
// An empty list still gives a block, holding just the count 0.
Bytes build_registry_entries(const std::vector<RegistryEntryRecord>& entries) {
  Bytes out;
  put_count(out, entries.size());
  for (const auto& e : entries) {
    put_u32(out, e.root_index);
    put_u8(out, e.flags);
    put_entry_text(out, e.key);
    put_entry_text(out, e.name);
    put_entry_text(out, e.data);
  }
  return out;
}

Bytes build_ini_entries(const std::vector<IniEntryRecord>& entries) {
  Bytes out;
  put_count(out, entries.size());
  for (const auto& e : entries) {
    put_u8(out, e.flags);
    put_entry_text(out, e.file);
    put_entry_text(out, e.section);
    put_entry_text(out, e.key);
    put_entry_text(out, e.value);
  }
  return out;
}

Bytes build_file_patches(const std::vector<FilePatchRecord>& patches) {
  Bytes out;
  put_count(out, patches.size());
  for (const auto& p : patches) {
    put_u32(out, static_cast<uint32_t>(p.position));
    // The pattern's length stands here but its bytes come last, behind both texts. The pattern is
    // binary and may hold NULs, so this length is what tells where it ends.
    put_u32(out, static_cast<uint32_t>(p.pattern.size()));
    put_u32(out, p.unused);
    put_u8(out, p.flags);
    put_entry_text(out, p.file);
    put_entry_text(out, p.text);
    put_bytes(out, p.pattern.data(), p.pattern.size());
  }
  return out;
}

// The entries are built before the writer is called, so a bad entry throws without adding a block.
// Block id and scramble base belong together, here and in the two functions below.
void add_registry_entries(ArchiveWriter& w, const std::vector<RegistryEntryRecord>& entries, Compression c) {
  w.add_scrambled(fmt::BLK_REGISTRY, build_registry_entries(entries), fmt::kScrambleBaseRegistry, c);
}

void add_ini_entries(ArchiveWriter& w, const std::vector<IniEntryRecord>& entries, Compression c) {
  w.add_scrambled(fmt::BLK_INI, build_ini_entries(entries), fmt::kScrambleBaseIni, c);
}

void add_file_patches(ArchiveWriter& w, const std::vector<FilePatchRecord>& patches, Compression c) {
  w.add_scrambled(fmt::BLK_FILE_PATCHES, build_file_patches(patches), fmt::kScrambleBaseFilePatch, c);
}

void put_uninstall_string(Bytes& out, const std::string& s) {
  if (s.size() > 0xFFFF) throw std::length_error("uninstall string longer than 65535 bytes");
  put_u16(out, static_cast<uint16_t>(s.size()));
  put_bytes(out, s.data(), s.size());
}

// The size in the head counts the body alone: the 12-byte body of uninstall_settings makes a
// record of 20 bytes.
Bytes uninstall_record(uint16_t id, const Bytes& body) {
  if (body.size() > UINT32_MAX) throw std::length_error("uninstall record larger than 4 GiB");
  Bytes out;
  put_u16(out, id);
  put_u16(out, 0);
  put_u32(out, static_cast<uint32_t>(body.size()));
  put_bytes(out, body.data(), body.size());
  return out;
}

// The count is 32-bit here, unlike the 16-bit one of put_count. A single key of 10 characters
// gives a body of 4 + 4 + 2 + 10 = 20 bytes.
Bytes uninstall_registry_keys(const std::vector<UninstallKey>& keys) {
  if (keys.size() > UINT32_MAX) throw std::length_error("too many keys");
  Bytes body;
  put_u32(body, static_cast<uint32_t>(keys.size()));
  for (const auto& k : keys) {
    put_u32(body, k.root);
    put_uninstall_string(body, k.key);
  }
  return uninstall_record(fmt::UB_REGISTRY_KEYS, body);
}

Bytes uninstall_settings(uint32_t a, uint32_t b, uint32_t c) {
  Bytes body;
  put_u32(body, a);
  put_u32(body, b);
  put_u32(body, c);
  return uninstall_record(fmt::UB_SETTINGS, body);
}

Bytes uninstall_texts(const std::vector<std::string>& texts) {
  Bytes body;
  put_count(body, texts.size());
  // A text's number is its position in the list, so empty texts are written too; leaving one out
  // would renumber those behind it.
  for (const std::string& t : texts) put_entry_text(body, t);
  return uninstall_record(fmt::UB_TEXTS, body);
}

Bytes build_uninstall_values(const std::vector<UninstallValueRecord>& values) {
  Bytes out;
  put_count(out, values.size());
  for (const UninstallValueRecord& v : values) {
    if (v.name.empty()) throw std::invalid_argument("an uninstall entry value needs a name");
    // Each entry is built in a buffer of its own, so that its length can be set at offset 0 once
    // the rest is known. That length includes its own two bytes.
    Bytes entry;
    put_u16(entry, 0);  // the length, set below
    entry.push_back(v.kind);
    put_entry_text(entry, v.name);
    // What follows the name depends on the kind: a text, a number or, for other kinds, nothing, in
    // which case text and number are ignored.
    if (v.kind == fmt::UEK_TEXT || v.kind == fmt::UEK_UNINSTALLER) put_entry_text(entry, v.text);
    if (v.kind == fmt::UEK_NUMBER) put_u32(entry, v.number);
    if (entry.size() > 0xFFFF) throw std::length_error("uninstall entry value " + v.name + " too long");
    fmt::set_u16(entry.data(), static_cast<uint16_t>(entry.size()));
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

}  // namespace mks
