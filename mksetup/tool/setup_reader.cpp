// The reader of written setup programs (inspect and tests). It follows the same rules as the
// setup program's own reader: the marker in the find window, blocks to the end head, the u32
// volume data size, volumes named by volume_path. File contents are decoded streaming, a
// chunk at a time, so verifying a large setup needs little memory.
#include "setup_reader.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <tuple>

#include "format/bytes.h"
#include "format/checksum.h"
#include "format/uninstall_values.h"
#include "format/module_check.h"
#include "format/scramble.h"
#include "delta.h"
#include "sha256.h"
#include "project.h"

namespace mkt {

namespace {

using mks::Bytes;

// Reads and decoded output go through buffers of this size, whatever a file declares.
constexpr size_t kPieceSize = 64 * 1024;

// Walks a decoded block from front to back. The first read that does not fit clears ok for good;
// after that the number reads give 0 and text() gives "", so callers can read a whole entry and
// test ok once at its end. It holds a reference to b, which must outlive the cursor.
struct Cursor {
  const Bytes& b;
  size_t at = 0;
  bool ok = true;
  bool need(size_t n) {
    // The second test catches at + n wrapping round when n is huge. With 10 bytes and at = 8,
    // u16() succeeds and leaves at = 10; a following u32() then fails without moving at.
    if (!ok || at + n > b.size() || at + n < at) ok = false;
    return ok;
  }
  uint8_t u8() { return need(1) ? b[at++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = fmt::get_u16(&b[at]);
    at += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = fmt::get_u32(&b[at]);
    at += 4;
    return v;
  }
  std::string text() {
    if (!ok) return "";
    // Testing at before taking &b[at] matters because a cursor may stand exactly at the end, where
    // no byte exists to point to. A text needs its zero byte inside the block: without one the
    // read fails rather than returning the rest.
    const void* z = at < b.size() ? std::memchr(&b[at], 0, b.size() - at) : nullptr;
    if (!z) {
      ok = false;
      return "";
    }
    size_t end = static_cast<const uint8_t*>(z) - b.data();
    std::string s(reinterpret_cast<const char*>(&b[at]), end - at);
    at = end + 1;
    return s;
  }
};

// A field that does not fit reads as 0, which the offset fields also use for "none". Callers that
// must tell a missing field from a real 0 therefore compare the block's size themselves.
uint32_t u32_at(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? fmt::get_u32(&b[at]) : 0;
}

// The text at an offset of a record (0 = none); false when it runs off the record.
bool text_at(const Bytes& b, uint32_t off, std::string& out) {
  out.clear();
  if (off == 0) return true;
  // An offset past the end of the record needs no check of its own: the cursor starts there, finds
  // no terminator and reports failure.
  Cursor c{b, off};
  out = c.text();
  return c.ok;
}

// The data area over all volumes, read in order by position.
class DataArea {
 public:
  // Takes a copy of the volume list, so volumes added to the SetupInfo afterwards are not seen.
  // Build it when all volumes have been found.
  explicit DataArea(const std::vector<VolumeInfo>& v) : vols_(v) {}
  // Reads n bytes from position `at` in pieces to sink; false when they are not there.
  template <typename Sink>
  bool read(uint64_t at, uint64_t n, Sink sink) {
    std::vector<uint8_t> buf(kPieceSize);
    uint64_t start = 0;
    // start is the position of the volume's first byte in the joined data area, and at and n move
    // on as pieces are delivered. With volumes of 100 and 50 bytes, a read of 30 at 90 takes 10
    // bytes at offset 90 of the first; at is then 100 and n is 20, so the second supplies 20 from
    // its offset 0.
    for (const VolumeInfo& v : vols_) {
      uint64_t end = start + v.size;
      if (n > 0 && at < end && at >= start) {
        if (!v.present) return false;
        std::ifstream in(v.path, std::ios::binary);
        if (!in) return false;
        in.seekg(static_cast<std::streamoff>(v.data_offset + (at - start)));
        uint64_t here = std::min(n, end - at);
        while (here > 0) {
          size_t k = static_cast<size_t>(std::min<uint64_t>(here, buf.size()));
          in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(k));
          // A short read means the volume has fewer bytes than its size says. The sink may already
          // have received earlier pieces by then, so a false result does not mean that nothing was
          // delivered.
          if (static_cast<size_t>(in.gcount()) != k) return false;
          if (!sink(buf.data(), k)) return false;
          here -= k;
          at += k;
          n -= k;
        }
      }
      start = end;
    }
    // Bytes still wanted after the last volume lie past the data area. A read of 0 bytes succeeds
    // at any position without calling the sink.
    return n == 0;
  }

