// Decoding compressed payloads into memory: both methods, damaged and truncated streams, the
// decompression status codes, and the guard against decoders that make no progress.
#include "archive_fixtures.h"
#include "base/file_io.h"

using namespace fixture;

namespace {

// Varied, poorly compressible bytes, so streams span several 8192-byte input chunks.
Bytes sample(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>((x >> 16) % 64);
  }
  return b;
}

class DecompressTest : public ArchiveTest {
 protected:
  // Writes prefix + method byte + stream + suffix and decodes it from just after the prefix.
  int decode(const Bytes& method_and_stream, uint32_t unpacked, uint32_t stored, Bytes* out,
             const Bytes& suffix = {}) {
    Bytes file = text_bytes("PREFIX");
    file.insert(file.end(), method_and_stream.begin(), method_and_stream.end());
    file.insert(file.end(), suffix.begin(), suffix.end());
    std::string path = temp_path("stream.bin");
    write_bytes(path, file);
    HANDLE f = file_open(path.c_str(), FILE_READ);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    file_seek_from_start(f, 6);
    out->assign(unpacked, 0);
    int rc = decompress_to_memory(out->data(), &f, unpacked, stored);
    file_close(f);
    return rc;
  }
  static Bytes stream(const Bytes& data, mks::Compression c) { return mks::stored_contents(data, c); }
};

}  // namespace

TEST_F(DecompressTest, BothMethodsDecodeAcrossManyInputChunks) {
  const Bytes data = sample(100000);
  for (mks::Compression c : {kDeflate, kBzip2}) {
    SCOPED_TRACE(static_cast<int>(c.method));
    Bytes s = stream(data, c);
    ASSERT_GT(s.size(), 3 * 8192u);
    Bytes out;
    g_archive.decompression_status = 0x1234;
    // Followed by bytes that are not part of the stream: the stored length bounds the input.
    EXPECT_EQ(decode(s, 100000, static_cast<uint32_t>(s.size()), &out, Bytes(100, 0xEE)), 0);
    EXPECT_EQ(out, data);
    // Deflate success clears the status; bzip2 success leaves it as it was.
    EXPECT_EQ(g_archive.decompression_status, c.method == mks::Method::Deflate ? 0u : 0x1234u);
    // Stored length 0: the stream runs to the end of the file.
    EXPECT_EQ(decode(s, 100000, 0, &out), 0);
    EXPECT_EQ(out, data);
  }
}

