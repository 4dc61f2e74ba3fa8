// Patches and downloads through the real setup program, silent under Wine: a data set whose
// files are patch records rebuilt from another data set's files (and a damaged base refused),
// a download cut short by the server, and a download altered on the way that keeps its size and
// its installed checksum but not its SHA-256 digest. What a run ended with is seen through its
// exit code (the error state) and the recorder module's last line, which shows the error file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "archive_writer.h"
#include "delta.h"
#include "downloads.h"
#include "harness.h"
#include "loopback_server.h"

namespace fs = std::filesystem;

namespace {

using mks::Bytes;

const mks::Compression kDeflate{mks::Method::Deflate, 9};
const mks::Compression kBzip2{mks::Method::Bzip2, 9};

Bytes noise(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    b[i] = (uint8_t)(x >> 23);
  }
  return b;
}

// Answers every request with one body: a Content-Length of the whole body, then only its first
// `sent` bytes, then closes the connection. Request lines go to the log.
const char kServerScript[] = R"(import socket, sys
port, path, sent = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
body = open(path, 'rb').read()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', port))
s.listen(8)
while True:
    c, _ = s.accept()
    try:
        c.settimeout(10)
        request = b''
        while b'\r\n\r\n' not in request:
            d = c.recv(4096)
            if not d:
                break
            request += d
        if b'\r\n\r\n' in request:
            sys.stderr.write(request.split(b'\r\n')[0].decode() + '\n')
            sys.stderr.flush()
            head = b'HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n'
            head += b'Content-Length: %d\r\nConnection: close\r\n\r\n' % len(body)
            c.sendall(head + body[:sent])
    except Exception:
        pass
    c.close()
)";

// The server of kServerScript for body, written with the script into dir.
bool serve_body(e2e::LoopbackServer& server, const std::string& dir, const Bytes& body, size_t sent) {
  std::string script = dir + "/server.py", body_path = dir + "/body.bin";
  mks::write_file(script, Bytes(kServerScript, kServerScript + sizeof kServerScript - 1));
  mks::write_file(body_path, body);
  return server.start({script, "{port}", body_path, std::to_string(sent)}, dir + "/server.log");
}

bool have_python() { return std::system("python3 -c 'import socket' >/dev/null 2>&1") == 0; }

// A silent setup with the recorder module; run() returns the exit code and the error file of
// the recorder's last operation-2 line.
struct SilentSetup {
  std::string dir;
  mks::SetupHeader header = e2e::minimal_header(e2e::kSilent);
  mks::ArchiveWriter w;

  explicit SilentSetup(const std::string& name) : dir(e2e::fresh_dir(name)) {}
  void begin() {
    w.add_header(header, kDeflate);
    w.add_module(mks::read_file(e2e::tool("recorder.dll")), header.check_bytes, kDeflate);
  }
  int run(std::string* error_file) {
    std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
    std::string log = dir + "/recorder.log";
    fs::remove(log);
    e2e::RunResult r = e2e::run({setup}, 120, {"RECORDER_LOG=" + e2e::windows_path(log), "RECORDER_KEEP_PATHS=1"});
    EXPECT_FALSE(r.timed_out) << r.output;
    std::istringstream in(e2e::read_text_file(log));
    std::string line, last;
    while (std::getline(in, line))
      if (line.compare(0, 5, "op=2 ") == 0) last = line;
    size_t start = last.find(" error_file=");
    size_t end = last.find(" forced=");
    *error_file = start == std::string::npos ? "(missing)" : last.substr(start + 12, end - start - 12);
    return r.exit_code;
  }
};

// Files under folder whose names hold ".$" (temporary and patch output files).
std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string().find(".$") != std::string::npos) left.push_back(it->path());
  }
  return left;
}

