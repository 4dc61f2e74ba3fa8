// Fixtures of the system-configuration tests: a fresh run state with one current data set whose
// registry, INI and file-patch blocks and file list the test builds with the archive writer,
// and small readers of what the operations left in the registry and in files.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive_writer.h"
#include "format/archive_format.h"
#include "format/scramble.h"
#include "base/run_state.h"
#include "support/unit_support.h"
#include "sysconfig/registry_entries.h"
#include "sysconfig_records.h"

namespace sysconfig_fixture {

inline bool nt_line() {
  OSVERSIONINFOA v = {sizeof v};
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

struct Value {
  bool found = false;
  DWORD type = 0;
  std::vector<uint8_t> data;
  std::string text() const { return std::string(data.begin(), data.end()); }
};

inline Value read_value(HKEY root, const std::string& key, const std::string& name) {
  Value v;
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
  BYTE buffer[1024];
  DWORD size = sizeof buffer;
  if (RegQueryValueExA(k, name.c_str(), 0, &v.type, buffer, &size) == ERROR_SUCCESS) {
    v.found = true;
    v.data.assign(buffer, buffer + size);
  }
  RegCloseKey(k);
  return v;
}

inline bool key_exists(HKEY root, const std::string& key) {
  HKEY k;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

inline void set_text_value(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &k), ERROR_SUCCESS);
  RegSetValueExA(k, name.c_str(), 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1);
  RegCloseKey(k);
}

inline void set_number_value(HKEY root, const std::string& key, const std::string& name, DWORD number) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(root, key.c_str(), &k), ERROR_SUCCESS);
  RegSetValueExA(k, name.c_str(), 0, REG_DWORD, (const BYTE*)&number, 4);
  RegCloseKey(k);
}

inline std::string read_file_text(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
  fclose(f);
  return s;
}

/* The Windows path of a test tool of the build tree (run_recorder.exe, ...). */
inline std::string tool_path(const char* name) {
  std::string path = std::string("Z:") + TEST_TOOLS_DIR + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

inline bool file_present(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace sysconfig_fixture

// Every test starts with data set 0 current and no blocks; the blocks a test sets are stored
// scrambled, as the archive holds them.
class SysconfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    g_run.nt_line = sysconfig_fixture::nt_line();
    g_archive.data_set_count = 1;
    g_run.context.current_data_set = 0;
    g_machine_write_test = registry_write_test;
  }
  void TearDown() override { g_machine_write_test = registry_write_test; }

  void set_registry(const std::vector<mks::RegistryEntryRecord>& entries) {
    set_block_bytes(&registry_, mks::build_registry_entries(entries), fmt::kScrambleBaseRegistry,
                    &g_archive.data_sets[0].registry, &g_archive.data_sets[0].registry_length);
  }
  void set_ini(const std::vector<mks::IniEntryRecord>& entries) {
    set_block_bytes(&ini_, mks::build_ini_entries(entries), fmt::kScrambleBaseIni,
                    &g_archive.data_sets[0].ini, &g_archive.data_sets[0].ini_length);
  }
  void set_patches(const std::vector<mks::FilePatchRecord>& patches) {
    set_block_bytes(&patches_, mks::build_file_patches(patches), fmt::kScrambleBaseFilePatch,
                    &g_archive.data_sets[0].file_patches, &g_archive.data_sets[0].file_patches_length);
  }
  // A plain block given byte by byte (truncated or hostile blocks).
  void set_block_bytes(mks::Bytes* holder, const mks::Bytes& plain, uint8_t base, uint8_t** slot,
                       uint32_t* length) {
    *holder = plain;
    mks::scramble(*holder, base);
    holder->push_back(0);  // the block reader's extra zero byte, outside the block
    *slot = holder->data();
    *length = (uint32_t)plain.size();
    g_archive.data_sets[0].unscrambled = 0;
  }
  void set_files(const std::vector<mks::FileRecord>& records) {
    file_list_ = mks::build_file_list(records);
    g_archive.data_sets[0].file_list = file_list_.data();
    g_archive.data_sets[0].file_list_length = (uint32_t)file_list_.size();
    g_current.first_file = records.empty() ? nullptr : file_list_.data() + fmt::kFileListCountSize;
    g_current.file_count = (uint32_t)records.size();
  }
  // Texts of group 7 of the current data set (number = position in the list).
  void set_general_texts(const std::vector<std::string>& texts) {
    mks::DataSetRecord d;
    d.product_name = "Product";
    d.groups[fmt::GRP_GENERAL] = texts;
    data_set_ = mks::build_data_set(d);
    ASSERT_EQ(load_data_set_record(data_set_.data(), (uint32_t)data_set_.size()), 0);
    g_archive.data_sets[0].record = data_set_.data();
    g_archive.data_sets[0].record_length = (uint32_t)data_set_.size();
    g_current.record = data_set_.data();
  }
  void set_install_folder(const std::string& folder) {
    lstrcpynA(g_run.context.install_folder, folder.c_str(), PATH_SIZE);
  }

  mks::Bytes registry_, ini_, patches_, file_list_, data_set_;
};
