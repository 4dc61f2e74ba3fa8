// Reproducible builds, parallel compression, streaming contents and inspect's JSON.
#include <cstdio>

#include "archive_walk.h"
#include "progress.h"
#include "tool_support.h"

namespace tool_test {
namespace {

using Build = ToolTest;

// A payload of many files of mixed sizes and kinds of data, some larger than one read chunk.
void write_payload(ToolTest& t) {
  for (int i = 0; i < 40; i++) {
    std::string s;
    size_t n = i % 10 == 0 ? (1u << 20) + 12345 * i : 100 * i * i;
    uint32_t x = 2463534242u + i;
    for (size_t k = 0; k < n; k++) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      s += i % 3 == 0 ? static_cast<char>(x) : static_cast<char>('a' + (k / 7 + x % 3) % 26);
    }
    t.write("p/dir" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".dat", s);
  }
}

const char kProject[] = R"(
title = "Repro"
source = "p"
[[files]]
source = "dir0"
compression = "bzip2:9"
[[files]]
source = "dir1"
compression = "bzip2:1"
[[files]]
source = "dir2"
compression = "deflate:6"
[[files]]
source = "dir3"
file_times = 2020-02-02T02:02:02Z
)";

TEST_F(Build, SameInputsGiveTheSameBytesWithAnyNumberOfThreads) {
  write_payload(*this);
  build(kProject, {"--jobs", "1"});
  std::string one = read_all(path("out/setup.exe"));
  build(kProject, {"--jobs", "7"});
  std::string seven = read_all(path("out/setup.exe"));
  build(kProject);  // all cores
  std::string all = read_all(path("out/setup.exe"));
  ASSERT_GT(one.size(), 200000u);
  EXPECT_TRUE(one == seven);
  EXPECT_TRUE(one == all);
  // Touching the sources' times changes nothing: times go in only when the project asks.
  fs::last_write_time(path("p/dir0/file0.dat"), fs::file_time_type::clock::now());
  build(kProject);
  EXPECT_TRUE(read_all(path("out/setup.exe")) == one);
}

TEST_F(Build, StreamedContentsEqualTheWholeBufferForm) {
  std::string s;
  for (int i = 0; i < 3000000; i++) s += static_cast<char>((i * 2654435761u) >> 27);
  mks::Bytes data(s.begin(), s.end());
  for (mks::Compression c : {mks::Compression{mks::Method::Deflate, 9},
                             mks::Compression{mks::Method::Deflate, 0},
                             mks::Compression{mks::Method::Bzip2, 9},
                             mks::Compression{mks::Method::Bzip2, 1}}) {
    size_t at = 0;
    mks::Bytes streamed;
    mks::stream_contents(
        [&](uint8_t* buf, size_t cap) {
          size_t n = std::min(cap, data.size() - at);
          std::copy(data.begin() + at, data.begin() + at + n, buf);
          at += n;
          return n;
        },
        [&](const uint8_t* p, size_t n) { streamed.insert(streamed.end(), p, p + n); }, c);
    // Stored deflate blocks follow the pieces of input; every other stream is the same bytes.
    if (c.level == 0) EXPECT_TRUE(walk::decode_contents(streamed) == data);
    else EXPECT_TRUE(streamed == mks::stored_contents(data, c)) << static_cast<int>(c.method) << c.level;
  }
}

// Contents the chosen method would make longer (data that does not compress) are stored as
// deflate's stored blocks: never longer than the file by more than the block heads, and
// decoded at the speed of a copy. Contents that compress keep the chosen method.
TEST_F(Build, IncompressibleContentsAreStoredAsDeflateBlocks) {
  std::string noise, text;
  uint32_t x = 88172645u;
  for (int i = 0; i < 200000; i++) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise += static_cast<char>(x >> 11);
    text += "setup archive "[i % 14];
  }
  write("p/noise.bin", noise);
  write("p/text.txt", text);
  write("p/tiny.bin", "\x9c");
  write("p/empty.bin", "");
  struct Case {
    const char* compression;
    uint8_t text_method;
  } cases[] = {{"bzip2:9", fmt::kMethodBzip2}, {"deflate:9", fmt::kMethodDeflate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    mkt::SetupInfo info = build(std::string("title = \"Noise\"\nsource = \"p\"\ncompression = \"") +
                                c.compression + "\"\n[[files]]\nsource = \".\"\n");
    std::string file = read_all(path("out/setup.exe"));
    walk::Walk w = walk::walk_setup(walk::Bytes(file.begin(), file.end()));
    auto stored = [&](const std::string& name) {
      const mks::FileRecord& r = record(info, name);
      return walk::Bytes(w.data.begin() + r.data_position,
                         w.data.begin() + r.data_position + r.stored_size);
    };
    walk::Bytes n = stored("noise.bin");
    EXPECT_EQ(n[0], fmt::kMethodDeflate);
    // Method byte, zlib head and trailer, five bytes for each stored block of up to 64 KB.
    EXPECT_LE(n.size(), noise.size() + 1 + 6 + 5 * (noise.size() / 65535 + 1));
    EXPECT_TRUE(walk::decode_contents(n) == walk::Bytes(noise.begin(), noise.end()));
    walk::Bytes t = stored("text.txt");
    EXPECT_EQ(t[0], c.text_method);
    EXPECT_LT(t.size(), text.size() / 10);
    for (const mkt::FileCheck& check : info.data_sets[0].checks)
      EXPECT_TRUE(!check.checked || check.ok) << check.error;
  }
}