 private:
  std::vector<VolumeInfo> vols_;
};

// Decodes stored contents (method byte + stream) streaming: size and checksum of the output.
// Decoding stops as soon as the output passes `limit` (the record's file size): more is damage.
FileCheck check_contents(DataArea& area, uint64_t position, uint64_t stored, uint64_t limit,
                         Bytes* keep = nullptr) {
  // The result's ok says that the stream decoded completely and within limit; comparing size and
  // checksum with a record is left to verify_files. When keep is given, the output is also
  // appended to it, and because the limit is tested first, it never receives more than limit
  // bytes.
  FileCheck c;
  c.checked = true;
  if (stored < 1) {
    c.error = "stored size 0";
    return c;
  }
  int method = -1;
  bool first = true, ended = false, failed = false;
  z_stream z{};
  bz_stream bz{};
  std::vector<uint8_t> out(kPieceSize);
  auto too_long = [&]() {
    if (c.size <= limit) return false;
    c.error = "decodes to more than the record's " + std::to_string(limit) + " bytes";
    return true;
  };
  // The sink for DataArea::read, called once per piece. All decoder state lives outside it, since
  // a compressed stream may be cut at any byte between two pieces. Returning false stops the
  // reading; the reason is then in c.error or in failed.
  auto consume = [&](const uint8_t* p, size_t n) -> bool {
    // The first byte of the contents is the method, not part of the stream, so it is taken off
    // before the decoder sees anything. If the stored size is 1, n becomes 0 here, the decoder
    // gets no input, and the missing end is reported after the read.
    if (first) {
      method = p[0];
      p++;
      n--;
      first = false;
      if (method == fmt::kMethodDeflate) {
        if (inflateInit(&z) != Z_OK) return failed = true, false;
      } else if (method == fmt::kMethodBzip2) {
        if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return failed = true, false;
      } else {
        c.error = "unknown method " + std::to_string(method);
        return false;
      }
    }
    // The stream may end exactly at the end of one piece while stored bytes remain for the next.
    // Those count as damage just as surplus bytes within the same piece do.
    if (ended) {
      if (n) c.error = "bytes after the end of the stream";
      return n == 0;
    }
    if (method == fmt::kMethodDeflate) {
      z.next_in = const_cast<uint8_t*>(p);
      z.avail_in = static_cast<uInt>(n);
      // One input piece can expand to many output buffers, so the loop goes on while input is left
      // or the output buffer came back full; a full buffer may mean that zlib holds more output
      // with no input remaining.
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        int rc = inflate(&z, Z_NO_FLUSH);
        size_t got = out.size() - z.avail_out;
        c.checksum = fmt::checksum_update(c.checksum, out.data(), got);
        c.size += got;
        if (too_long()) return false;
        if (keep) keep->insert(keep->end(), out.data(), out.data() + got);
        if (rc == Z_STREAM_END) {
          ended = true;
          break;
        }
        // Z_BUF_ERROR is not damage: it says that no progress was possible. It arises when the
        // previous round filled the buffer exactly and nothing was left over, and the next piece
        // then continues the stream.
        if (rc == Z_BUF_ERROR && got == 0) break;  // needs more input
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
          c.error = "deflate stream damaged (" + std::to_string(rc) + ")";
          return false;
        }
      } while (z.avail_in > 0 || z.avail_out == 0);
      if (ended && z.avail_in) c.error = "bytes after the end of the stream";
      return c.error.empty();
    }
    bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(p));
    bz.avail_in = static_cast<unsigned>(n);
    // The bzip2 library reports BZ_OK both when it needs input and when it needs room, so the loop
    // looks at the buffers instead: no input left and output not full means that the next piece is
    // needed.
    while (!ended) {
      bz.next_out = reinterpret_cast<char*>(out.data());
      bz.avail_out = static_cast<unsigned>(out.size());
      int rc = BZ2_bzDecompress(&bz);
      size_t got = out.size() - bz.avail_out;
      c.checksum = fmt::checksum_update(c.checksum, out.data(), got);
      c.size += got;
      if (too_long()) return false;
      if (keep) keep->insert(keep->end(), out.data(), out.data() + got);
      if (rc == BZ_STREAM_END) ended = true;
      else if (rc != BZ_OK) {
        c.error = "bzip2 stream damaged (" + std::to_string(rc) + ")";
        return false;
      }
      if (bz.avail_in == 0 && got < out.size()) break;
    }
    if (ended && bz.avail_in) c.error = "bytes after the end of the stream";
    return c.error.empty();
  };
  bool read = area.read(position, stored, consume);
  // The decoders are released here whatever stopped the reading. An unknown method or a read that
  // delivered nothing has started neither, and then no end call is made.
  if (method == fmt::kMethodDeflate) inflateEnd(&z);
  if (method == fmt::kMethodBzip2) BZ2_bzDecompressEnd(&bz);
  // The order of these lines decides the message. area.read also returns false when consume
  // stopped it, so a decoder's own error must win over "outside the data area", and an early end
  // is reported only when every stored byte was read without complaint.
  if (c.error.empty() && failed) c.error = "decoder could not start";
  if (c.error.empty() && !read) c.error = "contents lie outside the data area";
  if (c.error.empty() && !ended) c.error = "the stream ends early";
  c.ok = c.error.empty();
  return c;
}

// Expects the block after unscrambling: a u16 count and then entries whose layout depends on id.
// Any id other than INI or registry is read as file patches. The entry in which the data runs out
// is still added to the list, so a false result can leave a partly filled last entry in d.
bool decode_entries(const Bytes& plain, DataSetInfo& d, uint16_t id) {
  Cursor c{plain};
  uint16_t n = c.u16();
  for (uint16_t i = 0; i < n && c.ok; i++) {
    if (id == fmt::BLK_INI) {
      IniEntry e;
      e.flags = c.u8();
      e.file = c.text();
      e.section = c.text();
      e.key = c.text();
      e.value = c.text();
      d.ini.push_back(e);
    } else if (id == fmt::BLK_REGISTRY) {
      RegistryEntry e;
      e.root = c.u32();
      e.flags = c.u8();
      e.key = c.text();
      e.name = c.text();
      e.data = c.text();
      d.registry.push_back(e);
    } else {
      FilePatchEntry e;
      e.position = static_cast<int32_t>(c.u32());
      uint32_t len = c.u32();
      // This word of the entry is read to keep the cursor in step and its value is not kept.
      c.u32();
      e.flags = c.u8();
      e.file = c.text();
      e.text = c.text();
      // need() tests the pattern's length without moving the cursor, so the bytes are copied and
      // at is advanced by hand. A declared length larger than the rest of the block clears ok
      // before anything is copied, which also ends the loop.
      if (c.need(len)) {
        e.pattern.assign(plain.begin() + c.at, plain.begin() + c.at + len);
        c.at += len;
      }
      d.patches.push_back(e);
    }
  }
  return c.ok;
}

}  // namespace

