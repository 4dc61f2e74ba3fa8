// The system configuration after a successful installation: the uninstall data written over
// the end head of the installed uninstaller (file block, shortcut block, the data set's
// uninstall records, the end head), a shared uninstaller extended in place, the uninstall entry
// and its roots, and the install folder in the folder registry and INI values.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "engine/install_state.h"
#include "format/bytes.h"
#include "paths/paths.h"
#include "paths/paths_state.h"
#include "engine/after_install.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

const char kProduct[] = "QV Finish Test";
const std::string kEntryKey = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kProduct;
const std::string kFolderKey = "Software\\QV Finish Test";

std::string g_desktop;
std::string g_fonts;
int fake_folder(char* out, int id) {
  if (id == CSIDL_FONTS) {
    lstrcpynA(out, g_fonts.c_str(), PATH_SIZE);
    return 1;
  }
  if (id != CSIDL_DESKTOPDIRECTORY && id != CSIDL_COMMON_DESKTOPDIRECTORY) return 0;
  lstrcpynA(out, g_desktop.c_str(), PATH_SIZE);
  return 1;
}
int machine_not_writable() { return 0; }

mks::Bytes file_bytes(const std::string& path) {
  std::string s = read_file_text(path);
  return mks::Bytes(s.begin(), s.end());
}

void put_u16(mks::Bytes& b, uint16_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void put_u32(mks::Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
void put_head(mks::Bytes& b, uint16_t id, uint16_t flags, uint32_t size) {
  put_u16(b, id);
  put_u16(b, flags);
  put_u32(b, size);
}
void put_entry(mks::Bytes& b, const std::string& folder, const std::string& name, uint8_t flags) {
  mks::put_uninstall_string(b, folder);
  mks::put_uninstall_string(b, name);
  b.push_back(flags);
}

struct Head {
  uint16_t id, flags;
  uint32_t size;
  size_t at;
};
// The heads of the blocks from offset to the end of data; stops after an end head.
std::vector<Head> walk_blocks(const mks::Bytes& data, size_t offset) {
  std::vector<Head> heads;
  while (offset + fmt::kBlockHeadSize <= data.size()) {
    Head h{fmt::get_u16(&data[offset]), fmt::get_u16(&data[offset + 2]), fmt::get_u32(&data[offset + 4]), offset};
    heads.push_back(h);
    if (h.id == fmt::BLK_END) break;
    offset += fmt::kBlockHeadSize + h.size;
  }
  return heads;
}

void delete_tree(const std::string& folder) {
  WIN32_FIND_DATAA d;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &d);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = d.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        delete_tree(path);
      else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &d));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

class FinishTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    CoInitialize(nullptr);
    root_ = temp_path("qv_finish");
    delete_tree(root_);
    CreateDirectoryA(root_.c_str(), 0);
    folder_ = root_ + "\\App";
    CreateDirectoryA(folder_.c_str(), 0);
    saved_paths_ = g_paths;
    g_desktop = root_ + "\\Desktop";
    g_fonts = root_ + "\\Fonts";
    g_paths.special_folder = fake_folder;
    g_run.system_version_bit = fmt::WV_XP;
    set_install_folder(folder_);
    uninstaller_ = folder_ + "\\uninst.exe";
    clean_registry();
  }
  void TearDown() override {
    clean_registry();
    g_paths = saved_paths_;
    delete_tree(root_);
    delete[] states_;
    states_ = nullptr;
    g_install.files = nullptr;
    g_install.file_count = 0;
    CoUninitialize();
    SysconfigTest::TearDown();
  }
  void clean_registry() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, kEntryKey.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kFolderKey.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, kFolderKey.c_str());
  }

  void set_data_set(mks::DataSetRecord d) {
    data_set_ = mks::build_data_set(d);
    ASSERT_EQ(load_data_set_record(data_set_.data(), (uint32_t)data_set_.size()), 0);
    g_archive.data_sets[0].record = data_set_.data();
    g_archive.data_sets[0].record_length = (uint32_t)data_set_.size();
    g_current.record = data_set_.data();
  }
  mks::DataSetRecord product(uint16_t flags) {
    mks::DataSetRecord d;
    d.flags = flags;
    d.product_name = kProduct;
    return d;
  }
  // The file list with a result code per record, as the install driver leaves them.
  void set_files_with_results(const std::vector<mks::FileRecord>& records, const std::vector<uint16_t>& results) {
    set_files(records);
    delete[] states_;
    states_ = new FileState[records.size()]();
    const uint8_t* record = g_current.first_file;
    for (size_t i = 0; i < records.size(); i++, record = next_record(record)) {
      states_[i].record = record;
      states_[i].result = results[i];
    }
    g_install.files = states_;
    g_install.file_count = (uint32_t)records.size();
  }
  mks::FileRecord record(const std::string& name, uint32_t flags = 0, uint32_t flags2 = 0, uint32_t folder = 0) {
    mks::FileRecord r;
    r.flags = fmt::WV_ALL | flags;
    r.flags2 = flags2;
    r.folder_code = folder;
    r.strings = {name};
    return r;
  }
  mks::FileRecord uninstaller_record() {
    mks::FileRecord r = record("uninst.exe");
    r.kind = fmt::FK_UNINSTALLER;
    return r;
  }
  // The installed uninstaller: a program image that ends in an end head.
  void install_uninstaller(const mks::Bytes& image) {
    write_bytes(uninstaller_, image);
    lstrcpynA(g_run.uninstaller_path, uninstaller_.c_str(), PATH_SIZE);
    lstrcpynA(g_run.uninstaller_folder, (folder_ + "\\").c_str(), PATH_SIZE);
  }
  mks::Bytes program() {
    mks::Bytes p = {'M', 'Z', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    put_head(p, fmt::BLK_END, 0, 0);
    return p;
  }
  // The folder of the target path of the file-list record at index (an absolute folder).
  std::string target_folder(size_t index) {
    const uint8_t* r = g_current.first_file;
    for (size_t i = 0; i < index; i++) r = next_record(r);
    target_path(r, 0);
    std::string path = g_run.target_path;
    return path.substr(0, path.rfind('\\'));
  }

  std::string root_, folder_, uninstaller_;
  PathsState saved_paths_;
  FileState* states_ = nullptr;
  mks::Bytes uninstall_block_;
};

// Entries for folders, installed, kept, failed and keep-on-uninstall files, with their flags
// and folders relative to the uninstaller folder or absolute; a shortcut block follows, then
// the data set's uninstall records unchanged, then the end head with flags 2.
TEST_F(FinishTest, UninstallDataListsTheInstalledFilesAndEndsWithTheMarkedEndHead) {
  set_data_set(product(fmt::DSF_UNINSTALL_KEY));
  mks::FileRecord shortcut = record("app.exe", fmt::FF_REGISTER);
  shortcut.strings = {"app.exe", "", "", "", "", "App Link"};
  set_files_with_results(
      {uninstaller_record(),
       record("Help", fmt::FF_FOLDER),
       shortcut,                                                               // created
       record("Help\\Deep\\guide.hlp", 0, fmt::FF2_IN_USE_REFUSE),              // replaced
       record("kept.dll", fmt::FF_SHARED | fmt::FF_REGISTER, fmt::FF2_TYPE_LIBRARY),  // kept, install tree: not counted
       record("late.dll", fmt::FF_REGISTER, fmt::FF2_REGISTRY_FILE),            // at restart
       record("stay.txt", fmt::FF_KEEP_ON_UNINSTALL),                           // created, kept on uninstall
       record("broken.txt"),                                                    // failed
       record("skipped.txt"),                                                   // not handled
       record("shared.dll", fmt::FF_SHARED, 0, fmt::FC_SHARED_SYSTEM),          // kept
       record("face.ttf", 0, 0, fmt::FC_FONTS)},                                // replaced
      {RES_NONE, RES_NONE, RES_CREATED, RES_REPLACED, RES_KEPT, RES_AT_RESTART, RES_CREATED, RES_FAILED, RES_NONE,
       RES_KEPT, RES_REPLACED});
  uninstall_block_ = mks::uninstall_record(fmt::UB_SETTINGS, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  g_archive.data_sets[0].uninstall_data = uninstall_block_.data();
  g_archive.data_sets[0].uninstall_data_length = (uint32_t)uninstall_block_.size();
  mks::Bytes image = program();
  install_uninstaller(image);

  finish_system_configuration();

  mks::Bytes entries;
  put_entry(entries, ".", "Help", 0);
  put_entry(entries, ".", "app.exe", fmt::UFE_REGISTERED);
  put_entry(entries, ".\\Help\\Deep", "guide.hlp", fmt::UFE_NOT_IN_USE);
  put_entry(entries, ".", "kept.dll", 0);
  put_entry(entries, ".", "late.dll", 0);
  put_entry(entries, target_folder(9), "shared.dll", fmt::UFE_SHARED);
  put_entry(entries, g_fonts, "face.ttf", fmt::UFE_FONT);
  mks::Bytes expected(image.begin(), image.end() - fmt::kBlockHeadSize);
  put_head(expected, fmt::UB_FILES, 0, (uint32_t)(4 + entries.size()));
  put_u32(expected, 7);
  expected.insert(expected.end(), entries.begin(), entries.end());

  mks::Bytes data = file_bytes(uninstaller_);
  ASSERT_GE(data.size(), expected.size());
  EXPECT_EQ(std::string(data.begin(), data.begin() + expected.size()), std::string(expected.begin(), expected.end()));
  std::vector<Head> heads = walk_blocks(data, image.size() - fmt::kBlockHeadSize);
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(heads[1].id, fmt::UB_SHORTCUTS);
  EXPECT_EQ(fmt::get_u32(&data[heads[1].at + fmt::kBlockHeadSize]), 1u);
  EXPECT_EQ(mks::Bytes(data.begin() + heads[2].at, data.begin() + heads[2].at + uninstall_block_.size()), uninstall_block_);
  mks::Bytes end_head = {0x7F, 0x7F, 0x02, 0, 0, 0, 0, 0};
  EXPECT_EQ(heads[3].at + fmt::kBlockHeadSize, data.size());
  EXPECT_EQ(mks::Bytes(data.end() - 8, data.end()), end_head);
  // The install folder ends in a backslash afterwards, for the later pages.
  EXPECT_EQ(std::string(g_run.context.install_folder), folder_ + "\\");
}

// Without shortcut names there is no shortcut block; without an uninstall block nothing but the
// end head follows the file block.
TEST_F(FinishTest, NoShortcutBlockWithoutShortcutNames) {
  set_data_set(product(0));
  set_files_with_results({uninstaller_record(), record("a.txt")}, {RES_NONE, RES_CREATED});
  mks::Bytes image = program();
  install_uninstaller(image);

  finish_system_configuration();

  mks::Bytes expected(image.begin(), image.end() - fmt::kBlockHeadSize);
  mks::Bytes entries;
  put_entry(entries, ".", "a.txt", 0);
  put_head(expected, fmt::UB_FILES, 0, (uint32_t)(4 + entries.size()));
  put_u32(expected, 1);
  expected.insert(expected.end(), entries.begin(), entries.end());
  put_head(expected, fmt::BLK_END, fmt::kEndHeadCarriesUninstallData, 0);
  EXPECT_EQ(file_bytes(uninstaller_), expected);
}

// A shared uninstaller that carries the data of an earlier installation keeps it and gets the
// new blocks in place of its end head: one end head remains, at the very end.
TEST_F(FinishTest, SharedUninstallerIsExtendedInPlace) {
  set_data_set(product(fmt::DSF_SHARED_UNINSTALLER));
  set_files_with_results({uninstaller_record(), record("second.txt")}, {RES_NONE, RES_CREATED});
  mks::Bytes earlier = program();
  earlier.resize(earlier.size() - fmt::kBlockHeadSize);
  size_t program_length = earlier.size();
  mks::Bytes earlier_files;
  put_u32(earlier_files, 1);
  put_entry(earlier_files, ".", "first.txt", 0);
  put_head(earlier, fmt::UB_FILES, 0, (uint32_t)earlier_files.size());
  earlier.insert(earlier.end(), earlier_files.begin(), earlier_files.end());
  put_head(earlier, fmt::BLK_END, fmt::kEndHeadCarriesUninstallData, 0);
  install_uninstaller(earlier);

  finish_system_configuration();

  mks::Bytes data = file_bytes(uninstaller_);
  ASSERT_GT(data.size(), earlier.size());
  EXPECT_EQ(mks::Bytes(data.begin(), data.begin() + earlier.size() - 8), mks::Bytes(earlier.begin(), earlier.end() - 8));
  std::vector<Head> heads = walk_blocks(data, program_length);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].id, fmt::UB_FILES);
  EXPECT_EQ(heads[1].id, fmt::UB_FILES);
  EXPECT_EQ(fmt::get_u32(&data[heads[1].at + fmt::kBlockHeadSize]), 1u);
  EXPECT_EQ(heads[2].id, fmt::BLK_END);
  EXPECT_EQ(heads[2].flags, fmt::kEndHeadCarriesUninstallData);
  EXPECT_EQ(heads[2].at + fmt::kBlockHeadSize, data.size());
}

