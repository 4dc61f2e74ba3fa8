// Downloads under Wine: addresses and local names, file:// and local-path transfers into a new
// download folder, a planted folder never used, verification by size and SHA-256 digest
// (mismatch: 16 with the address), the second request served from the fetched file, and the
// removal of the folder at the end.
#include <cstring>

#include "archive/file_digest.h"
#include "download/digest.h"
#include "download_fixture.h"

namespace {

using dl::Bytes;
using dl::Download;
using dl::DownloadTest;

// ---- Pure pieces -------------------------------------------------------------------------------

TEST(DownloadNames, AddressesLocalPathsAndFileAddresses) {
  char out[64];
  EXPECT_EQ(download_address(out, sizeof out, "http://host/pkg/data_", 57), 1);
  EXPECT_STREQ(out, "http://host/pkg/data_57.bin");
  // A null base counts as an empty one, and a negative number keeps its sign in the name.
  EXPECT_EQ(download_address(out, sizeof out, 0, -2), 1);
  EXPECT_STREQ(out, "-2.bin");
  EXPECT_EQ(download_address(out, 12, "http://host/", 5), 0);
  EXPECT_STREQ(out, "http://host");

  // Rows with ok 0 hold an empty path that is not compared, because the output is checked only
  // when the call returns 1. Accepted rows come back with backslashes throughout, whatever mix of
  // slashes went in, and the drive letter keeps its case.
  struct Case {
    const char* address;
    int ok;
    const char* path;
  } cases[] = {
      {"file:///D:/dist/57.bin", 1, "D:\\dist\\57.bin"},
      {"FILE://C:\\dist/1.bin", 1, "C:\\dist\\1.bin"},
      {"file://localhost/E:/a/b.bin", 1, "E:\\a\\b.bin"},
      {"file://server/share/1.bin", 0, ""},
      {"file://:/x", 0, ""},
      {"file:/", 0, ""},
      {"C:\\dist\\57.bin", 1, "C:\\dist\\57.bin"},
      {"c:/dist/57.bin", 1, "c:\\dist\\57.bin"},
      {"\\\\server\\share\\57.bin", 1, "\\\\server\\share\\57.bin"},
      {"http://host/57.bin", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    char path[PATH_SIZE];
    EXPECT_EQ(file_address_path(c.address, path), c.ok) << c.address;
    if (c.ok) EXPECT_STREQ(path, c.path) << c.address;
  }
  // The prefix matches in any letter case but needs both slashes, so "file:" alone is refused.
  EXPECT_EQ(is_file_address("File://x"), 1);
  EXPECT_EQ(is_file_address("file:"), 0);
  // A drive letter and colon without a slash after them do not make a local path.
  EXPECT_EQ(is_local_path("C:"), 0);
  EXPECT_EQ(is_local_path("http://x"), 0);
}

TEST(DownloadDigests, FindsListedNumbersAndRefusesMalformedBlocks) {
  // Two entries: 57 with the digest of the bytes 1, 2 and -1 with the digest of the byte 3. The
  // negative number shows that numbers are matched as signed values.
  Bytes block = mks::build_download_digests({{57, {1, 2}}, {-1, {3}}});
  auto d57 = mks::sha256({1, 2});
  const uint8_t* found = find_numbered_digest(block.data(), (uint32_t)block.size(), 57);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(memcmp(found, d57.data(), 32), 0);
  EXPECT_NE(find_numbered_digest(block.data(), (uint32_t)block.size(), -1), nullptr);
  EXPECT_EQ(find_numbered_digest(block.data(), (uint32_t)block.size(), 58), nullptr);
  // A count larger than the block holds, a block cut inside an entry, no block.
  Bytes lying = block;
  // The block starts with its entry count, low byte first. Raising it from 2 to 3 leaves the entry
  // for 57 intact, yet the lookup must fail: a count that does not fit the size spoils the whole
  // block.
  lying[0] = 3;
  EXPECT_EQ(find_numbered_digest(lying.data(), (uint32_t)lying.size(), 57), nullptr);
  EXPECT_EQ(find_numbered_digest(block.data(), (uint32_t)block.size() - 1, 57), nullptr);
  // Three bytes are too short even for the four-byte count.
  EXPECT_EQ(find_numbered_digest(block.data(), 3, 57), nullptr);
  EXPECT_EQ(find_numbered_digest(nullptr, 0, 57), nullptr);
  // With a count of 0xFFFFFFFF, the count times the entry size no longer fits in 32 bits. A size
  // check made with the wrapped product could pass, so this guards the arithmetic of the lookup.
  lying[0] = 0xFF, lying[1] = 0xFF, lying[2] = 0xFF, lying[3] = 0xFF;
  EXPECT_EQ(find_numbered_digest(lying.data(), (uint32_t)lying.size(), 57), nullptr);
}

// The progress callback takes no argument, so it can report only through a static. Set it to 0
// before each use.
static int g_chunks;
static void count_chunk() { g_chunks++; }

TEST(DownloadDigests, SystemProviderComputesSha256) {
  std::string path = temp_path("dl_hash.bin");
  Bytes data(150000);  // two whole 64 KiB chunks and a part
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 31);
  write_bytes(path, data);
  HANDLE f = file_open(path.c_str(), FILE_READ);
  uint8_t digest[32];
  g_chunks = 0;
  ASSERT_EQ(file_sha256(f, digest, count_chunk), 1);
  // 150000 = 2 * 65536 + 18928, so the callback runs three times; the partial chunk counts too.
  EXPECT_EQ(g_chunks, 3);
  file_close(f);
  DeleteFileA(path.c_str());
  auto expected = mks::sha256(data);
  EXPECT_EQ(memcmp(digest, expected.data(), 32), 0);
}

// ---- Fetching ------------------------------------------------------------------------------------

TEST_F(DownloadTest, FileAddressAndLocalPathAreCopiedIntoANewFolder) {
  Download x{57, dl::stored_of(5000, 1)};
  publish(x);
  for (std::string base : {file_base(), source_ + "\\"}) {
    SCOPED_TRACE(base);
    load(base, {x}, true);
    // 20 and 60 are the bounds of this file's share of the progress bar, so a finished fetch
    // leaves the percentage at 60.
    HANDLE f = fetch_download(record(0), 20, 60);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << g_run.context.error_state << " " << error_name();
    EXPECT_EQ(dl::handle_bytes(f), x.stored);
    file_close(f);
    EXPECT_EQ(g_progress.percentage, 60u);
    EXPECT_EQ(std::string(g_download_folder), dl::download_folder(1));
    EXPECT_EQ(dl::file_bytes(dl::download_folder(1) + "\\57.bin"), x.stored);
    remove_download_folder();
    release_archive();
    EXPECT_FALSE(dl::exists(dl::download_folder(1)));
  }
}

TEST_F(DownloadTest, ASecondRequestOpensTheFetchedFileAgain) {
  Download x{3, dl::stored_of(800, 2)};
  publish(x);
  load(file_base(), {x}, true);
  // Only the handle is closed here. The fetched file stays in the download folder, where the
  // second request finds it.
  file_close(fetch_download(record(0), 0, 50));
  DeleteFileA((source_ + "\\3.bin").c_str());  // the source is gone: no second copy possible
  HANDLE f = fetch_download(record(0), 50, 100);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(dl::handle_bytes(f), x.stored);
  file_close(f);
}

TEST_F(DownloadTest, PlantedFoldersAreNeverUsed) {
  Download x{57, dl::stored_of(3000, 3)};
  publish(x);
  // Someone made qvtmp1 with a file of the right name and size, and qvtmp2.
  ASSERT_TRUE(CreateDirectoryA(dl::download_folder(1).c_str(), 0));
  ASSERT_TRUE(CreateDirectoryA(dl::download_folder(2).c_str(), 0));
  // The planted file has the right size, so a size check could not tell it from the real one. Only
  // its bytes, all 0x5A, differ.
  Bytes planted(x.stored.size(), 0x5A);
  write_bytes(dl::download_folder(1) + "\\57.bin", planted);
  // Loaded without digests, so no digest check can reject the planted file: the test passes only
  // if the folder itself is avoided.
  load(file_base(), {x}, false);
  HANDLE f = fetch_download(record(0), 0, 100);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(dl::handle_bytes(f), x.stored);
  file_close(f);
  // Names 1 and 2 are taken, so the new folder gets number 3.
  EXPECT_EQ(std::string(g_download_folder), dl::download_folder(3));
  EXPECT_EQ(dl::file_bytes(dl::download_folder(1) + "\\57.bin"), planted);
  remove_download_folder();
  EXPECT_TRUE(dl::exists(dl::download_folder(1) + "\\57.bin"));  // not ours: left alone
  EXPECT_FALSE(dl::exists(dl::download_folder(3)));
}

TEST_F(DownloadTest, ContentsThatFailVerificationAreError16WithTheAddress) {
  Download good{57, dl::stored_of(4000, 4)};
  Bytes truncated(good.stored.begin(), good.stored.end() - 10);
  Bytes changed = good.stored;
  // One flipped bit keeps the size, so only the digest can tell these contents from the good ones.
  changed[100] ^= 1;
  struct Case {
    const char* name;
    Bytes published;
    bool digests;
    std::vector<Download> listed;  // digest block contents (empty: the good contents)
  } cases[] = {
      {"truncated file", truncated, false, {}},
      {"longer file", [&] { Bytes b = good.stored; b.push_back(0); return b; }(), false, {}},
      {"same size, other bytes, digest listed", changed, true, {}},
      {"digest of other contents", good.stored, true, {{57, changed}}},
      {"number missing from the digest block", good.stored, true, {{58, good.stored}}},
  };
  // The setup file lists the good contents in each round while the source folder holds the case's
  // own. In the last case the block exists but lacks 57: an unlisted number is refused, not
  // accepted unchecked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(source_ + "\\57.bin", c.published);
    load(file_base(), {good}, c.digests, c.listed);
    // Cleared so that the 16 checked below comes from this round's fetch.
    g_run.context.error_state = 0;
    EXPECT_EQ(fetch_download(record(0), 0, 100), INVALID_HANDLE_VALUE);
    EXPECT_EQ(g_run.context.error_state, 16u);
    EXPECT_EQ(error_name(), file_base() + "57.bin");
    EXPECT_FALSE(dl::exists(dl::download_folder(1) + "\\57.bin"));  // nothing left to reuse
    remove_download_folder();
    release_archive();
  }
  // Without the block, contents of the right size are taken; the size and checksum of the
  // installed file are checked again when it is extracted.
  write_bytes(source_ + "\\57.bin", changed);
  load(file_base(), {good}, false);
  HANDLE f = fetch_download(record(0), 0, 100);
  EXPECT_NE(f, INVALID_HANDLE_VALUE);
  file_close(f);
}

