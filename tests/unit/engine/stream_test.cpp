// Streaming extraction of stored contents and positioning across data volumes: decoders fed
// from the archive in chunks into files, damaged streams, volume crossings, missing
// and damaged volumes and the disk request of relaunched copies.
#include "engine_fixture.h"
#include "downloads.h"
#include "volume_digests.h"

using namespace engine_fixture;

class Stream : public EngineTest {
 protected:
  // A setup file whose file data area holds the given stored contents, one after the other.
  std::vector<uint32_t> positions_;
  // digests: the block the archive carries for its volumes (none: no block).
  void write_data(const std::vector<Bytes>& stored, uint32_t first_volume = 0, uint32_t volume = 0,
                  const Bytes* digests = 0) {
    mks::ArchiveWriter w = start_writer();
    for (const Bytes& s : stored) positions_.push_back(w.add_file_data(s));
    if (first_volume || volume) w.set_volume_sizes(first_volume, volume);
    if (digests) w.add_block(fmt::BLK_VOLUME_DIGESTS, *digests);
    finish_setup(w);
    open_data_area();
  }
  // As preparation leaves it: the setup file open at the first data byte.
  void open_data_area() {
    lstrcpynA(g_run.archive_path, setup_.c_str(), PATH_SIZE);
    file_close(g_stream.archive);
    g_stream.archive = file_open(g_run.archive_path, FILE_READ);
    ASSERT_NE(g_stream.archive, INVALID_HANDLE_VALUE);
    uint8_t size_word[4];
    file_seek_from_start(g_stream.archive, g_stream.data_area_position);
    ASSERT_EQ(file_read(g_stream.archive, size_word, 4), 0);
    g_stream.volume_counter = 0;
    g_stream.earlier_volumes = 0;
    g_stream.volume_data_size = g_stream.remaining = fmt::get_u32(size_word);
  }
  // Extracts the stored contents at position into out.bin, writing at most limit_ bytes;
  // returns the result.
  uint32_t limit_ = 0xFFFFFFFFu;
  int extract(uint32_t position, uint32_t stored, Bytes* written, uint32_t* count = 0, uint32_t* sum = 0) {
    std::string out = root_ + "\\out.bin";
    HANDLE output = CreateFileA(out.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    int rc = seek_data(position);
    EXPECT_EQ(rc, 0);
    HANDLE holder = g_stream.archive;
    uint32_t c = 0, s = 0;
    rc = extract_to_file(output, &holder, stored, limit_, &c, &s);
    CloseHandle(output);
    if (count) *count = c;
    if (sum) *sum = s;
    if (written) *written = read_file(out);
    return rc;
  }
};

TEST_F(Stream, DeflateAndBzip2DecodeWholeFilesWithCountAndChecksum) {
  const Bytes data = sample_bytes(300000);  // many input chunks and output buffers
  const Bytes empty;
  const std::vector<Bytes> stored = {mks::stored_contents(data, kDeflate), mks::stored_contents(data, kBzip2),
                                     mks::stored_contents(empty, kDeflate), Bytes{fmt::kMethodDeflate}};
  write_data(stored);
  for (size_t i = 0; i < stored.size(); i++) {
    SCOPED_TRACE(i);
    Bytes written;
    uint32_t count = 7, sum = 7;
    EXPECT_EQ(extract(positions_[i], (uint32_t)stored[i].size(), &written, &count, &sum), EXTRACT_OK);
    const Bytes& expected = i < 2 ? data : empty;  // stored size 1 (method byte only): empty file
    EXPECT_EQ(written, expected);
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(sum, mks::checksum(expected));
  }
  EXPECT_EQ(g_archive.decompression_status, 0u);
}

TEST_F(Stream, DamagedStreamsEndWithAStatusInsteadOfLooping) {
  const Bytes data = sample_bytes(50000);
  Bytes deflate = mks::stored_contents(data, kDeflate), bzip2 = mks::stored_contents(data, kBzip2);
  Bytes deflate_cut(deflate.begin(), deflate.begin() + deflate.size() / 2);
  Bytes bzip2_cut(bzip2.begin(), bzip2.begin() + bzip2.size() / 2);
  Bytes deflate_bad = deflate, bzip2_bad = bzip2;
  for (size_t i = 3; i < 40; i++) deflate_bad[i] ^= 0x5A;
  for (size_t i = 12; i < 40; i++) bzip2_bad[i] ^= 0x5A;
  Bytes method3 = deflate;
  method3[0] = 3;
  // The stream's Adler-32 trailer is read but not compared: the record's size and checksum,
  // which the caller checks, vouch for the contents. A trailer cut off still ends the decode.
  Bytes deflate_no_trailer(deflate.begin(), deflate.end() - 4), deflate_other_trailer = deflate;
  deflate_other_trailer.back() ^= 0xFF;
  struct Case {
    const char* name;
    Bytes stored;
    int result;
    uint32_t status_class;  // 0: no status expected
  } cases[] = {
      {"deflate cut short", deflate_cut, EXTRACT_BAD_DATA, STATUS_EXTRACT_INFLATE | 0xFB},  // Z_BUF_ERROR
      {"bzip2 cut short", bzip2_cut, EXTRACT_BAD_DATA, STATUS_EXTRACT_BZIP2 | 0xF9},        // BZ_UNEXPECTED_EOF
      {"deflate corrupt", deflate_bad, EXTRACT_BAD_DATA, STATUS_EXTRACT_INFLATE},
      {"bzip2 corrupt", bzip2_bad, EXTRACT_BAD_DATA, STATUS_EXTRACT_BZIP2},
      {"method byte 3", method3, EXTRACT_BAD_DATA, 0},
      {"deflate without its trailer", deflate_no_trailer, EXTRACT_BAD_DATA, STATUS_EXTRACT_INFLATE | 0xFB},
      {"deflate with another trailer", deflate_other_trailer, EXTRACT_OK, 0},
  };
  std::vector<Bytes> stored;
  for (const Case& c : cases) stored.push_back(c.stored);
  write_data(stored);
  for (size_t i = 0; i < stored.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    g_archive.decompression_status = 0;
    EXPECT_EQ(extract(positions_[i], (uint32_t)c.stored.size(), 0), c.result);
    if (c.status_class & 0xFF)
      EXPECT_EQ(g_archive.decompression_status, c.status_class);
    else if (c.status_class)
      EXPECT_EQ(g_archive.decompression_status & 0xFF00, c.status_class);
    else
      EXPECT_EQ(g_archive.decompression_status, 0u);
  }
}

// The decoders are kept from one file to the next: a damaged stream, or a bzip2 stream of
// another block size, does not spoil the streams after it.
TEST_F(Stream, StreamsAfterDamagedOnesAndOtherBlockSizesDecode) {
  const Bytes data = sample_bytes(250000, 3), small = sample_bytes(700, 4);
  Bytes deflate_bad = mks::stored_contents(data, kDeflate), bzip2_bad = mks::stored_contents(data, kBzip2);
  for (size_t i = 3; i < 40; i++) deflate_bad[i] ^= 0x5A;
  for (size_t i = 12; i < 40; i++) bzip2_bad[i] ^= 0x5A;
  const mks::Compression bzip2_1{mks::Method::Bzip2, 1};
  struct Case {
    Bytes stored;
    const Bytes* expected;  // 0: damaged
  } cases[] = {
      {mks::stored_contents(data, kDeflate), &data}, {deflate_bad, 0},
      {mks::stored_contents(small, kDeflate), &small}, {mks::stored_contents(data, bzip2_1), &data},
      {mks::stored_contents(data, kBzip2), &data},    {bzip2_bad, 0},
      {mks::stored_contents(small, bzip2_1), &small}, {mks::stored_contents(data, kBzip2), &data},
      {mks::stored_contents(data, kDeflate), &data},
  };
  std::vector<Bytes> stored;
  for (const Case& c : cases) stored.push_back(c.stored);
  write_data(stored);
  for (size_t i = 0; i < stored.size(); i++) {
    SCOPED_TRACE(i);
    Bytes written;
    uint32_t count = 0, sum = 0;
    int rc = extract(positions_[i], (uint32_t)stored[i].size(), &written, &count, &sum);
    if (!cases[i].expected) {
      EXPECT_EQ(rc, EXTRACT_BAD_DATA);
      continue;
    }
    EXPECT_EQ(rc, EXTRACT_OK);
    EXPECT_EQ(written, *cases[i].expected);
    EXPECT_EQ(sum, mks::checksum(*cases[i].expected));
  }
  release_decoders();
  Bytes written;
  EXPECT_EQ(extract(positions_[4], (uint32_t)stored[4].size(), &written), EXTRACT_OK);  // made afresh
  EXPECT_EQ(written, data);
}

TEST_F(Stream, StoredSizeLongerThanTheDataAreaIsAReadError) {
  const Bytes data = sample_bytes(1000);
  Bytes stored = mks::stored_contents(data, kDeflate);
  write_data({stored});
  // The record claims more bytes than the area has: the read runs out (no volume 1).
  EXPECT_EQ(extract(positions_[0], (uint32_t)stored.size() + 20000, 0), EXTRACT_READ_ERROR);
}

TEST_F(Stream, OutputStopsAtTheLimitWhateverTheStreamHolds) {
  const Bytes data = sample_bytes(70000);
  const Bytes zeros(48u << 20, 0);  // 48 MiB from a few kilobytes: a stream that runs on
  struct Case {
    const char* what;
    Bytes contents;
    mks::Compression compression;
    uint32_t limit;
    int result;
  };
  const Case cases[] = {
      {"deflate, exactly the limit", data, kDeflate, 70000, EXTRACT_OK},
      {"bzip2, exactly the limit", data, kBzip2, 70000, EXTRACT_OK},
      {"deflate, one byte more", data, kDeflate, 69999, EXTRACT_TOO_LONG},
      {"bzip2, one byte more", data, kBzip2, 69999, EXTRACT_TOO_LONG},
      {"any byte for an empty file", data, kDeflate, 0, EXTRACT_TOO_LONG},
      {"deflate, runaway stream", zeros, kDeflate, 70000, EXTRACT_TOO_LONG},
      {"bzip2, runaway stream", zeros, kBzip2, 70000, EXTRACT_TOO_LONG},
  };
  std::vector<Bytes> stored;
  for (const Case& c : cases) stored.push_back(mks::stored_contents(c.contents, c.compression));
  write_data(stored);
  for (size_t i = 0; i < stored.size(); i++) {
    SCOPED_TRACE(cases[i].what);
    limit_ = cases[i].limit;
    Bytes written;
    uint32_t count = 7;
    EXPECT_EQ(extract(positions_[i], (uint32_t)stored[i].size(), &written, &count), cases[i].result);
    EXPECT_LE(written.size(), cases[i].limit);  // nothing past the limit reaches the file
    EXPECT_EQ(count, written.size());
  }
}

TEST_F(Stream, WriteFailureStopsTheFile) {
  const Bytes data = sample_bytes(70000);
  write_data({mks::stored_contents(data, kDeflate)});
  std::string out = root_ + "\\readonly.bin";
  write_bytes(out, {});
  HANDLE output = CreateFileA(out.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);  // no write access
  ASSERT_EQ(seek_data(positions_[0]), 0);
  HANDLE holder = g_stream.archive;
  uint32_t count = 0;
  EXPECT_EQ(extract_to_file(output, &holder, 0, 0xFFFFFFFFu, &count, 0), EXTRACT_WRITE_ERROR);  // stored 0: to the end
  EXPECT_EQ(count, 0u);
  CloseHandle(output);
}

TEST_F(Stream, ContentsStartingBeforeTheEndOfVolume0ContinueInTheNextVolumes) {
  const Bytes first = sample_bytes(5000, 1), second = sample_bytes(40000, 2);
  Bytes a = mks::stored_contents(first, kDeflate), b = mks::stored_contents(second, kBzip2);
  // b starts 10 bytes before the end of volume 0 and runs through volume 1 into volume 2.
  uint32_t volume0 = (uint32_t)a.size() + 10;
  uint32_t volume = (uint32_t)(b.size() - 10) / 2 + 1;
  write_data({a, b}, volume0, volume);
  ASSERT_TRUE(exists(mks::volume_path(setup_, 2)));
  Bytes written;
  EXPECT_EQ(extract(positions_[0], (uint32_t)a.size(), &written), EXTRACT_OK);
  EXPECT_EQ(written, first);
  EXPECT_EQ(extract(positions_[1], (uint32_t)b.size(), &written), EXTRACT_OK);
  EXPECT_EQ(written, second);
  EXPECT_EQ(g_stream.volume_counter, 2u);
  EXPECT_EQ(std::string(g_run.archive_path), mks::volume_path(setup_, 2));
}

TEST_F(Stream, SeekOpensTheVolumeThatHoldsThePosition) {
  const Bytes one = sample_bytes(100, 1), two = sample_bytes(100, 2), three = sample_bytes(100, 3);
  Bytes a = mks::stored_contents(one, kDeflate), b = mks::stored_contents(two, kDeflate),
        c = mks::stored_contents(three, kDeflate);
  write_data({a, b, c}, (uint32_t)a.size(), (uint32_t)b.size());  // one file per volume
  Bytes written;
  EXPECT_EQ(extract(positions_[2], (uint32_t)c.size(), &written), EXTRACT_OK);  // skips volume 1
  EXPECT_EQ(written, three);
  EXPECT_EQ(g_stream.volume_counter, 2u);
  // Volumes are opened forward only: a position in volume 0 is refused, naming the volume.
  EXPECT_EQ(seek_data(positions_[0]), 18);
  EXPECT_EQ(std::string(g_run.context.error_file_name), mks::volume_path(setup_, 2));
}

TEST_F(Stream, MissingVolumeFailsWith18NamingItUnlessDisksAreAskedFor) {
  const Bytes one = sample_bytes(100, 1), two = sample_bytes(100, 2);
  Bytes a = mks::stored_contents(one, kDeflate), b = mks::stored_contents(two, kDeflate);
  write_data({a, b}, (uint32_t)a.size(), 0);
  const std::string d01 = mks::volume_path(setup_, 1);
  ASSERT_TRUE(DeleteFileA(d01.c_str()));
  EXPECT_EQ(seek_data(positions_[1]), 18);
  EXPECT_EQ(std::string(g_run.context.error_file_name), d01);
  EXPECT_TRUE(g_questions.empty());
}

TEST_F(Stream, DiskRequestAsksForTheDiskNumberUntilTheUserGivesUp) {
  const Bytes one = sample_bytes(100, 1), two = sample_bytes(100, 2);
  Bytes a = mks::stored_contents(one, kDeflate), b = mks::stored_contents(two, kDeflate);
  write_data({a, b}, (uint32_t)a.size(), 0);
  const std::string d01 = mks::volume_path(setup_, 1);
  const Bytes volume1 = read_file(d01);
  ASSERT_TRUE(DeleteFileA(d01.c_str()));
  g_run.options.relaunched_copy = 1;
  g_install.running = 1;

  // OK (still missing), Cancel then No (ask again), Cancel then Yes: given up.
  g_answers = {IDOK, IDCANCEL, IDNO, IDCANCEL, IDYES};
  EXPECT_EQ(seek_data(positions_[1]), 15);
  ASSERT_EQ(g_questions.size(), 5u);
  for (size_t i : {0u, 1u, 3u}) EXPECT_EQ(g_questions[i], "Please insert disk number 2.");
  EXPECT_EQ(g_questions[2], "Are you sure you want to cancel?");
  EXPECT_EQ(g_run.context.error_state, 15u);
  EXPECT_EQ(g_run.cancelled, 1u);
  EXPECT_EQ(g_run.navigation_result, NAV_EXIT);
  EXPECT_EQ(g_install.running, 0u);  // the installation was aborted
  EXPECT_EQ(g_stream.archive, INVALID_HANDLE_VALUE);

}

// The disk is put in while the request is shown: OK looks again and the read goes on.
static std::string g_volume_path;
static Bytes g_volume_bytes;
static int WINAPI insert_disk_box(HWND, LPCSTR text, LPCSTR, UINT) {
  g_questions.push_back(text);
  write_bytes(g_volume_path, g_volume_bytes);
  return IDOK;
}

TEST_F(Stream, DiskRequestAnsweredWithTheDiskInPlaceReadsOn) {
  const Bytes one = sample_bytes(100, 1), two = sample_bytes(3000, 2);
  Bytes a = mks::stored_contents(one, kDeflate), b = mks::stored_contents(two, kDeflate);
  write_data({a, b}, (uint32_t)a.size() + 5, 0);  // b starts in volume 0 and goes on in volume 1
  g_volume_path = mks::volume_path(setup_, 1);
  g_volume_bytes = read_file(g_volume_path);
  ASSERT_TRUE(DeleteFileA(g_volume_path.c_str()));
  g_run.options.relaunched_copy = 1;
  g_message_box = insert_disk_box;
  Bytes written;
  EXPECT_EQ(extract(positions_[1], (uint32_t)b.size(), &written), EXTRACT_OK);
  EXPECT_EQ(written, two);
  EXPECT_EQ(g_questions, std::vector<std::string>{"Please insert disk number 2."});
}

TEST_F(Stream, VolumeWithoutASizeWordCountsAsMissing) {
  const Bytes one = sample_bytes(100, 1), two = sample_bytes(100, 2);
  Bytes a = mks::stored_contents(one, kDeflate), b = mks::stored_contents(two, kDeflate);
  write_data({a, b}, (uint32_t)a.size(), 0);
  const std::string d01 = mks::volume_path(setup_, 1);
  write_bytes(d01, {1, 2});  // too short for its size word
  EXPECT_EQ(seek_data(positions_[1]), 18);  // no retry of its own: fails at once
  // With disk requests each look is one question; giving up ends it.
  open_data_area();
  lstrcpynA(g_run.archive_path, setup_.c_str(), PATH_SIZE);
  g_run.options.relaunched_copy = 1;
  g_answers = {IDOK, IDOK, IDCANCEL, IDYES};
  EXPECT_EQ(seek_data(positions_[1]), 15);
  EXPECT_EQ(g_questions.size(), 4u);
}

// ---- Volume digests ----------------------------------------------------------------------------

// Three pieces, one per volume; the archive vouches for its volumes with their digests.
class VolumeDigestStream : public Stream {
 protected:
  Bytes a_, b_, c_;
  void write_vouched(bool with_block = true) {
    a_ = mks::stored_contents(sample_bytes(300, 1), kDeflate);
    b_ = mks::stored_contents(sample_bytes(300, 2), kDeflate);
    c_ = mks::stored_contents(sample_bytes(300, 3), kDeflate);
    mks::ArchiveWriter probe;
    for (const Bytes* s : {&a_, &b_, &c_}) probe.add_file_data(*s);
    probe.set_volume_sizes((uint32_t)a_.size(), (uint32_t)b_.size());
    Bytes block = mks::build_volume_digests(probe.volumes());
    write_data({a_, b_, c_}, (uint32_t)a_.size(), (uint32_t)b_.size(), with_block ? &block : 0);
  }
  // Changes one byte of volume n's data, keeping its size.
  void alter_volume(int n) {
    std::string path = mks::volume_path(setup_, n);
    Bytes v = read_file(path);
    v[v.size() / 2] ^= 0x40;
    write_bytes(path, v);
  }
};

TEST_F(VolumeDigestStream, VouchedVolumesAreReadAndAnAlteredOneIsRefusedLikeAMissingOne) {
  write_vouched();
  Bytes written;
  EXPECT_EQ(extract(positions_[2], (uint32_t)c_.size(), &written), EXTRACT_OK);  // D01 and D02 pass
  EXPECT_EQ(g_stream.volume_counter, 2u);

  // Volume 1 altered, size unchanged: seeking into it fails with 18 naming it.
  alter_volume(1);
  open_data_area();
  EXPECT_EQ(seek_data(positions_[1]), 18);
  EXPECT_EQ(std::string(g_run.context.error_file_name), mks::volume_path(setup_, 1));
  EXPECT_TRUE(g_questions.empty());
  // Reading on from volume 0 into it fails too (the holder is left without a volume).
  open_data_area();
  lstrcpynA(g_run.archive_path, setup_.c_str(), PATH_SIZE);
  HANDLE holder = g_stream.archive;
  Bytes buffer(a_.size() + 10);
  file_seek_from_start(holder, g_stream.data_area_position + 4);
  EXPECT_EQ(read_data(&holder, buffer.data(), (uint32_t)buffer.size()), 1);
  EXPECT_EQ(holder, INVALID_HANDLE_VALUE);
}

// The disk with the right volume is put in while the request for the altered one is shown.
static int WINAPI put_right_disk(HWND, LPCSTR text, LPCSTR, UINT) {
  g_questions.push_back(text);
  write_bytes(g_volume_path, g_volume_bytes);
  return IDOK;
}

TEST_F(VolumeDigestStream, WithDiskRequestsTheAlteredVolumesDiskIsAskedForAgain) {
  write_vouched();
  g_volume_path = mks::volume_path(setup_, 2);
  g_volume_bytes = read_file(g_volume_path);
  alter_volume(2);
  g_run.options.relaunched_copy = 1;
  g_message_box = put_right_disk;
  Bytes written;
  EXPECT_EQ(extract(positions_[2], (uint32_t)c_.size(), &written), EXTRACT_OK);
  EXPECT_EQ(written, sample_bytes(300, 3));
  EXPECT_EQ(g_questions, std::vector<std::string>{"Please insert disk number 3."});
}

TEST_F(VolumeDigestStream, WithoutTheBlockNothingIsCheckedAndAnUnlistedVolumeIsRefused) {
  // No block: the altered volume is read as it is (the stream or the checksum may catch it).
  write_vouched(false);
  std::array<uint8_t, 32> d1 = mks::sha256(read_file(mks::volume_path(setup_, 1)));
  alter_volume(1);
  EXPECT_EQ(seek_data(positions_[1]), 0);

  // A block that lists volume 1 only: volume 2 is not vouched for, so it is refused.
  file_close(g_stream.archive);  // volume 1 is open
  g_stream.archive = INVALID_HANDLE_VALUE;
  positions_.clear();
  Bytes listed = mks::build_volume_digests(std::vector<std::array<uint8_t, 32>>{d1});
  write_data({a_, b_, c_}, (uint32_t)a_.size(), (uint32_t)b_.size(), &listed);
  EXPECT_EQ(seek_data(positions_[1]), 0);
  EXPECT_EQ(seek_data(positions_[2]), 18);
  EXPECT_EQ(std::string(g_run.context.error_file_name), mks::volume_path(setup_, 2));
}
