// PE version resources: headers -> resource directory (type 16, first name, first language)
// -> VS_VERSIONINFO -> VS_FIXEDFILEINFO and \VarFileInfo\Translation. Every offset is
// checked against the bytes at hand; a damaged file simply has no version.
#include "version_resource.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace mkt {

namespace {

using Bytes = std::vector<uint8_t>;

bool u16(const Bytes& b, size_t at, uint32_t& v) {
  // The second comparison catches wrap-around: with `at` at the largest size_t, at + 2 is 1 and
  // would pass the first one.
  if (at + 2 > b.size() || at + 2 < at) return false;
  v = b[at] | (b[at + 1] << 8);
  return true;
}
bool u32(const Bytes& b, size_t at, uint32_t& v) {
  if (at + 4 > b.size() || at + 4 < at) return false;
  // The top byte is widened to unsigned first, because shifting a value of 0x80 or more by 24 does
  // not fit a signed int.
  v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  return true;
}

struct Section {
  uint32_t va, vsize, raw_size, raw_offset;
};

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;

// The UTF-16 key of a version node equals an ASCII text.
bool key_is(const Bytes& b, size_t at, size_t end, const char* key) {
  // The terminating zero is compared too, so a longer key that merely starts with the text does
  // not match.
  for (size_t i = 0;; i++) {
    uint32_t c;
    if (at + 2 * i + 2 > end || !u16(b, at + 2 * i, c)) return false;
    if (c != static_cast<uint8_t>(key[i])) return false;
    if (c == 0) return true;
  }
}

// Offset just after the key's terminating zero. Callers match the key with key_is first, so the
// zero is known to lie before `end`.
size_t key_end(const Bytes& b, size_t at, size_t end) {
  uint32_t c = 1;
  while (at + 2 <= end && u16(b, at, c) && c != 0) at += 2;
  return at + 2;
}

size_t align4(size_t v) { return (v + 3) & ~static_cast<size_t>(3); }

// Resource directory: the first entry whose id equals `id` (or any entry when id is 0);
// returns its offset field (high bit = subdirectory).
bool dir_entry(const Bytes& rsrc, size_t dir, uint32_t id, uint32_t& offset) {
  // The counts of named and numbered entries are at 12 and 14, and entries of 8 bytes follow from
  // 16. A set high bit in the first field marks a named entry, which cannot match a numeric id.
  uint32_t named, ids;
  if (!u16(rsrc, dir + 12, named) || !u16(rsrc, dir + 14, ids)) return false;
  for (uint32_t i = 0; i < named + ids; i++) {
    uint32_t name, off;
    if (!u32(rsrc, dir + 16 + 8 * i, name) || !u32(rsrc, dir + 20 + 8 * i, off)) return false;
    if (id == 0 || (!(name & 0x80000000u) && name == id)) {
      offset = off;
      return true;
    }
  }
  return false;
}

bool parse_version_info(const Bytes& b, VersionInfo& out) {
  uint32_t length, value_length;
  if (!u16(b, 0, length) || !u16(b, 2, value_length)) return false;
  // The length comes from the file and may overstate the data, so it is limited to the bytes
  // present.
  size_t end = std::min<size_t>(length, b.size());
  if (!key_is(b, 6, end, "VS_VERSION_INFO")) return false;
  // The key starts at 6; its 15 characters and the zero take 32 bytes, ending at 38, so the value
  // starts at 40.
  size_t value = align4(key_end(b, 6, end));
  uint32_t sig, ms, ls;
  if (value_length < 52 || !u32(b, value, sig) || sig != kFixedSignature) return false;
  if (!u32(b, value + 8, ms) || !u32(b, value + 12, ls)) return false;
  // Set before the children are walked: damage further on costs the language, not the version.
  out.version_ms = ms;
  out.version_ls = ls;
  // Children: StringFileInfo and VarFileInfo, each with children of its own.
  size_t child = align4(value + value_length);
  while (child + 6 <= end) {
    uint32_t clen;
    // A length below the 6 bytes of a node's head ends the walk; a zero length would otherwise
    // keep `child` in place forever.
    if (!u16(b, child, clen) || clen < 6) break;
    size_t cend = std::min(end, child + clen);
    if (key_is(b, child + 6, cend, "VarFileInfo")) {
      size_t var = align4(key_end(b, child + 6, cend));
      while (var + 6 <= cend) {
        uint32_t vlen, vval;
        if (!u16(b, var, vlen) || vlen < 6 || !u16(b, var + 2, vval)) break;
        size_t vend = std::min(cend, var + vlen);
        if (key_is(b, var + 6, vend, "Translation")) {
          size_t at = align4(key_end(b, var + 6, vend));
          uint32_t lang, cp;
          // The value's first pair is used, language before code page: bytes 09 04 B0 04 give
          // 0x0409 and 0x04B0. A later Translation node overwrites an earlier one.
          if (vval >= 4 && at + 4 <= vend && u16(b, at, lang) && u16(b, at + 2, cp)) {
            out.has_language = true;
            out.language = static_cast<uint16_t>(lang);
            out.codepage = static_cast<uint16_t>(cp);
          }
        }
        var = align4(var + vlen);
      }
    }
    child = align4(child + clen);
  }
  return true;
}

// Reads `n` bytes at `offset` of a stream into out; false when they are not all there.
bool read_at(std::istream& in, uint64_t offset, size_t n, Bytes& out) {
  out.assign(n, 0);
  // A short read leaves the stream in a failed state, in which seeking would fail as well.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in.gcount()) == n;
}

bool parse_stream(std::istream& in, VersionInfo& out) {
  Bytes dos;
  uint32_t mz, pe_off, sig;
  if (!read_at(in, 0, 64, dos) || !u16(dos, 0, mz) || mz != 0x5A4D || !u32(dos, 60, pe_off))
    return false;
  Bytes pe;
  // The 4 signature bytes and the 20-byte file header are read together, so the two unchecked
  // reads below stay within these 24 bytes.
  if (!read_at(in, pe_off, 24, pe) || !u32(pe, 0, sig) || sig != 0x00004550) return false;
  uint32_t sections, opt_size, magic;
  u16(pe, 6, sections);
  u16(pe, 20, opt_size);
  Bytes opt;
  if (opt_size < 2 || !read_at(in, pe_off + 24, opt_size, opt) || !u16(opt, 0, magic)) return false;
  // The directory count is the 4 bytes before the table. Entries take 8 bytes and resources are
  // the third, hence offset 16 and the minimum count of 3.
  size_t dirs = magic == 0x20B ? 112 : 96;  // PE32+ or PE32 data directories
  uint32_t rsrc_rva, rsrc_size, ndirs;
  if (!u32(opt, dirs - 4, ndirs) || ndirs < 3 || !u32(opt, dirs + 16, rsrc_rva) ||
      !u32(opt, dirs + 20, rsrc_size) || rsrc_rva == 0)
    return false;
  Bytes table;
  if (sections > 96 || !read_at(in, pe_off + 24 + opt_size, 40 * sections, table)) return false;
  for (uint32_t i = 0; i < sections; i++) {
    Section s;
    u32(table, 40 * i + 8, s.vsize);
    u32(table, 40 * i + 12, s.va);
    u32(table, 40 * i + 16, s.raw_size);
    u32(table, 40 * i + 20, s.raw_offset);
    // Either size can be the larger one, as raw data is padded to the file alignment while memory
    // may extend past it.
    uint32_t span = std::max(s.vsize, s.raw_size);
    if (rsrc_rva < s.va || rsrc_rva >= s.va + span) continue;
    // The whole section, so every offset inside the resource tree can be followed.
    uint32_t size = std::min(s.raw_size, 64u << 20);
    Bytes sec;
    if (!read_at(in, s.raw_offset, size, sec)) return false;
    size_t root = rsrc_rva - s.va;
    uint32_t off;
    // Three levels: type, name and language. The first two must lead to a subdirectory, the third
    // to a data entry. Directory offsets count from the resource root, not from the section's
    // start.
    if (!dir_entry(sec, root, kRtVersion, off) || !(off & 0x80000000u)) return false;
    if (!dir_entry(sec, root + (off & 0x7FFFFFFF), 0, off) || !(off & 0x80000000u)) return false;
    if (!dir_entry(sec, root + (off & 0x7FFFFFFF), 0, off) || (off & 0x80000000u)) return false;
    uint32_t data_rva, data_size;
    if (!u32(sec, root + off, data_rva) || !u32(sec, root + off + 4, data_size)) return false;
    if (data_rva < s.va) return false;
    // Unlike those offsets, the data's address is relative to the image: 0x30A0 in a section at
    // 0x3000 is byte 0xA0 of `sec`.
    size_t at = data_rva - s.va;
    if (at + data_size > sec.size() || at + data_size < at) return false;
    Bytes info(sec.begin() + at, sec.begin() + at + data_size);
    return parse_version_info(info, out);
  }
  return false;
}

}  // namespace

bool parse_version_resource(const std::vector<uint8_t>& image, VersionInfo& out) {
  std::string s(image.begin(), image.end());
  std::istringstream in(s);
  return parse_stream(in, out);
}

bool read_version_resource(const std::string& path, VersionInfo& out) {
  // Binary mode keeps Windows from translating line ends, which would shift the offsets.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return parse_stream(in, out);
}

}  // namespace mkt