TEST_F(DownloadTest, AddressesThatCannotBeFetchedAreError16) {
  Download x{9, dl::stored_of(100, 5)};
  struct Case {
    std::string base;
    std::string expected_name;
  } cases[] = {
      {file_base(), file_base() + "9.bin"},  // not published
      {"file://server/share/", "file://server/share/9.bin"},
      {source_ + "\\missing\\", source_ + "\\missing\\9.bin"},
      {"http://127.0.0.1:1/pkg/", "http://127.0.0.1:1/pkg/9.bin"},  // nobody listens there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    load(c.base, {x}, true);
    g_run.context.error_state = 0;
    EXPECT_EQ(fetch_download(record(0), 0, 100), INVALID_HANDLE_VALUE);
    EXPECT_EQ(g_run.context.error_state, 16u);
    EXPECT_EQ(error_name(), c.expected_name);
    release_archive();
  }
}

TEST_F(DownloadTest, WhenEveryFolderNameIsTakenTheFetchFailsWith17) {
  Download x{1, dl::stored_of(100, 6)};
  publish(x);
  load(file_base(), {x}, false);
  // Takes the numbers 1 to 998. The error then names the last one, 998, and no download folder is
  // recorded.
  for (int i = 1; i <= 998; i++) CreateDirectoryA(dl::download_folder(i).c_str(), 0);
  EXPECT_EQ(fetch_download(record(0), 0, 100), INVALID_HANDLE_VALUE);
  EXPECT_EQ(g_run.context.error_state, 17u);
  EXPECT_EQ(error_name(), dl::download_folder(998));
  EXPECT_EQ(g_download_folder, nullptr);
  // TearDown clears only the numbers 1 to 6, so the rest must be removed here or later runs would
  // find them taken.
  for (int i = 1; i <= 998; i++) RemoveDirectoryA(dl::download_folder(i).c_str());
}

