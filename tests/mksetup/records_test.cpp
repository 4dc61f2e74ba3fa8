// The records of the fixed-shape blocks: the setup header with its variable area, the data-set
// record with self-relative texts and string groups, file records with their optional parts,
// and the file list. Offsets are written as literal numbers of the documented layout.
#include <algorithm>
#include <gtest/gtest.h>

#include "archive_walk.h"
#include "archive_writer.h"

namespace {

using mks::Bytes;
using walk::text;
using walk::u16;
using walk::u32;

// ---- Setup header ----

mks::SetupHeader sample_header() {
  // Each part gets its own filler value or text, so a record or text written to the wrong place
  // shows up as a wrong value. Layouts are set for the first, a middle and the last of the 14 page
  // types, with different lengths; the other types stay empty and must get offset 0.
  mks::SetupHeader h;
  h.flags = 0x0100000C;
  h.frame_width = 490;
  h.frame_height = 364;
  h.flags2 = 3;
  h.font = mks::default_font();
  for (int i = 0; i < 3; i++) {
    mks::ControlRecord c;
    c.bytes.fill(static_cast<uint8_t>(0xA0 + i));
    h.bar_controls.push_back(c);
  }
  h.autorun_root = 0x80000002;
  h.autorun_key = "Software\\Vendor\\Product";
  h.required_file = "bin\\app.exe";
  h.download_base = "http://example.invalid/files/";
  for (int i = 0; i < 10; i++) h.check_bytes[i] = static_cast<uint8_t>(0x10 + i);
  h.page_layouts[0] = Bytes(40, 0x11);
  h.page_layouts[5] = Bytes(72, 0x55);
  // An odd length, so the layouts are not all multiples of four bytes.
  h.page_layouts[13] = Bytes(9, 0xDD);
  return h;
}

TEST(Header, FixedPartFields) {
  Bytes r = mks::build_header(sample_header());
  // The fixed part ends with 14 page-layout offsets of 4 bytes from 126 on: 126 + 56 = 182.
  ASSERT_GE(r.size(), 182u);
  EXPECT_EQ(u32(r, 0), 0x0100000Cu);
  EXPECT_EQ(u32(r, 4), 0x00FF0000u);
  EXPECT_EQ(u32(r, 8), 0u);
  EXPECT_EQ(u32(r, 12), 490u);
  EXPECT_EQ(u32(r, 16), 364u);
  EXPECT_EQ(u32(r, 20), 3u);
  // The font is a 60-byte LOGFONT from 24 to 84, with single-byte characters in its face name. A
  // negative height is stored, hence the signed cast.
  EXPECT_EQ(static_cast<int32_t>(u32(r, 24)), -11);   // lfHeight
  EXPECT_EQ(u32(r, 24 + 16), 400u);                   // lfWeight
  EXPECT_EQ(text(r, 24 + 28), "Tahoma");               // lfFaceName
  EXPECT_EQ(u32(r, 84), 0xFFFFFFFFu);
  EXPECT_EQ(u32(r, 88), 48u);
  EXPECT_EQ(u32(r, 92), 3u);
  EXPECT_EQ(u32(r, 100), 0x80000002u);
  for (int i = 0; i < 10; i++) EXPECT_EQ(r[116 + i], 0x10 + i);
}

TEST(Header, VariableAreaOffsetsPointAtTheirRecordsAndTexts) {
  // Padding shifts the whole variable area, so each offset has to move with it. The odd amounts
  // also show that nothing depends on alignment.
  for (uint32_t padding : {0u, 1u, 3u}) {
    SCOPED_TRACE(padding);
    mks::SetupHeader h = sample_header();
    h.lead_padding = padding;
    Bytes r = mks::build_header(h);
    uint32_t bar = u32(r, 96);
    // The bar controls come first in the variable area, directly after the padding.
    EXPECT_EQ(bar, 182 + padding);
    for (uint32_t i = 0; i < 3; i++)
      for (uint32_t j = 0; j < 32; j++) ASSERT_EQ(r.at(bar + 32 * i + j), 0xA0 + i);
    EXPECT_EQ(text(r, u32(r, 104)), "Software\\Vendor\\Product");
    EXPECT_EQ(text(r, u32(r, 108)), "bin\\app.exe");
    EXPECT_EQ(text(r, u32(r, 112)), "http://example.invalid/files/");
    for (int k = 0; k < 14; k++) {
      uint32_t off = u32(r, 126 + 4 * k);
      const Bytes& want = h.page_layouts[k];
      if (want.empty()) {
        // Zero can stand for an absent layout because a real offset is at least 182.
        EXPECT_EQ(off, 0u) << "page type " << k;
        continue;
      }
      ASSERT_GE(off, 182u);
      // Keeps the slice below inside the record, so a wrong offset fails the test instead of
      // reading past the end.
      ASSERT_LE(off + want.size(), r.size());
      EXPECT_EQ(Bytes(r.begin() + off, r.begin() + off + want.size()), want) << "page type " << k;
    }
  }
}

TEST(Header, AbsentThingsHaveOffsetZero) {
  mks::SetupHeader h;  // no controls, texts or layouts
  Bytes r = mks::build_header(h);
  EXPECT_EQ(r.size(), 182u);
  for (uint32_t field : {92u, 96u, 100u, 104u, 108u, 112u}) EXPECT_EQ(u32(r, field), 0u) << field;
  for (int k = 0; k < 14; k++) EXPECT_EQ(u32(r, 126 + 4 * k), 0u);
}

TEST(Header, KeyRootWithEmptyKeyStillGetsAText) {
  mks::SetupHeader h;
  // The root alone says that there is a key. Its empty text must still get an offset, to a single
  // NUL, or it would look like no key at all.
  h.autorun_root = 0x80000001;
  Bytes r = mks::build_header(h);
  ASSERT_NE(u32(r, 104), 0u);
  EXPECT_EQ(text(r, u32(r, 104)), "");
}

TEST(Header, ExtraBytesCloseTheVariableArea) {
  mks::SetupHeader h = sample_header();
  h.extra = Bytes{1, 2, 3};
  Bytes r = mks::build_header(h);
  EXPECT_EQ(Bytes(r.end() - 3, r.end()), h.extra);
  h.extra.clear();
  // Without the extra bytes the header is shorter by exactly their number, so no padding goes with
  // them.
  EXPECT_EQ(mks::build_header(h).size(), r.size() - 3);
}

// ---- Data set ----

struct TextField {
  uint32_t offset;
  // A pointer to member lets one table drive both filling the fields and checking them.
  std::string mks::DataSetRecord::*field;
};

// The number is where the field's offset is stored in the fixed part, not where the text itself
// lies.
const TextField kTextFields[] = {
    {12, &mks::DataSetRecord::product_name},      {24, &mks::DataSetRecord::display_name},
    {32, &mks::DataSetRecord::default_folder},    {44, &mks::DataSetRecord::folder_key},
    {48, &mks::DataSetRecord::folder_value},      {60, &mks::DataSetRecord::unused_text_60},
    {64, &mks::DataSetRecord::unused_text_64},    {68, &mks::DataSetRecord::folder_ini_file},
    {72, &mks::DataSetRecord::folder_ini_section}, {76, &mks::DataSetRecord::folder_ini_key},
};

TEST(DataSet, EveryTextFieldHoldsASelfRelativeOffset) {
  for (uint32_t padding : {0u, 5u}) {
    mks::DataSetRecord d;
    int n = 0;
    // Each text names its own field and is one character longer than the text before it, so
    // swapped fields or wrongly summed lengths give a mismatch.
    for (const TextField& f : kTextFields) d.*f.field = "text at " + std::to_string(f.offset) +
                                                         std::string(n++, 'x');
    d.lead_padding = padding;
    Bytes r = mks::build_data_set(d);
    for (const TextField& f : kTextFields) {
      uint32_t off = u32(r, f.offset);
      // The texts start behind the fixed part, whose last fields are 14 group offsets: 98 + 56 =
      // 154.
      ASSERT_GE(off, 154u + padding) << f.offset;
      EXPECT_EQ(text(r, off), d.*f.field) << f.offset;
    }
  }
}

// A record that is not first in its buffer: the offsets still count from the record's start.
TEST(DataSet, OffsetsCountFromTheRecordStartNotTheBuffer) {
  mks::DataSetRecord d;
  d.product_name = "Product";
  d.groups[7] = {"Title"};
  Bytes r = mks::build_data_set(d);
  // Puts 17 filler bytes in front of the record. An offset counted from the buffer would now miss
  // its text by 17.
  Bytes shifted(17 + r.size(), 0xEE);
  std::copy(r.begin(), r.end(), shifted.begin() + 17);
  EXPECT_EQ(text(shifted, 17 + u32(shifted, 17 + 12)), "Product");
  // The entry for group 7 is at 98 + 28 = 126; the added 2 skips the group's count to reach its
  // first text.
  EXPECT_EQ(text(shifted, 17 + u32(shifted, 17 + 98 + 4 * 7) + 2), "Title");
}

TEST(DataSet, FixedFieldsAndEmptyTexts) {
  mks::DataSetRecord d;
  d.flags = 0x6025;
  d.wizard_flags = 0x20000060;
  d.folder_root = 4;
  Bytes r = mks::build_data_set(d);
  // Empty texts and groups add nothing, not even a NUL, so only the fixed part remains.
  EXPECT_EQ(r.size(), 154u);
  EXPECT_EQ(u16(r, 0), 0x6025);
  EXPECT_EQ(u16(r, 2), 0);
  EXPECT_EQ(u32(r, 4), 0x20000060u);
  EXPECT_EQ(u32(r, 40), 4u);
  for (const TextField& f : kTextFields) EXPECT_EQ(u32(r, f.offset), 0u) << f.offset;
  for (int g = 0; g < 14; g++) EXPECT_EQ(u32(r, 98 + 4 * g), 0u) << g;
}

TEST(DataSet, PageSequenceEndsWith255WhenThereIsRoom) {
  struct Case {
    std::vector<uint8_t> seq;
  };
  // Lengths 0, 6, 15 and 16. At 15 there is room for a single 255; at 16 the sequence fills the
  // field and has no end mark, so a reader must stop after 16 entries as well.
  for (const Case& c : {Case{{}}, Case{{0, 3, 4, 5, 6, 10}}, Case{std::vector<uint8_t>(15, 2)},
                        Case{std::vector<uint8_t>(16, 1)}}) {
    mks::DataSetRecord d;
    d.page_sequence = c.seq;
    Bytes r = mks::build_data_set(d);
    for (size_t i = 0; i < 16; i++)
      EXPECT_EQ(r[80 + i], i < c.seq.size() ? c.seq[i] : 255) << "length " << c.seq.size();
  }
  mks::DataSetRecord d;
  // One more than the 16 entries of the field, which must be refused and not cut off.
  d.page_sequence.assign(17, 0);
  EXPECT_THROW(mks::build_data_set(d), std::invalid_argument);
}

TEST(DataSet, StringGroupsHoldCountThenTexts) {
  mks::DataSetRecord d;
  // The empty text in the middle has to keep its place, or the texts after it would move up by
  // one.
  d.groups[0] = {"Welcome", "", "Press Next."};
  for (int i = 0; i < 37; i++) d.groups[7].push_back("general " + std::to_string(i));
  d.groups[13] = {""};  // one empty text is a group, not none
  Bytes r = mks::build_data_set(d);
  for (int g = 0; g < 14; g++) {
    uint32_t off = u32(r, 98 + 4 * g);
    const auto& want = d.groups[g];
    if (want.empty()) {
      EXPECT_EQ(off, 0u) << "group " << g;
      continue;
    }
    ASSERT_GE(off, 154u);
    ASSERT_EQ(u16(r, off), want.size()) << "group " << g;
    // Texts follow the 2-byte count, each closed by a NUL. In group 0, "Welcome" starts at 2, the
    // empty text at 10 and "Press Next." at 11, counted from the start of the group.
    size_t at = off + 2;
    for (const std::string& t : want) {
      EXPECT_EQ(text(r, at), t);
      at += t.size() + 1;
    }
  }
}

TEST(DataSet, RejectsAGroupTooLargeToCount) {
  mks::DataSetRecord d;
  // The count has 16 bits, in which 65536 would be stored as 0.
  d.groups[7].assign(65536, "");
  EXPECT_THROW(mks::build_data_set(d), std::invalid_argument);
}

// ---- File records ----

struct RecordCase {
  uint32_t flags;
  uint32_t strings_at;  // where string 0 starts
};

// Holds no state of its own; it only passes the flag combinations listed below to the test.
class FileRecordLayout : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FileRecordLayout, OptionalPartsAndStrings) {
  const RecordCase& c = GetParam();
  mks::FileRecord f;
  f.kind = 1;
  f.icon_index = 2;
  // Stored as a signed 32-bit number, so it reads back as 0xFFFFFFFF.
  f.data_position = -1;
  f.stored_size = 0x11223344;
  f.file_size = 1000;
  f.checksum = 0xCAFEBABE;
  f.flags = c.flags;
  f.flags2 = 0x21000;
  f.folder_code = 8;
  f.base_data_set = 1;
  f.base_index = 33;
  f.version_ms = 0x00050001;
  f.version_ls = 0x00020003;
  f.version_extra = {1, 2, 3, 4, 5, 6, 7, 8};
  f.language = 0x409;
  f.times = {0x01D0000000000001ull, 0x01D0000000000002ull, 0x01D0000000000003ull};
  // Strings are told apart by position alone. The empty ones each still take a NUL, so that the
  // last two keep their indexes.
  f.strings = {"Data\\Runtime\\name.ext", "", "", "", "", "", "", "", "/quiet", "C:\\Custom"};
  Bytes r = mks::build_file_record(f);