bool decode_uninstall_values(const Bytes& b, std::vector<UninstallValueEntry>& out) {
  fmt::UninstallValueCursor c = fmt::first_uninstall_value(b.data(), static_cast<uint32_t>(b.size()));
  // The count is taken before the first step because the cursor is handed to each call to be moved
  // on. At the end it must equal the number of entries found, and the cursor must stand at the
  // block's last byte boundary, so both a short list and surplus bytes are refused.
  uint32_t count = c.left;
  fmt::UninstallValue v;
  while (fmt::next_uninstall_value(b.data(), static_cast<uint32_t>(b.size()), &c, &v)) {
    UninstallValueEntry e;
    e.kind = v.kind;
    e.name = v.name;
    if (v.kind == fmt::UEK_TEXT || v.kind == fmt::UEK_UNINSTALLER) {
      const char* t = fmt::uninstall_value_text(&v);
      if (!t) return false;
      e.text = t;
    }
    if (v.kind == fmt::UEK_NUMBER) {
      // A number needs its 4 bytes before get_u32 may read them; longer data is accepted and the
      // first 4 bytes are used.
      if (v.data_size < 4) return false;
      e.number = fmt::get_u32(v.data);
    }
    out.push_back(e);
  }
  return out.size() == count && c.offset == b.size();
}

const char* block_name(uint16_t id) {
  switch (id) {
    case fmt::BLK_HEADER: return "setup header";
    case fmt::BLK_PICTURES: return "picture list";
    case fmt::BLK_BACKGROUND: return "background picture";
    case fmt::BLK_TITLE_TEXT: return "title text";
    case fmt::BLK_MODULE: return "extension module";
    case fmt::BLK_FILE_LIST: return "file list";
    case fmt::BLK_FORCED_PAGE: return "forced page";
    case fmt::BLK_TITLE_STYLE: return "title style";
    case fmt::BLK_DATA_SET: return "data set";
    case fmt::BLK_UNINSTALLER: return "uninstaller program";
    case fmt::BLK_INI: return "INI entries";
    case fmt::BLK_REGISTRY: return "registry entries";
    case fmt::BLK_FILE_PATCHES: return "file patches";
    case fmt::BLK_RESOLUTIONS: return "resolution list";
    case fmt::BLK_UNINSTALL_DATA: return "uninstall data";
    case fmt::BLK_MODULE_DATA: return "module data";
    case fmt::BLK_DOWNLOAD_DIGESTS: return "download digests";
    case fmt::BLK_VOLUME_DIGESTS: return "volume digests";
    case fmt::BLK_UNINSTALL_VALUES: return "uninstall entry values";
    default: return "unknown";
  }
}

bool decode_header(const Bytes& b, mks::SetupHeader& h, std::string& error) {
  // With the fixed part known to be present, the font and check bytes below can be copied without
  // further tests. What lies behind offsets is checked separately where it is used.
  if (b.size() < fmt::kHeaderFixedSize) {
    error = "setup header shorter than its fixed part";
    return false;
  }
  h = mks::SetupHeader();
  h.flags = u32_at(b, fmt::HDR_FLAGS);
  h.color1 = u32_at(b, fmt::HDR_COLOR1);
  h.color2 = u32_at(b, fmt::HDR_COLOR2);
  h.frame_width = static_cast<int32_t>(u32_at(b, fmt::HDR_FRAME_WIDTH));
  h.frame_height = static_cast<int32_t>(u32_at(b, fmt::HDR_FRAME_HEIGHT));
  h.flags2 = u32_at(b, fmt::HDR_FLAGS2);
  std::memcpy(h.font.data(), &b[fmt::HDR_FONT], fmt::kLogFontSize);
  h.bar_color = u32_at(b, fmt::HDR_BAR_COLOR);
  h.bar_height = static_cast<int32_t>(u32_at(b, fmt::HDR_BAR_HEIGHT));
  h.autorun_root = u32_at(b, fmt::HDR_AUTORUN_ROOT);
  std::memcpy(h.check_bytes.data(), &b[fmt::HDR_CHECK_BYTES], fmt::kHeaderCheckBytes);
  uint32_t count = u32_at(b, fmt::HDR_BAR_CONTROL_COUNT), at = u32_at(b, fmt::HDR_BAR_CONTROLS);
  // The count is first bounded by how many records the block could hold at all, which keeps count
  // * kControlRecordSize from overflowing 32 bits. The sum with the offset is then made in 64 bits
  // for the same reason.
  if (count > 0 && (count > b.size() / fmt::kControlRecordSize ||
                    static_cast<uint64_t>(at) + count * fmt::kControlRecordSize > b.size())) {
    error = "button-bar controls lie outside the header";
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    mks::ControlRecord c;
    std::memcpy(c.bytes.data(), &b[at + i * fmt::kControlRecordSize], fmt::kControlRecordSize);
    h.bar_controls.push_back(c);
  }
  for (int k = 0; k < fmt::kPageTypes; k++) {
    uint32_t off = u32_at(b, fmt::HDR_PAGE_LAYOUTS + 4 * k);
    // Offset 0 means that the header has no layout for this page type, and page_layouts[k] stays
    // empty.
    if (off == 0) continue;
    // A layout: 56 bytes, then its page and header-band control records.
    constexpr uint32_t kLayoutFixed = 56;
    if (static_cast<uint64_t>(off) + kLayoutFixed > b.size()) {
      error = "page layout " + std::to_string(k) + " lies outside the header";
      return false;
    }
    // end grows to cover whichever control array reaches furthest. Both arrays' offsets count from
    // the layout, not from the header: a layout at 200 with 3 page controls at offset 56 and no
    // band controls ends at 200 + 56 + 3 * 32 = 352. The offset of an empty array is ignored.
    uint64_t end = off + kLayoutFixed;
    uint32_t n1 = fmt::get_u16(&b[off + fmt::PL_PAGE_CONTROL_COUNT]);
    uint32_t n2 = fmt::get_u16(&b[off + fmt::PL_BAND_CONTROL_COUNT]);
    uint32_t o1 = u32_at(b, off + fmt::PL_PAGE_CONTROLS), o2 = u32_at(b, off + fmt::PL_BAND_CONTROLS);
    if (n1) end = std::max<uint64_t>(end, off + static_cast<uint64_t>(o1) + 32ull * n1);
    if (n2) end = std::max<uint64_t>(end, off + static_cast<uint64_t>(o2) + 32ull * n2);
    if (end > b.size()) {
      error = "the controls of page layout " + std::to_string(k) + " lie outside the header";
      return false;
    }
    // The layout is copied as one run with its controls, so the offsets inside it, being relative
    // to its start, stay valid in the copy.
    h.page_layouts[k].assign(b.begin() + off, b.begin() + end);
  }
  if (!text_at(b, u32_at(b, fmt::HDR_AUTORUN_KEY), h.autorun_key) ||
      !text_at(b, u32_at(b, fmt::HDR_REQUIRED_FILE), h.required_file) ||
      !text_at(b, u32_at(b, fmt::HDR_DOWNLOAD_BASE), h.download_base)) {
    error = "a text of the header lies outside it";
    return false;
  }
  return true;
}