// The folder text of a file entry: below the uninstaller folder (any letter case) relative,
// elsewhere absolute, also for a folder that only starts like the uninstaller's.
TEST(FileEntryParts, RelativeBelowTheUninstallerFolderElseAbsolute) {
  struct Case {
    const char *target, *base, *folder, *name;
  } cases[] = {
      {"C:\\Apps\\Tool\\a.exe", "C:\\Apps\\Tool\\", ".", "a.exe"},
      {"c:\\apps\\tool\\Help\\a.hlp", "C:\\Apps\\Tool\\", ".\\Help", "a.hlp"},
      {"C:\\Apps\\Tool\\Help\\Deep\\a.hlp", "C:\\Apps\\Tool\\", ".\\Help\\Deep", "a.hlp"},
      {"C:\\Windows\\System32\\x.dll", "C:\\Apps\\Tool\\", "C:\\Windows\\System32", "x.dll"},
      {"C:\\Apps\\Tool2\\b.txt", "C:\\Apps\\Tool\\", "C:\\Apps\\Tool2", "b.txt"},
      {"C:\\b.txt", "", "C:", "b.txt"},
  };
  for (const Case& c : cases) {
    char folder[PATH_SIZE + 2];
    const char* name = nullptr;
    file_entry_parts(c.target, c.base, folder, &name);
    EXPECT_STREQ(folder, c.folder) << c.target;
    EXPECT_STREQ(name, c.name) << c.target;
  }
}

// An uninstaller that cannot be opened gets no data, but the uninstall entry is still made.
TEST_F(FinishTest, MissingUninstallerStillGetsItsEntry) {
  set_data_set(product(fmt::DSF_UNINSTALL_KEY | fmt::DSF_UNINSTALL_KEY_HKLM));
  set_files_with_results({uninstaller_record()}, {RES_NONE});
  lstrcpynA(g_run.uninstaller_path, uninstaller_.c_str(), PATH_SIZE);
  lstrcpynA(g_run.uninstaller_folder, (folder_ + "\\").c_str(), PATH_SIZE);

  finish_system_configuration();

  EXPECT_FALSE(file_present(uninstaller_));
  EXPECT_EQ(read_value(HKEY_LOCAL_MACHINE, kEntryKey, "UninstallString").text(), uninstaller_ + '\0');
}

