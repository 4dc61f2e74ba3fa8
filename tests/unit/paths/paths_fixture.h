// Fixtures of the path tests: a fresh run state, the path state restored after each test,
// special folders that a test chooses, file records built with the archive writer, and the
// values the running system reports for comparison.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "paths/paths_state.h"
#include "support/unit_support.h"

namespace paths_fixture {

// Special folders of a test: folder number -> path; numbers not listed cannot be obtained.
inline std::map<int, std::string> g_fake_folders;

inline int fake_special_folder(char* out, int folder_id) {
  auto it = g_fake_folders.find(folder_id);
  if (it == g_fake_folders.end()) return 0;
  lstrcpynA(out, it->second.c_str(), PATH_SIZE);
  return 1;
}

inline std::string without_backslash(std::string s) {
  if (s.size() > 3 && s.back() == '\\') s.pop_back();
  return s;
}

inline std::string with_backslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

// What the system reports, as the tests expect it.
inline std::string windows_folder() {
  char b[MAX_PATH];
  GetWindowsDirectoryA(b, MAX_PATH);
  return b;
}
inline std::string system_folder() {
  char b[MAX_PATH];
  GetSystemDirectoryA(b, MAX_PATH);
  return b;
}
inline std::string temp_folder() {
  char b[MAX_PATH];
  GetTempPathA(MAX_PATH, b);
  return b;
}
inline std::string shell_folder(int csidl) {
  char b[MAX_PATH] = "";
  if (!SHGetSpecialFolderPathA(0, b, csidl, FALSE)) return "";
  return b;
}
inline std::string registry_text(HKEY root, const char* key, const char* name) {
  char b[MAX_PATH] = "";
  DWORD size = sizeof b;
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "";
  LONG rc = RegQueryValueExA(k, name, 0, 0, (BYTE*)b, &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(b) : "";
}
inline bool nt_line() {
  OSVERSIONINFOA v = {sizeof v};
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

inline std::string expand(const std::string& text) {
  char b[PATH_SIZE];
  expand_text(b, text.c_str(), sizeof b);
  return b;
}

inline std::string resolve(const std::string& token) {
  char b[PATH_SIZE];
  lstrcpynA(b, token.c_str(), sizeof b);
  resolve_macro(b);
  return b;
}

// A file record's bytes.
inline mks::Bytes record(uint32_t folder_code, const std::string& name, uint32_t flags = fmt::WV_ALL,
                         const std::string& custom_folder = "") {
  mks::FileRecord r;
  r.folder_code = folder_code;
  r.flags = flags;
  r.strings = {name, "", "", "", "", "", "", "", "", custom_folder};
  return mks::build_file_record(r);
}

inline void set_text(char* buffer, const std::string& text) {
  lstrcpynA(buffer, text.c_str(), PATH_SIZE);
}

}  // namespace paths_fixture

// Every path test starts from a fresh run state and leaves the path state as it found it.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    g_run.nt_line = paths_fixture::nt_line();
    saved_ = g_paths;
    paths_fixture::g_fake_folders.clear();
  }
  void TearDown() override { g_paths = saved_; }
  // From here on the directory macros and target paths see only the given special folders.
  void use_folders(const std::map<int, std::string>& folders) {
    paths_fixture::g_fake_folders = folders;
    g_paths.special_folder = paths_fixture::fake_special_folder;
  }
  PathsState saved_;
};