bool decode_data_set(const Bytes& b, mks::DataSetRecord& d, std::string& error) {
  if (b.size() < fmt::kDataSetFixedSize) {
    error = "data set record shorter than its fixed part";
    return false;
  }
  d = mks::DataSetRecord();
  d.flags = fmt::get_u16(&b[fmt::DS_FLAGS]);
  d.wizard_flags = u32_at(b, fmt::DS_WIZARD_FLAGS);
  d.folder_root = u32_at(b, fmt::DS_FOLDER_ROOT);
  // texts and fields are parallel: entry i of one belongs to entry i of the other. A text added to
  // or moved in one array needs the same change in the other, and the loop's 10 must match their
  // length.
  std::string* texts[] = {&d.product_name, &d.display_name, &d.default_folder, &d.folder_key,
                          &d.folder_value, &d.unused_text_60, &d.unused_text_64,
                          &d.folder_ini_file, &d.folder_ini_section, &d.folder_ini_key};
  static const uint32_t fields[] = {fmt::DS_PRODUCT_NAME, fmt::DS_DISPLAY_NAME,
                                    fmt::DS_DEFAULT_FOLDER, fmt::DS_FOLDER_KEY,
                                    fmt::DS_FOLDER_VALUE, fmt::DS_UNUSED_TEXT_60,
                                    fmt::DS_UNUSED_TEXT_64, fmt::DS_FOLDER_INI_FILE,
                                    fmt::DS_FOLDER_INI_SECTION, fmt::DS_FOLDER_INI_KEY};
  for (int i = 0; i < 10; i++)
    if (!text_at(b, u32_at(b, fields[i]), *texts[i])) {
      error = "a text of the data set lies outside it";
      return false;
    }
  // The sequence ends at the end mark or after kPageSequenceSize bytes, so a full sequence needs
  // no mark.
  for (uint32_t i = 0; i < fmt::kPageSequenceSize; i++) {
    uint8_t t = b[fmt::DS_PAGE_SEQUENCE + i];
    if (t == fmt::kPageSequenceEnd) break;
    d.page_sequence.push_back(t);
  }
  for (int g = 0; g < fmt::kStringGroups; g++) {
    uint32_t off = u32_at(b, fmt::DS_STRING_GROUPS + 4 * g);
    if (off == 0) continue;
    // A group is a u16 count followed by that many zero-terminated strings. The count is not
    // checked beforehand; the loop stops at the first string that does not fit, and the data set
    // is then reported as damaged.
    Cursor c{b, off};
    uint16_t n = c.u16();
    for (uint16_t i = 0; i < n && c.ok; i++) d.groups[g].push_back(c.text());
    if (!c.ok) {
      error = "string group " + std::to_string(g) + " runs off the data set";
      return false;
    }
  }
  return true;
}

bool decode_file_list(const Bytes& b, std::vector<mks::FileRecord>& out, std::string& error) {
  out.clear();
  if (b.size() < fmt::kFileListCountSize) {
    error = "file list without its count";
    return false;
  }
  uint32_t n = fmt::get_u32(&b[0]);
  size_t at = fmt::kFileListCountSize;
  // Records vary in length, so each one can be found only by stepping over the one before it.
  // After a bad length there is no way to find the next record, and decoding stops; the records
  // already read stay in out.
  for (uint32_t i = 0; i < n; i++) {
    if (at + fmt::kFileRecordFixedSize > b.size()) {
      error = "file record " + std::to_string(i) + " runs off the list";
      return false;
    }
    const uint8_t* p = &b[at];
    uint16_t len = fmt::get_u16(p + fmt::FR_LENGTH);
    // The length covers the whole record, fixed part included. The lower bound guarantees that at
    // moves forward, the upper one that the reads below stay within the list.
    if (len < fmt::kFileRecordFixedSize || at + len > b.size()) {
      error = "file record " + std::to_string(i) + " has a bad length";
      return false;
    }
    mks::FileRecord r;
    r.kind = fmt::get_u16(p + fmt::FR_KIND);
    r.icon_index = fmt::get_u16(p + fmt::FR_ICON_INDEX);
    r.data_position = static_cast<int32_t>(fmt::get_u32(p + fmt::FR_DATA_POSITION));
    r.stored_size = fmt::get_u32(p + fmt::FR_STORED_SIZE);
    r.file_size = fmt::get_u32(p + fmt::FR_FILE_SIZE);
    r.checksum = fmt::get_u32(p + fmt::FR_CHECKSUM);
    r.flags = fmt::get_u32(p + fmt::FR_FLAGS);
    r.flags2 = fmt::get_u32(p + fmt::FR_FLAGS2);
    r.folder_code = fmt::get_u32(p + fmt::FR_FOLDER_CODE);
    r.base_data_set = fmt::get_u16(p + fmt::FR_BASE_DATA_SET);
    r.base_index = static_cast<int32_t>(fmt::get_u32(p + fmt::FR_BASE_INDEX));
    // The flags decide which optional blocks stand between the fixed part and the strings.
    // Checking the strings' offset against the record's length must come before those blocks are
    // read, as the reads below have no test of their own.
    uint32_t s = fmt::file_record_strings_offset(r.flags);
    if (s > len) {
      error = "file record " + std::to_string(i) + " is shorter than its parts";
      return false;
    }
    uint32_t o = fmt::kFileRecordFixedSize;
    // Either flag brings the whole version block, so language is filled in even when only the
    // version check is set. o must move past it, because the file times follow directly when both
    // blocks are present.
    if (r.flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK)) {
      r.version_ms = fmt::get_u32(p + o + fmt::VB_VERSION_MS);
      r.version_ls = fmt::get_u32(p + o + fmt::VB_VERSION_LS);
      std::memcpy(r.version_extra.data(), p + o + fmt::VB_UNREAD, fmt::kVersionBlockUnreadSize);
      r.language = fmt::get_u32(p + o + fmt::VB_LANGUAGE);
      o += fmt::kVersionBlockSize;
    }
    if (r.flags & fmt::FF_FILE_TIMES) {
      // Three 64-bit times, each stored low half first: the words 1 and 2 give 0x200000001.
      for (int t = 0; t < 3; t++)
        r.times[t] = fmt::get_u32(p + o + 8 * t) |
                     (static_cast<uint64_t>(fmt::get_u32(p + o + 8 * t + 4)) << 32);
    }
    // The strings fill the record up to its length, with no count: "A", 0, "BC", 0 gives two
    // strings. If s equals len there are none. A last string without its zero is refused rather
    // than read on into the next record.
    for (uint32_t k = s; k < len;) {
      const void* z = std::memchr(p + k, 0, len - k);
      if (!z) {
        error = "a string of file record " + std::to_string(i) + " has no end";
        return false;
      }
      size_t e = static_cast<const uint8_t*>(z) - p;
      r.strings.emplace_back(reinterpret_cast<const char*>(p + k), e - k);
      k = static_cast<uint32_t>(e + 1);
    }
    out.push_back(r);
    at += len;
  }
  return true;
}

