// Downloads over HTTP: a small server on 127.0.0.1 (python3 -m http.server on a free port, for
// at most two minutes) serves the published N.bin files; the setup program's download code
// (tests/tools/download_probe.exe) fetches them through the system's internet library,
// verifies them against the archive's digests, serves a second request from the fetched file
// and removes its folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive_writer.h"
#include "delta.h"
#include "downloads.h"
#include "harness.h"
#include "loopback_server.h"

namespace {

using mks::Bytes;

// python3 -m http.server serving folder, its request log in log_path.
bool serve_folder(e2e::LoopbackServer& server, const std::string& folder, const std::string& log_path) {
  // The arguments carry a literal "{port}", and the port itself is read from server.port, so
  // callers build their URLs only after this has returned true.
  return server.start({"-m", "http.server", "{port}", "--bind", "127.0.0.1", "--directory", folder}, log_path);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The tests use it both for lines of probe output and for requests in the server's
// log.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(DownloadHttp, FetchesVerifiesReusesAndRemoves) {
  // A non-zero status from the shell means that python3 or its http.server module is missing, and
  // the test is then skipped rather than failed.
  if (std::system("python3 -c 'import http.server' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  std::string dir = e2e::fresh_dir("download_http");
  std::string served = dir + "/www";
  std::string log = dir + "/server.log";

  Bytes data57(30000), data8(500);
  // The i / 300 term shifts the repeating i * 7 pattern by one every 300 bytes, so the data isn't
  // a plain 256-byte cycle. At i = 300 the sum is 2101, stored as 53.
  for (size_t i = 0; i < data57.size(); i++) data57[i] = (uint8_t)(i * 7 + i / 300);
  for (size_t i = 0; i < data8.size(); i++) data8[i] = (uint8_t)(i * 3);
  // The stored forms are kept because the same bytes are published, described in the records,
  // digested and measured for the expected output.
  Bytes stored57 = mks::stored_contents(data57, {mks::Method::Deflate, 9});
  Bytes stored8 = mks::stored_contents(data8, {mks::Method::Bzip2, 9});
  Bytes stored9 = mks::stored_contents(data8, {mks::Method::Deflate, 9});

  e2e::LoopbackServer server;
  // The server starts before anything is published, because the port it got is part of the base
  // address that publish_downloads needs.
  ASSERT_TRUE(serve_folder(server, served, log)) << "the HTTP server did not start";
  // The base stops in the middle of a file name; the number and ".bin" complete it, so file 57 is
  // fetched from /pkg/data_57.bin.
  std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/pkg/data_";

  mks::SetupHeader h = e2e::minimal_header(e2e::kSilent);
  mks::ArchiveWriter w;
  std::vector<mks::DownloadFile> files = {{57, stored57}, {8, stored8}, {9, stored9}};
  // Here w serves only this call. The archive that the probe reads is full, built below from the
  // same header h and files.
  mks::publish_downloads(served + "/pkg", base, files, h, w);
  // Afterwards the server's copy of 8 is changed (same size): the digest must refuse it; 9 is
  // withdrawn: the server answers 404.
  Bytes tampered = stored8;
  // Flipping one bit of the last byte leaves the length unchanged, so a size comparison alone
  // could not tell the two copies apart.
  tampered.back() ^= 0x40;
  mks::write_file(served + "/pkg/data_8.bin", tampered);
  std::remove((served + "/pkg/data_9.bin").c_str());

  mks::ArchiveWriter full;
  full.add_header(h);
  full.add_data_set(e2e::minimal_data_set());
  std::vector<mks::FileRecord> records;
  for (const mks::DownloadFile& f : files) {
    mks::FileRecord r;
    r.strings = {"file" + std::to_string(f.number) + ".dat"};
    records.push_back(mks::download_record(r, f.number, f.stored));
  }
  full.add_file_list(records);
  // The digests are computed from files, which still holds the original bytes of 8; only the copy
  // on the server was altered.
  full.add_block(fmt::BLK_DOWNLOAD_DIGESTS, mks::build_download_digests(files));
  // The stub is just zeros behind an "MZ" mark. That is enough because this setup.exe is never
  // started: the probe gets its path as an argument.
  Bytes stub(2048, 0);
  stub[0] = 'M', stub[1] = 'Z';
  std::string setup = dir + "/setup.exe";
  mks::write_setup(setup, stub, full);

  e2e::RunResult r = e2e::run({e2e::tool("download_probe.exe"), e2e::windows_path(setup)}, 90);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The expected size is that of the stored, compressed bytes, not the 30000 bytes of data57.
  std::string ok57 = "fetch 57 ok=1 size=" + std::to_string(stored57.size()) + " error=0";
  // Each number is expected twice in the output because the probe asks for each file two times. A
  // refused digest (8) and a 404 answer (9) both show as error 16 with size 0.
  EXPECT_EQ(count(r.output, ok57), 2) << r.output;
  EXPECT_EQ(count(r.output, "fetch 8 ok=0 size=0 error=16 name=" + base + "8.bin"), 2) << r.output;
  EXPECT_EQ(count(r.output, "fetch 9 ok=0 size=0 error=16 name=" + base + "9.bin"), 2) << r.output;
  EXPECT_NE(r.output.find("removed=1"), std::string::npos) << r.output;

  // The probe's output can't tell a reused file from one fetched again, since both print the same
  // line; the server's request log can.
  std::string requests = e2e::read_text_file(log);
  EXPECT_EQ(count(requests, "GET /pkg/data_57.bin"), 1) << requests;  // the second was local
  EXPECT_EQ(count(requests, "GET /pkg/data_8.bin"), 2) << requests;   // refused, fetched again
}

// Any folder "qvtmp<n>" left in the prefix's temporary folders.
std::vector<std::string> download_folders_left() {
  std::vector<std::string> left;
  std::error_code ec;
  // With the error code overload a missing users folder gives an end iterator instead of an
  // exception, so the result is then empty.
  for (auto it = std::filesystem::recursive_directory_iterator(e2e::drive_c() + "/users", ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    if (it->is_directory() && it->path().filename().string().rfind("qvtmp", 0) == 0) left.push_back(it->path());
  }
  return left;
}

// The real setup program, silent: a downloaded patch record is rebuilt from a base file in the
// archive, an ordinary downloaded file is installed, each fetched once, the folder removed.
TEST(DownloadHttp, SilentSetupInstallsDownloadedPatchAndFile) {
  if (std::system("python3 -c 'import http.server' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  std::string dir = e2e::fresh_dir("download_setup");
  std::string served = dir + "/www";
  std::string log = dir + "/server.log";
  std::string folder = "C:\\Program Files\\E2E Download";
  // The install folder and the temporary folders lie in the Wine prefix, outside dir, so leftovers
  // of an earlier run would survive fresh_dir and could falsify the checks at the end.
  std::filesystem::remove_all(e2e::host_path(folder));
  for (const std::string& f : download_folders_left()) std::filesystem::remove_all(f);

  Bytes v1(60000);
  for (size_t i = 0; i < v1.size(); i++) v1[i] = (uint8_t)(i * 5 + i / 1000);
  Bytes v2 = v1;
  // Eight bytes go in at 20000 and a hundred come out at 40000, so v2 has 59908 bytes and its tail
  // sits at other offsets than in v1. The delta has to cope with shifted data, not just changed
  // bytes.
  v2.insert(v2.begin() + 20000, {'n', 'e', 'w', ' ', 'c', 'o', 'd', 'e'});
  v2.erase(v2.begin() + 40000, v2.begin() + 40100);
  Bytes data(12000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i % 251);

  e2e::LoopbackServer server;
  ASSERT_TRUE(serve_folder(server, served, log));
  std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/dist/";

  mks::ArchiveWriter w;
  mks::SetupHeader h = e2e::minimal_header(e2e::kSilent);
  Bytes patch = mks::encode_delta(v1, v2);
  Bytes data_stored = mks::stored_contents(data, {mks::Method::Bzip2, 9});
  // File 1 is the delta exactly as encode_delta returned it, while file 2 is compressed contents.
  std::vector<mks::DownloadFile> files = {{1, patch}, {2, data_stored}};
  // As in the first test, the header joins the archive only after the downloads are published.
  mks::publish_downloads(served + "/dist", base, files, h, w);
  w.add_header(h);
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.default_folder = folder;
  w.add_data_set(d);

  mks::FileRecord base_record;
  base_record.strings = {"v1\\app.bin"};
  base_record.file_size = (uint32_t)v1.size();
  base_record.checksum = mks::checksum(v1);
  Bytes v1_stored = mks::stored_contents(v1, {mks::Method::Deflate, 9});
  // Of the three records only this one has its data put into the archive; the other two refer to
  // downloads 1 and 2.
  base_record.data_position = (int32_t)w.add_file_data(v1_stored);
  base_record.stored_size = (uint32_t)v1_stored.size();
  mks::FileRecord patched;
  patched.strings = {"v2\\app.bin"};
  // The record is first made a patch that yields v2 and then marked as download 1, so both steps
  // describe the same patch bytes.
  patched = mks::download_record(mks::patch_record(patched, v2, 0, 0, patch), 1, patch);
  mks::FileRecord plain;
  plain.strings = {"data.bin"};
  plain.file_size = (uint32_t)data.size();
  plain.checksum = mks::checksum(data);
  plain = mks::download_record(plain, 2, data_stored);
  w.add_file_list({base_record, patched, plain});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  e2e::RunResult r = e2e::run({setup}, 120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // Comparing inside EXPECT_TRUE keeps a failure from printing tens of thousands of byte values.
  EXPECT_TRUE(mks::read_file(e2e::host_path(folder + "\\v1\\app.bin")) == v1);
  EXPECT_TRUE(mks::read_file(e2e::host_path(folder + "\\v2\\app.bin")) == v2);
  EXPECT_TRUE(mks::read_file(e2e::host_path(folder + "\\data.bin")) == data);
  std::string requests = e2e::read_text_file(log);
  // One request each shows that the setup kept what it had fetched until it was installed.
  EXPECT_EQ(count(requests, "GET /dist/1.bin"), 1) << requests;
  EXPECT_EQ(count(requests, "GET /dist/2.bin"), 1) << requests;
  EXPECT_TRUE(download_folders_left().empty());
  std::filesystem::remove_all(e2e::host_path(folder));
}

}  // namespace
