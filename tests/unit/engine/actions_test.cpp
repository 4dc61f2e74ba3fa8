// Per-file actions: font names read from TrueType files and the Fonts key, shared-use counts,
// registration deferred to the next start, and the version and language check.
#include "engine_fixture.h"

#include <winver.h>

using namespace engine_fixture;

namespace {

// TrueType numbers are stored high byte first: 0x1234 becomes 12 34.
void put_be16(Bytes& b, uint16_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
void put_be32(Bytes& b, uint32_t v) {
  put_be16(b, (uint16_t)(v >> 16));
  put_be16(b, (uint16_t)v);
}

// Platform 1 is Macintosh and 3 is Windows; name_id 4 is the full font name, 1 the family and 2
// the style.
struct NameRecord {
  uint16_t platform, name_id;
  std::string text;
};

// A TrueType file with a "head" table and a "name" table holding the given records.
Bytes truetype(const std::vector<NameRecord>& names, bool with_name_table = true) {
  // The file is built in order: a 12-byte header, 16 bytes for each table entry, four bytes of
  // "head", then "name". The offsets are worked out before the tables are written, so a change to
  // the layout must change both.
  Bytes b;
  uint16_t tables = with_name_table ? 2 : 1;
  put_be32(b, 0x00010000);
  put_be16(b, tables);
  put_be16(b, 0), put_be16(b, 0), put_be16(b, 0);
  // With two tables, head starts at 12 + 32 = 44 and name at 48.
  uint32_t head_offset = 12 + 16 * tables, name_offset = head_offset + 4;
  b.insert(b.end(), {'h', 'e', 'a', 'd'});
  put_be32(b, 0), put_be32(b, head_offset), put_be32(b, 4);
  if (with_name_table) {
    b.insert(b.end(), {'n', 'a', 'm', 'e'});
    // The checksum and length of the name table are written as 0, so the tests pass only with a
    // reader that relies on neither.
    put_be32(b, 0), put_be32(b, name_offset), put_be32(b, 0);
  }
  put_be32(b, 0);  // the head table
  if (!with_name_table) return b;
  put_be16(b, 0);
  put_be16(b, (uint16_t)names.size());
  // The texts start after the 6-byte table header and 12 bytes per record; for three records that
  // is 6 + 36 = 42.
  put_be16(b, (uint16_t)(6 + 12 * names.size()));
  uint16_t offset = 0;
  for (const NameRecord& n : names) {
    put_be16(b, n.platform), put_be16(b, 0), put_be16(b, 0), put_be16(b, n.name_id);
    // Each offset counts from the start of the text area, so it grows by the length of each
    // earlier text. The loop below must write the texts in the same order.
    put_be16(b, (uint16_t)n.text.size()), put_be16(b, offset);
    offset = (uint16_t)(offset + n.text.size());
  }
  for (const NameRecord& n : names) b.insert(b.end(), n.text.begin(), n.text.end());
  return b;
}

// The buffer starts zeroed, so a call that writes nothing gives an empty name.
std::string font_name_of(const std::string& path, uint32_t size = 520) {
  std::vector<char> buffer(size);
  font_name(path.c_str(), buffer.data(), size);
  return buffer.data();
}

// Returns false when the key or the value is missing. data and dword may be null; on failure both
// are left as they were.
bool read_value(HKEY root, const char* key_path, const std::string& name, std::string* data, DWORD* dword = 0) {
  HKEY key;
  if (RegOpenKeyExA(root, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buffer[1024] = {};
  // One byte less than the zeroed buffer, so text stored without a terminator still ends in a
  // zero.
  DWORD size = sizeof buffer - 1, type;
  bool ok = RegQueryValueExA(key, name.c_str(), 0, &type, (BYTE*)buffer, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (ok && data) *data = buffer;
  if (ok && dword) memcpy(dword, buffer, 4);
  return ok;
}

// A missing key or value is passed over silently, so tests can call this before and after use
// without checking.
void delete_value(HKEY root, const char* key_path, const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(root, key_path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
}

const char kFontsNt[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char kShared[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// Windows runs each command under this key once, at a logon after the restart, and removes its
// value.
const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

}  // namespace

TEST_F(EngineTest, FontNameIsTheLastMacintoshFullNameAndFitsItsBuffer) {
  std::string path = root_ + "\\font.ttf";
  // Only Macintosh records with name_id 4 count, and a later one replaces an earlier one. The size
  // includes the terminator: 520 bytes keep 519 of 700 characters, and 5 bytes keep "Demo". Files
  // that cannot be read as a font give an empty name.
  struct Case {
    const char* what;
    Bytes file;
    uint32_t size;
    std::string name;
  } cases[] = {
      {"Macintosh full name", truetype({{3, 4, "W"}, {1, 1, "Family"}, {1, 4, "Demo Sans"}}), 520, "Demo Sans"},
      {"the last one stays", truetype({{1, 4, "First"}, {1, 4, "Second"}}), 520, "Second"},
      {"no Macintosh full name", truetype({{3, 4, "Windows only"}, {1, 2, "Regular"}}), 520, ""},
      {"no name table", truetype({}, false), 520, ""},
      {"cut to the buffer", truetype({{1, 4, std::string(700, 'n')}}), 520, std::string(519, 'n')},
      {"small buffer", truetype({{1, 4, "Demo Sans"}}), 5, "Demo"},
      {"not a font", Bytes{'M', 'Z'}, 520, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path, c.file);
    EXPECT_EQ(font_name_of(path, c.size), c.name);
  }
  EXPECT_EQ(font_name_of(root_ + "\\missing.ttf"), "");
}

TEST_F(EngineTest, FontIsEnteredUnderTheFontsKeyAndRemovedAgain) {
  std::string path = root_ + "\\DemoSans.ttf";
  write_bytes(path, truetype({{1, 4, "Engine Demo Sans"}}));
  HKEY key;
  // Creates the key if the system lacks it and otherwise just opens it, so the outcome does not
  // depend on the machine.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFontsNt, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0), ERROR_SUCCESS);
  RegCloseKey(key);
  install_font(path.c_str());
  std::string data;
  // The value is named after the full font name read from the file, with " (TrueType)" added; its
  // data is the file name without the folder.
  EXPECT_TRUE(read_value(HKEY_LOCAL_MACHINE, kFontsNt, "Engine Demo Sans (TrueType)", &data));
  EXPECT_EQ(data, "DemoSans.ttf");
  remove_font(path.c_str());
  EXPECT_FALSE(read_value(HKEY_LOCAL_MACHINE, kFontsNt, "Engine Demo Sans (TrueType)", 0));
}

TEST_F(EngineTest, SharedUseCountStartsAt1AndGrows) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kShared, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0), ERROR_SUCCESS);
  const std::string fresh = root_ + "\\fresh.dll", counted = root_ + "\\counted.dll";
  DWORD three = 3;
  RegSetValueExA(key, counted.c_str(), 0, REG_DWORD, (const BYTE*)&three, 4);
  RegCloseKey(key);
  // add_shared_use takes its path from g_run.target_path, so the path must be set before each
  // call. The new file gets a count of 1, the preset one goes from 3 to 4.
  lstrcpyA(g_run.target_path, fresh.c_str());
  add_shared_use();
  lstrcpyA(g_run.target_path, counted.c_str());
  add_shared_use();
  DWORD value = 0;
  EXPECT_TRUE(read_value(HKEY_LOCAL_MACHINE, kShared, fresh, 0, &value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(read_value(HKEY_LOCAL_MACHINE, kShared, counted, 0, &value));
  EXPECT_EQ(value, 4u);
  // TearDown cleans files and memory but not the registry, so each test that writes values deletes
  // them itself.
  delete_value(HKEY_LOCAL_MACHINE, kShared, fresh);
  delete_value(HKEY_LOCAL_MACHINE, kShared, counted);
}

TEST_F(EngineTest, ComponentInUseIsRegisteredThroughRunOnceAfterTheRestart) {
  const Bytes fresh = sample_bytes(400);
  files_ = {file("Component.dll", fresh)};
  files_[0].record.flags |= fmt::FF_REGISTER;
  write_setup();
  make_folders(target("x").c_str());
  write_bytes(target("Component.dll"), {'o', 'l', 'd'});
  // The open handle shares reading only, so the old file cannot be written, deleted or renamed.
  // This forces the installation to leave the replacement for the restart.
  HANDLE held = CreateFileA(target("Component.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Both names are cleared of leftovers first. QVLaunch000 is then filled, so the command must go
  // to the next free name, QVLaunch001.
  delete_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch000");
  delete_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch001");
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, 0, 0, KEY_ALL_ACCESS, 0, &key, 0), ERROR_SUCCESS);
  RegSetValueExA(key, "QVLaunch000", 0, REG_SZ, (const BYTE*)"taken", 6);
  RegCloseKey(key);

  EXPECT_EQ(install(), 0u);
  // Released before the checks so that TearDown can delete the file.
  CloseHandle(held);
  EXPECT_EQ(result(0), RES_AT_RESTART);
  std::string command;
  EXPECT_TRUE(read_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch001", &command));
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  // Both paths are quoted because the target lies under "Program Files", which contains a space.
  EXPECT_EQ(command, "\"" + std::string(system) + "\\regsvr32.exe\" /s \"" + target("Component.dll") + "\"");
  EXPECT_TRUE(exists(target("Component.$$A")));  // waits for the restart
  delete_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch000");
  delete_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch001");
  // Windows keeps renames put off until the restart in this value. Deleting it stops the next
  // start from acting on files that TearDown removes.
  HKEY pending;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_ALL_ACCESS,
                    &pending) == ERROR_SUCCESS) {
    RegDeleteValueA(pending, "PendingFileRenameOperations");
    RegCloseKey(pending);
  }
}

// version.dll's functions, looked up at run time (the tests do not link the library).
struct Version {
  // Members are initialised in the order declared, so library must stay first. If the library or a
  // function is missing, the pointers are null and must be tested before use.
  HMODULE library = LoadLibraryA("version.dll");
  DWORD(WINAPI* info_size)(LPCSTR, LPDWORD) = library ? (DWORD(WINAPI*)(LPCSTR, LPDWORD))GetProcAddress(library, "GetFileVersionInfoSizeA") : 0;
  BOOL(WINAPI* info)(LPCSTR, DWORD, DWORD, LPVOID) = library ? (BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID))GetProcAddress(library, "GetFileVersionInfoA") : 0;
  BOOL(WINAPI* query)(LPCVOID, LPCSTR, LPVOID*, PUINT) = library ? (BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT))GetProcAddress(library, "VerQueryValueA") : 0;
};

// Reads the version and language of a real system DLL, so that the cases can set their records
// just below, equal to or above it.
class VersionCheck : public EngineTest {
 protected:
  uint32_t ms_ = 0, ls_ = 0, language_ = 0;
  // A file with a version resource: a DLL of the system folder, copied to the target.
  bool copy_versioned(const std::string& target_file) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    std::string dll = std::string(system) + "\\version.dll";
    Version v;
    if (!v.info_size || !v.info || !v.query) return false;
    // A size of 0 means the file has no version resource; the tests then skip instead of failing.
    DWORD ignored, size = v.info_size(dll.c_str(), &ignored);
    if (!size) return false;
    std::vector<uint8_t> info(size);
    if (!v.info(dll.c_str(), 0, size, info.data())) return false;
    // VerQueryValue returns pointers into info, so the values are copied to members while info is
    // alive.
    VS_FIXEDFILEINFO* fixed;
    UINT length;
    if (!v.query(info.data(), "\\", (void**)&fixed, &length)) return false;
    ms_ = fixed->dwFileVersionMS;
    ls_ = fixed->dwFileVersionLS;
    WORD* translation;
    // A translation entry is two 16-bit words, language then code page, hence at least 4 bytes.
    // Without one, language_ keeps its earlier value, 0 at first.
    if (v.query(info.data(), "\\VarFileInfo\\Translation", (void**)&translation, &length) && length >= 4)
      language_ = translation[0];
    make_folders(target_file.c_str());
    return CopyFileA(dll.c_str(), target_file.c_str(), FALSE) != 0;
  }
};

TEST_F(VersionCheck, NewerInstalledFileIsKeptEqualOrOlderIsReplaced) {
  const Bytes fresh = sample_bytes(100);
  // This first copy serves to fill ms_ and ls_, which the cases need; SetUp does not clear them.
  if (!copy_versioned(target("x"))) GTEST_SKIP() << "no version resource in the system folder";
  struct Case {
    const char* what;
    int64_t ls_delta;
    bool kept;
  } cases[] = {{"record older", -1, true}, {"equal", 0, false}, {"record newer", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs in its own cycle of SetUp and TearDown, with a new root folder and fresh
    // state.
    SetUp();
    files_ = {file("versioned.dll", fresh)};
    files_[0].record.flags |= fmt::FF_VERSION_CHECK;
    files_[0].record.version_ms = ms_;
    // The sum is made in 64 bits because the delta is signed. An installed low part of 5 gives
    // records of 4, 5 and 6, and only 4 keeps the installed file.
    files_[0].record.version_ls = (uint32_t)((int64_t)ls_ + c.ls_delta);
    write_setup();
    ASSERT_TRUE(copy_versioned(target("versioned.dll")));
    Bytes before = read_file(target("versioned.dll"));
    EXPECT_EQ(install(), 0u);
    EXPECT_EQ(result(0), c.kept ? RES_KEPT : RES_REPLACED);
    EXPECT_EQ(read_file(target("versioned.dll")), c.kept ? before : fresh);
    EXPECT_TRUE(g_questions.empty());  // 7/29 is asked only when not silent
    TearDown();
  }
}

TEST_F(VersionCheck, OtherLanguageIsAskedUnlessSilent) {
  const Bytes fresh = sample_bytes(100);
  if (!copy_versioned(target("x")) || language_ == 0) GTEST_SKIP() << "no translation in the system folder";
  // The answer decides only when a question is asked. The silent case has IDNO ready, yet the file
  // is replaced and no question is recorded.
  struct Case {
    uint32_t silent;
    int answer;
    bool kept;
    size_t questions;
  } cases[] = {{0, IDNO, true, 1}, {0, IDYES, false, 1}, {1, IDNO, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.silent * 10 + (c.answer == IDYES));
    SetUp();
    files_ = {file("versioned.dll", fresh)};
    files_[0].record.flags |= fmt::FF_LANGUAGE_CHECK;
    // One more than the installed file's language, so the two always differ.
    files_[0].record.language = language_ + 1;
    write_setup();
    // SetUp turns silent mode on and sets the answer to IDNO, so both must be set after it.
    g_run.context.silent_mode = c.silent;
    g_folder_checks.install_folder_accepted = 1;  // as after the directory page
    ASSERT_TRUE(copy_versioned(target("versioned.dll")));
    g_default_answer = c.answer;
    EXPECT_EQ(install(), 0u);
    EXPECT_EQ(result(0), c.kept ? RES_KEPT : RES_REPLACED);
    // Stops the test on a wrong count, so the index 0 below is reached only when a question
    // exists.
    ASSERT_EQ(g_questions.size(), c.questions);
    if (c.questions) EXPECT_EQ(g_questions[0], target("versioned.dll") + " has another language. Overwrite?");
    TearDown();
  }
}
