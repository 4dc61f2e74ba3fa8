// The archive container as the writer lays it out: marker, block heads, stored and compressed
// payloads, zero-length and unknown blocks, fixed-shape blocks, scrambling, the module check
// word, and the end head with its volume data size. Checked through the test reader.
#include <gtest/gtest.h>

#include <random>

#include "archive_walk.h"
#include "archive_writer.h"
#include "format/scramble.h"

namespace {

using mks::Bytes;
using mks::Compression;
using mks::Method;

Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes text_bytes(size_t n) {  // compressible
  static const char words[] = "the quick brown fox jumps over the lazy dog ";
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(words[i % (sizeof words - 1)]);
  return b;
}

struct PayloadCase {
  const char* name;
  Compression c;
  Bytes data;
};

class BlockRoundTrip : public ::testing::TestWithParam<PayloadCase> {};

// Every method and level gives a head with the right flags and a payload that decodes to the
// bytes given, with the unpacked size in front and the method byte the reader dispatches on.
TEST_P(BlockRoundTrip, DecodesToTheGivenBytes) {
  const PayloadCase& p = GetParam();
  mks::ArchiveWriter w;
  w.add_block(0x1438, p.data, p.c);
  w.add_block(0x143d, Bytes{1, 2, 3});  // the next head must follow the payload exactly
  walk::Walk got = walk::walk_archive(w.archive());
  ASSERT_EQ(got.blocks.size(), 2u);
  const walk::Block& b = got.blocks[0];
  EXPECT_EQ(b.id, 0x1438);
  EXPECT_EQ(b.payload, p.data);
  if (p.c.method == Method::Stored) {
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.stored_size, p.data.size());
  } else {
    EXPECT_EQ(b.flags, 1);
    EXPECT_EQ(walk::u32(b.stored, 0), p.data.size());
    EXPECT_EQ(b.method, p.c.method == Method::Deflate ? 1 : 2);
  }
  EXPECT_EQ(got.blocks[1].id, 0x143d);
  EXPECT_EQ(got.blocks[1].payload, (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, BlockRoundTrip,
    ::testing::Values(
        PayloadCase{"stored_small", {Method::Stored, 0}, Bytes{0, 1, 0xFF}},
        PayloadCase{"stored_random", {Method::Stored, 0}, random_bytes(70000, 1)},
        PayloadCase{"deflate9_text", {Method::Deflate, 9}, text_bytes(100000)},
        PayloadCase{"deflate0_random", {Method::Deflate, 0}, random_bytes(40000, 2)},
        PayloadCase{"deflate_empty", {Method::Deflate, 6}, Bytes{}},
        PayloadCase{"deflate_one_byte", {Method::Deflate, 1}, Bytes{0x7F}},
        PayloadCase{"bzip2_9_text", {Method::Bzip2, 9}, text_bytes(1000000)},
        PayloadCase{"bzip2_1_random", {Method::Bzip2, 1}, random_bytes(150000, 3)},
        PayloadCase{"bzip2_empty", {Method::Bzip2, 9}, Bytes{}}),
    [](const ::testing::TestParamInfo<PayloadCase>& i) { return std::string(i.param.name); });

TEST(Compression, RejectsLevelsOutsideTheLibrariesRange) {
  Bytes d{1, 2, 3};
  EXPECT_THROW(mks::compress(d, {Method::Deflate, 10}), std::invalid_argument);
  EXPECT_THROW(mks::compress(d, {Method::Deflate, -1}), std::invalid_argument);
  EXPECT_THROW(mks::compress(d, {Method::Bzip2, 0}), std::invalid_argument);
  EXPECT_THROW(mks::compress(d, {Method::Bzip2, 10}), std::invalid_argument);
}

TEST(Container, MarkerBlocksAndEndHeadInOrder) {
  mks::ArchiveWriter w;
  w.add_block(0x1436, Bytes{9});
  w.add_block(0x1437, Bytes{});              // zero-length: a head and nothing else
  w.add_block(0x5555, Bytes{1, 2, 3, 4, 5});  // unknown id: written like any other
  w.add_raw_block(0x1446, 0x0100, 2, Bytes{7, 8});  // other flag bits kept as given
  Bytes a = w.archive();
  ASSERT_GE(a.size(), 6u);
  EXPECT_EQ(std::string(a.begin(), a.begin() + 6), "wwgT)H");

  walk::Walk got = walk::walk_archive(a);
  ASSERT_EQ(got.blocks.size(), 4u);
  EXPECT_EQ(got.blocks[0].head_offset, 6u);  // the first head follows the marker directly
  EXPECT_EQ(got.blocks[1].id, 0x1437);
  EXPECT_EQ(got.blocks[1].stored_size, 0u);
  EXPECT_EQ(got.blocks[2].head_offset, got.blocks[1].head_offset + 8);
  EXPECT_EQ(got.blocks[2].id, 0x5555);
  EXPECT_EQ(got.blocks[2].payload, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(got.blocks[3].flags, 0x0100);
  EXPECT_TRUE(got.has_end);
  EXPECT_EQ(got.volume_size, 0u);
  EXPECT_TRUE(got.data.empty());
  // The end head: id 0x7F7F, flags 0, stored size 0, then the size word closes the archive.
  size_t end = got.blocks[3].head_offset + 8 + 2;
  EXPECT_EQ(walk::u16(a, end), 0x7F7F);
  EXPECT_EQ(walk::u16(a, end + 2), 0);
  EXPECT_EQ(walk::u32(a, end + 4), 0u);
  EXPECT_EQ(a.size(), end + 12);
}

TEST(Container, EndHeadCarriesVolumeZerosDataSize) {
  mks::ArchiveWriter w;
  Bytes first = mks::stored_contents(text_bytes(5000), {Method::Deflate, 9});
  Bytes second = mks::stored_contents(text_bytes(3000), {Method::Bzip2, 9});
  EXPECT_EQ(w.add_file_data(first), 0u);
  EXPECT_EQ(w.add_file_data(second), first.size());
  walk::Walk got = walk::walk_archive(w.archive());
  EXPECT_EQ(got.volume_size, first.size() + second.size());
  EXPECT_EQ(got.data.size(), got.volume_size);
  EXPECT_EQ(walk::decode_contents(Bytes(got.data.begin(), got.data.begin() + first.size())),
            text_bytes(5000));
  EXPECT_EQ(walk::decode_contents(Bytes(got.data.begin() + first.size(), got.data.end())),
            text_bytes(3000));
  EXPECT_TRUE(w.volumes().empty());
}

TEST(Container, OverriddenSizeAndOmittedEndMakeDamagedArchives) {
  mks::ArchiveWriter w;
  w.add_block(0x1438, Bytes{1});
  w.add_file_data(Bytes{1, 2, 3, 4});
  w.override_volume_size(1000);
  walk::Walk got = walk::walk_archive(w.archive());
  EXPECT_EQ(got.volume_size, 1000u);
  EXPECT_EQ(got.data.size(), 4u);  // the data itself is unchanged

  w.omit_end();
  Bytes a = w.archive();
  got = walk::walk_archive(a);
  EXPECT_FALSE(got.has_end);
  EXPECT_EQ(a.size(), 6u + 8 + 1);
  EXPECT_TRUE(w.volumes().empty());
}

TEST(Container, RawBytesAndRawHeadsAreWrittenVerbatim) {
  mks::ArchiveWriter w;
  w.add_raw_block(0x1435, 1, 0x7FFFFFFF, Bytes{1, 2});  // claims far more than it holds
  w.add_raw_bytes(Bytes{0x35, 0x14, 0x00});            // a truncated head
  w.omit_end();
  Bytes a = w.archive();
  ASSERT_EQ(a.size(), 6u + 8 + 2 + 3);
  EXPECT_EQ(walk::u32(a, 10), 0x7FFFFFFFu);
  EXPECT_EQ(walk::u16(a, 8), 1);
  EXPECT_EQ(a[16], 0x35);
}

TEST(Container, ForcedPageIsFourStoredBytes) {
  mks::ArchiveWriter w;
  w.add_forced_page(0xFFFF, 3);
  walk::Walk got = walk::walk_archive(w.archive());
  ASSERT_EQ(got.blocks.size(), 1u);
  EXPECT_EQ(got.blocks[0].id, 0x143b);
  EXPECT_EQ(got.blocks[0].flags, 0);  // read straight from the file, never compressed
  ASSERT_EQ(got.blocks[0].stored.size(), 4u);
  EXPECT_EQ(walk::u16(got.blocks[0].stored, 0), 0xFFFF);
  EXPECT_EQ(walk::u16(got.blocks[0].stored, 2), 3);
}

TEST(Container, FixedShapeBlocksGetTheirIds) {
  mks::ArchiveWriter w;
  w.add_header(mks::SetupHeader{}, {Method::Deflate, 9});
  w.add_data_set(mks::DataSetRecord{}, {Method::Bzip2, 9});
  w.add_file_list({mks::FileRecord{}}, {Method::Deflate, 9});
  w.add_module(Bytes{'M', 'Z'}, {});
  walk::Walk got = walk::walk_archive(w.archive());
  ASSERT_EQ(got.blocks.size(), 4u);
  EXPECT_EQ(got.blocks[0].id, 0x1435);
  EXPECT_EQ(got.blocks[0].payload, mks::build_header(mks::SetupHeader{}));
  EXPECT_EQ(got.blocks[1].id, 0x143e);
  EXPECT_EQ(got.blocks[1].payload, mks::build_data_set(mks::DataSetRecord{}));
  EXPECT_EQ(got.blocks[2].id, 0x143a);
  EXPECT_EQ(got.blocks[2].payload, mks::build_file_list({mks::FileRecord{}}));
  EXPECT_EQ(got.blocks[3].id, 0x1439);
}

// The derivation is part of the file format: these values must never change.
TEST(ModuleCheckWord, PinnedValues) {
  std::array<uint8_t, 10> zero{}, counting{}, ones{};
  for (int i = 0; i < 10; i++) counting[i] = static_cast<uint8_t>(i + 1);
  ones.fill(0xFF);
  EXPECT_EQ(mks::module_check_word(zero, 0), 0x3538BE3Du);
  EXPECT_EQ(mks::module_check_word(counting, 4096), 0xE4A62822u);
  EXPECT_EQ(mks::module_check_word(ones, 0x12345678), 0xB7893E3Bu);
}

TEST(ModuleCheckWord, ModuleBlockStartsWithTheWordOverCheckBytesAndImageLength) {
  std::array<uint8_t, 10> check{};
  for (int i = 0; i < 10; i++) check[i] = static_cast<uint8_t>(0x30 + i);
  Bytes dll = random_bytes(3000, 7);
  for (Compression c : {Compression{Method::Stored, 0}, Compression{Method::Deflate, 9}}) {
    mks::ArchiveWriter w;
    w.add_module(dll, check, c);
    walk::Walk got = walk::walk_archive(w.archive());
    ASSERT_EQ(got.blocks.size(), 1u);
    const Bytes& p = got.blocks[0].payload;
    ASSERT_EQ(p.size(), dll.size() + 4);
    EXPECT_EQ(walk::u32(p, 0), mks::module_check_word(check, 3000));
    EXPECT_NE(walk::u32(p, 0), mks::module_check_word(check, 3004));  // the image, not the block
    EXPECT_EQ(Bytes(p.begin() + 4, p.end()), dll);
  }
}

struct ScrambleCase {
  uint16_t id;
  uint8_t base;
};

class Scrambled : public ::testing::TestWithParam<ScrambleCase> {};

// Byte i of the payload is plain[i] ^ ((i + base) & 0xFF); 300 bytes cross the 8-bit wrap.
TEST_P(Scrambled, EachByteXoredWithPositionPlusBase) {
  const ScrambleCase& s = GetParam();
  Bytes plain = text_bytes(300);
  mks::ArchiveWriter w;
  w.add_scrambled(s.id, plain, s.base, {Method::Deflate, 9});
  walk::Walk got = walk::walk_archive(w.archive());
  ASSERT_EQ(got.blocks.size(), 1u);
  EXPECT_EQ(got.blocks[0].id, s.id);
  const Bytes& p = got.blocks[0].payload;
  ASSERT_EQ(p.size(), plain.size());
  for (size_t i = 0; i < p.size(); i++)
    ASSERT_EQ(p[i], plain[i] ^ static_cast<uint8_t>((i + s.base) & 0xFF)) << "byte " << i;
  Bytes back = p;
  mks::scramble(back, s.base);
  EXPECT_EQ(back, plain);
}

INSTANTIATE_TEST_SUITE_P(Bases, Scrambled,
                         ::testing::Values(ScrambleCase{0x1440, fmt::kScrambleBaseIni},
                                           ScrambleCase{0x1441, fmt::kScrambleBaseRegistry},
                                           ScrambleCase{0x1442, fmt::kScrambleBaseFilePatch}));

// The bases are part of the file format.
TEST(Scramble, BasesArePinned) {
  EXPECT_EQ(fmt::kScrambleBaseIni, 0x5C);
  EXPECT_EQ(fmt::kScrambleBaseRegistry, 0xA3);
  EXPECT_EQ(fmt::kScrambleBaseFilePatch, 0x37);
}

TEST(Checksum, RotateAndAdd) {
  EXPECT_EQ(mks::checksum(Bytes{}), 0u);
  EXPECT_EQ(mks::checksum(Bytes{'a', 'b', 'c'}), 0x2ABu);
  // The top bit comes round to bit 0.
  Bytes b(26, 0);  // 0x80, then 24 rotations to bit 31, then one more to bit 0
  b[0] = 0x80;
  EXPECT_EQ(mks::checksum(b), 0x1u);
}

}  // namespace

TEST(Container, UninstallerImageEndsWithAnEndHeadForTheUninstallData) {
  const Bytes program = {'M', 'Z', 0x90, 0x00, 0x03};
  const Bytes image = mks::uninstaller_image(program);
  ASSERT_EQ(image.size(), program.size() + fmt::kBlockHeadSize);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), image.begin()));
  const Bytes end_head(image.end() - fmt::kBlockHeadSize, image.end());
  EXPECT_EQ(end_head, (Bytes{0x7F, 0x7F, 0, 0, 0, 0, 0, 0}));  // id 0x7F7F, flags 0, size 0
  EXPECT_EQ(mks::uninstaller_image({}).size(), fmt::kBlockHeadSize);
}