  EXPECT_EQ(u16(r, 0), r.size());
  EXPECT_EQ(u16(r, 2), 1);
  EXPECT_EQ(u16(r, 4), 2);
  EXPECT_EQ(u32(r, 6), 0xFFFFFFFFu);
  EXPECT_EQ(u32(r, 10), 0x11223344u);
  EXPECT_EQ(u32(r, 14), 0u);
  EXPECT_EQ(u32(r, 18), 1000u);
  EXPECT_EQ(u32(r, 22), 0xCAFEBABEu);
  EXPECT_EQ(u32(r, 26), c.flags);
  EXPECT_EQ(u32(r, 30), 0x21000u);
  EXPECT_EQ(u32(r, 34), 8u);
  EXPECT_EQ(u16(r, 38), 1);
  EXPECT_EQ(u32(r, 40), 33u);

  // Either of the two bits brings in the same 20-byte block, and both together bring it in once:
  // 44 + 20 = 64.
  bool version = c.flags & 0x6;
  bool times = c.flags & 0x8;
  if (version) {
    EXPECT_EQ(u32(r, 44), 0x00050001u);
    EXPECT_EQ(u32(r, 48), 0x00020003u);
    EXPECT_EQ(r[52], 1);
    EXPECT_EQ(r[59], 8);
    EXPECT_EQ(u32(r, 60), 0x409u);
  }
  if (times) {
    // The three 8-byte times follow the version block if there is one and otherwise start at 44.
    // They add 24 bytes, so the strings begin at 88 or 68.
    uint32_t t = version ? 64 : 44;
    EXPECT_EQ(walk::u64(r, t), 0x01D0000000000001ull);
    EXPECT_EQ(walk::u64(r, t + 8), 0x01D0000000000002ull);
    EXPECT_EQ(walk::u64(r, t + 16), 0x01D0000000000003ull);
  }
  // Checks that the shared offset function and the writer agree; FileList below relies on the
  // function to find the names.
  EXPECT_EQ(fmt::file_record_strings_offset(c.flags), c.strings_at);
  size_t at = c.strings_at;
  for (const std::string& s : f.strings) {
    EXPECT_EQ(text(r, at), s);
    at += s.size() + 1;
  }
  EXPECT_EQ(at, r.size());  // the strings end where the record ends
}

