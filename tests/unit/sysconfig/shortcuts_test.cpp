// Shortcuts: folder texts, depth, show commands, the actual folder, links read back through the
// shell link object, the all-users rules, and the shortcut block written to the uninstall file.
// Special folders are redirected into a folder of the temporary folder.
#include <gtest/gtest.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstring>
#include <map>

#include "base/file_io.h"
#include "format/bytes.h"
#include "paths/paths_state.h"
#include "sysconfig/shortcuts.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

// Maps a CSIDL number to the folder reported for it. A number that is absent stands for a folder
// that Windows cannot determine, so tests erase entries to reach the fallbacks; SetUp fills the
// map anew each time.
std::map<int, std::string> g_folders;

// Takes the place of g_paths.special_folder. Returns 0 and leaves out untouched for an unknown id;
// otherwise out must have room for PATH_SIZE characters.
int fake_folder(char* out, int id) {
  auto it = g_folders.find(id);
  if (it == g_folders.end()) return 0;
  lstrcpynA(out, it->second.c_str(), PATH_SIZE);
  return 1;
}

// Put into g_machine_write_test to act as a user without write access to the machine key.
int machine_not_writable() { return 0; }

// What read_link found in a link file. The numbers start at -1, so a value that was never read
// cannot pass for icon index 0.
struct Link {
  bool loaded = false;
  std::string path, arguments, folder, icon;
  int icon_index = -1, show = -1;
};

const GUID kShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// This is the id of the ANSI interface and must match the IShellLinkA pointer in read_link; the
// Unicode interface has another id and takes wide texts.
const GUID kShellLinkInterface = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kPersistFileInterface = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Loads a link file into a fresh shell link object and asks for its fields. If any step up to the
// load fails, loaded stays false, which is why tests check it first. COM must be initialized on
// this thread, as SetUp does.
Link read_link(const std::string& path) {
  Link l;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(kShellLinkClass, 0, CLSCTX_INPROC_SERVER, kShellLinkInterface, (void**)&link))) return l;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(kPersistFileInterface, (void**)&file))) {
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    if (SUCCEEDED(file->Load(wide, STGM_READ))) {
      l.loaded = true;
      char b[MAX_PATH] = "";
      // SLGP_RAWPATH returns the target as it is stored. The buffer is emptied before each later
      // call, so a call that writes nothing cannot leave the previous field's text behind.
      link->GetPath(b, MAX_PATH, nullptr, SLGP_RAWPATH);
      l.path = b;
      b[0] = 0;
      link->GetArguments(b, MAX_PATH);
      l.arguments = b;
      b[0] = 0;
      link->GetWorkingDirectory(b, MAX_PATH);
      l.folder = b;
      b[0] = 0;
      link->GetIconLocation(b, MAX_PATH, &l.icon_index);
      l.icon = b;
      // Wine's link object does not give the show command back after a load; the link file's
      // header holds it at offset 60.
      std::string bytes = read_file_text(path);
      // The show command takes the four bytes from 60 to 63, so a file below 64 bytes leaves show
      // at -1.
      if (bytes.size() >= 64) l.show = (int)fmt::get_u32((const uint8_t*)bytes.data() + 60);
    }
    file->Release();
  }
  link->Release();
  return l;
}

// The shortcut block of a log file: entries after the head and count.
struct Entry {
  int depth;
  std::string folder, actual, name;
};
// present tells a block with count 0 from a log into which no block was written.
struct Block {
  bool present = false;
  uint16_t id = 0;
  uint32_t size = 0, count = 0;
  std::vector<Entry> entries;
  size_t file_size = 0;
};