TEST_F(DecompressTest, DamagedStreamsFailWithTheirStatusCodes) {
  const Bytes data = sample(30000);
  Bytes deflate_bad_data = stream(data, kDeflate);
  deflate_bad_data[3] |= 0x06;  // the first deflate block gets the invalid block type 3
  Bytes deflate_bad_header = stream(data, kDeflate);
  deflate_bad_header[1] = 0x79;  // zlib header: not a deflate method
  Bytes bzip2_bad_magic = stream(data, kBzip2);
  bzip2_bad_magic[1] = 'X';      // "BZh" becomes "XZh"
  Bytes bzip2_bad_data = stream(data, kBzip2);
  bzip2_bad_data[bzip2_bad_data.size() / 2] ^= 0x55;
  Bytes deflate_cut = stream(data, kDeflate);
  deflate_cut.resize(deflate_cut.size() / 2);
  Bytes bzip2_cut = stream(data, kBzip2);
  bzip2_cut.resize(bzip2_cut.size() / 2);
  Bytes deflate_no_trailer = stream(data, kDeflate);
  deflate_no_trailer.resize(deflate_no_trailer.size() - 4);  // the Adler-32 trailer is missing
  const Bytes deflate_ok = stream(data, kDeflate), bzip2_ok = stream(data, kBzip2);

  struct Case {
    const char* name;
    const Bytes* input;
    uint32_t unpacked;
    uint32_t status;  // 0 = any 0x31xx / 0x41xx stream error
    uint32_t status_class;
  } cases[] = {
      {"deflate damaged data", &deflate_bad_data, 30000, 0x31FD, 0x3100},
      {"deflate damaged zlib header", &deflate_bad_header, 30000, 0x31FD, 0x3100},
      {"deflate cut short", &deflate_cut, 30000, 0x31FB, 0x3100},
      {"deflate without trailer", &deflate_no_trailer, 30000, 0x31FB, 0x3100},
      {"deflate output too small", &deflate_ok, 29999, 0x31FB, 0x3100},
      {"bzip2 damaged magic", &bzip2_bad_magic, 30000, 0x41FB, 0x4100},
      {"bzip2 damaged data", &bzip2_bad_data, 30000, 0, 0x4100},
      {"bzip2 cut short", &bzip2_cut, 30000, 0x41F9, 0x4100},
      {"bzip2 output too small", &bzip2_ok, 29999, 0x41F8, 0x4100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_archive.decompression_status = 0;
    Bytes out;
    EXPECT_EQ(decode(*c.input, c.unpacked, static_cast<uint32_t>(c.input->size()), &out), 1);
    EXPECT_EQ(g_archive.decompression_status & 0xFF00, c.status_class);
    if (c.status) EXPECT_EQ(g_archive.decompression_status, c.status);
  }
}

TEST_F(DecompressTest, MethodByteAloneUnknownMethodAndShortFile) {
  Bytes out;
  EXPECT_EQ(decode({fmt::kMethodDeflate}, 0, 1, &out), 0);  // nothing to decode
  EXPECT_EQ(decode({3, 1, 2, 3}, 10, 4, &out), 1);
  EXPECT_EQ(decode({0, 1, 2, 3}, 10, 4, &out), 1);
  // The stored length promises more bytes than the file holds: a read error.
  Bytes s = stream(sample(1000), kDeflate);
  EXPECT_EQ(decode(s, 1000, static_cast<uint32_t>(s.size()) + 50, &out), 3);
  EXPECT_EQ(decode({}, 10, 4, &out), 3);  // not even the method byte
}

TEST_F(DecompressTest, ReadBlockReportsLengthAndFailures) {
  const Bytes data = sample(20000);
  Bytes payload = mks::compressed_payload(data, kBzip2);
  std::string path = temp_path("block.bin");
  write_bytes(path, payload);
  HANDLE f = file_open(path.c_str(), FILE_READ);
  BlockHead head = {fmt::BLK_PICTURES, fmt::kHeadCompressed, static_cast<uint32_t>(payload.size())};
  uint8_t* out = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(read_block(&f, &head, &out, &length), 0);
  EXPECT_EQ(length, 20000u);
  EXPECT_EQ(slot(out, length), data);
  EXPECT_EQ(out[length], 0);  // the zero byte behind every block
  release(&out);

  payload[10] ^= 0xFF;
  write_bytes(temp_path("block-bad.bin"), payload);
  HANDLE g = file_open(temp_path("block-bad.bin").c_str(), FILE_READ);
  length = 0;
  EXPECT_EQ(read_block(&g, &head, &out, &length), 31);
  EXPECT_EQ(length, 20000u);  // known before the decode failed
  EXPECT_EQ(out, nullptr);

  // Uncompressed: the stored size is the length; reading past the end fails with 1.
  file_seek_from_start(f, 0);
  BlockHead plain = {fmt::BLK_PICTURES, 0, static_cast<uint32_t>(payload.size()) + 1};
  EXPECT_EQ(read_block(&f, &plain, &out, &length), 1);
  EXPECT_EQ(length, payload.size() + 1);
  EXPECT_EQ(out, nullptr);
  file_close(f);
  file_close(g);
}

TEST_F(ArchiveTest, CorruptBlockStreamRefusesTheArchiveWithItsStatus) {
  for (mks::Compression c : {kDeflate, kBzip2}) {
    SCOPED_TRACE(static_cast<int>(c.method));
    reset_run_state();
    mks::ArchiveWriter w = minimal();
    Bytes p = mks::compressed_payload(Bytes(5000, 'a'), c);
    p.resize(p.size() - 6);  // cut the stream's end off
    w.add_raw_block(fmt::BLK_PICTURES, fmt::kHeadCompressed, static_cast<uint32_t>(p.size()), p);
    EXPECT_EQ(load("corrupt-block.exe", w), 0);
    EXPECT_EQ(g_archive.decompression_status & 0xFF00,
              c.method == mks::Method::Deflate ? 0x3100u : 0x4100u);
    EXPECT_TRUE(g_message_boxes.empty());
    release_archive();
  }
}