SetupInfo read_setup(const std::string& path) {
  // Only a file that cannot be opened or that has no marker throws an InputError here. Other
  // damage is described in info.problems and reading goes on as far as the block boundaries are
  // known, so a caller must look at problems before relying on the rest.
  SetupInfo info;
  info.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot open " + path);
  in.seekg(0, std::ios::end);
  info.file_size = static_cast<uint64_t>(in.tellg());
  // The program's certificate table, from the headers of its image.
  {
    // The image headers are looked for in the first 4096 bytes only; if they reach further,
    // pe_certificate_table finds them cut off and the program counts as unsigned.
    Bytes start(static_cast<size_t>(std::min<uint64_t>(info.file_size, 4096)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    SignatureInfo& sig = info.signature;
    sig.present = pe_certificate_table(start.data(), start.size(), sig.table_offset, sig.table_size) &&
                  sig.table_offset < info.file_size;
    sig.at_end = sig.present && sig.table_offset + sig.table_size == info.file_size;
    in.clear();
  }
  // The find window.
  uint64_t n = std::min<uint64_t>(info.file_size > fmt::kSearchWindowStart
                                      ? info.file_size - fmt::kSearchWindowStart
                                      : 0,
                                  fmt::kSearchWindowSize);
  Bytes window(n);
  in.seekg(fmt::kSearchWindowStart);
  in.read(reinterpret_cast<char*>(window.data()), static_cast<std::streamsize>(n));
  long marker = -1;
  // i counts from the window's start, so the search begins at file offset kMarkerFirstOffset and
  // the match is turned back into a file offset. The first match wins. A file too short to reach
  // the window gives n = 0 and no match.
  for (uint64_t i = fmt::kMarkerFirstOffset - fmt::kSearchWindowStart; i + fmt::kMarkerSize <= n; i++)
    if (std::memcmp(&window[i], fmt::kMarkerHead, 2) == 0 &&
        std::memcmp(&window[i + 2], fmt::kMarkerTail, 4) == 0) {
      marker = static_cast<long>(i + fmt::kSearchWindowStart);
      break;
    }
  if (marker < 0) throw InputError(path + " holds no setup archive (no marker in its first 200,000 bytes)");
  info.marker_offset = static_cast<uint64_t>(marker);
  uint64_t at = info.marker_offset + fmt::kMarkerSize;
  int data_set = -1;
  while (true) {
    uint8_t head[fmt::kBlockHeadSize];
    // A read that hit the end of the file leaves the stream in a failed state in which seeking
    // does nothing, so it is cleared first. Each round seeks to at, which makes at the one
    // authority on where the next head starts.
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() != sizeof head) {
      info.problems.push_back("the archive ends before its end head");
      break;
    }
    BlockInfo b;
    b.id = fmt::get_u16(head + fmt::kHeadId);
    b.flags = fmt::get_u16(head + fmt::kHeadFlags);
    b.stored_size = fmt::get_u32(head + fmt::kHeadStoredSize);
    b.offset = at;
    at += fmt::kBlockHeadSize;
    if (b.id == fmt::BLK_END) {
      info.has_end = true;
      uint8_t sz[4];
      in.read(reinterpret_cast<char*>(sz), 4);
      if (in.gcount() != 4) {
        info.problems.push_back("the archive ends inside the volume data size");
        break;
      }
      VolumeInfo v0;
      v0.path = path;
      v0.size = fmt::get_u32(sz);
      v0.data_offset = at + 4;
      v0.present = true;
      // Bytes after the file data are allowed, for example an appended signature: data at 1000
      // with size 500 is complete in a file of 1600 bytes and incomplete in one of 1400.
      info.complete = v0.data_offset + v0.size <= info.file_size;
      if (!info.complete) info.problems.push_back("the setup file ends before its file data");
      info.volumes.push_back(v0);
      break;
    }
    // This test comes before the buffer is made, so a false stored size cannot ask for more memory
    // than the file is long. With the size wrong, the next head cannot be found either, so the
    // loop ends.
    if (at + b.stored_size > info.file_size) {
      info.problems.push_back(std::string("block ") + block_name(b.id) + " runs off the file");
      break;
    }
    Bytes stored(b.stored_size);
    in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(b.stored_size));
    at += b.stored_size;
    // An empty block is listed but not interpreted. An empty data set block therefore does not
    // start a new data set.
    if (b.stored_size == 0) {
      info.blocks.push_back(b);
      continue;
    }
    if (b.flags & fmt::kHeadCompressed) {
      if (stored.size() < fmt::kCompressedPrefixSize) {
        b.error = "compressed payload without its prefix";
      } else {
        // A compressed payload starts with its unpacked size as u32 and the method byte; the
        // stream follows from byte 5.
        uint32_t unpacked = fmt::get_u32(&stored[0]);
        b.method = stored[4];
        // Decoded in pieces: the declared size bounds the output, never what is reserved.
        mks::decode_stream(b.method, stored.data() + 5, stored.size() - 5, unpacked, b.payload,
                           b.error);
      }
    } else {
      b.payload = stored;
    }
    if (!b.error.empty()) {
      info.problems.push_back(std::string(block_name(b.id)) + ": " + b.error);
      info.blocks.push_back(b);
      continue;
    }
    const Bytes& p = b.payload;
    std::string err;
    // These blocks carry no data set number. They belong to the data set block most recently read,
    // so the order of blocks in the archive is what ties them together.
    bool per_set = b.id == fmt::BLK_FILE_LIST || b.id == fmt::BLK_INI ||
                   b.id == fmt::BLK_REGISTRY || b.id == fmt::BLK_FILE_PATCHES ||
                   b.id == fmt::BLK_UNINSTALL_DATA || b.id == fmt::BLK_UNINSTALL_VALUES;
    if (per_set && data_set < 0) {
      info.problems.push_back(std::string(block_name(b.id)) + " before the first data set");
    } else if (b.id == fmt::BLK_HEADER) {
      info.has_header = decode_header(p, info.header, err);
    } else if (b.id == fmt::BLK_PICTURES) {
      info.picture_count = u32_at(p, 0);
      // The size is tested first because p.size() - 4 would wrap round on a shorter block.
      // Dividing instead of multiplying the count avoids overflow: a 12-byte block has room for
      // (12 - 4) / 4 = 2 pictures.
      if (p.size() < 4 || info.picture_count > (p.size() - 4) / 4) err = "picture list damaged";
    } else if (b.id == fmt::BLK_RESOLUTIONS) {
      uint32_t n = u32_at(p, 0);
      if (p.size() < 4 || n > (p.size() - 4) / fmt::kResolutionEntrySize) err = "resolution list damaged";
      else
        for (uint32_t i = 0; i < n; i++)
          info.resolutions.emplace_back(static_cast<int32_t>(u32_at(p, 4 + 8 * i)),
                                        static_cast<int32_t>(u32_at(p, 8 + 8 * i)));
    } else if (b.id == fmt::BLK_BACKGROUND) {
      info.background_count++;
    } else if (b.id == fmt::BLK_TITLE_STYLE) {
      info.has_title_style = p.size() >= fmt::kTitleStyleSize;
      info.title_style = p;
      if (!info.has_title_style) err = "title style too short";
    } else if (b.id == fmt::BLK_TITLE_TEXT) {
      Cursor c{p};
      info.title_text = c.text();
      if (!c.ok) err = "title text without its end";
    } else if (b.id == fmt::BLK_FORCED_PAGE) {
      info.has_forced_page = p.size() >= fmt::kForcedPageSize;
      if (info.has_forced_page) {
        info.forced_page = fmt::get_u16(&p[0]);
        info.forced_data_set = fmt::get_u16(&p[2]);
      }
      if (b.flags & fmt::kHeadCompressed) err = "the forced page block must not be compressed";
    } else if (b.id == fmt::BLK_MODULE) {
      info.has_module = true;
      if (p.size() >= fmt::kModuleCheckWordSize) {
        info.module_size = p.size() - fmt::kModuleCheckWordSize;
        // The expected word depends on the header's check bytes, so the header block must have
        // been decoded before the module block for this comparison to mean anything.
        info.module_check_ok =
            fmt::get_u32(&p[0]) ==
            mks::module_check_word(info.header.check_bytes, static_cast<uint32_t>(info.module_size));
      }
    } else if (b.id == fmt::BLK_MODULE_DATA) {
      info.has_module_data = true;
      info.module_data_size = p.size();
    } else if (b.id == fmt::BLK_VOLUME_DIGESTS) {
      info.has_volume_digests = true;
      uint32_t count = u32_at(p, 0);
      if (p.size() < fmt::kDigestCountSize ||
          count > (p.size() - fmt::kDigestCountSize) / fmt::kDigestEntrySize) {
        err = "digest count does not fit the block";
      } else {
        for (uint32_t i = 0; i < count; i++) {
          const uint8_t* e = &p[fmt::kDigestCountSize + i * fmt::kDigestEntrySize];
          VolumeDigest vd;
          vd.volume = fmt::get_u32(e);
          std::memcpy(vd.digest.data(), e + 4, fmt::kDigestSize);
          info.volume_digests.push_back(vd);
        }
      }
    } else if (b.id == fmt::BLK_UNINSTALLER) {
      // The program followed by an end head, which the setup replaces by the uninstall data.
      info.has_uninstaller = true;
      // The size reported is that of the program alone, so a proper end head is taken off. Its id
      // and its zero stored size are both required; its flags are not looked at.
      info.uninstaller_size = p.size();
      if (p.size() >= fmt::kBlockHeadSize &&
          fmt::get_u16(&p[p.size() - fmt::kBlockHeadSize + fmt::kHeadId]) == fmt::BLK_END &&
          fmt::get_u32(&p[p.size() - fmt::kBlockHeadSize + fmt::kHeadStoredSize]) == 0)
        info.uninstaller_size -= fmt::kBlockHeadSize;
      else
        err = "the uninstaller image does not end with an end head (the uninstall data would "
              "overwrite the program)";
    } else if (b.id == fmt::BLK_DATA_SET) {
      // data_set keeps counting past the limit. That makes the per_set branch below skip the
      // blocks of a surplus data set instead of adding them to the last accepted one.
      if (++data_set >= fmt::kMaxDataSets) {
        info.problems.push_back("more than 16 data sets");
      } else {
        DataSetInfo d;
        decode_data_set(p, d.record, err);
        // The data set is added even if its record is damaged. Dropping it would shift the later
        // ones, and patch records refer to data sets by index.
        info.data_sets.push_back(d);
      }
    } else if (per_set && data_set < fmt::kMaxDataSets) {
      DataSetInfo& d = info.data_sets.back();
      if (b.id == fmt::BLK_FILE_LIST) {
        d.has_file_list = true;
        decode_file_list(p, d.files, err);
      } else if (b.id == fmt::BLK_UNINSTALL_DATA) {
        d.has_uninstall_data = true;
        d.uninstall_data_size = p.size();
      } else if (b.id == fmt::BLK_UNINSTALL_VALUES) {
        d.has_uninstall_values = true;
        if (!decode_uninstall_values(p, d.uninstall_values)) err = "damaged entry";
      } else {
        // Unscrambling works on a copy, so b.payload keeps the bytes as they are in the archive.
        // Each of the three kinds has its own base value, and the wrong one would turn the entries
        // into nonsense.
        Bytes plain = p;
        uint8_t base = b.id == fmt::BLK_INI        ? fmt::kScrambleBaseIni
                       : b.id == fmt::BLK_REGISTRY ? fmt::kScrambleBaseRegistry
                                                   : fmt::kScrambleBaseFilePatch;
        fmt::scramble(plain.data(), plain.size(), base);
        (b.id == fmt::BLK_INI ? d.has_ini : b.id == fmt::BLK_REGISTRY ? d.has_registry
                                                                       : d.has_patches) = true;
        if (!decode_entries(plain, d, b.id)) {
          d.entries_error = std::string(block_name(b.id)) + " could not be decoded";
          err = d.entries_error;
        }
      }
    }
    if (!err.empty()) info.problems.push_back(std::string(block_name(b.id)) + ": " + err);
    info.blocks.push_back(std::move(b));
  }
  if (!info.has_header) info.problems.push_back("no setup header");
  if (info.data_sets.empty()) info.problems.push_back("no data set");
  // Further volumes.
  if (info.has_end && !info.volumes.empty()) {  // an end head cut short has no volume 0
    info.data_area_size = info.volumes[0].size;
    // The furthest end of any contents kept in the archive tells whether a volume is missing. With
    // contents at 0 to 5000 and 5000 to 8000, a first volume of 6000 bytes and no second one,
    // needed is 8000 and the gap is reported. Folders, downloads and files beside the setup take
    // no space here.
    uint64_t needed = 0;
    for (const DataSetInfo& d : info.data_sets)
      for (const mks::FileRecord& r : d.files)
        if (!(r.flags & (fmt::FF_FOLDER | fmt::FF_BESIDE_SETUP | fmt::FF_FROM_SETUP_FOLDER |
                         fmt::FF_DOWNLOAD)))
          needed = std::max<uint64_t>(needed, static_cast<uint32_t>(r.data_position) +
                                                  static_cast<uint64_t>(r.stored_size));
    for (int v = 1; v < 100; v++) {
      std::string vp = mks::volume_path(path, v);
      std::ifstream vin(vp, std::ios::binary);
      // The first volume that cannot be opened ends the search, even if later numbers exist, since
      // positions run through the volumes without gaps. It is a problem only if the area found so
      // far is too small.
      if (!vin) {
        if (info.data_area_size < needed)
          info.problems.push_back("data volume " + vp + " is missing");
        break;
      }
      uint8_t sz[4];
      vin.read(reinterpret_cast<char*>(sz), 4);
      if (vin.gcount() != 4) {
        info.problems.push_back("data volume " + vp + " has no size word");
        break;
      }
      VolumeInfo vi;
      vi.path = vp;
      vi.size = fmt::get_u32(sz);
      vi.data_offset = 4;
      vi.present = true;
      vin.seekg(0, std::ios::end);
      // A short volume is still added with its declared size. That keeps the positions in later
      // volumes right, and files that need the absent bytes fail in DataArea::read.
      if (static_cast<uint64_t>(vin.tellg()) < 4 + vi.size)
        info.problems.push_back("data volume " + vp + " is shorter than its size word says");
      info.volumes.push_back(vi);
      info.data_area_size += vi.size;
    }
  }
  return info;
}