// Expects the block to be the whole file: the id at 0, the size at 4, the count at 8 and the
// entries from 12 on. Entries are read up to the end of the file and not by the count, so tests
// can compare the two.
Block read_block(const std::string& path) {
  Block b;
  std::string s = read_file_text(path);
  b.file_size = s.size();
  if (s.size() < 12) return b;
  const uint8_t* p = (const uint8_t*)s.data();
  b.present = true;
  b.id = fmt::get_u16(p);
  b.size = fmt::get_u32(p + 4);
  b.count = fmt::get_u32(p + 8);
  size_t at = 12;
  // Reads a text stored as a 16-bit length and its characters without a closing zero, then moves
  // at past it. "Tool.lnk" takes 2 + 8 = 10 bytes.
  auto str = [&](std::string* out) {
    uint16_t n = fmt::get_u16(p + at);
    *out = s.substr(at + 2, n);
    at += 2 + n;
  };
  while (at < s.size()) {
    Entry e;
    e.depth = p[at++];
    str(&e.folder);
    str(&e.actual);
    str(&e.name);
    b.entries.push_back(e);
  }
  return b;
}

// Sends every special folder used here below root_, with separate user and all branches, so the
// path of a link shows which kind of folder was chosen. The real Start menu and desktop stay out
// of it.
class ShortcutsTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    CoInitialize(nullptr);
    root_ = temp_path("qv_links");
    // Clears what an aborted earlier run may have left; an old link would satisfy the checks for a
    // new one.
    wipe(root_);
    CreateDirectoryA(root_.c_str(), 0);
    saved_paths_ = g_paths;
    g_folders = {{CSIDL_PROGRAMS, root_ + "\\user\\Programs"},   {CSIDL_COMMON_PROGRAMS, root_ + "\\all\\Programs"},
                 {CSIDL_STARTMENU, root_ + "\\user\\Start Menu"}, {CSIDL_COMMON_STARTMENU, root_ + "\\all\\Start Menu"},
                 {CSIDL_STARTUP, root_ + "\\user\\Startup"},      {CSIDL_COMMON_STARTUP, root_ + "\\all\\Startup"},
                 {CSIDL_DESKTOPDIRECTORY, root_ + "\\user\\Desktop"}, {CSIDL_COMMON_DESKTOPDIRECTORY, root_ + "\\all\\Desktop"},
                 {CSIDL_APPDATA, root_ + "\\user\\AppData"},      {CSIDL_COMMON_APPDATA, root_ + "\\all\\AppData"}};
    g_paths.special_folder = fake_folder;
    // WV_ALL records match this version bit, while a record marked only WV_95 is passed over.
    g_run.system_version_bit = fmt::WV_XP;
    set_install_folder("C:\\Apps\\Tool");
    log_path_ = root_ + "\\uninstall.dat";
    GetCurrentDirectoryA(MAX_PATH, previous_);
  }
  void TearDown() override {
    // Comes before wipe, because Windows does not remove a folder that is the current folder of a
    // process.
    SetCurrentDirectoryA(previous_);
    g_paths = saved_paths_;
    wipe(root_);
    CoUninitialize();
    SysconfigTest::TearDown();
  }
  // Deletes a folder tree from the bottom up, since RemoveDirectoryA takes only empty folders. A
  // folder that does not exist is no error: the search gives an invalid handle and the loop is
  // skipped.
  static void wipe(const std::string& folder) {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string name = d.cFileName;
        // Without this the recursion would go into the folder itself again and also climb to its
        // parent and delete there.
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          wipe(path);
        else
          DeleteFileA(path.c_str());
      } while (FindNextFileA(h, &d));
      // An open search handle would keep the folder from being removed below.
      FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
  }
  // Returns a new, empty log that the caller has to close. It is opened without sharing, so
  // read_block can read it only after CloseHandle.
  HANDLE open_log() {
    DeleteFileA(log_path_.c_str());
    return CreateFileA(log_path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
  }
  // Builds a record with the file in string 0, the menu folders in 1, the menu link's name,
  // arguments and icon in 2 to 4, and the desktop link's name and arguments in 5 and 6. An empty
  // link name means no such link.
  mks::FileRecord tool(const std::string& folders, const std::string& menu_name, const std::string& desktop_name,
                       uint32_t flags = fmt::WV_ALL, uint32_t flags2 = 0) {
    mks::FileRecord r;
    r.flags = flags;
    r.flags2 = flags2;
    r.icon_index = 2;
    r.folder_code = fmt::FC_INSTALL;
    r.strings = {"bin\\tool.exe", folders, menu_name, "/menu #InstallDir#", "tool.ico", desktop_name, "/desk", "", ""};
    return r;
  }
  std::string root_, log_path_;
  PathsState saved_paths_;
  char previous_[MAX_PATH];
};

}  // namespace

TEST(ShortcutFolderTest, FolderTextsChooseFoldersAndSubfolders) {
  // Each row gives the two folder ids, the Quick Launch mark, the rest of the path and its depth.
  // "#Startup#" counts only as the whole text, so "#Startup#\x" is an ordinary subfolder of
  // Programs. After "#Desktop#" one backslash is dropped and a second stays, which leaves "\Deep".
  struct Case {
    const char* text;
    int user, common, quick;
    const char* sub;
    int depth;
  } cases[] = {
      {"Tool Suite", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, 0, "Tool Suite", 0},
      {"", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, 0, "", 0},
      {"A\\B\\C", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, 0, "A\\B\\C", 2},
      {"#Start Menu#\\Tools\\Extra", CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, 0, "Tools\\Extra", 1},
      {"#start menu#Tools", CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, 0, "Tools", 0},
      {"#Start Menu#", CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU, 0, "", 0},
      {"#Startup#", CSIDL_STARTUP, CSIDL_COMMON_STARTUP, 0, "", 0},
      {"#STARTUP#", CSIDL_STARTUP, CSIDL_COMMON_STARTUP, 0, "", 0},
      {"#Startup#\\x", CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, 0, "#Startup#\\x", 1},
      {"#QuickLaunch#", CSIDL_APPDATA, CSIDL_COMMON_APPDATA, 1, "", 0},
      {"#Desktop#", CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, 0, "", 0},
      {"#Desktop#\\\\Deep", CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, 0, "\\Deep", 1},
  };
  for (const auto& c : cases) {
    ShortcutFolder f;
    shortcut_folder(c.text, &f);
    EXPECT_EQ(f.user_folder, c.user) << c.text;
    EXPECT_EQ(f.common_folder, c.common) << c.text;
    EXPECT_EQ(f.quick_launch, c.quick) << c.text;
    EXPECT_STREQ(f.subfolder, c.sub) << c.text;
    // The depth is the number of backslashes in the subfolder: "A\B\C" gives 2, while "Tool Suite"
    // and the empty text both give 0.
    EXPECT_EQ(shortcut_depth(f.subfolder), c.depth) << c.text;
  }
}

TEST(ShortcutFolderTest, ShowModesAndActualFolders) {
  EXPECT_EQ(show_command(0), SW_SHOWNORMAL);
  EXPECT_EQ(show_command(1), SW_SHOWMINNOACTIVE);
  EXPECT_EQ(show_command(2), SW_SHOWMAXIMIZED);
  EXPECT_EQ(show_command(3), SW_SHOWNORMAL);
  // The saved path matters only if its file name is that of the link, ignoring case, and its
  // folder is another one; then that folder is the result. A saved "Else.lnk", a bare name or an
  // empty path gives an empty text.
  struct Case {
    const char* link;
    const char* saved;
    const char* name;
    const char* actual;
  } cases[] = {
      {"C:\\P\\Tool.lnk", "C:\\P\\Tool.lnk", "Tool.lnk", ""},
      {"C:\\P\\Tool.lnk", "c:\\p\\TOOL.LNK", "Tool.lnk", ""},
      {"C:\\P\\Tool.lnk", "C:\\Other\\Place\\tool.lnk", "Tool.lnk", "C:\\Other\\Place"},
      {"C:\\P\\Tool.lnk", "", "Tool.lnk", ""},
      {"C:\\P\\Tool.lnk", "Tool.lnk", "Tool.lnk", ""},
      {"C:\\P\\Tool.lnk", "C:\\Other\\Else.lnk", "Tool.lnk", ""},
  };
  for (const auto& c : cases) {
    // The junk shows that the function clears the buffer itself when there is no other folder to
    // report.
    char actual[PATH_SIZE] = "junk";
    actual_link_folder(actual, c.link, c.saved, c.name);
    EXPECT_STREQ(actual, c.actual) << c.saved;
  }
}

TEST_F(ShortcutsTest, MenuFolderListGivesOneRecordedLinkPerPiece) {
  // The semicolon separates two folders, so one record makes two links. The 1 in flags2 is the
  // menu link's show mode, which show_command turns into SW_SHOWMINNOACTIVE.
  set_files({tool("Tool Suite;#Startup#", "Tool.lnk", "", fmt::WV_ALL, 1)});
  HANDLE log = open_log();
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  create_shortcuts(log);
  CloseHandle(log);

  std::string first = root_ + "\\user\\Programs\\Tool Suite\\Tool.lnk", second = root_ + "\\user\\Startup\\Tool.lnk";
  for (const std::string& path : {first, second}) {
    Link l = read_link(path);
    ASSERT_TRUE(l.loaded) << path;
    // The bin part of the record's name is gone: under FC_INSTALL the link points to the bare file
    // name directly in the install folder.
    EXPECT_EQ(l.path, "C:\\Apps\\Tool\\tool.exe") << path;
    EXPECT_EQ(l.arguments, "/menu C:\\Apps\\Tool") << path;
    EXPECT_EQ(l.folder, "C:\\Apps\\Tool") << path;
    EXPECT_EQ(l.icon, "C:\\Apps\\Tool\\tool.ico") << path;
    EXPECT_EQ(l.icon_index, 2) << path;
    EXPECT_EQ(l.show, SW_SHOWMINNOACTIVE) << path;
  }
  Block b = read_block(log_path_);
  ASSERT_TRUE(b.present);
  EXPECT_EQ(b.id, fmt::UB_SHORTCUTS);
  // The stored size leaves out the 8 bytes of the block's head but includes the count.
  EXPECT_EQ(b.size, b.file_size - 8);
  EXPECT_EQ(b.count, 2u);
  ASSERT_EQ(b.entries.size(), 2u);
  EXPECT_EQ(b.entries[0].depth, 0);
  EXPECT_EQ(b.entries[0].folder, root_ + "\\user\\Programs\\Tool Suite");
  EXPECT_EQ(b.entries[0].actual, "");
  EXPECT_EQ(b.entries[0].name, "Tool.lnk");
  EXPECT_EQ(b.entries[1].folder, root_ + "\\user\\Startup");
}

