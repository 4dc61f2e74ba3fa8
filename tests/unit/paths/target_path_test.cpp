// Target paths: every folder code on the running system, the shared system folder through the
// version library, files beside the setup program, the in-use indication, the extension
// module's answer, files named by their stored name, and icon paths.
#include "paths_fixture.h"

#include <winver.h>

#include "archive/archive_state.h"

using namespace paths_fixture;

namespace {

// Builds file records with the archive writer, sets the run state and path state that steer
// target_path, and compares the path left in g_run.target_path with an expected one, partly worked
// out from the system's own calls. target() is the usual way in; the tests of named files and
// icons call named_file_path and icon_path themselves. An empty result means that the file is
// skipped. Where in_use starts at 7, a final 0 proves that the call wrote the answer. PathsTest
// resets g_run before each test and restores g_paths after it, so a test may replace the pointers
// in them freely.
const char kStored[] = "Data\\Runtime\\Tool.dll";

// Returns a copy of the shared buffer g_run.target_path, so a later call cannot change a result
// already taken. The default null in_use covers callers that do not ask whether the file is in
// use.
std::string target(const mks::Bytes& r, int* in_use = nullptr) {
  target_path(r.data(), in_use);
  return g_run.target_path;
}

// The shared folder that the system's own VerFindFileA names for name.
std::string system_shared_folder(const char* name, const std::string& application_folder) {
  // The full path keeps the library search from picking up a version.dll from another folder.
  HMODULE version = LoadLibraryA((system_folder() + "\\version.dll").c_str());
  if (!version) return "";
  auto find = (VerFindFileFn)GetProcAddress(version, "VerFindFileA");
  // Both buffers start empty, so a missing function and an answer without a destination both end
  // in the system-folder fallback below.
  char current[MAX_PATH] = "", destination[MAX_PATH] = "";
  UINT current_length = MAX_PATH, destination_length = MAX_PATH;
  if (find)
    find(VFFF_ISSHAREDFILE, name, windows_folder().c_str(), application_folder.c_str(), current,
         &current_length, destination, &destination_length);
  FreeLibrary(version);
  return destination[0] ? destination : system_folder();
}

// A VerFindFileA of the test: records its arguments, answers with the chosen folder and result.
struct FakeFind {
  // destination and result are chosen by the test before the call; an empty destination plays a
  // system that names no folder.
  std::string destination;
  DWORD result = 0;
  // From here on the fields are filled by fake_find for the test to check afterwards.
  DWORD flags = 0;
  std::string name, windows, application;
  UINT current_length = 0, destination_length = 0;
  int calls = 0;
};
// Global because a plain function pointer carries no context. Tests assign a new FakeFind to clear
// the call count and the old answer together.
FakeFind g_find;

DWORD APIENTRY fake_find(DWORD flags, LPCSTR name, LPCSTR windows, LPCSTR application,
                         LPSTR current, PUINT current_length, LPSTR destination,
                         PUINT destination_length) {
  g_find.calls++;
  g_find.flags = flags;
  g_find.name = name;
  g_find.windows = windows;
  g_find.application = application;
  // On entry the lengths hold the capacity of the caller's buffers, which is what the test wants
  // to see.
  g_find.current_length = *current_length;
  g_find.destination_length = *destination_length;
  // The copy is cut to the caller's capacity, terminator included. current and both lengths keep
  // the values the caller gave them.
  lstrcpynA(destination, g_find.destination.c_str(), *destination_length);
  return g_find.result;
}

}  // namespace

