// The file data area and its data volumes, the volume file names, and the setup file: stub
// padded to the marker offset, found again by the reader's find window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "archive_walk.h"
#include "archive_writer.h"

namespace {

using mks::Bytes;
using mks::Method;

Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// The file data area as the reader sees it: volume 0's data after the size word, then each
// further volume's data after its own size word.
Bytes joined_area(const mks::ArchiveWriter& w, std::vector<uint32_t>* sizes) {
  walk::Walk got = walk::walk_archive(w.archive());
  EXPECT_EQ(got.volume_size, got.data.size());
  sizes->push_back(got.volume_size);
  Bytes area = got.data;
  for (const Bytes& v : w.volumes()) {
    uint32_t n = walk::u32(v, 0);
    EXPECT_EQ(n + 4u, v.size());
    sizes->push_back(n);
    area.insert(area.end(), v.begin() + 4, v.end());
  }
  return area;
}

struct SplitCase {
  uint32_t first, each;
  uint32_t total;
  std::vector<uint32_t> sizes;  // data bytes of volume 0, 1, ...
};

class VolumeSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(VolumeSplit, VolumesHoldTheAreaInOrder) {
  const SplitCase& c = GetParam();
  mks::ArchiveWriter w;
  Bytes data = random_bytes(c.total, 5);
  w.add_file_data(data);
  w.set_volume_sizes(c.first, c.each);
  std::vector<uint32_t> sizes;
  EXPECT_EQ(joined_area(w, &sizes), data);
  EXPECT_EQ(sizes, c.sizes);
  EXPECT_EQ(w.first_volume_data_size(), c.sizes[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VolumeSplit,
    ::testing::Values(SplitCase{0, 0, 1000, {1000}},               // no split
                      SplitCase{400, 300, 1000, {400, 300, 300}},   // exact fit, no empty tail
                      SplitCase{400, 250, 1000, {400, 250, 250, 100}},
                      SplitCase{400, 0, 1000, {400, 600}},          // the rest in one volume
                      SplitCase{0, 500, 1000, {0, 500, 500}},       // volume 0 holds no data
                      SplitCase{2000, 100, 1000, {1000}},           // all fits in volume 0
                      SplitCase{1000, 100, 1000, {1000}}));

// A file whose stored contents start 10 bytes before the end of volume 0 continues in volume 1
// after its size word; its data position still counts over the whole area.
TEST(Volumes, StoredContentsCrossTheBoundary) {
  mks::ArchiveWriter w;
  Bytes a = mks::stored_contents(random_bytes(500, 1), {Method::Deflate, 9});
  Bytes plain(20000, 'z');
  Bytes b = mks::stored_contents(plain, {Method::Bzip2, 9});
  ASSERT_GT(b.size(), 10u);
  uint32_t pa = w.add_file_data(a);
  uint32_t pb = w.add_file_data(b);
  EXPECT_EQ(pa, 0u);
  EXPECT_EQ(pb, a.size());
  w.set_volume_sizes(pb + 10, 0);

  walk::Walk got = walk::walk_archive(w.archive());
  ASSERT_EQ(got.volume_size, pb + 10);
  std::vector<Bytes> vols = w.volumes();
  ASSERT_EQ(vols.size(), 1u);
  Bytes joined(got.data.begin() + pb, got.data.end());
  joined.insert(joined.end(), vols[0].begin() + 4, vols[0].end());
  EXPECT_EQ(joined.size(), b.size());
  EXPECT_EQ(joined[0], 2);  // the method byte is in volume 0
  EXPECT_EQ(walk::decode_contents(joined), plain);
}

TEST(Volumes, StoredContentsNeedAMethod) {
  EXPECT_THROW(mks::stored_contents(Bytes{1}, {Method::Stored, 0}), std::invalid_argument);
  EXPECT_EQ(mks::stored_contents(Bytes{}, {Method::Deflate, 9})[0], 1);
  EXPECT_EQ(walk::decode_contents(mks::stored_contents(Bytes{}, {Method::Bzip2, 9})), Bytes{});
}

TEST(Volumes, VolumePathReplacesTheExtension) {
  struct Case {
    const char* setup;
    int n;
    const char* want;
  };
  const Case cases[] = {
      {"setup.exe", 1, "setup.D01"},
      {"dir/setup.exe", 2, "dir/setup.D02"},
      {"C:\\Media\\SETUP.EXE", 12, "C:\\Media\\SETUP.D12"},
      {"setup", 1, "setup.D01"},                        // no extension: appended
      {"dir.v2/setup", 3, "dir.v2/setup.D03"},          // the dot is in a folder name
      {"C:\\dir.v2\\setup", 3, "C:\\dir.v2\\setup.D03"},
      {"a.b.exe", 1, "a.b.D01"},                        // the last dot counts
      {"setup.exe", 100, "setup.D100"},
  };
  for (const Case& c : cases) EXPECT_EQ(mks::volume_path(c.setup, c.n), c.want) << c.setup;
  EXPECT_THROW(mks::volume_path("setup.exe", 0), std::invalid_argument);
}

// ---- The setup file ----

TEST(AppendArchive, PadsTheStubWithZerosToTheMarkerOffset) {
  Bytes stub = random_bytes(5000, 9);
  mks::ArchiveWriter w;
  w.add_block(0x1438, Bytes{'T'});
  Bytes archive = w.archive();
  for (uint32_t offset : {0x30000u, 5000u, 5001u, 1020u + 4096}) {
    SCOPED_TRACE(offset);
    Bytes file = mks::append_archive(stub, archive, offset);
    ASSERT_EQ(file.size(), offset + archive.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 5000), stub);
    for (size_t i = 5000; i < offset; i++) ASSERT_EQ(file[i], 0) << i;
    EXPECT_EQ(Bytes(file.begin() + offset, file.end()), archive);
    EXPECT_EQ(walk::find_marker(file), static_cast<long>(offset));
  }
}

TEST(AppendArchive, DefaultOffsetIs0x30000) {
  Bytes file = mks::append_archive(Bytes(100, 1), mks::ArchiveWriter().archive());
  EXPECT_EQ(walk::find_marker(file), 0x30000);
  EXPECT_EQ(walk::walk_setup(file).has_end, true);
}

TEST(AppendArchive, StubLargerThanTheOffsetIsAnError) {
  Bytes archive = mks::ArchiveWriter().archive();
  EXPECT_THROW(mks::append_archive(Bytes(0x30001, 0), archive), std::runtime_error);
  EXPECT_THROW(mks::append_archive(Bytes(2000, 0), archive, 1999), std::runtime_error);
  EXPECT_NO_THROW(mks::append_archive(Bytes(2000, 0), archive, 2000));
}

// Where the reader's find window finds a marker the writer put at a given offset.
TEST(FindWindow, MarkerInsideAndOutsideTheWindow) {
  struct Case {
    uint32_t offset;
    bool found;
  };
  const Case cases[] = {
      {1020, true},  {1019, false},  // the search starts at 1020
      {0x30000, true},               // 196,608: the usual place
      {200000 - 6, true},            // the marker's last byte is the window's last
      {200000 - 5, false},           // one byte sticks out
      {250000, false},
  };
  Bytes archive = mks::ArchiveWriter().archive();
  for (const Case& c : cases) {
    Bytes file = mks::append_archive(Bytes{}, archive, c.offset);
    file.resize(file.size() + 300000, 0);  // long file: the window is full size
    EXPECT_EQ(walk::find_marker(file) >= 0, c.found) << c.offset;
  }
  // A file shorter than the window is scanned as far as it goes.
  Bytes small = mks::append_archive(Bytes{}, archive, 1500);
  EXPECT_EQ(walk::find_marker(small), 1500);
}

TEST(WriteSetup, WritesTheSetupFileAndItsVolumes) {
  char dir_template[] = "/tmp/writer_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string path = dir + "/setup.exe";

  mks::ArchiveWriter w;
  w.add_header(mks::SetupHeader{}, {Method::Deflate, 9});
  Bytes data = random_bytes(2500, 4);
  w.add_file_data(data);
  w.set_volume_sizes(1000, 1000);
  Bytes stub(3000, 0x4D);
  mks::write_setup(path, stub, w, 4096);

  Bytes file = mks::read_file(path);
  EXPECT_EQ(file, mks::append_archive(stub, w.archive(), 4096));
  walk::Walk got = walk::walk_setup(file);
  EXPECT_EQ(got.volume_size, 1000u);
  Bytes area = got.data;
  for (int n = 1; n <= 2; n++) {
    Bytes v = mks::read_file(dir + "/setup.D0" + std::to_string(n));
    EXPECT_EQ(walk::u32(v, 0), n == 1 ? 1000u : 500u);
    area.insert(area.end(), v.begin() + 4, v.end());
  }
  EXPECT_EQ(area, data);
  EXPECT_THROW(mks::read_file(dir + "/setup.D03"), std::runtime_error);
  EXPECT_THROW(mks::write_file(dir + "/no/such/dir/x", data), std::runtime_error);

  for (const char* name : {"/setup.exe", "/setup.D01", "/setup.D02"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace
