// The initial folder of a data set (default text, registry value, INI value, "#parent#") and
// the respelling of a path as it is stored on disk.
#include <direct.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "paths/default_folder.h"
#include "paths_fixture.h"

using namespace paths_fixture;

namespace {

// A folder tree of the test, spelled in mixed case on disk.
const char kRoot[] = "C:\\PathsUnitCase";
const char kHost[] = "C:\\PathsUnitCase\\Host App";
const char kProgram[] = "C:\\PathsUnitCase\\Host App\\Host Program.exe";
const char kKey[] = "Software\\PathsUnitTest\\Host";

// normalize_path_case rewrites its buffer in place, so it gets a copy. lstrcpynA cuts a path that
// is too long and still terminates it.
std::string normalized(const std::string& path) {
  char b[PATH_SIZE];
  lstrcpynA(b, path.c_str(), sizeof b);
  normalize_path_case(b);
  return b;
}

// The path from its first backslash on: the drive letter is not respelled.
std::string after_drive(const std::string& s) { return s.size() > 2 ? s.substr(2) : s; }

std::string lower(std::string s) {
  // An empty string has no character to pass to the call, so it is left alone.
  if (!s.empty()) CharLowerBuffA(&s[0], (DWORD)s.size());
  return s;
}

// Creates the key or opens an existing one. The stored size includes the closing zero. A failed
// assertion leaves only this helper, and the calling test goes on without the value.
void set_registry_text(HKEY root, const char* key, const char* name, const std::string& value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(root, key, &k), ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
  RegCloseKey(k);
}

}  // namespace

// Each test gets a real folder tree and registry keys of its own, because the code under test
// checks both the disk and the registry. The helpers build a data set record, load it and return
// the folder that results.
class DefaultFolderTest : public PathsTest {
 protected:
  void SetUp() override {
    PathsTest::SetUp();
    GetCurrentDirectoryA(MAX_PATH, saved_directory_);
    CreateDirectoryA(kRoot, 0);
    CreateDirectoryA(kHost, 0);
    write_bytes(kProgram, {'M', 'Z'});
    // Keys left by an interrupted run would be found as values, so they are removed before the
    // test as well as after it.
    clean_registry();
  }
  void TearDown() override {
    // Windows doesn't remove the current directory of a process, so the saved one is restored
    // before the tree is deleted. The deletions then go from the inside out, because
    // RemoveDirectoryA takes only empty folders.
    SetCurrentDirectoryA(saved_directory_);
    DeleteFileA(kProgram);
    RemoveDirectoryA(kHost);
    RemoveDirectoryA(kRoot);
    DeleteFileA(ini_.c_str());
    clean_registry();
    PathsTest::TearDown();
  }
  static void clean_registry() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      // RegDeleteKeyA refuses a key that has subkeys, so the child goes before its parent. Missing
      // keys are normal here and the results are ignored.
      RegDeleteKeyA(root, kKey);
      RegDeleteKeyA(root, "Software\\PathsUnitTest");
    }
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "PathsUnitTestHost");
    RegDeleteKeyA(HKEY_USERS, ".DEFAULT\\Software\\PathsUnitTest\\Host");
    RegDeleteKeyA(HKEY_USERS, ".DEFAULT\\Software\\PathsUnitTest");
  }
  // Loads the data set record as the reader does and computes its initial folder.
  std::string initial_folder(const mks::DataSetRecord& d) {
    // The bytes are kept in a member because the archive state below points into them; a local
    // buffer would be gone when the function returns.
    record_ = mks::build_data_set(d);
    EXPECT_EQ(load_data_set_record(record_.data(), (uint32_t)record_.size()), 0);
    g_archive.data_sets[0].record = record_.data();
    g_archive.data_sets[0].record_length = (uint32_t)record_.size();
    g_archive.data_set_count = 1;
    default_install_folder(0);
    // The folder is not cleared before the calculation, so a result can be the text that was there
    // already. Tests that depend on this set or clear it themselves.
    return g_run.context.install_folder;
  }
  mks::DataSetRecord with_registry(const std::string& default_folder, uint32_t root = 1,
                                   const char* value = "InstallPath") {
    mks::DataSetRecord d;
    d.default_folder = default_folder;
    d.folder_root = root;
    d.folder_key = kKey;
    d.folder_value = value;
    return d;
  }
  char saved_directory_[MAX_PATH];
  mks::Bytes record_;
  std::string ini_ = temp_path("paths_unit_folder.ini");
};