TEST_F(PathsTest, EveryFolderCodeOnTheRunningSystem) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  const std::string install = "C:\\Apps\\Tool\\";
  // The expected common files folder comes from the macro expansion itself, so code 8 checks how
  // the folder is used and not where it lies.
  std::string common_files = without_backslash(expand("#CommonFiles#"));
  // Codes 0, 9 and 10 keep the stored subfolders, so 0 gives C:\Apps\Tool\Data\Runtime\Tool.dll.
  // The others keep only the file name, so 4 gives C:\Apps\Tool\Tool.dll, and the codes 11 and
  // 0xFFFFFFFF give the same path as 4.
  struct Case {
    uint32_t code;
    std::string expected;
  } cases[] = {
      {0, install + kStored},
      {1, with_backslash(windows_folder()) + "Tool.dll"},
      {2, with_backslash(system_shared_folder("Tool.dll", "C:\\Apps\\Tool")) + "Tool.dll"},
      {3, with_backslash(shell_folder(CSIDL_FONTS)) + "Tool.dll"},
      {4, install + "Tool.dll"},
      {5, with_backslash(shell_folder(CSIDL_DESKTOPDIRECTORY)) + "Tool.dll"},
      {6, with_backslash(shell_folder(CSIDL_COMMON_DESKTOPDIRECTORY)) + "Tool.dll"},
      {7, with_backslash(temp_folder()) + "Tool.dll"},
      {8, common_files + "\\Shared\\Tool.dll"},
      {9, with_backslash(shell_folder(CSIDL_PERSONAL)) + kStored},
      {10, with_backslash(shell_folder(CSIDL_APPDATA)) + kStored},
      {11, install + "Tool.dll"},
      {0xFFFFFFFF, install + "Tool.dll"},
  };
  for (const Case& c : cases) {
    int in_use = 7;
    // Every record carries the custom folder, yet only code 8 may use it; the other rows would
    // fail if it leaked into their paths.
    EXPECT_EQ(target(record(c.code, kStored, fmt::WV_ALL, "#CommonFiles#\\Shared"), &in_use),
              c.expected)
        << "folder code " << c.code;
    EXPECT_EQ(in_use, 0) << "folder code " << c.code;
  }
}

TEST_F(PathsTest, FileNamesThatResolveToAFolderAreSkipped) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  // With the Windows folder code "x\.." would name C:\ itself.
  for (const char* name : {"", ".", "..", "sub\\", "x\\..", "x\\.", "x/..", "sub\\..."}) {
    // The install tree keeps stored subfolders while the other two codes use the last part of the
    // name, so both ways of joining have to refuse these names.
    for (uint32_t code : {fmt::FC_INSTALL_TREE, fmt::FC_WINDOWS, fmt::FC_INSTALL}) {
      int in_use = 7;
      EXPECT_EQ(target(record(code, name), &in_use), "") << name << " with folder code " << code;
      EXPECT_EQ(in_use, 0);
    }
  }
  // Folder records name folders on purpose.
  EXPECT_EQ(target(record(fmt::FC_INSTALL_TREE, "Logs\\", fmt::WV_ALL | fmt::FF_FOLDER)), "C:\\Apps\\Tool\\Logs\\");
  // Only the last part of a name decides whether it is skipped. A ".." in the middle is kept as
  // written and is not folded away.
  EXPECT_EQ(target(record(fmt::FC_INSTALL_TREE, "x\\..\\Tool.dll")), "C:\\Apps\\Tool\\x\\..\\Tool.dll");
}

TEST_F(PathsTest, MissingSpecialFoldersLeaveTheInstallFolder) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  // With an empty map the fake returns 0 for every folder number.
  use_folders({});
  // The fallback replaces only the folder: these codes still drop the stored subfolders, and codes
  // 9 and 10 below still keep them.
  for (uint32_t code : {3u, 5u, 6u}) EXPECT_EQ(target(record(code, kStored)), "C:\\Apps\\Tool\\Tool.dll");
  for (uint32_t code : {9u, 10u})
    EXPECT_EQ(target(record(code, kStored)), std::string("C:\\Apps\\Tool\\") + kStored);
}

TEST_F(PathsTest, InstallFolderSpellingsAndPathsTooLong) {
  struct Case {
    std::string install;
    uint32_t code;
    std::string name;
    std::string expected;
  } cases[] = {
      {"C:\\", 4, kStored, "C:\\Tool.dll"},
      {"C:\\Apps\\Tool\\", 4, kStored, "C:\\Apps\\Tool\\Tool.dll"},
      {"C:\\Apps\\Tool", 0, "Tool.dll", "C:\\Apps\\Tool\\Tool.dll"},
      {"", 0, kStored, kStored},
      // 259 characters fit, 260 do not: the file is skipped rather than put elsewhere.
      {"C:\\" + std::string(247, 'd'), 4, kStored, "C:\\" + std::string(247, 'd') + "\\Tool.dll"},
      {"C:\\" + std::string(248, 'd'), 4, kStored, ""},
      {"C:\\" + std::string(250, 'd'), 0, kStored, ""},
  };
  // The limit is on the joined path: "C:\" and 247 letters make 250 characters, and "\Tool.dll"
  // adds 9 to reach 259. One more letter makes 260 and gives an empty path. With an empty install
  // folder no backslash is put in front of the name.
  for (const Case& c : cases) {
    set_text(g_run.context.install_folder, c.install);
    EXPECT_EQ(target(record(c.code, c.name)), c.expected) << c.install.substr(0, 20);
  }
}

