// Fixtures of the engine tests: a fresh run and installation state, setup files with file
// lists and stored contents written to a folder of their own, installations run in this
// process, files and registry values to look at, and scripted answers for message boxes.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "archive_writer.h"
#include "download/downloads.h"
#include "engine/extraction.h"
#include "engine/file_actions.h"
#include "base/file_list.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "engine/replacement.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "support/unit_support.h"
#include "engine/after_install.h"
#include "engine/folder_checks.h"
#include "base/seams.h"
#include "wizard/wizard_state.h"

namespace engine_fixture {

using mks::Bytes;

inline const mks::Compression kDeflate{mks::Method::Deflate, 9};
inline const mks::Compression kBzip2{mks::Method::Bzip2, 9};

// Bytes that compress a little but not to nothing: a counter mixed with a multiplier.
inline Bytes sample_bytes(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    b[i] = (uint8_t)((x >> 16) % 23 + 'a');
  }
  return b;
}

inline Bytes read_file(const std::string& path) {
  Bytes b;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return b;
  DWORD size = GetFileSize(f, 0), got = 0;
  b.resize(size);
  if (size && (!ReadFile(f, b.data(), size, &got, 0) || got != size)) b.clear();
  CloseHandle(f);
  return b;
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline DWORD attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

inline void make_writable(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
}

// Removes a folder tree (read-only files included).
inline void remove_tree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        make_writable(path);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// The names in folder matching pattern.
inline std::vector<std::string> files_in(const std::string& folder, const char* pattern = "*") {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Message boxes answered from a script (then with the default answer), recorded.
inline std::deque<int> g_answers;
inline std::vector<std::string> g_questions;
inline int g_default_answer = IDNO;
inline int WINAPI scripted_message_box(HWND, LPCSTR text, LPCSTR, UINT) {
  g_questions.push_back(text ? text : "");
  if (g_answers.empty()) return g_default_answer;
  int answer = g_answers.front();
  g_answers.pop_front();
  return answer;
}

// One file of a test setup: its record (data position and stored size filled in when its
// contents are added) and the contents it installs.
struct TestFile {
  mks::FileRecord record;
  Bytes contents;
};

inline TestFile file(const std::string& stored_name, const Bytes& contents, uint32_t folder_code = fmt::FC_INSTALL_TREE) {
  TestFile f;
  f.record.strings = {stored_name};
  f.record.folder_code = folder_code;
  f.record.file_size = (uint32_t)contents.size();
  f.record.checksum = mks::checksum(contents);
  f.contents = contents;
  return f;
}

// Group-7 texts numbered as the engine uses them.
inline mks::DataSetRecord data_set(const std::string& folder) {
  mks::DataSetRecord d;
  d.product_name = "Engine Test";
  d.display_name = "Engine Test";
  d.default_folder = folder;
  std::vector<std::string>& general = d.groups[fmt::GRP_GENERAL];
  for (int i = 0; i < 40; i++) general.push_back("");
  general[0] = "Engine Setup";
  general[13] = "Are you sure you want to cancel?";
  general[28] = "Please insert disk number %d.";
  general[29] = "%s is newer. Keep it?";
  general[30] = "%s has another language. Overwrite?";
  general[32] = "Data error in the following file:\n%s";
  d.groups[5] = {"Installing", "Installation in progress", "File :"};
  return d;
}

}  // namespace engine_fixture

// Every engine test starts from a fresh run state, as a silent setup on Windows XP, with a
// folder of its own holding the setup file and the install folder.
class EngineTest : public ::testing::Test {
 protected:
  std::string root_, setup_, install_;
  std::vector<engine_fixture::TestFile> files_;

  void SetUp() override;
  void TearDown() override;

  // A writer holding the setup header (silent) and the data set; tests add their own blocks
  // and volume sizes, then finish_setup adds files_ and writes and reads the setup file.
  mks::ArchiveWriter start_writer();
  // Adds the contents of files_ as file data (compressed with c, or the stored contents given
  // for a file) and their records as the file list, writes setup_ (and its volumes) and reads
  // its archive.
  void finish_setup(mks::ArchiveWriter& w, mks::Compression c = engine_fixture::kDeflate,
                    const std::vector<mks::Bytes>* stored = 0);
  void write_setup(mks::Compression c = engine_fixture::kDeflate) {
    mks::ArchiveWriter w = start_writer();
    finish_setup(w, c);
  }
  // Reads the archive of setup_.
  void load();
  // Runs the whole installation in this process; returns the error state. percentages (when
  // given) receives the percentage after every step.
  uint32_t install(std::vector<uint32_t>* percentages = 0);
  // The result code of record i of the current file list.
  uint16_t result(uint32_t i);
  std::string target(const std::string& relative) const { return install_ + "\\" + relative; }
};
