// Reading the file data area across data volumes.
#include "archive_fixtures.h"
#include "archive/data_stream.h"
#include "base/file_io.h"

using namespace fixture;

// Checks how volume names are formed and how read_data crosses from one data volume to the next.
// The fixture writes a setup file with two volumes, and open_data_area stores its handle in
// g_stream.archive, which is what makes later reads through it data area reads. When such a read
// outruns the current volume, the next one is opened and both the caller's handle and
// g_stream.archive are replaced.
TEST(VolumeFileName, ReplacesTheExtensionOrAppends) {
  struct Case {
    const char* path;
    uint32_t counter;
    const char* result;
  } cases[] = {
      {"C:\\setup\\setup.exe", 1, "C:\\setup\\setup.D01"},
      {"C:\\setup\\setup.D01", 2, "C:\\setup\\setup.D02"},
      {"C:\\my.setup\\setup", 1, "C:\\my.setup\\setup.D01"},
      {"setup", 12, "setup.D12"},
      {"a.b.c", 100, "a.b.D100"},
  };
  for (const Case& c : cases) {
    char path[PATH_SIZE];
    lstrcpyA(path, c.path);
    EXPECT_EQ(volume_file_name(path, c.counter), 0);
    EXPECT_STREQ(path, c.result);
  }
  char longest[PATH_SIZE];
  // With PATH_SIZE - 4 characters, the four of ".D01" would fill the buffer and leave no room for
  // the NUL, so the call must fail and keep the length.
  memset(longest, 'x', PATH_SIZE - 4);
  longest[PATH_SIZE - 4] = 0;
  EXPECT_EQ(volume_file_name(longest, 1), 1);
  EXPECT_EQ(strlen(longest), PATH_SIZE - 4u);
}

class DataStreamTest : public ArchiveTest {
 protected:
  // A setup file whose 100 data bytes are split 30 | 40 | 30 over the file and two volumes.
  std::string path;
  Bytes data;
  void SetUp() override {
    ArchiveTest::SetUp();
    // Byte i holds i, so a byte skipped or repeated at a volume boundary shows up in the
    // comparison.
    for (int i = 0; i < 100; i++) data.push_back(static_cast<uint8_t>(i));
    mks::ArchiveWriter w = minimal();
    w.add_file_data(data);
    w.set_volume_sizes(30, 40);
    path = write("volumes.exe", w);
    ASSERT_EQ(load(path), 1);
  }
  void TearDown() override {
    // read_data may have replaced the handle first opened, so the one in g_stream is closed.
    file_close(g_stream.archive);
    g_stream.archive = INVALID_HANDLE_VALUE;
    ArchiveTest::TearDown();
  }
  // As the installation's preparation opens the data area: volume 0, after its size word.
  HANDLE open_data_area() {
    HANDLE h = file_open(g_run.archive_path, FILE_READ);
    file_seek_from_start(h, g_stream.data_area_position + 4);
    g_stream.archive = h;
    g_stream.volume_counter = 0;
    return h;
  }
};

TEST_F(DataStreamTest, ReadRunsOnIntoTheNextVolumes) {
  EXPECT_EQ(g_stream.volume_data_size, 30u);
  HANDLE h = open_data_area();
  Bytes got(100);
  ASSERT_EQ(read_data(&h, got.data(), 25), 0);
  EXPECT_EQ(h, g_stream.archive);
  // Volume 0 has 5 bytes left, so the 75 are made of 5 + 40 + 30.
  ASSERT_EQ(read_data(&h, got.data() + 25, 75), 0);  // through volume 1 into volume 2
  EXPECT_EQ(got, data);
  EXPECT_EQ(h, g_stream.archive);
  EXPECT_EQ(g_stream.volume_counter, 2u);
  EXPECT_EQ(g_stream.earlier_volumes, 70u);
  EXPECT_EQ(g_stream.remaining, 0u);
  EXPECT_EQ(std::string(g_run.archive_path), mks::volume_path(path, 2));
  uint8_t more;
  EXPECT_EQ(read_data(&h, &more, 1), 1);  // no volume 3
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

TEST_F(DataStreamTest, MissingOrEmptyVolumeFailsTheRead) {
  DeleteFileA(mks::volume_path(path, 1).c_str());
  HANDLE h = open_data_area();
  // One byte more than the 30 in volume 0 forces the move to volume 1.
  Bytes got(31);
  EXPECT_EQ(read_data(&h, got.data(), 31), 1);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);

  write_bytes(mks::volume_path(path, 1), {1, 2});  // too short for its size word
  // Moving to a volume changes archive_path and the counters, while open_data_area resets only
  // volume_counter, so the rest is restored by hand.
  lstrcpynA(g_run.archive_path, path.c_str(), PATH_SIZE);
  g_stream.earlier_volumes = 0;
  g_stream.volume_data_size = g_stream.remaining = 30;
  h = open_data_area();
  EXPECT_EQ(read_data(&h, got.data(), 31), 1);
}

TEST_F(DataStreamTest, OtherHandlesAreReadPlainly) {
  HANDLE plain = file_open(path.c_str(), FILE_READ);
  uint8_t mz[2];
  EXPECT_EQ(read_data(&plain, mz, 2), 0);
  EXPECT_EQ(mz[0], 'M');
  EXPECT_EQ(g_stream.volume_counter, 0u);
  file_seek_from_end(plain, 0);
  EXPECT_EQ(read_data(&plain, mz, 1), 1);
  file_close(plain);
}
