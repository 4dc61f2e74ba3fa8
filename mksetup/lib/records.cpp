// The records of the archive's fixed-shape blocks: the setup header (0x1435), the data-set
// record (0x143e) and the file list (0x143a). Each builder lays out the fixed part with the
// offsets of format/archive_format.h and places texts and records in the variable area behind
// it, writing their offsets (header: from the header start; data set: self-relative, from the
// record start, which is the same thing for a record that starts its block).
#include <cstring>
#include <stdexcept>

#include "archive_writer.h"
#include "format/bytes.h"

namespace mks {

namespace {

uint32_t size32(const Bytes& b) {
  if (b.size() > UINT32_MAX) throw std::length_error("record larger than 4 GiB");
  return static_cast<uint32_t>(b.size());
}

// Appends a text to the variable area and stores its offset at field; empty texts are none.
void place_text(Bytes& rec, uint32_t field, const std::string& s) {
  if (s.empty()) return;
  fmt::set_u32(&rec[field], size32(rec));
  put_text(rec, s);
}

}  // namespace

std::array<uint8_t, fmt::kLogFontSize> default_font() {
  std::array<uint8_t, fmt::kLogFontSize> f{};
  fmt::set_u32(&f[fmt::LF_HEIGHT], static_cast<uint32_t>(-11));
  fmt::set_u32(&f[fmt::LF_WEIGHT], 400);
  // The dialog font of Windows 2000 and later at 8 points; where it is missing, the font mapper
  // takes another proportional sans-serif font.
  f[fmt::LF_PITCH_AND_FAMILY] = 0x22;  // VARIABLE_PITCH | FF_SWISS
  std::memcpy(&f[fmt::LF_FACE_NAME], "Tahoma", 6);
  return f;
}

Bytes build_header(const SetupHeader& h) {
  Bytes r(fmt::kHeaderFixedSize, 0);
  fmt::set_u32(&r[fmt::HDR_FLAGS], h.flags);
  fmt::set_u32(&r[fmt::HDR_COLOR1], h.color1);
  fmt::set_u32(&r[fmt::HDR_COLOR2], h.color2);
  fmt::set_u32(&r[fmt::HDR_FRAME_WIDTH], static_cast<uint32_t>(h.frame_width));
  fmt::set_u32(&r[fmt::HDR_FRAME_HEIGHT], static_cast<uint32_t>(h.frame_height));
  fmt::set_u32(&r[fmt::HDR_FLAGS2], h.flags2);
  std::memcpy(&r[fmt::HDR_FONT], h.font.data(), fmt::kLogFontSize);
  fmt::set_u32(&r[fmt::HDR_BAR_COLOR], h.bar_color);
  fmt::set_u32(&r[fmt::HDR_BAR_HEIGHT], static_cast<uint32_t>(h.bar_height));
  fmt::set_u32(&r[fmt::HDR_AUTORUN_ROOT], h.autorun_root);
  std::memcpy(&r[fmt::HDR_CHECK_BYTES], h.check_bytes.data(), fmt::kHeaderCheckBytes);

  r.resize(r.size() + h.lead_padding, 0);

  if (h.bar_controls.size() > UINT32_MAX) throw std::length_error("too many bar controls");
  fmt::set_u32(&r[fmt::HDR_BAR_CONTROL_COUNT], static_cast<uint32_t>(h.bar_controls.size()));
  if (!h.bar_controls.empty()) {
    fmt::set_u32(&r[fmt::HDR_BAR_CONTROLS], size32(r));
    for (const ControlRecord& c : h.bar_controls) put_bytes(r, c.bytes.data(), c.bytes.size());
  }
  for (int k = 0; k < fmt::kPageTypes; k++) {
    const Bytes& layout = h.page_layouts[k];
    if (layout.empty()) continue;
    fmt::set_u32(&r[fmt::HDR_PAGE_LAYOUTS + 4 * k], size32(r));
    put_bytes(r, layout.data(), layout.size());
  }
  // The key text is written whenever a key root is set, even an empty one, so that a reader
  // testing the root always finds a text.
  if (h.autorun_root != 0 || !h.autorun_key.empty()) {
    fmt::set_u32(&r[fmt::HDR_AUTORUN_KEY], size32(r));
    put_text(r, h.autorun_key);
  }
  place_text(r, fmt::HDR_REQUIRED_FILE, h.required_file);
  place_text(r, fmt::HDR_DOWNLOAD_BASE, h.download_base);
  put_bytes(r, h.extra.data(), h.extra.size());
  size32(r);
  return r;
}

Bytes build_data_set(const DataSetRecord& d) {
  if (d.page_sequence.size() > fmt::kPageSequenceSize)
    throw std::invalid_argument("page sequence longer than 16 bytes");
  Bytes r(fmt::kDataSetFixedSize, 0);
  fmt::set_u16(&r[fmt::DS_FLAGS], d.flags);
  fmt::set_u32(&r[fmt::DS_WIZARD_FLAGS], d.wizard_flags);
  fmt::set_u32(&r[fmt::DS_FOLDER_ROOT], d.folder_root);
  std::memset(&r[fmt::DS_PAGE_SEQUENCE], fmt::kPageSequenceEnd, fmt::kPageSequenceSize);
  if (!d.page_sequence.empty())
    std::memcpy(&r[fmt::DS_PAGE_SEQUENCE], d.page_sequence.data(), d.page_sequence.size());

  r.resize(r.size() + d.lead_padding, 0);

  place_text(r, fmt::DS_PRODUCT_NAME, d.product_name);
  place_text(r, fmt::DS_DISPLAY_NAME, d.display_name);
  place_text(r, fmt::DS_DEFAULT_FOLDER, d.default_folder);
  place_text(r, fmt::DS_FOLDER_KEY, d.folder_key);
  place_text(r, fmt::DS_FOLDER_VALUE, d.folder_value);
  place_text(r, fmt::DS_UNUSED_TEXT_60, d.unused_text_60);
  place_text(r, fmt::DS_UNUSED_TEXT_64, d.unused_text_64);
  place_text(r, fmt::DS_FOLDER_INI_FILE, d.folder_ini_file);
  place_text(r, fmt::DS_FOLDER_INI_SECTION, d.folder_ini_section);
  place_text(r, fmt::DS_FOLDER_INI_KEY, d.folder_ini_key);

  for (int g = 0; g < fmt::kStringGroups; g++) {
    const std::vector<std::string>& texts = d.groups[g];
    if (texts.empty()) continue;
    if (texts.size() > UINT16_MAX) throw std::invalid_argument("string group over 65535 texts");
    fmt::set_u32(&r[fmt::DS_STRING_GROUPS + 4 * g], size32(r));
    put_u16(r, static_cast<uint16_t>(texts.size()));
    for (const std::string& t : texts) put_text(r, t);
  }
  size32(r);
  return r;
}

Bytes build_file_record(const FileRecord& f) {
  Bytes r(fmt::kFileRecordFixedSize, 0);
  fmt::set_u16(&r[fmt::FR_KIND], f.kind);
  fmt::set_u16(&r[fmt::FR_ICON_INDEX], f.icon_index);
  fmt::set_u32(&r[fmt::FR_DATA_POSITION], static_cast<uint32_t>(f.data_position));
  fmt::set_u32(&r[fmt::FR_STORED_SIZE], f.stored_size);
  fmt::set_u32(&r[fmt::FR_FILE_SIZE], f.file_size);
  fmt::set_u32(&r[fmt::FR_CHECKSUM], f.checksum);
  fmt::set_u32(&r[fmt::FR_FLAGS], f.flags);
  fmt::set_u32(&r[fmt::FR_FLAGS2], f.flags2);
  fmt::set_u32(&r[fmt::FR_FOLDER_CODE], f.folder_code);
  fmt::set_u16(&r[fmt::FR_BASE_DATA_SET], f.base_data_set);
  fmt::set_u32(&r[fmt::FR_BASE_INDEX], static_cast<uint32_t>(f.base_index));

  if (f.flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK)) {
    size_t at = r.size();
    r.resize(at + fmt::kVersionBlockSize, 0);
    fmt::set_u32(&r[at + fmt::VB_VERSION_MS], f.version_ms);
    fmt::set_u32(&r[at + fmt::VB_VERSION_LS], f.version_ls);
    std::memcpy(&r[at + fmt::VB_UNREAD], f.version_extra.data(), fmt::kVersionBlockUnreadSize);
    fmt::set_u32(&r[at + fmt::VB_LANGUAGE], f.language);
  }
  if (f.flags & fmt::FF_FILE_TIMES) {
    for (uint64_t t : f.times) {
      put_u32(r, static_cast<uint32_t>(t));
      put_u32(r, static_cast<uint32_t>(t >> 32));
    }
  }
  for (const std::string& s : f.strings) put_text(r, s);
  if (r.size() > UINT16_MAX) throw std::length_error("file record longer than 65535 bytes");
  fmt::set_u16(&r[fmt::FR_LENGTH], static_cast<uint16_t>(r.size()));
  return r;
}

Bytes build_file_list(const std::vector<FileRecord>& records) {
  Bytes out;
  if (records.size() > UINT32_MAX) throw std::length_error("too many file records");
  put_u32(out, static_cast<uint32_t>(records.size()));
  for (const FileRecord& f : records) {
    Bytes r = build_file_record(f);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

}  // namespace mks