TEST_F(PathsTest, CustomFolderIsExpandedAndCutToItsBuffer) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  EXPECT_EQ(target(record(8, kStored, fmt::WV_ALL, "#InstallDir#\\Plugins")),
            "C:\\Apps\\Tool\\Plugins\\Tool.dll");
  // An empty custom folder does not fall back to the install folder; the bare file name remains.
  EXPECT_EQ(target(record(8, kStored, fmt::WV_ALL, "")), "Tool.dll");
  // The folder is 263 characters long both as stored and when expanded, since the macro and
  // C:\Apps\Tool are 12 characters each. That leaves no room for the file name.
  EXPECT_EQ(target(record(8, kStored, fmt::WV_ALL, "#InstallDir#\\" + std::string(250, 'x'))), "");
  // A custom folder that only grows too long when expanded.
  set_text(g_run.context.install_folder, "C:\\" + std::string(100, 'i'));
  // The install folder now has 103 characters, so the result is 103 + 1 + 103 + 9 = 216 and still
  // fits.
  EXPECT_EQ(target(record(8, kStored, fmt::WV_ALL, "#InstallDir#\\#InstallDir#")),
            "C:\\" + std::string(100, 'i') + "\\C:\\" + std::string(100, 'i') + "\\Tool.dll");
  // Three expansions make 309 characters from a short stored text, so the length has to be checked
  // after expansion too.
  EXPECT_EQ(target(record(8, kStored, fmt::WV_ALL, "#InstallDir##InstallDir##InstallDir#")), "");
  // A record without string 9 has an empty custom folder.
  mks::FileRecord r;
  r.folder_code = 8;
  r.strings = {"Tool.dll"};
  EXPECT_EQ(target(mks::build_file_record(r)), "Tool.dll");
}

TEST_F(PathsTest, FilesBesideTheSetupProgram) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  struct Case {
    const char* source;
    const char* name;
    const char* expected;
  } cases[] = {
      {"D:\\Setup\\setup.exe", "extra.dat", "D:\\Setup\\extra.dat"},
      {"D:\\setup.exe", "sub\\extra.dat", "D:\\sub\\extra.dat"},
      {"setup.exe", "extra.dat", "extra.dat"},
  };
  // The folder is the source path up to its last backslash, and nothing at all when it has none,
  // as with "setup.exe".
  for (const Case& c : cases) {
    set_text(g_run.context.source_path, c.source);
    // The flag overrides the folder code: even code 2, which otherwise drops stored subfolders,
    // keeps "sub\" here.
    for (uint32_t code : {0u, 2u, 8u}) {
      int in_use = 7;
      EXPECT_EQ(target(record(code, c.name, fmt::WV_ALL | fmt::FF_BESIDE_SETUP), &in_use), c.expected)
          << c.source << " code " << code;
      EXPECT_EQ(in_use, 0);
    }
  }
}