// The uninstall entry's root on both lines, the older machine entry emptied on the NT line, and
// no entry without the flag or the product name.
TEST_F(FinishTest, UninstallEntryRoots) {
  struct Case {
    int nt_line;
    uint16_t flags;
    const char* product;
    HKEY root;  // 0: no entry
  } cases[] = {
      {1, fmt::DSF_UNINSTALL_KEY, kProduct, HKEY_CURRENT_USER},
      {1, fmt::DSF_UNINSTALL_KEY | fmt::DSF_UNINSTALL_KEY_HKLM, kProduct, HKEY_LOCAL_MACHINE},
      {0, fmt::DSF_UNINSTALL_KEY, kProduct, HKEY_LOCAL_MACHINE},
      {0, fmt::DSF_UNINSTALL_KEY | fmt::DSF_UNINSTALL_KEY_HKLM, kProduct, HKEY_LOCAL_MACHINE},
      {1, 0, kProduct, 0},
      {0, fmt::DSF_UNINSTALL_KEY, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nt " << c.nt_line << " flags " << c.flags << " product '" << c.product << "'");
    clean_registry();
    set_text_value(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName", "Older");
    set_text_value(HKEY_LOCAL_MACHINE, kEntryKey, "UninstallString", "C:\\Older\\uninst.exe");
    mks::DataSetRecord d = product(c.flags);
    d.product_name = c.product;
    set_data_set(d);
    set_files_with_results({uninstaller_record()}, {RES_NONE});
    install_uninstaller(program());
    g_run.nt_line = c.nt_line;
    set_install_folder(folder_);

    finish_system_configuration();

    EXPECT_EQ(fmt::get_u16(&file_bytes(uninstaller_)[file_bytes(uninstaller_).size() - 6]),
              fmt::kEndHeadCarriesUninstallData);
    if (c.root == HKEY_CURRENT_USER) {
      EXPECT_EQ(read_value(HKEY_CURRENT_USER, kEntryKey, "DisplayName").text(), std::string(kProduct) + '\0');
      Value command = read_value(HKEY_CURRENT_USER, kEntryKey, "UninstallString");
      EXPECT_EQ(command.type, (DWORD)REG_SZ);
      EXPECT_EQ(command.text(), uninstaller_ + '\0');
      EXPECT_FALSE(read_value(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").found);
      EXPECT_FALSE(read_value(HKEY_LOCAL_MACHINE, kEntryKey, "UninstallString").found);
    } else if (c.root == HKEY_LOCAL_MACHINE) {
      EXPECT_EQ(read_value(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").text(), std::string(kProduct) + '\0');
      EXPECT_EQ(read_value(HKEY_LOCAL_MACHINE, kEntryKey, "UninstallString").text(), uninstaller_ + '\0');
      EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kEntryKey));
    } else {
      EXPECT_EQ(read_value(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").text(), std::string("Older") + '\0');
      EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kEntryKey));
    }
  }
}

// The install folder, without its trailing backslash, in the folder registry value (root index
// 4 splits "machine\user" value names) and the folder INI value; none with a forced page type.
TEST_F(FinishTest, FolderValues) {
  struct Case {
    uint32_t root_index;
    const char* value_name;
    bool machine_writable;
    HKEY expected_root;
    const char* expected_name;
  } cases[] = {
      {4, "Path\\UserPath", true, HKEY_LOCAL_MACHINE, "Path"},
      {4, "Path\\UserPath", false, HKEY_CURRENT_USER, "UserPath"},
      {4, "Folder", false, HKEY_CURRENT_USER, "Folder"},
      {1, "Both\\Names", true, HKEY_CURRENT_USER, "Both\\Names"},
      {2, "Folder", true, HKEY_LOCAL_MACHINE, "Folder"},
  };
  std::string ini = root_ + "\\folder.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.root_index << " " << c.value_name);
    clean_registry();
    DeleteFileA(ini.c_str());
    mks::DataSetRecord d = product(fmt::DSF_WRITE_FOLDER_REGISTRY | fmt::DSF_WRITE_FOLDER_INI);
    d.folder_root = c.root_index;
    d.folder_key = kFolderKey;
    d.folder_value = c.value_name;
    d.folder_ini_file = ini;
    d.folder_ini_section = "Setup";
    d.folder_ini_key = "Folder";
    set_data_set(d);
    set_files({});
    g_machine_write_test = c.machine_writable ? registry_write_test : machine_not_writable;
    set_install_folder(folder_ + "\\");

    finish_system_configuration();

    Value v = read_value(c.expected_root, kFolderKey, c.expected_name);
    EXPECT_EQ(v.type, (DWORD)REG_SZ);
    EXPECT_EQ(v.text(), folder_ + '\0');
    HKEY other = c.expected_root == HKEY_LOCAL_MACHINE ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(key_exists(other, kFolderKey));
    char text[PATH_SIZE] = "";
    GetPrivateProfileStringA("Setup", "Folder", "", text, sizeof text, ini.c_str());
    EXPECT_EQ(std::string(text), folder_);
    EXPECT_EQ(std::string(g_run.context.install_folder), folder_ + "\\");
  }

  // A drive root keeps its backslash; a forced page type writes neither value.
  clean_registry();
  set_install_folder("C:\\");
  finish_system_configuration();
  EXPECT_EQ(read_value(HKEY_LOCAL_MACHINE, kFolderKey, "Folder").text(), std::string("C:\\") + '\0');

  clean_registry();
  DeleteFileA(ini.c_str());
  g_run.context.forced_page_set = 1;
  set_install_folder(folder_);
  finish_system_configuration();
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kFolderKey));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kFolderKey));
  EXPECT_FALSE(file_present(ini));
}

// Without the data-set flags nothing is stored.
TEST_F(FinishTest, NoFolderValuesWithoutTheFlags) {
  mks::DataSetRecord d = product(0);
  d.folder_key = kFolderKey;
  d.folder_value = "Folder";
  d.folder_ini_file = root_ + "\\folder.ini";
  d.folder_ini_section = "Setup";
  d.folder_ini_key = "Folder";
  set_data_set(d);
  set_files({});
  finish_system_configuration();
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, kFolderKey));
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, kFolderKey));
  EXPECT_FALSE(file_present(root_ + "\\folder.ini"));
}
