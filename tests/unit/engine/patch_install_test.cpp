// Patches and downloads through the whole installation (prepare_installation, install_next,
// finish_installation): a patch record rebuilt from its base record, patch and base fetched
// from a file:// download base, and downloads refused by their digest or by the installed
// file's checksum.
#include "delta.h"
#include "download/download_folder.h"
#include "downloads.h"
#include "engine_fixture.h"

using namespace engine_fixture;

namespace {

// Versions of the same n share one body, sample_bytes(n, 1), and differ only by 64-byte runs
// inserted at even spacing. With n 40000 and 5 changes the runs go in at 6666, 13333, 20000, 26666
// and 33333, and the result has 40320 bytes. With changes 0 the seed has no effect and the plain
// body comes back, which serves as the old version.
Bytes version(size_t n, uint32_t seed, size_t changes) {
  Bytes b = sample_bytes(n, 1);
  Bytes fresh = sample_bytes(64, seed);
  for (size_t i = 0; i < changes; i++) {
    size_t at = (i + 1) * n / (changes + 1);
    b.insert(b.begin() + at, fresh.begin(), fresh.end());
  }
  return b;
}

class PatchInstallTest : public EngineTest {
 protected:
  void TearDown() override {
    remove_download_folder();
    close_internet();
    EngineTest::TearDown();
  }

  // A writer like start_writer, with a download base in the header.
  mks::ArchiveWriter writer(const std::string& download_base) {
    mks::ArchiveWriter w;
    mks::SetupHeader h;
    h.font = mks::default_font();
    h.flags = fmt::HF_SILENT;
    h.download_base = download_base;
    w.add_header(h);
    w.add_data_set(data_set(install_));
    return w;
  }

  std::string file_base(const std::string& folder) {
    std::string s = "file:///" + folder + "/";
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }

  // The writer must already hold its header and data set. The order of records matters to callers:
  // result(1) asks about the second one.
  void write_and_load(mks::ArchiveWriter& w, const std::vector<mks::FileRecord>& records) {
    w.add_file_list(records);
    mks::write_setup(setup_, Bytes(2048, 0), w);
    load();
  }
};

TEST_F(PatchInstallTest, PatchRecordIsRebuiltFromItsBaseRecord) {
  Bytes old_version = version(40000, 2, 0), new_version = version(40000, 3, 5);
  mks::ArchiveWriter w = writer("");
  TestFile base = file("old\\app.dll", old_version);
  Bytes stored = mks::stored_contents(old_version, kDeflate);
  base.record.data_position = (int32_t)w.add_file_data(stored);
  base.record.stored_size = (uint32_t)stored.size();
  TestFile patched = file("new\\app.dll", {});
  mks::FileRecord r = mks::add_patch_record(w, patched.record, old_version, new_version, 0, 0);
  // Shows that a patch was stored and not the whole file: the new version has 40320 bytes, so the
  // limit is 4032, while the five insertions bring in only 320 new bytes.
  EXPECT_LT(r.stored_size, new_version.size() / 10);
  write_and_load(w, {base.record, r});
  EXPECT_EQ(install(), 0u);
  EXPECT_TRUE(read_file(target("old\\app.dll")) == old_version);
  EXPECT_TRUE(read_file(target("new\\app.dll")) == new_version);
  EXPECT_EQ(result(1), RES_CREATED);
  EXPECT_TRUE(files_in(target("new"), "*.$*").empty());
}

TEST_F(PatchInstallTest, DownloadedPatchAndBaseAreFetchedThenApplied) {
  Bytes old_version = version(30000, 4, 0), new_version = version(30000, 5, 3);
  std::string published = root_ + "\\published";
  CreateDirectoryA(published.c_str(), 0);
  Bytes base_stored = mks::stored_contents(old_version, kBzip2);
  Bytes patch = mks::encode_delta(old_version, new_version);
  // The numbers 11 and 12 tie each record to its entry in files below, so both places must change
  // together.
  mks::FileRecord base = mks::download_record(file("old.dll", old_version).record, 11, base_stored);
  mks::FileRecord r = mks::download_record(
      mks::patch_record(file("new.dll", {}).record, new_version, 0, 0, patch), 12, patch);
  std::vector<mks::DownloadFile> files = {{11, base_stored}, {12, patch}};
  mks::ArchiveWriter w;
  mks::SetupHeader h;
  h.font = mks::default_font();
  h.flags = fmt::HF_SILENT;
  // Runs before add_header because it is handed the header as well as the writer; the header is
  // added once publishing is done with it.
  mks::publish_downloads(published, file_base(published), files, h, w);
  w.add_header(h);
  w.add_data_set(data_set(install_));
  write_and_load(w, {base, r});
  EXPECT_EQ(install(), 0u) << g_run.context.error_file_name;
  EXPECT_TRUE(read_file(target("old.dll")) == old_version);
  EXPECT_TRUE(read_file(target("new.dll")) == new_version);
}

TEST_F(PatchInstallTest, DownloadsAreRefusedByDigestOrByTheInstalledChecksum) {
  Bytes data = sample_bytes(5000, 6);
  Bytes stored = mks::stored_contents(data, kDeflate);
  std::string published = root_ + "\\published";
  CreateDirectoryA(published.c_str(), 0);
  std::string base = file_base(published);
  struct Case {
    const char* name;
    bool digests;
    bool tamper;          // the published file differs from what the digest covers
    bool wrong_checksum;  // the record names another checksum
    uint32_t error;
    std::string file;
  } cases[] = {
      {"digest mismatch", true, true, false, 16, base + "7.bin"},
      {"checksum mismatch", true, false, true, 21, target("data.bin")},
      {"both right", true, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes served = stored;
    // One flipped bit keeps the size the same, so only the contents give the change away.
    if (c.tamper) served[served.size() / 2] ^= 1;
    mks::FileRecord r = mks::download_record(file("data.bin", data).record, 7, stored);
    // Changed after the record is built, so the download still matches its digest and the failure
    // comes later, at the installed file; the error therefore names the target and not the URL.
    if (c.wrong_checksum) r.checksum ^= 1;
    mks::ArchiveWriter w;
    mks::SetupHeader h;
    h.font = mks::default_font();
    h.flags = fmt::HF_SILENT;
    mks::publish_downloads(published, base, {{7, stored}}, h, w);
    // Overwrites what publish_downloads wrote from the unaltered bytes, so the digest keeps
    // covering stored while the server side holds served.
    write_bytes(published + "\\7.bin", served);
    w.add_header(h);
    w.add_data_set(data_set(install_));
    write_and_load(w, {r});
    g_run.context.error_state = 0;
    EXPECT_EQ(install(), c.error);
    if (c.error) EXPECT_EQ(std::string(g_run.context.error_file_name), c.file);
    // The fixture sets up once per test, not per case, so the rest of the loop body undoes one
    // installation by hand: downloaded files, target, installation state and download list. The
    // entries are released before g_downloads is overwritten, since the assignment would lose
    // them.
    remove_download_folder();
    DeleteFileA(target("data.bin").c_str());
    release_installation();
    InstallState fresh = {};
    fresh.position = -1;
    g_install = fresh;
    release(&g_downloads.entries);
    g_downloads = DownloadList{};
  }
}

}  // namespace