// The last case sets all bits: flags other than 0x2, 0x4 and 0x8 must add nothing, so the strings
// still start at 88.
INSTANTIATE_TEST_SUITE_P(Flags, FileRecordLayout,
                         ::testing::Values(RecordCase{0x000FE000, 44},   // neither part
                                           RecordCase{0x000FE002, 64},   // version check
                                           RecordCase{0x000FE004, 64},   // language check
                                           RecordCase{0x000FE006, 64},   // both: one block
                                           RecordCase{0x000FE00A, 88},   // version + times
                                           RecordCase{0x000FE008, 68},   // times alone
                                           RecordCase{0xFFFFFFFF, 88})); // every bit

TEST(FileRecord, NoStringsAndTooLong) {
  mks::FileRecord f;
  f.strings.clear();
  EXPECT_EQ(mks::build_file_record(f).size(), 44u);
  // 44 bytes of fixed part, 65490 characters and a NUL make 65535, the largest length the record's
  // 16-bit size field can state. One more character must throw.
  f.strings = {std::string(65535 - 44 - 1, 'a')};  // exactly 65535 bytes
  EXPECT_EQ(u16(mks::build_file_record(f), 0), 65535);
  f.strings[0].push_back('a');
  EXPECT_THROW(mks::build_file_record(f), std::length_error);
}