namespace {

// A patch record: its base record's contents decoded, the patch applied, the result compared.
FileCheck check_patch(const SetupInfo& info, DataArea& area, const mks::FileRecord& r) {
  FileCheck c;
  c.checked = true;
  // The base is named by data set and index as read from the file, so both are checked before use,
  // the negative index before its cast to size_t.
  if (r.base_data_set >= info.data_sets.size() || r.base_index < 0 ||
      static_cast<size_t>(r.base_index) >= info.data_sets[r.base_data_set].files.size()) {
    c.error = "the patch's base record does not exist";
    return c;
  }
  const mks::FileRecord& b = info.data_sets[r.base_data_set].files[r.base_index];
  // A base that is itself a patch is not rebuilt either, so patches are followed one level deep.
  // With checked false, verify_files neither counts a failure nor stores a result.
  if (b.kind & fmt::FK_PATCH || b.flags & (fmt::FF_DOWNLOAD | fmt::FF_FOLDER | fmt::FF_BESIDE_SETUP |
                                            fmt::FF_FROM_SETUP_FOLDER)) {
    c.checked = false;  // the base is not in the archive: nothing to rebuild here
    return c;
  }
  Bytes base, patch, target;
  FileCheck bc = check_contents(area, static_cast<uint32_t>(b.data_position), b.stored_size,
                                b.file_size, &base);
  if (!bc.ok) {
    c.error = "the patch's base: " + bc.error;
    return c;
  }
  if (!area.read(static_cast<uint32_t>(r.data_position), r.stored_size, [&](const uint8_t* p, size_t n) {
        patch.insert(patch.end(), p, p + n);
        return true;
      })) {
    c.error = "contents lie outside the data area";
    return c;
  }
  std::string error;
  // Passing the record's file size gives decode_delta the size to expect. Here ok means that a
  // target was rebuilt; verify_files compares its size and checksum with the record.
  if (!mks::decode_delta(base, patch, &target, &error, r.file_size)) {
    c.error = "patch damaged: " + error;
    return c;
  }
  c.size = target.size();
  c.checksum = fmt::checksum(target.data(), target.size());
  c.ok = true;
  return c;
}

}  // namespace