// Data set 1 (chosen by the forced page block) holds patch records whose bases are data set
// 0's files: it installs the new versions. With the first base's stored contents damaged the
// run ends with the base's invalid data and leaves no temporary file.
TEST(DownloadMore, SecondDataSetPatchesFilesOfTheFirst) {
  const std::string folder = "C:\\Program Files\\E2E Patch Sets";
  Bytes v1a = noise(50000, 1), v1b = noise(30000, 2);
  Bytes v2a = v1a, v2b = v1b;
  v2a.insert(v2a.begin() + 10000, {'p', 'a', 't', 'c', 'h', 'e', 'd'});
  v2a.erase(v2a.begin() + 30000, v2a.begin() + 30400);
  for (size_t i = 0; i < 64; i++) v2b[20000 + i] ^= 0x5A;
  v2b.insert(v2b.end(), v1a.begin(), v1a.begin() + 500);

  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged base" : "intact base");
    fs::remove_all(e2e::host_path(folder));
    SilentSetup s(damaged ? "patch_sets_damaged" : "patch_sets");
    s.begin();
    mks::DataSetRecord d0 = e2e::minimal_data_set();
    d0.default_folder = folder + "\\v1";
    mks::DataSetRecord d1 = e2e::minimal_data_set();
    d1.default_folder = folder + "\\v2";
    std::vector<mks::FileRecord> bases;
    for (const Bytes* v : {&v1a, &v1b}) {
      mks::FileRecord r;
      r.strings = {v == &v1a ? "a.bin" : "b.bin"};
      r.file_size = (uint32_t)v->size();
      r.checksum = mks::checksum(*v);
      Bytes stored = mks::stored_contents(*v, kBzip2);
      if (damaged && v == &v1a)
        for (size_t i = 0; i < 8; i++) stored[stored.size() / 2 + i] ^= 0xFF;
      r.data_position = (int32_t)s.w.add_file_data(stored);
      r.stored_size = (uint32_t)stored.size();
      bases.push_back(r);
    }
    mks::FileRecord pa, pb;
    pa.strings = {"a.bin"};
    pb.strings = {"b.bin"};
    pa = mks::add_patch_record(s.w, pa, v1a, v2a, 0, 0);
    pb = mks::add_patch_record(s.w, pb, v1b, v2b, 0, 1);
    s.w.add_data_set(d0, kDeflate);
    s.w.add_file_list(bases, kDeflate);
    s.w.add_data_set(d1, kDeflate);
    s.w.add_file_list({pa, pb}, kDeflate);
    s.w.add_forced_page(0xFFFF, 1);

    std::string error_file;
    int code = s.run(&error_file);
    std::string v2 = e2e::host_path(folder + "\\v2");
    if (!damaged) {
      EXPECT_EQ(code, 0) << error_file;
      EXPECT_TRUE(mks::read_file(v2 + "/a.bin") == v2a);
      EXPECT_TRUE(mks::read_file(v2 + "/b.bin") == v2b);
      EXPECT_FALSE(fs::exists(e2e::host_path(folder + "\\v1")));
    } else {
      EXPECT_EQ(code, 31);
      EXPECT_EQ(error_file, "a.bin");
      EXPECT_FALSE(fs::exists(v2 + "/a.bin"));
    }
    EXPECT_TRUE(temporary_files(e2e::host_path(folder)).empty());
  }
  fs::remove_all(e2e::host_path(folder));
}

// A downloaded file of a silent setup, served by serve_body; returns the exit code.
int run_download(const std::string& name, const Bytes& published, const Bytes& served, size_t sent,
                 const Bytes& installed, bool digests, std::string* address, std::string* error_file) {
  const int32_t number = 5;
  SilentSetup s(name);
  e2e::LoopbackServer server;
  EXPECT_TRUE(serve_body(server, s.dir, served, sent));
  std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/dl/";
  *address = base + std::to_string(number) + ".bin";
  if (digests)
    mks::publish_downloads(s.dir + "/www", base, {{number, published}}, s.header, s.w);
  else
    s.header.download_base = base;
  s.begin();
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.default_folder = "C:\\Program Files\\E2E Download More";
  s.w.add_data_set(d, kDeflate);
  mks::FileRecord r;
  r.strings = {"data.bin"};
  r.file_size = (uint32_t)installed.size();
  r.checksum = mks::checksum(installed);
  s.w.add_file_list({mks::download_record(r, number, published)}, kDeflate);
  return s.run(error_file);
}

// The server promises the whole file and closes after half of it: the download fails.
TEST(DownloadMore, ConnectionClosedEarlyFailsTheDownload) {
  if (!have_python()) GTEST_SKIP() << "no python3";
  std::string target = e2e::host_path("C:\\Program Files\\E2E Download More");
  fs::remove_all(target);
  Bytes data = noise(100000, 3);
  Bytes stored = mks::stored_contents(data, kDeflate);
  std::string address, error_file;
  int code = run_download("download_cut", stored, stored, stored.size() / 2, data, true, &address, &error_file);
  EXPECT_EQ(code, 16);
  EXPECT_EQ(error_file, address);
  EXPECT_FALSE(fs::exists(target + "/data.bin"));
  fs::remove_all(target);
}

// Two bytes 32 positions apart swapped: same size, same rotate-and-add checksum (a rotation by
// 32 is the identity), so only the digest tells the altered file from the published one.
TEST(DownloadMore, AlteredDownloadWithSameChecksumIsRefusedByItsDigest) {
  if (!have_python()) GTEST_SKIP() << "no python3";
  std::string target = e2e::host_path("C:\\Program Files\\E2E Download More");
  Bytes data = noise(20000, 4);
  Bytes stored = mks::stored_contents(data, kDeflate);
  Bytes altered, altered_stored;
  for (size_t i = 100; i + 32 < data.size(); i++) {
    if (data[i] == data[i + 32]) continue;
    altered = data;
    std::swap(altered[i], altered[i + 32]);
    altered_stored = mks::stored_contents(altered, kDeflate);
    if (altered_stored.size() == stored.size()) break;
  }
  ASSERT_EQ(altered_stored.size(), stored.size());
  ASSERT_EQ(mks::checksum(altered), mks::checksum(data));
  ASSERT_FALSE(altered == data);

  struct Case {
    const char* name;
    bool digests;
    int code;
  } cases[] = {{"with digests", true, 16}, {"without digests", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    std::string address, error_file;
    int code = run_download(std::string("download_altered_") + (c.digests ? "1" : "0"), stored, altered_stored,
                            altered_stored.size(), data, c.digests, &address, &error_file);
    EXPECT_EQ(code, c.code) << error_file;
    if (c.code) {
      EXPECT_EQ(error_file, address);
      EXPECT_FALSE(fs::exists(target + "/data.bin"));
    } else {
      EXPECT_TRUE(mks::read_file(target + "/data.bin") == altered);
    }
  }
  fs::remove_all(target);
}

}  // namespace
