// The writer's system-configuration records: exact bytes of the registry, INI and file-patch
// blocks and of the uninstall records, the scrambling of the blocks in an archive, and the
// limits the builders refuse.
#include <gtest/gtest.h>

#include <stdexcept>

#include "format/scramble.h"
#include "sysconfig_records.h"

namespace {

// Compares what the record builders return with byte lists written out by hand, numbers low byte
// first, so a change of layout shows up as a failure. The archive test builds the same INI record
// twice, once through the writer and once plain, and unscrambles the first to match the second.
mks::Bytes bytes(std::initializer_list<int> values) {
  mks::Bytes b;
  for (int v : values) b.push_back((uint8_t)v);
  return b;
}

}  // namespace

TEST(SysconfigRecords, BlocksHaveTheirExactLayouts) {
  mks::RegistryEntryRecord r{4, fmt::REF_NUMBER, "K", "n", "7"};
  EXPECT_EQ(mks::build_registry_entries({r}), bytes({1, 0, 4, 0, 0, 0, 2, 'K', 0, 'n', 0, '7', 0}));
  mks::IniEntryRecord i{1, "f", "s", "k", ""};
  EXPECT_EQ(mks::build_ini_entries({i}), bytes({1, 0, 1, 'f', 0, 's', 0, 'k', 0, 0}));
  mks::FilePatchRecord p;
  p.position = -1;
  p.flags = fmt::FPF_APPEND;
  p.unused = 0x01020304;
  p.file = "f";
  p.text = "t";
  // The pattern is copied as raw bytes: the closing 0 is its own, with no terminator added.
  p.pattern = {0xAA, 0};
  EXPECT_EQ(mks::build_file_patches({p}),
            bytes({1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 4, 3, 2, 1, 8, 'f', 0, 't', 0, 0xAA, 0}));
  EXPECT_EQ(mks::build_registry_entries({}), bytes({0, 0}));
}

TEST(SysconfigRecords, UninstallRecordsCarryTheBlockHead) {
  // The 12 counts the bytes behind the 8-byte head. Strings carry a two-byte length and no closing
  // zero.
  EXPECT_EQ(mks::uninstall_registry_keys({{0x80000001u, "Ab"}}),
            bytes({0x37, 0x12, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x80, 2, 0, 'A', 'b'}));
  EXPECT_EQ(mks::uninstall_settings(), bytes({0x3A, 0x12, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  mks::Bytes s;
  mks::put_uninstall_string(s, "");
  EXPECT_EQ(s, bytes({0, 0}));
}

TEST(SysconfigRecords, ScrambledInTheArchiveAndLimitsRefused) {
  mks::ArchiveWriter w;
  mks::add_ini_entries(w, {mks::IniEntryRecord{0, "f", "s", "k", "v"}});
  mks::Bytes plain = mks::build_ini_entries({mks::IniEntryRecord{0, "f", "s", "k", "v"}});
  mks::Bytes archive = w.archive();
  // marker (6), head (8), then the scrambled payload
  mks::Bytes payload(archive.begin() + 14, archive.begin() + 14 + plain.size());
  // Scrambling a second time with the same base restores the plain bytes.
  fmt::scramble(payload.data(), payload.size(), fmt::kScrambleBaseIni);
  EXPECT_EQ(payload, plain);

  EXPECT_THROW(mks::build_ini_entries({mks::IniEntryRecord{0, std::string("a\0b", 3), "", "", ""}}), std::invalid_argument);
  // The count takes two bytes, so 65535 is the most it can hold; 65536 would be written as 0.
  EXPECT_THROW(mks::build_registry_entries(std::vector<mks::RegistryEntryRecord>(65536)), std::length_error);
  mks::Bytes s;
  EXPECT_THROW(mks::put_uninstall_string(s, std::string(65536, 'x')), std::length_error);
}
