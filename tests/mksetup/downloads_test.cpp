// Downloaded files on the writing side: the SHA-256 of the digest block (known answers and the
// system's sha256sum), the block's layout, and the published N.bin files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "downloads.h"
#include "sha256.h"
#include "format/bytes.h"

namespace {

using mks::Bytes;

std::string hex(const std::array<uint8_t, 32>& d) {
  std::string s;
  // Two digits and the closing NUL. The format pads with a zero, so 10 becomes "0a" and the text
  // has 64 characters.
  char b[3];
  for (uint8_t x : d) snprintf(b, sizeof b, "%02x", x), s += b;
  return s;
}

// Takes the characters without a closing NUL, which would change digests and sizes.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Sha256, KnownAnswersAcrossPaddingBoundaries) {
  struct Case {
    Bytes data;
    const char* digest;
  } cases[] = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),  // 56 bytes: two tail blocks
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {Bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(mks::sha256(c.data)), c.digest) << c.data.size();
}

TEST(Sha256, MatchesTheSystemToolOnEveryLengthAroundABlock) {
  if (std::system("sha256sum --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sha256sum";
  std::mt19937 rng(5);
  // The process id keeps test runs going on at the same time from sharing the file.
  std::string path = "/tmp/sha_case_" + std::to_string(getpid());
  // Padding adds at least 9 bytes: one marker byte and an 8-byte length. So 55 and 119 just fill
  // one and two blocks of 64, while 63 and 120 spill into one more. 4099 is 64 blocks and 3 bytes.
  for (size_t n : {55u, 63u, 64u, 65u, 119u, 120u, 128u, 4099u}) {
    Bytes data(n);
    for (auto& x : data) x = (uint8_t)rng();
    mks::write_file(path, data);
    FILE* p = popen(("sha256sum " + path).c_str(), "r");
    char line[100] = {};
    ASSERT_TRUE(p && fgets(line, sizeof line, p));
    pclose(p);
    // The tool prints 64 hex digits and then the file name; only the digits are compared.
    EXPECT_EQ(hex(mks::sha256(data)), std::string(line, 64)) << n;
  }
  std::remove(path.c_str());
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  Bytes data(5000);
  std::mt19937 rng(9);
  for (auto& x : data) x = (uint8_t)rng();
  const std::string whole = hex(mks::sha256(data));
  // Sizes below, at and above one block exercise the bytes kept between updates. 4999 leaves a
  // last piece of one byte, and 55 leaves one of 50.
  for (size_t piece : {1u, 55u, 63u, 64u, 65u, 128u, 4999u}) {
    mks::Sha256 h;
    for (size_t at = 0; at < data.size(); at += piece)
      h.update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(hex(h.finish()), whole) << piece;
  }
}

TEST(DownloadDigests, BlockListsEveryNumberWithItsDigestAndRefusesDuplicates) {
  std::vector<mks::DownloadFile> files = {{57, text("one")}, {-3, text("two")}};
  Bytes block = mks::build_download_digests(files);
  // A 4-byte count, then 36 bytes for each file: its signed number and the 32-byte digest. The
  // second entry therefore starts at 40 and its digest at 44.
  ASSERT_EQ(block.size(), 4u + 2 * 36);
  EXPECT_EQ(fmt::get_u32(block.data()), 2u);
  EXPECT_EQ(fmt::get_i32(block.data() + 4), 57);
  EXPECT_EQ(fmt::get_i32(block.data() + 40), -3);
  auto d = mks::sha256(text("two"));
  EXPECT_TRUE(std::equal(d.begin(), d.end(), block.begin() + 44));
  // The number alone makes a duplicate; the different contents do not help.
  files.push_back({57, text("three")});
  EXPECT_THROW(mks::build_download_digests(files), std::invalid_argument);
}

TEST(DownloadFiles, PublishWritesTheFilesTheBaseAndTheBlock) {
  std::string folder = "/tmp/dl_publish_" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  mks::FileRecord r = mks::download_record({}, 57, text("stored bytes"));
  EXPECT_TRUE(r.flags & fmt::FF_DOWNLOAD);
  // For a downloaded file this field holds the file's number, not a position in the archive.
  EXPECT_EQ(r.data_position, 57);
  EXPECT_EQ(r.stored_size, 12u);
  mks::SetupHeader h;
  mks::ArchiveWriter w;
  // The pkg folder does not exist yet, so publishing has to create it. The file name is the last
  // part of the address, data_, then the number and .bin.
  mks::publish_downloads(folder + "/pkg", "http://127.0.0.1/pkg/data_", {{57, text("stored bytes")}}, h, w);
  EXPECT_EQ(mks::read_file(folder + "/pkg/data_57.bin"), text("stored bytes"));
  EXPECT_EQ(h.download_base, "http://127.0.0.1/pkg/data_");
  // The prefix is what follows the last slash or backslash, so an address ending in a slash gives
  // none.
  EXPECT_EQ(mks::download_name_prefix("file:///D:/dist/"), "");
  EXPECT_EQ(mks::download_name_prefix("C:\\dist\\v2_"), "v2_");
  Bytes archive = w.archive();
  // The block sits behind the marker: its head names 0x1447.
  ASSERT_GE(archive.size(), 6u + 8);
  EXPECT_EQ(fmt::get_u16(archive.data() + 6), fmt::BLK_DOWNLOAD_DIGESTS);
  std::filesystem::remove_all(folder);
}

}  // namespace