TEST_F(DownloadTest, RemovalLeavesAFolderThatHoldsOtherFiles) {
  Download x{1, dl::stored_of(100, 6)}, y{2, dl::stored_of(200, 7)};
  publish(x);
  publish(y);
  load(file_base(), {x, y}, true);
  file_close(fetch_download(record(0), 0, 50));
  file_close(fetch_download(record(1), 50, 100));
  // The name is copied first because the removal sets g_download_folder to null.
  std::string folder = g_download_folder;
  // Windows removes only empty folders, so this extra file keeps the folder in place after both
  // downloads are deleted.
  write_bytes(folder + "\\notes.txt", {'x'});
  remove_download_folder();
  EXPECT_EQ(g_download_folder, nullptr);
  EXPECT_FALSE(dl::exists(folder + "\\1.bin"));
  EXPECT_FALSE(dl::exists(folder + "\\2.bin"));
  EXPECT_TRUE(dl::exists(folder + "\\notes.txt"));
  remove_download_folder();  // a second call does nothing
}

TEST_F(DownloadTest, ListKeepsEachRecordOnceAndCountsItsBytes) {
  Download x{1, dl::stored_of(100, 6)}, y{2, dl::stored_of(300, 7)};
  load(file_base(), {x, y}, false);
  g_downloads = DownloadList();
  add_download(record(0));
  add_download(record(1));
  // The first record is added a second time. The total must still be the two stored sizes, and the
  // walk below must return each record once, in the order added, then null.
  add_download(record(0));
  EXPECT_EQ(g_downloads.total, x.stored.size() + y.stored.size());
  ASSERT_EQ(rewind_downloads(), 1);
  EXPECT_EQ(next_download(), record(0));
  EXPECT_EQ(next_download(), record(1));
  EXPECT_EQ(next_download(), nullptr);
  // Frees the entries before the list is reset, since the reset drops the pointer to them.
  release(&g_downloads.entries);
  g_downloads = DownloadList();
}

}  // namespace