TEST_F(PathsTest, SharedSystemFolderComesFromTheVersionLibrary) {
  // Set with a trailing backslash on purpose, so that the check of the application argument shows
  // it being removed.
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool\\");
  // Marks the lookup as done, so target_path takes the pointer below instead of loading the real
  // library.
  g_paths.version_looked_up = 1;
  g_paths.ver_find_file = fake_find;

  g_find = FakeFind();
  g_find.destination = "D:\\Shared";
  int in_use = 7;
  EXPECT_EQ(target(record(2, kStored), &in_use), "D:\\Shared\\Tool.dll");
  EXPECT_EQ(in_use, 0);
  EXPECT_EQ(g_find.calls, 1);
  EXPECT_EQ(g_find.flags, (DWORD)VFFF_ISSHAREDFILE);
  EXPECT_EQ(g_find.name, "Tool.dll");
  EXPECT_EQ(g_find.windows, windows_folder());
  EXPECT_EQ(g_find.application, "C:\\Apps\\Tool") << "the install folder without its backslash";
  EXPECT_EQ(g_find.current_length, 260u);
  EXPECT_EQ(g_find.destination_length, 260u);

  // The system reports the file in use there: no further test is made.
  g_find = FakeFind();
  g_find.destination = "D:\\Shared";
  // A second result bit is set as well, so the in-use bit must be tested by itself and not by
  // comparing the whole result.
  g_find.result = VFF_FILEINUSE | VFF_CURNEDEST;
  EXPECT_EQ(target(record(2, kStored), &in_use), "D:\\Shared\\Tool.dll");
  EXPECT_EQ(in_use, 1);
  // A null in_use has to be accepted even when the library reports the file in use.
  EXPECT_EQ(target(record(2, kStored), nullptr), "D:\\Shared\\Tool.dll");

  // No destination, or no version library at all: the system folder.
  g_find = FakeFind();
  EXPECT_EQ(target(record(2, kStored)), with_backslash(system_folder()) + "Tool.dll");
  // The lookup still counts as done, so the null pointer is taken as final and no load is tried.
  g_paths.ver_find_file = nullptr;
  EXPECT_EQ(target(record(2, kStored)), with_backslash(system_folder()) + "Tool.dll");
}

TEST_F(PathsTest, VersionLibraryIsLoadedFromTheSystemFolder) {
  // Puts the three fields back as they are before any lookup, in case an earlier test in this
  // process has already loaded the library.
  g_paths.version_looked_up = 0;
  g_paths.version_library = nullptr;
  g_paths.ver_find_file = nullptr;
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  // Called only for its side effect of loading the library; the path is covered elsewhere.
  target(record(2, kStored));
  // Must stop the test on null, because GetModuleFileNameA would then name the test program
  // itself.
  ASSERT_NE(g_paths.version_library, nullptr);
  char loaded[MAX_PATH];
  GetModuleFileNameA(g_paths.version_library, loaded, MAX_PATH);
  // Compared without regard to case, since the loader may spell the path differently.
  EXPECT_EQ(lstrcmpiA(loaded, (system_folder() + "\\version.dll").c_str()), 0) << loaded;
  EXPECT_NE(g_paths.ver_find_file, nullptr);
}