TEST_F(DefaultFolderTest, PathsAreRespelledAsOnDisk) {
  const std::string host(kHost);
  std::string short_host(MAX_PATH, 0);
  // On success the call returns the length without the closing zero, so the string shrinks to the
  // path. On failure it returns 0 and the string becomes empty, which skips the last check.
  short_host.resize(GetShortPathNameA(kHost, &short_host[0], MAX_PATH));

  // One missing component leaves the whole path as given, even the parts that exist. A closing
  // backslash is dropped except in "C:\", and a wildcard must not be replaced by the folder it
  // would match.
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"C:\\pathsunitcase\\HOST APP", host},
      {"C:\\pathsunitcase\\host app\\", host},
      {"c:\\PATHSUNITCASE\\host app\\host program.EXE", "c:\\PathsUnitCase\\Host App\\Host Program.exe"},
      {"C:\\pathsunitcase\\missing\\host app", "C:\\pathsunitcase\\missing\\host app"},
      {"C:\\pathsunitcase\\host app\\missing.txt", "C:\\pathsunitcase\\host app\\missing.txt"},
      {"\\\\server\\share\\dir", "\\\\server\\share\\dir"},
      {"C:\\pathsunit*", "C:\\pathsunit*"},
      {"C:\\", "C:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalized(c.path), c.expected) << c.path;

  // An 8.3 component comes back with its long name.
  if (short_host.empty() || lstrcmpiA(short_host.c_str(), kHost) == 0)
    GTEST_SKIP() << "this file system gives no short names";
  // The short path is lowered with its drive letter, which stays that way, so only the rest is
  // compared.
  EXPECT_EQ(after_drive(normalized(lower(short_host))), after_drive(host)) << short_host;
}

TEST_F(DefaultFolderTest, DefaultTextIsExpandedWhenNothingIsFound) {
  mks::DataSetRecord d;
  d.default_folder = "#Program Files#\\Tool";
  EXPECT_EQ(initial_folder(d), expand("#Program Files#") + "\\Tool");

  // No key at all, and a key without the value: the default text stays.
  EXPECT_EQ(initial_folder(with_registry("C:\\Default")), "C:\\Default");
  // The key now exists but holds only a value of another name, which must count as nothing found.
  set_registry_text(HKEY_CURRENT_USER, kKey, "Other", kHost);
  EXPECT_EQ(initial_folder(with_registry("C:\\Default")), "C:\\Default");
}

TEST_F(DefaultFolderTest, RegistryValueGivesTheFolderSpelledAsOnDisk) {
  // A program path leads to its folder and "#parent#" goes one level higher: the quoted path of
  // Host Program.exe gives "Host App", and with "#parent#" the result is C:\PathsUnitCase. A value
  // that names nothing on disk leaves the default text, or an empty folder if that text is
  // "#parent#".
  struct Case {
    const char* what;
    std::string value;
    std::string default_folder;
    std::string expected;
  } cases[] = {
      {"quoted program path with arguments", "\"" + lower(kProgram) + "\" /run", "C:\\Default", kHost},
      {"quoted program path, parent", "\"" + lower(kProgram) + "\"", "#parent#", kRoot},
      {"#PARENT# in any letter case", "\"" + lower(kProgram) + "\"", "#PARENT#", kRoot},
      {"folder", lower(kHost), "C:\\Default", kHost},
      {"folder with a backslash", lower(kHost) + "\\", "C:\\Default", kHost},
      {"program path without quotes", lower(kProgram), "C:\\Default", kHost},
      {"deleted folder", "C:\\PathsUnitCase\\Gone", "C:\\Default", "C:\\Default"},
      {"deleted program", "\"C:\\PathsUnitCase\\Gone\\host.exe\"", "C:\\Default", "C:\\Default"},
      {"deleted folder, parent", "C:\\PathsUnitCase\\Gone", "#parent#", ""},
  };
  for (const Case& c : cases) {
    set_registry_text(HKEY_CURRENT_USER, kKey, "InstallPath", c.value);
    // Without this the folder of the case before would remain where an empty result is expected.
    g_run.context.install_folder[0] = 0;
    // The lowered values have a small drive letter that is not respelled. The first check
    // therefore ignores letter case over the whole path, and the second compares the exact
    // spelling after the drive.
    EXPECT_EQ(lower(initial_folder(with_registry(c.default_folder))), lower(c.expected)) << c.what;
    EXPECT_EQ(after_drive(initial_folder(with_registry(c.default_folder))), after_drive(c.expected))
        << c.what << ": spelling";
  }
}

TEST_F(DefaultFolderTest, WithoutDefaultTextThePreviousFolderStays) {
  mks::DataSetRecord none;
  set_text(g_run.context.install_folder, "C:\\Previous");
  EXPECT_EQ(initial_folder(none), "C:\\Previous");
  // Set again before each calculation, so that the result doesn't depend on what the last one
  // left.
  set_text(g_run.context.install_folder, "C:\\Previous");
  EXPECT_EQ(initial_folder(with_registry("#parent#")), "C:\\Previous") << "parent of nothing found";
  set_registry_text(HKEY_CURRENT_USER, kKey, "InstallPath", kHost);
  set_text(g_run.context.install_folder, "C:\\Previous");
  // An empty default text doesn't switch off the registry: a folder found there replaces the
  // previous one.
  EXPECT_EQ(initial_folder(with_registry("")), kHost);
}