TEST(FileList, WalkingByRecordLengthsVisitsExactlyCountRecords) {
  std::vector<mks::FileRecord> records;
  // The flags give records of different lengths (fixed parts of 44, 68, 64 and 88 bytes), so a
  // walk with a constant step would fail.
  const uint32_t flag_mix[] = {0xFE000, 0xFE008, 0xFE002, 0xFE00E, 0xFE004};
  for (int i = 0; i < 34; i++) {
    mks::FileRecord f;
    f.flags = flag_mix[i % 5];
    // Used as a serial number, read back at offset 40 to show that the walk met the records in
    // order.
    f.base_index = i;
    f.strings = {"file" + std::to_string(i) + ".dat", "", "", "", "", "", "", "", ""};
    records.push_back(f);
  }
  Bytes list = mks::build_file_list(records);
  ASSERT_EQ(u32(list, 0), 34u);
  size_t at = 4;
  for (int i = 0; i < 34; i++) {
    // The next record is found only through this length; there is no table of offsets and no
    // padding between records.
    uint16_t len = u16(list, at);
    ASSERT_LE(at + len, list.size());
    Bytes rec(list.begin() + at, list.begin() + at + len);
    EXPECT_EQ(static_cast<int32_t>(u32(rec, 40)), i);
    EXPECT_EQ(text(rec, fmt::file_record_strings_offset(u32(rec, 26))),
              "file" + std::to_string(i) + ".dat");
    EXPECT_EQ(rec.back(), 0);  // the last string's NUL is the record's last byte
    at += len;
  }
  // The walk ends exactly at the end of the list, so nothing follows the last record.
  EXPECT_EQ(at, list.size());
  // Without records only the zero count remains. The brackets around the expected value keep the
  // macro from splitting it at its commas.
  EXPECT_EQ(mks::build_file_list({}), (Bytes{0, 0, 0, 0}));
}

}  // namespace