TEST_F(ShortcutsTest, DesktopAndNestedMenuLinksWithTheirShowModes) {
  // The shift binds tighter than the or, so this puts 2 into the desktop field and 3 into the menu
  // field of flags2. The two links must then come out with different show commands.
  set_files({tool("#Start Menu#\\Tools\\Extra", "T.lnk", "Desk.lnk", fmt::WV_ALL, 2 << fmt::FF2_DESKTOP_SHOW_SHIFT | 3)});
  HANDLE log = open_log();
  create_shortcuts(log);
  CloseHandle(log);
  Link menu = read_link(root_ + "\\user\\Start Menu\\Tools\\Extra\\T.lnk");
  ASSERT_TRUE(menu.loaded);
  EXPECT_EQ(menu.show, SW_SHOWNORMAL);  // show mode 3
  Link desk = read_link(root_ + "\\user\\Desktop\\Desk.lnk");
  ASSERT_TRUE(desk.loaded);
  EXPECT_EQ(desk.arguments, "/desk");
  EXPECT_EQ(desk.show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(desk.icon, "");  // no icon file and index 0: no icon set
  Block b = read_block(log_path_);
  ASSERT_EQ(b.entries.size(), 2u);
  // "Tools\Extra" has one backslash, so depth 1; the desktop link follows the menu link in the
  // block and has no subfolder, so 0.
  EXPECT_EQ(b.entries[0].depth, 1);
  EXPECT_EQ(b.entries[1].depth, 0);
  EXPECT_EQ(b.entries[1].name, "Desk.lnk");
}

TEST_F(ShortcutsTest, AllUsersNeedsTheNtLineAndAWritableMachineKey) {
  // Both options together ask for the all-users folders, for the menu link and for the desktop
  // link. An invalid log handle below makes the links without recording them.
  uint32_t both = fmt::WV_ALL | fmt::FF_SHORTCUT_OPTION_1 | fmt::FF_SHORTCUT_OPTION_2;
  set_files({tool("", "A.lnk", "B.lnk", both)});
  g_run.nt_line = 1;
  create_shortcuts(INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file_present(root_ + "\\all\\Programs\\A.lnk"));  // an empty list: the Programs folder itself
  EXPECT_TRUE(file_present(root_ + "\\all\\Desktop\\B.lnk"));
  g_machine_write_test = machine_not_writable;
  // New link names for each round, so files made by an earlier call cannot satisfy the checks.
  set_files({tool("", "C.lnk", "D.lnk", both)});
  create_shortcuts(INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file_present(root_ + "\\user\\Programs\\C.lnk"));
  EXPECT_TRUE(file_present(root_ + "\\user\\Desktop\\D.lnk"));
  // The real write test is back before nt_line is cleared, so that a refused machine key cannot be
  // the reason for the user folder this time.
  g_machine_write_test = registry_write_test;
  g_run.nt_line = 0;
  set_files({tool("", "E.lnk", "", both)});
  create_shortcuts(INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file_present(root_ + "\\user\\Programs\\E.lnk"));
}

TEST_F(ShortcutsTest, UnrecordedAndSkippedRecordsAndQuickLaunchFallBacks) {
  // Bit 7 makes the links but records none; the block is still written, with count 0. A
  // record for other Windows versions and one without shortcut names get nothing.
  set_files({tool("Keep", "K.lnk", "", fmt::WV_ALL | fmt::FF_KEEP_ON_UNINSTALL), tool("Other", "O.lnk", "", fmt::WV_95),
             tool("None", "", "")});
  HANDLE log = open_log();
  create_shortcuts(log);
  CloseHandle(log);
  EXPECT_TRUE(file_present(root_ + "\\user\\Programs\\Keep\\K.lnk"));
  // Checks the folder and not just the link: a record that is passed over must not leave an empty
  // folder either.
  EXPECT_FALSE(file_present(root_ + "\\user\\Programs\\Other"));
  Block b = read_block(log_path_);
  ASSERT_TRUE(b.present);
  EXPECT_EQ(b.count, 0u);
  // The 4 bytes are the count alone, as no entry follows it.
  EXPECT_EQ(b.size, 4u);
  EXPECT_TRUE(b.entries.empty());

  // No record with a shortcut name: no block at all.
  set_files({tool("x", "", "")});
  // open_log deletes the previous log, so a file size of 0 means that this call wrote nothing, not
  // even a head.
  log = open_log();
  create_shortcuts(log);
  CloseHandle(log);
  EXPECT_EQ(read_block(log_path_).file_size, 0u);

  // Quick Launch below application data; all users without that folder: two levels above the
  // user's application data.
  g_run.nt_line = 1;
  // Going up two levels from prof\me\AppData gives prof, and "All Users\Application Data" is added
  // there. The common entry is erased next, so that this path has to be worked out.
  g_folders[CSIDL_APPDATA] = root_ + "\\prof\\me\\AppData";
  g_folders.erase(CSIDL_COMMON_APPDATA);
  set_files({tool("#QuickLaunch#", "Q.lnk", "", fmt::WV_ALL | fmt::FF_SHORTCUT_OPTION_1)});
  create_shortcuts(INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file_present(root_ + "\\prof\\All Users\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch\\Q.lnk"));
  // Without the all-users option the link goes below the user's own application data, although
  // nt_line is still set.
  set_files({tool("#QuickLaunch#", "R.lnk", "")});
  create_shortcuts(INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file_present(root_ + "\\prof\\me\\AppData\\Microsoft\\Internet Explorer\\Quick Launch\\R.lnk"));
  // A folder that cannot be determined makes nothing.
  g_folders.erase(CSIDL_STARTUP);
  EXPECT_EQ(make_shortcut("C:\\x.exe", "#Startup#", "S.lnk", "", "", 0, 0, 0, INVALID_HANDLE_VALUE), 0);
}