bool pe_certificate_table(const uint8_t* data, size_t size, uint64_t& offset, uint64_t& length) {
  constexpr size_t kNewHeaderPointer = 0x3C, kCoffSize = 20, kSecurityDirectory = 4;
  if (size < kNewHeaderPointer + 4 || data[0] != 'M' || data[1] != 'Z') return false;
  uint64_t pe = fmt::get_u32(data + kNewHeaderPointer);
  // pe may be any 32-bit value, and the sum is made in 64 bits so that it cannot wrap round. The
  // extra 2 bytes make sure that the magic of the optional header can be read.
  if (pe + 4 + kCoffSize + 2 > size || std::memcmp(data + pe, "PE\0\0", 4) != 0) return false;
  uint64_t optional = pe + 4 + kCoffSize;
  uint16_t optional_size = fmt::get_u16(data + pe + 4 + 16);
  uint16_t magic = fmt::get_u16(data + optional);
  // The directory count and the directories follow the fixed fields: 96 bytes for PE32
  // images, 112 for PE32+ ones.
  uint64_t fixed = magic == 0x10b ? 96 : magic == 0x20b ? 112 : 0;
  if (fixed == 0 || optional + fixed > size || fixed > optional_size) return false;
  // The directory count is the last of the fixed fields, at 92 for PE32 and 108 for PE32+. The
  // certificate entry has index 4, so it stands 32 bytes after the fixed part, at 128 or 144, and
  // exists only if the count is at least 5.
  uint32_t directories = fmt::get_u32(data + optional + fixed - 4);
  uint64_t entry = optional + fixed + 8 * kSecurityDirectory;
  if (directories <= kSecurityDirectory || entry + 8 > size || entry + 8 > optional + optional_size)
    return false;
  offset = fmt::get_u32(data + entry);  // a file offset, not an address
  length = fmt::get_u32(data + entry + 4);
  return offset != 0 && length != 0;
}