TEST_F(PathsTest, InUseIsReportedForFilesHeldOpenByOthers) {
  std::string folder = temp_path("paths_in_use");
  CreateDirectoryA(folder.c_str(), 0);
  std::string file = folder + "\\Tool.dll";
  write_bytes(file, {1, 2, 3});
  set_text(g_run.context.install_folder, folder);
  // Code 4 puts the file straight into the install folder, so the target path is the file written
  // above.
  mks::Bytes r = record(4, kStored);

  int in_use = 7;
  EXPECT_EQ(target(r, &in_use), file);
  EXPECT_EQ(in_use, 0) << "a file nobody holds";

  // Share mode 0 makes any other attempt to open the file fail with a sharing violation until the
  // handle is closed.
  HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(target(r, &in_use), file);
  EXPECT_EQ(in_use, 1) << "a file opened without sharing";
  CloseHandle(held);

  // A read-only file is not in use, and keeps its attribute.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
  target(r, &in_use);
  EXPECT_EQ(in_use, 0);
  EXPECT_TRUE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  // DeleteFileA refuses read-only files, so the attribute has to go first.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);

  DeleteFileA(file.c_str());
  target(r, &in_use);
  EXPECT_EQ(in_use, 0) << "a missing file";
  // A folder where the file should be is not a file in use.
  CreateDirectoryA(file.c_str(), 0);
  // Opening a folder like a file fails too, so a failed open alone must not count as in use.
  target(r, &in_use);
  EXPECT_EQ(in_use, 0);
  // The inner folder goes first because RemoveDirectoryA removes only empty folders.
  RemoveDirectoryA(file.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(PathsTest, ExtensionModuleMayNameThePath) {
  std::string dll = std::string("Z:") + TEST_TOOLS_DIR + "/recorder.dll";
  for (char& c : dll)
    if (c == '/') c = '\\';
  HMODULE module = LoadLibraryA(dll.c_str());
  ASSERT_NE(module, nullptr) << dll;
  // While this handle is set, target_path asks the module before it applies the folder code.
  g_run.module_library = module;
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  int in_use = 7;
  // The module's answer holds the whole stored name, although code 4 alone would drop the
  // subfolders.
  EXPECT_EQ(target(record(4, kStored), &in_use), std::string("C:\\Module\\") + kStored);
  EXPECT_EQ(in_use, 0);
  // Cleared before the library is freed, so that the next call cannot reach into unloaded code.
  g_run.module_library = nullptr;
  FreeLibrary(module);
  EXPECT_EQ(target(record(4, kStored)), "C:\\Apps\\Tool\\Tool.dll");
}

TEST_F(PathsTest, NamedFilesAreFoundByTheirStoredNameElseExpanded) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  mks::FileRecord a, b, c;
  a.folder_code = 1;
  a.strings = {"readme.txt"};
  b.folder_code = 0;
  b.strings = {"data\\runtime\\tool.dll"};
  c.folder_code = 4;  // the same name again: the first record wins
  c.strings = {"DATA\\RUNTIME\\TOOL.DLL"};
  mks::Bytes list = mks::build_file_list({a, b, c});
  g_current.file_count = 3;
  // The records start after the count. g_current only points into list, which must therefore
  // outlive the calls below.
  g_current.first_file = list.data() + fmt::kFileListCountSize;

  // The search ignores case but the path takes the record's own spelling. If the third record won,
  // the result would be C:\Apps\Tool\TOOL.DLL.
  named_file_path("Data\\Runtime\\Tool.dll");
  EXPECT_STREQ(g_run.target_path, "C:\\Apps\\Tool\\data\\runtime\\tool.dll");
  named_file_path("README.TXT");
  EXPECT_EQ(std::string(g_run.target_path), with_backslash(windows_folder()) + "readme.txt");
  named_file_path("C:\\Other\\x.ini");
  EXPECT_STREQ(g_run.target_path, "C:\\Other\\x.ini");
  named_file_path("#InstallDir#\\x.ini");
  EXPECT_STREQ(g_run.target_path, "C:\\Apps\\Tool\\x.ini");

  // Only the current list's count of records is looked at.
  g_current.file_count = 1;
  // The second record still follows in memory but lies beyond the count, so the name is treated as
  // plain text and comes back unchanged.
  named_file_path("data\\runtime\\tool.dll");
  EXPECT_STREQ(g_run.target_path, "data\\runtime\\tool.dll");
}

TEST_F(PathsTest, IconPaths) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  set_text(g_run.context.source_path, "D:\\Setup\\setup.exe");
  // Icon names are joined to a folder but not expanded, so "#Windows#" stays in the path
  // literally. FF_BESIDE_SETUP selects the setup program's folder; the version bits change
  // nothing.
  struct Case {
    const char* name;
    uint32_t flags;
    std::string expected;
  } cases[] = {
      {"icons\\app.ico", 0, "C:\\Apps\\Tool\\icons\\app.ico"},
      {"app.ico", fmt::FF_BESIDE_SETUP, "D:\\Setup\\app.ico"},
      {"#Windows#\\app.ico", 0, "C:\\Apps\\Tool\\#Windows#\\app.ico"},
      {"", 0, ""},
      {nullptr, fmt::FF_BESIDE_SETUP, ""},
      {"a.ico", fmt::WV_ALL, "C:\\Apps\\Tool\\a.ico"},
  };
  for (const Case& c : cases) {
    // The old text shows that an empty or null name clears the buffer instead of leaving it alone.
    char out[PATH_SIZE] = "old";
    icon_path(out, c.name, c.flags);
    EXPECT_EQ(std::string(out), c.expected) << (c.name ? c.name : "(none)");
  }
  set_text(g_run.context.install_folder, "C:\\" + std::string(250, 'd'));
  char out[PATH_SIZE] = "old";
  // 253 characters of folder, a backslash and 13 of name make 267, too long for a path, so the
  // result is empty.
  icon_path(out, "long_icon.ico", 0);
  EXPECT_STREQ(out, "");
}