TEST_F(DefaultFolderTest, RootIndexChoosesTheRegistryRoot) {
  // Index 4 appears twice because it reads two roots, and 7 shows that an index above 4 is read as
  // the current user.
  struct Case {
    uint32_t index;
    HKEY root;
    const char* key;
  } cases[] = {
      {0, HKEY_CLASSES_ROOT, "PathsUnitTestHost"},
      {1, HKEY_CURRENT_USER, kKey},
      {2, HKEY_LOCAL_MACHINE, kKey},
      {3, HKEY_USERS, ".DEFAULT\\Software\\PathsUnitTest\\Host"},
      {4, HKEY_LOCAL_MACHINE, kKey},
      {4, HKEY_CURRENT_USER, kKey},
      {7, HKEY_CURRENT_USER, kKey},
  };
  for (const Case& c : cases) {
    // A value left under the root of an earlier case could answer for this one.
    clean_registry();
    set_registry_text(c.root, c.key, "InstallPath", kHost);
    mks::DataSetRecord d = with_registry("C:\\Default", c.index);
    d.folder_key = c.key;
    EXPECT_EQ(initial_folder(d), kHost) << "root index " << c.index;
    // The same value under another root is not seen.
    if (c.index != 4) {
      mks::DataSetRecord other = d;
      // Picks a root that differs from the tested one: 2 turns to 1, and 0, 1, 3 and 7 turn to 2.
      // Index 4 is left out because it would find the value under either.
      other.folder_root = c.index == 2 ? 1 : 2;
      EXPECT_EQ(initial_folder(other), "C:\\Default") << "root index " << c.index;
    }
  }
}

TEST_F(DefaultFolderTest, RootIndexFourReadsMachineFirstThenUser) {
  const std::string gone = "C:\\PathsUnitCase\\Gone";
  // "first\second": first under HKEY_LOCAL_MACHINE, second under HKEY_CURRENT_USER.
  set_registry_text(HKEY_CURRENT_USER, kKey, "UserPath", kHost);
  // Only the user value exists, so this result shows the step from the machine root to the user
  // root. The next one has both values and must take the machine's.
  EXPECT_EQ(initial_folder(with_registry("C:\\Default", 4, "MachinePath\\UserPath")), kHost);
  set_registry_text(HKEY_LOCAL_MACHINE, kKey, "MachinePath", kRoot);
  EXPECT_EQ(initial_folder(with_registry("C:\\Default", 4, "MachinePath\\UserPath")), kRoot);
  // A machine value that names no folder still counts as found: the user value is not read.
  set_registry_text(HKEY_LOCAL_MACHINE, kKey, "MachinePath", gone);
  EXPECT_EQ(initial_folder(with_registry("C:\\Default", 4, "MachinePath\\UserPath")), "C:\\Default");
  // Without a backslash the same name serves both roots.
  clean_registry();
  set_registry_text(HKEY_CURRENT_USER, kKey, "InstallPath", kHost);
  EXPECT_EQ(initial_folder(with_registry("C:\\Default", 4, "InstallPath")), kHost);
}

TEST_F(DefaultFolderTest, IniValueIsCheckedLikeTheRegistryValue) {
  mks::DataSetRecord d;
  d.default_folder = "C:\\Default";
  // After expansion this has to be the same file as ini_, which the cases write.
  d.folder_ini_file = "#TempDir#\\paths_unit_folder.ini";
  d.folder_ini_section = "Install";
  d.folder_ini_key = "Folder";
  struct Case {
    const char* what;
    std::string value;
    std::string expected;
  } cases[] = {
      {"folder", lower(kHost), kHost},
      {"program path", lower(kProgram), kHost},
      {"quoted program path", "\"" + lower(kProgram) + "\"", kHost},
      {"missing folder", "C:\\PathsUnitCase\\Gone", "C:\\Default"},
      {"empty value", "", "C:\\Default"},
  };
  for (const Case& c : cases) {
    // Empties the file, so no entry of the case before remains.
    write_bytes(ini_, {});
    WritePrivateProfileStringA("Install", "Folder", c.value.c_str(), ini_.c_str());
    // A call with null for section, key and value makes Windows write its cached copy of the INI
    // file to disk.
    WritePrivateProfileStringA(0, 0, 0, ini_.c_str());
    EXPECT_EQ(after_drive(initial_folder(d)), after_drive(c.expected)) << c.what;
  }

  // A registry value that is found wins over the INI value.
  WritePrivateProfileStringA("Install", "Folder", kHost, ini_.c_str());
  d.folder_root = 1;
  d.folder_key = kKey;
  d.folder_value = "InstallPath";
  // The two sources name different folders, kRoot here and kHost in the INI file, so the result
  // tells which one was used.
  set_registry_text(HKEY_CURRENT_USER, kKey, "InstallPath", kRoot);
  EXPECT_EQ(initial_folder(d), kRoot);
  // Section or key missing: the INI file is not read.
  clean_registry();
  // The file still holds kHost under its key and the registry is empty, so the default text shows
  // that the INI file was not used.
  d.folder_ini_key = "";
  EXPECT_EQ(initial_folder(d), "C:\\Default");
}