void check_volume_digests(SetupInfo& info) {
  std::vector<bool> listed(info.volumes.size(), false);
  for (VolumeDigest& vd : info.volume_digests) {
    // Volume 0 is the setup file that carries the list itself, so it cannot be a valid entry. A
    // volume that read_setup did not find is also reported here, and the state of such an entry is
    // left unchanged.
    if (vd.volume == 0 || vd.volume >= info.volumes.size()) {
      info.problems.push_back("the volume digests list volume " + std::to_string(vd.volume) +
                              ", which the setup does not have");
      continue;
    }
    listed[vd.volume] = true;
    const std::string& vp = info.volumes[vd.volume].path;
    std::ifstream in(vp, std::ios::binary);
    mks::Sha256 hash;
    std::vector<char> buf(1 << 20);
    // The digest covers the whole volume file, its leading size word included. The last read is
    // usually short and sets the end state, so gcount() and not the buffer size says how much to
    // hash.
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      hash.update(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(in.gcount()));
    }
    // The loop also ends on a read error, or at once if the file did not open; in both cases eof()
    // is false. Without this test a partly read volume would be reported as changed.
    if (!in.eof()) {
      vd.state = 3;
      info.problems.push_back("data volume " + vp + " cannot be read for its digest");
    } else if (hash.finish() != vd.digest) {
      vd.state = 2;
      info.problems.push_back("data volume " + vp + " differs from its digest: it was changed "
                              "or belongs to another setup");
    } else {
      vd.state = 1;
    }
  }
  if (info.has_volume_digests)
    for (size_t v = 1; v < info.volumes.size(); v++)
      if (!listed[v])
        info.problems.push_back("data volume " + info.volumes[v].path + " has no digest");
}

size_t verify_files(SetupInfo& info) {
  // Needs the volumes and data sets that read_setup fills in. The return value counts failed
  // files, while checks, parallel to files in each data set, holds the single results; skipped
  // records keep a default FileCheck.
  DataArea area(info.volumes);
  std::map<std::tuple<uint32_t, uint32_t, uint64_t>, FileCheck> seen;  // shared contents decode once
  size_t failed = 0;
  for (DataSetInfo& d : info.data_sets) {
    d.checks.assign(d.files.size(), FileCheck());
    for (size_t i = 0; i < d.files.size(); i++) {
      const mks::FileRecord& r = d.files[i];
      if (r.flags & (fmt::FF_FOLDER | fmt::FF_BESIDE_SETUP | fmt::FF_FROM_SETUP_FOLDER |
                     fmt::FF_DOWNLOAD))
        continue;
      // For the uninstaller's record the size and checksum are not compared, so no limit applies
      // and the check is that its stream decodes to its end.
      uint64_t limit = (r.kind & fmt::FK_UNINSTALLER) ? UINT64_MAX : r.file_size;
      // The position is stored signed but meant unsigned: -2147483648 stands for 2147483648, so
      // data past 2 GiB can be reached. The limit is part of the key because the same stored bytes
      // can pass under one record's size and be too long under another's.
      auto key = std::make_tuple(static_cast<uint32_t>(r.data_position), r.stored_size, limit);
      FileCheck c;
      try {
        auto it = seen.find(key);
        // c is a copy of the cached result, so a mismatch with this record's checksum, noted
        // below, does not carry over to other records sharing the contents. Patches are not
        // cached, since their result also depends on the base record.
        c = (r.kind & fmt::FK_PATCH) ? check_patch(info, area, r)
            : it != seen.end()       ? it->second
                                     : (seen[key] = check_contents(area, std::get<0>(key), r.stored_size, limit));
      } catch (const std::bad_alloc&) {
        c = FileCheck();
        c.checked = true;
        c.error = "too large to decode in memory";
      }
      if (!c.checked) continue;
      if (c.ok && !(r.kind & fmt::FK_UNINSTALLER)) {
        if (c.size != r.file_size)
          c.ok = false, c.error = "decoded " + std::to_string(c.size) + " bytes, the record says " +
                                  std::to_string(r.file_size);
        else if (c.checksum != r.checksum)
          c.ok = false, c.error = "checksum differs from the record's";
      }
      if (!c.ok) failed++;
      d.checks[i] = c;
    }
  }
  return failed;
}

}  // namespace mkt
