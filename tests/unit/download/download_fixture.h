// Fixtures of the download tests: a setup file whose records are marked for download (read by
// the real archive reader, digest block included), published stored contents in a source
// folder, and the temporary download folders cleared before and after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "base/file_io.h"
#include "archive_writer.h"
#include "download/download_folder.h"
#include "download/downloads.h"
#include "downloads.h"
#include "base/file_list.h"
#include "engine/install_state.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "support/unit_support.h"
#include "base/seams.h"
#include "wizard/wizard_state.h"

namespace dl {

using mks::Bytes;

inline Bytes file_bytes(const std::string& path) {
  Bytes b;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return b;
  DWORD size = GetFileSize(f, 0), got = 0;
  b.resize(size);
  if (size && (!ReadFile(f, b.data(), size, &got, 0) || got != size)) b.clear();
  CloseHandle(f);
  return b;
}

inline Bytes handle_bytes(HANDLE f) {
  Bytes b(GetFileSize(f, 0));
  DWORD got = 0;
  if (!b.empty() && (!ReadFile(f, b.data(), (DWORD)b.size(), &got, 0) || got != b.size())) b.clear();
  return b;
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Removes the files of a folder (not its subfolders) and the folder.
inline void remove_folder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

inline std::string download_folder(int n) { return temp_path(("qvtmp" + std::to_string(n)).c_str()); }

// The stored contents of a file of n bytes: a deflate stream, as the writer makes them.
inline Bytes stored_of(size_t n, uint8_t seed) {
  Bytes data(n);
  for (size_t i = 0; i < n; i++) data[i] = (uint8_t)(seed + i * 13 + i / 97);
  return mks::stored_contents(data, {mks::Method::Deflate, 9});
}

struct Download {
  int32_t number;
  Bytes stored;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    g_run.navigation_result = NAV_NONE;
    g_progress.percentage = 0;
    g_install.downloads_pending = 0;
    for (int i = 1; i <= 6; i++) remove_folder(download_folder(i));
    source_ = temp_path("dl_source");
    remove_folder(source_);
    CreateDirectoryA(source_.c_str(), 0);
  }
  void TearDown() override {
    remove_download_folder();
    close_internet();
    release_archive();
    for (int i = 1; i <= 6; i++) remove_folder(download_folder(i));
    remove_folder(source_);
    DeleteFileA(setup_path_.c_str());
  }

  // A setup file whose only data set lists the downloads; with_digests adds block 0x1447 made
  // from digest_contents (the published contents unless given).
  void load(const std::string& base, const std::vector<Download>& downloads, bool with_digests,
            const std::vector<Download>& digest_contents = {}) {
    mks::SetupHeader h;
    h.font = mks::default_font();
    h.download_base = base;
    mks::ArchiveWriter w;
    w.add_header(h);
    mks::DataSetRecord d;
    d.product_name = "Test Product";
    d.display_name = "English";
    d.default_folder = "C:\\Program Files\\Test";
    for (int i = 0; i < 37; i++) d.groups[fmt::GRP_GENERAL].push_back("7/" + std::to_string(i));
    d.groups[fmt::GRP_GENERAL][0] = "Download Test";
    d.groups[5] = {"5/0", "5/1", "File :", "5/3", "Downloading files, please wait.", "5/5"};
    w.add_data_set(d);
    std::vector<mks::FileRecord> records;
    std::vector<mks::DownloadFile> files;
    for (const Download& x : downloads) {
      mks::FileRecord r;
      r.strings = {"file" + std::to_string(x.number) + ".dat"};
      records.push_back(mks::download_record(r, x.number, x.stored));
      files.push_back({x.number, x.stored});
    }
    w.add_file_list(records);
    if (with_digests) {
      std::vector<mks::DownloadFile> listed;
      for (const Download& x : digest_contents.empty() ? downloads : digest_contents)
        listed.push_back({x.number, x.stored});
      w.add_block(fmt::BLK_DOWNLOAD_DIGESTS, mks::build_download_digests(listed));
    }
    setup_path_ = temp_path("dl_setup.exe");
    Bytes stub(2048, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    mks::write_setup(setup_path_, stub, w);
    lstrcpynA(g_run.context.source_path, setup_path_.c_str(), PATH_SIZE);
    ASSERT_EQ(read_archive(), 1);
  }

  // Publishes stored contents as source_\<number>.bin.
  void publish(const Download& x) {
    write_bytes(source_ + "\\" + std::to_string(x.number) + ".bin", x.stored);
  }

  const uint8_t* record(uint32_t index) { return file_list_record(g_archive.data_sets[0].file_list, index); }

  // The source folder as a file:// base: forward slashes, a trailing one.
  std::string file_base() {
    std::string s = "file:///" + source_ + "/";
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }

  std::string error_name() const { return g_run.context.error_file_name; }

  std::string source_, setup_path_;
};

}  // namespace dl