TEST_F(Build, InspectJsonListsWhatTheSetupHolds) {
  write("p/readme.txt", "hello \"quoted\"\n");
  build(R"(
title = "Json Setup"
product = "Json"
source = "p"
[[files]]
source = "readme.txt"
shared = true
)");
  CliResult r = cli({"inspect", "--json", path("out/setup.exe")});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* s : {"\"complete\": true", "\"name\": \"setup header\"",
                        "\"product\": \"Json\"", "\"stored_name\": \"readme.txt\"",
                        "\"flag_names\": [\n", "\"shared\"", "\"verified\": true",
                        "\"Json Setup\"", "\"problems\": []"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  r = cli({"inspect", path("out/setup.exe")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("readme.txt"), std::string::npos);
  EXPECT_NE(r.out.find("verified"), std::string::npos);
}

TEST(ProgressLine, ShowsFilesBytesAndRateOnlyWhenEnabled) {
  mkt::Progress p;
  p.files_total = 20;
  p.bytes_total = 3 << 20;
  p.files_done = 5;
  p.bytes_done = 1 << 20;
  for (bool enabled : {true, false}) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(mkt::is_terminal(f));
    {
      mkt::ProgressLine line(f, enabled);
      line.update(p);
    }
    std::rewind(f);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string text(buf, n);
    if (enabled) {
      EXPECT_NE(text.find("files 5/20"), std::string::npos) << text;
      EXPECT_NE(text.find("1.0 MiB of 3.0 MiB"), std::string::npos) << text;
      EXPECT_EQ(text.back(), '\n');  // the line is ended when the display finishes
    } else {
      EXPECT_TRUE(text.empty()) << text;
    }
  }
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

// The volume a data position lies in, for first_size 4000 and size 5000.
uint64_t volume_at(int64_t position) { return position < 4000 ? 0 : 1 + (position - 4000) / 5000; }

// Two data sets sharing a file that the first lays out before its own: the second reads its
// own file first, so the shared contents must come again after it (the setup program opens
// volumes forward only). Without volumes nothing is stored twice.
TEST_F(Build, EachDataSetReadsItsVolumesInOrder) {
  auto payload = [](uint32_t seed, size_t n) {
    std::string s(n, 0);
    for (char& c : s) seed = seed * 1103515245u + 12345u, c = static_cast<char>(seed >> 16);
    return s;
  };
  write("p/shared.bin", payload(1, 3000));
  write("p/en1.bin", payload(2, 3000));
  write("p/en2.bin", payload(3, 3000));
  write("p/de1.bin", payload(4, 3000));
  const std::string sets =
      "source = \"p\"\ncompression = \"stored\"\n"
      "[[data_set]]\nname = \"English\"\nlanguages = [0x409]\n"
      "files = [{ source = \"shared.bin\" }, { source = \"en1.bin\" }, { source = \"en2.bin\" }]\n"
      "[[data_set]]\nname = \"Deutsch\"\nlanguages = [0x407]\n"
      "files = [{ source = \"de1.bin\" }, { source = \"shared.bin\" }]\n";
  mkt::SetupInfo info = build(sets + "[volumes]\nfirst_size = 4000\nsize = 5000\n");
  ASSERT_GE(info.volumes.size(), 3u);
  for (const mkt::DataSetInfo& d : info.data_sets) {
    uint64_t open = 0;
    for (const mks::FileRecord& r : d.files) {
      EXPECT_GE(volume_at(r.data_position), open) << r.strings[0];
      open = volume_at(r.data_position + r.stored_size - 1);
    }
  }
  // The German data set's shared file is a second copy, behind its own file.
  EXPECT_GT(record(info, "shared.bin", 1).data_position, record(info, "de1.bin", 1).data_position);
  uint64_t with_volumes = info.data_area_size;

  info = build(sets);
  EXPECT_EQ(record(info, "shared.bin", 0).data_position, record(info, "shared.bin", 1).data_position);
  EXPECT_EQ(info.data_area_size + record(info, "shared.bin", 0).stored_size, with_volumes);
}

}  // namespace
}  // namespace tool_test
