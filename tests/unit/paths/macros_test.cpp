// Directory macros: every macro on the running system against what the system reports, the
// fall-backs of both Windows lines with chosen special folders, and the program-files values
// read from a registry key of the test.
#include "paths_fixture.h"

using namespace paths_fixture;

namespace {

// The test on the running system reads this key itself to get the expected program-files values.
// ProgramFilesTest points the code at a different key.
const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Gives the local date as eight digits with leading zeros, so 5 March 2024 becomes 20240305.
std::string today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char b[16];
  wsprintfA(b, "%04u%02u%02u", t.wYear, t.wMonth, t.wDay);
  return b;
}

}  // namespace

// Works out each expected folder separately through the shell, the registry or the fixture, then
// compares it with what the macro gives. Trailing backslashes are taken off the expected side,
// because the macros drop theirs as well.
TEST_F(PathsTest, EveryMacroGivesWhatTheRunningSystemReports) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool\\");
  set_text(g_run.context.source_path, "D:\\Setup\\setup.exe");
  std::string all_users_documents = shell_folder(CSIDL_COMMON_DOCUMENTS);
  // Without a backslash the cut below would keep the whole text, and the test would go on with a
  // wrong parent folder.
  ASSERT_NE(all_users_documents.find('\\'), std::string::npos);
  // The expected #AllUsersDir# is the parent of the shared documents folder:
  // C:\Users\Public\Documents gives C:\Users\Public.
  std::string all_users_dir = all_users_documents.substr(0, all_users_documents.rfind('\\'));
  std::string common_files =
      registry_text(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir");
  // Follows the same fall-back as the macro: with no CommonFilesDir value, the folder is Common
  // Files below the program-files folder.
  if (common_files.empty())
    common_files = registry_text(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir") +
                   "\\Common Files";

  struct Case {
    const char* token;
    std::string expected;
  } cases[] = {
      {"#Windows#", windows_folder()},
      {"#System#", system_folder()},
      {"#TempDir#", temp_folder()},
      {"#TEMPDIR#", temp_folder()},
      {"#tempdir#", temp_folder()},
      {"#CommonFiles#", common_files},
      {"#Program Files#", registry_text(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir")},
      {"#MyDocuments#", shell_folder(CSIDL_PERSONAL)},
      {"#Desktop#", shell_folder(CSIDL_DESKTOPDIRECTORY)},
      {"#AppData#", shell_folder(CSIDL_APPDATA)},
      {"#LocalAppData#", shell_folder(CSIDL_LOCAL_APPDATA)},
      {"#AllUsersAppData#", shell_folder(CSIDL_COMMON_APPDATA)},
      {"#AllUsersDocuments#", all_users_documents},
      {"#AllUsersDesktop#", shell_folder(CSIDL_COMMON_DESKTOPDIRECTORY)},
      {"#UserDir#", shell_folder(CSIDL_PROFILE)},
      {"#AllUsersDir#", all_users_dir},
      {"#InstallDir#", "C:\\Apps\\Tool"},
      {"#installdir#", "C:\\Apps\\Tool"},
      {"#SourceDir#", "D:\\Setup"},
  };
  for (const Case& c : cases) {
    // An unknown macro resolves to an empty text, so an empty expectation could match a macro that
    // does not work at all.
    ASSERT_FALSE(c.expected.empty()) << c.token << ": the system reports nothing";
    EXPECT_EQ(resolve(c.token), without_backslash(c.expected)) << c.token;
  }
}

TEST_F(PathsTest, DateIsEightDigitsYearFirst) {
  // The date is taken on both sides of the call, so a run that passes midnight still finds a
  // match.
  std::string before = today();
  std::string date = resolve("#Date#");
  std::string after = today();
  EXPECT_EQ(date.size(), 8u);
  EXPECT_TRUE(date == before || date == after) << date;
}

TEST_F(PathsTest, UnknownNamesVanishAndDriveRootsKeepTheirBackslash) {
  // resolve takes exactly one token from # to #. A missing mark at either end, or text after the
  // closing one, makes the name unknown even when it contains Windows.
  for (const char* token : {"#Nothing#", "##", "#Start Menu#", "#Startup#", "#QuickLaunch#",
                            "#Windows", "Windows#", "#Windows#x"})
    EXPECT_EQ(resolve(token), "") << token;

  struct Case {
    const char* install_folder;
    const char* expected;
  } cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\Apps\\Tool\\", "C:\\Apps\\Tool"},
      {"C:\\Apps\\Tool", "C:\\Apps\\Tool"},
      {"C:\\Apps\\Tool\\\\", "C:\\Apps\\Tool\\"},  // only one backslash goes
      {"", ""},
  };
  for (const Case& c : cases) {
    set_text(g_run.context.install_folder, c.install_folder);
    EXPECT_EQ(resolve("#InstallDir#"), c.expected) << c.install_folder;
  }

  // The source folder is the path up to its last backslash, so with none there is nothing to cut.
  set_text(g_run.context.source_path, "setup.exe");
  EXPECT_EQ(resolve("#SourceDir#"), "setup.exe") << "a source path without a backslash stays whole";
}

TEST_F(PathsTest, SpecialFolderPathAnswersLikeTheShell) {
  for (int csidl : {CSIDL_PERSONAL, CSIDL_FONTS, CSIDL_APPDATA, CSIDL_COMMON_DOCUMENTS}) {
    // The buffer starts with a known text, so a call that reports success without writing would
    // fail the comparison below.
    char out[PATH_SIZE] = "untouched";
    EXPECT_EQ(special_folder_path(out, csidl), 1) << csidl;
    // The item-list answer may carry a trailing backslash that the path answer does not.
    EXPECT_EQ(without_backslash(out), without_backslash(shell_folder(csidl))) << csidl;
  }
  char out[PATH_SIZE] = "untouched";
  EXPECT_EQ(special_folder_path(out, 0x7F), 0) << "no such folder";
  // A failed lookup must leave the buffer as it was, not empty it.
  EXPECT_STREQ(out, "untouched");
}

// With every special folder missing, and with only AppData there, on the NT line and the 95 line.
TEST_F(PathsTest, FallBacksOfBothLines) {
  // The backslash is added here so that the fall-back folders below can be appended directly.
  const std::string w = with_backslash(windows_folder());
  const std::string xp_app_data = "C:\\Documents and Settings\\joe\\Application Data";
  const std::map<int, std::string> none;
  // The parent of AppData serves as the user's folder, and the folder above that as the profiles
  // root: here C:\Documents and Settings\joe and C:\Documents and Settings.
  const std::map<int, std::string> app_data_only = {{CSIDL_APPDATA, xp_app_data}};
  // Cutting one part leaves C: as the user's folder, but there is no second backslash to cut at,
  // so the shared folders go back to Profiles under the Windows folder.
  const std::map<int, std::string> short_app_data = {{CSIDL_APPDATA, "C:\\AppData"}};
  // With no backslash not even the parent can be found, so #UserDir# ends at its last resort, c:\.
  const std::map<int, std::string> bare_app_data = {{CSIDL_APPDATA, "AppData"}};

  // The cases point at the maps above, which must outlive the loop. An expected text equal to its
  // token means that a known macro found no folder and stays as written, unlike an unknown name,
  // which vanishes.
  struct Case {
    bool nt;
    const std::map<int, std::string>* folders;
    const char* token;
    std::string expected;
  } cases[] = {
      // NT line, nothing from the shell.
      {true, &none, "#MyDocuments#", "#MyDocuments#"},
      {true, &none, "#Desktop#", "#Desktop#"},
      {true, &none, "#AppData#", w + "Profiles\\Administrator\\Application Data"},
      {true, &none, "#LocalAppData#", w + "Profiles\\Administrator\\Local Settings\\Application Data"},
      {true, &none, "#AllUsersAppData#", w + "Profiles\\All Users\\Application Data"},
      {true, &none, "#AllUsersDocuments#", w + "Profiles\\All Users\\Documents"},
      {true, &none, "#AllUsersDesktop#", w + "Profiles\\All Users\\Desktop"},
      {true, &none, "#UserDir#", "c:\\"},
      {true, &none, "#AllUsersDir#", w + "Profiles\\All Users"},
      // NT line, only AppData: the profile folders are derived from it.
      {true, &app_data_only, "#AppData#", xp_app_data},
      {true, &app_data_only, "#LocalAppData#",
       "C:\\Documents and Settings\\joe\\Local Settings\\Application Data"},
      {true, &app_data_only, "#AllUsersAppData#", "C:\\Documents and Settings\\All Users\\Application Data"},
      {true, &app_data_only, "#AllUsersDocuments#", "C:\\Documents and Settings\\All Users\\Documents"},
      {true, &app_data_only, "#AllUsersDesktop#", "C:\\Documents and Settings\\All Users\\Desktop"},
      {true, &app_data_only, "#UserDir#", "C:\\Documents and Settings\\joe"},
      {true, &app_data_only, "#AllUsersDir#", "C:\\Documents and Settings\\All Users"},
      // NT line, an AppData with one backslash has no profiles root; one with none, no parent.
      {true, &short_app_data, "#AllUsersAppData#", w + "Profiles\\All Users\\Application Data"},
      {true, &short_app_data, "#AllUsersDir#", w + "Profiles\\All Users"},
      {true, &short_app_data, "#LocalAppData#", "C:\\Local Settings\\Application Data"},
      {true, &short_app_data, "#UserDir#", "C:"},
      {true, &bare_app_data, "#LocalAppData#", w + "Profiles\\Administrator\\Local Settings\\Application Data"},
      {true, &bare_app_data, "#UserDir#", "c:\\"},
      // 95 line: everything under the Windows folder, AppData or not.
      {false, &none, "#MyDocuments#", "#MyDocuments#"},
      {false, &none, "#Desktop#", "#Desktop#"},
      {false, &none, "#AppData#", w + "Application Data"},
      {false, &none, "#LocalAppData#", w + "Application Data"},
      {false, &app_data_only, "#LocalAppData#", w + "Application Data"},
      {false, &none, "#AllUsersAppData#", w + "All Users\\Application Data"},
      {false, &app_data_only, "#AllUsersAppData#", w + "All Users\\Application Data"},
      {false, &none, "#AllUsersDocuments#", w + "All Users\\Documents"},
      {false, &none, "#AllUsersDesktop#", w + "All Users\\Desktop"},
      {false, &none, "#UserDir#", without_backslash(windows_folder())},
      {false, &app_data_only, "#UserDir#", without_backslash(windows_folder())},
      {false, &none, "#AllUsersDir#", w + "All Users"},
  };
  for (const Case& c : cases) {
    // The line and the folders are both set for each case, since either would otherwise carry over
    // from the case before.
    g_run.nt_line = c.nt;
    use_folders(*c.folders);
    EXPECT_EQ(resolve(c.token), c.expected) << (c.nt ? "NT " : "95 ") << c.token;
  }
}

TEST_F(PathsTest, FirstChoicesWinOverFallBacksAndLoseTheirTrailingBackslash) {
  struct Case {
    int csidl;
    std::string path;
    const char* token;
    std::string expected;
  } cases[] = {
      {CSIDL_PERSONAL, "D:\\Docs\\", "#MyDocuments#", "D:\\Docs"},
      {CSIDL_DESKTOPDIRECTORY, "D:\\Desk", "#Desktop#", "D:\\Desk"},
      {CSIDL_LOCAL_APPDATA, "D:\\Local", "#LocalAppData#", "D:\\Local"},
      {CSIDL_COMMON_APPDATA, "D:\\Common", "#AllUsersAppData#", "D:\\Common"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "D:\\Desktops", "#AllUsersDesktop#", "D:\\Desktops"},
      {CSIDL_PROFILE, "D:\\Users\\joe", "#UserDir#", "D:\\Users\\joe"},
      {CSIDL_COMMON_DOCUMENTS, "C:\\Documents and Settings\\All Users\\Documents", "#AllUsersDir#",
       "C:\\Documents and Settings\\All Users"},
      {CSIDL_COMMON_DOCUMENTS, "D:\\Shared", "#AllUsersDir#", "D:\\"},
      {CSIDL_COMMON_DOCUMENTS, "Shared", "#AllUsersDir#", "c:\\"},
  };
  for (bool nt : {true, false}) {
    for (const Case& c : cases) {
      g_run.nt_line = nt;
      // AppData is there as a decoy. If the NT line wrongly fell back, #AllUsersDesktop# would
      // come out as C:\Other\All Users\Desktop and not as D:\Desktops.
      use_folders({{c.csidl, c.path}, {CSIDL_APPDATA, "C:\\Other\\Profile\\AppData"}});
      EXPECT_EQ(resolve(c.token), c.expected) << c.token << " from " << c.path;
    }
  }
}

// The program-files values come from a key of the test's own.
class ProgramFilesTest : public PathsTest {
 protected:
  // The key lies under HKEY_LOCAL_MACHINE, so these tests need the right to write there.
  static constexpr const char* kKey = "Software\\PathsUnitTest\\CurrentVersion";
  void SetUp() override {
    PathsTest::SetUp();
    // Removes what an interrupted earlier run may have left. The result is ignored, as the key is
    // normally absent.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    // Set after the base set-up, so that this name wins over any that the base put there.
    g_paths.current_version_key = kKey;
  }
  void TearDown() override {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    // The parent goes second, because RegDeleteKeyA does not delete a key that still has subkeys.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\PathsUnitTest");
    PathsTest::TearDown();
  }
  // Creates the key with the given string values (bytes as given: no terminator added).
  void make_key(const std::vector<std::pair<const char*, std::string>>& values) {
    HKEY k;
    // A failing ASSERT leaves just this helper, not the calling test, which then goes on without
    // the key.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kKey, &k), ERROR_SUCCESS);
    for (const auto& v : values)
      RegSetValueExA(k, v.first, 0, REG_SZ, (const BYTE*)v.second.data(), (DWORD)v.second.size());
    RegCloseKey(k);
  }
};

TEST_F(ProgramFilesTest, CommonFilesFallsBackToProgramFilesAndTokensStayWithoutTheKey) {
  using std::string;
  // The length is needed: built from the literal alone, the string would end at the zero byte and
  // be empty.
  const string z("\0", 1);
  // A missing key and a key without values are separate cases, since make decides whether the key
  // exists at all. D:\Raw is stored without a terminator, and the reader must still end the text
  // in the right place.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, string>> values;
    bool make;
    const char* common_files;
    const char* program_files;
  } cases[] = {
      {"both values", {{"CommonFilesDir", "D:\\Common" + z}, {"ProgramFilesDir", "D:\\Programs" + z}},
       true, "D:\\Common", "D:\\Programs"},
      {"no CommonFilesDir", {{"ProgramFilesDir", "C:\\Program Files" + z}}, true,
       "C:\\Program Files\\Common Files", "C:\\Program Files"},
      {"text without its terminator", {{"ProgramFilesDir", "D:\\Raw"}}, true,
       "D:\\Raw\\Common Files", "D:\\Raw"},
      {"no values", {}, true, "#CommonFiles#\\Common Files", "#Program Files#"},
      {"no key", {}, false, "#CommonFiles#", "#Program Files#"},
  };
  for (const Case& c : cases) {
    // Values left from the case before would hide a missing one, and the last case needs the key
    // to be gone.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    if (c.make) make_key(c.values);
    EXPECT_EQ(resolve("#CommonFiles#"), c.common_files) << c.what;
    EXPECT_EQ(resolve("#Program Files#"), c.program_files) << c.what;
    // In a longer text an unresolved token also stays as written, so the brackets enclose the same
    // text that resolve gave.
    EXPECT_EQ(expand("[#Program Files#]"), std::string("[") + c.program_files + "]") << c.what;
  }
}
