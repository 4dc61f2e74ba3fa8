// Installations run in this process: the file loop with its results and percentages, the
// replacement policy on both Windows lines, pending files, bad data and the uninstaller.
#include <algorithm>

#include "base/missing_folders.h"
#include "engine_fixture.h"


using namespace engine_fixture;

namespace {

// Lists, with a space after each, the names in folder whose extension starts with a dollar sign,
// so an empty result means that no temporary file such as Tool.$$A was left behind. A folder that
// does not exist gives the same empty result, because files_in returns no names for it.
std::string temporary_files(const std::string& folder) {
  std::string names;
  for (const std::string& n : files_in(folder, "*.$*")) names += n + " ";
  return names;
}

// Splits a 64-bit time into the two halves Windows expects: 0x01C9000000000000 becomes high part
// 0x01C90000 and low part 0.
FILETIME filetime_of(uint64_t v) {
  FILETIME t;
  t.dwLowDateTime = (DWORD)v;
  t.dwHighDateTime = (DWORD)(v >> 32);
  return t;
}

// On the Windows 95 line this file holds the renames due at the next start. The tests that use it
// delete it before and after, as it lies outside the test's own folder.
std::string wininit_path() {
  char folder[MAX_PATH];
  GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\WININIT.INI";
}

// Falls back to the long path when the call fails (0) or when the buffer is too small, in which
// case the call returns the size it needs instead. The file must exist for a short name to be
// found, so call this after the installation.
std::string short_path(const std::string& path) {
  char out[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), out, MAX_PATH);
  return n && n < MAX_PATH ? out : path;
}

const char kPendingKey[] = "System\\CurrentControlSet\\Control\\Session Manager";

// The delayed renames the system holds (REG_MULTI_SZ pairs), as one text with '|' between.
std::string pending_renames() {
  HKEY key;
  std::string text;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return text;
  char buffer[16384];
  // Goes in as the room in the buffer and comes back as the bytes read. A value that doesn't fit
  // makes the query fail, and the text stays empty.
  DWORD size = sizeof buffer, type;
  // Every zero byte becomes a bar, so the pair "a", "b" and the closing zero read as "a|b||" and
  // find can search the whole list at once. A deletion has an empty second string and shows as two
  // bars in a row.
  if (RegQueryValueExA(key, "PendingFileRenameOperations", 0, &type, (BYTE*)buffer, &size) == ERROR_SUCCESS)
    for (DWORD i = 0; i < size; i++) text += buffer[i] ? buffer[i] : '|';
  RegCloseKey(key);
  return text;
}

// Removes the whole value, whoever wrote its entries, so that a later pending_renames shows just
// what the installation under test has scheduled. If the key can't be opened for writing, nothing
// is changed.
void clear_pending_renames() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, "PendingFileRenameOperations");
  RegCloseKey(key);
}

}  // namespace

TEST_F(EngineTest, InstallsFilesWithContentsTimesResultsAndPercentages) {
  const Bytes a = sample_bytes(70000, 1), b = sample_bytes(10, 2), c = sample_bytes(5000, 3);
  files_ = {file("Tool.exe", a), file("Data\\Runtime\\b.dat", b), file("c.txt", c)};
  files_[2].record.flags |= fmt::FF_FILE_TIMES;
  // The third time is the one compared with the last write time of the installed file below.
  files_[2].record.times = {0x01D0000000000000ull, 0x01D1000000000000ull, 0x01C9000000000000ull};
  write_setup(kBzip2);
  std::vector<uint32_t> percentages;
  EXPECT_EQ(install(&percentages), 0u);
  // There is one entry per record, truncated: 100 x 1 / 3 gives 33 and 100 x 2 / 3 gives 66.
  EXPECT_EQ(percentages, (std::vector<uint32_t>{33, 66, 100}));
  EXPECT_EQ(read_file(target("Tool.exe")), a);
  EXPECT_EQ(read_file(target("Data\\Runtime\\b.dat")), b);
  EXPECT_EQ(read_file(target("c.txt")), c);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(result(i), RES_CREATED) << i;
  WIN32_FILE_ATTRIBUTE_DATA info;
  // This has to stop the test on failure, because info would be compared below without having been
  // filled in.
  ASSERT_TRUE(GetFileAttributesExA(target("c.txt").c_str(), GetFileExInfoStandard, &info));
  FILETIME written = filetime_of(files_[2].record.times[2]);
  EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &written), 0);  // (the host keeps no creation time)
  EXPECT_EQ(temporary_files(install_), "");
  EXPECT_EQ(g_stream.archive, INVALID_HANDLE_VALUE);  // the finishing stage closed it
  EXPECT_EQ(g_install.running, 0u);
}

TEST_F(EngineTest, SkippedRecordsFoldersAndAnEmptyList) {
  // One record for another Windows version (the fixture runs as Windows XP), two folder records
  // with and without the trailing backslash, and one file kept beside the setup file.
  files_ = {file("only95.txt", {'9', '5'}), file("Logs\\", {}), file("Cache", {}), file("beside.txt", {'x'})};
  // The extra options are set so that their removal can be seen at the end: after preparation only
  // the version bit may be left.
  files_[0].record.flags = fmt::WV_95 | fmt::FF_REGISTER | fmt::FF_SCREEN_SAVER | 0x01000000;
  files_[0].record.flags2 = fmt::FF2_IN_USE_RENAME;
  files_[1].record.flags |= fmt::FF_FOLDER;
  files_[2].record.flags |= fmt::FF_FOLDER;
  files_[3].record.flags |= fmt::FF_BESIDE_SETUP;
  write_setup();
  std::vector<uint32_t> percentages;
  EXPECT_EQ(install(&percentages), 0u);
  // Skipped records and folders count as steps too, so four records advance by 25 each although no
  // file is written to the install folder.
  EXPECT_EQ(percentages, (std::vector<uint32_t>{25, 50, 75, 100}));
  EXPECT_FALSE(exists(target("only95.txt")));
  EXPECT_TRUE(exists(target("Logs")));
  EXPECT_FALSE(exists(target("Cache")));  // stored without a backslash: only its parent
  EXPECT_TRUE(exists(install_));
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(result(i), RES_NONE);
  // Preparation took the options of a file that is not installed here.
  const uint8_t* record = g_current.first_file;
  // This reads the list in memory, which preparation has changed; files_ still holds the options
  // as they were set above.
  EXPECT_EQ(record_flags(record), (uint32_t)fmt::WV_95);
  EXPECT_EQ(record_flags2(record), 0u);

  // With no records, preparation still succeeds and the first install_next already reports that
  // nothing is left. The finishing stage is still run to close the installation.
  files_.clear();
  write_setup();
  ASSERT_NE(prepare_installation(), 0);
  EXPECT_EQ(install_next(), 0);
  finish_installation();
}

TEST_F(EngineTest, ReplacementPolicyForFilesThatAreNotInUse) {
  const Bytes old_contents = {'o', 'l', 'd'}, fresh = sample_bytes(3000);
  files_ = {file("replaced.txt", fresh), file("readonly.txt", fresh), file("kept.txt", fresh),
            file("created.txt", fresh), file("made_readonly.txt", fresh)};
  // kept.txt exists beforehand, so this option has to protect it. Its old contents are compared
  // afterwards, since the result code alone would not show that the file was left alone.
  files_[2].record.flags |= fmt::FF_ONLY_IF_MISSING;
  files_[4].record.flags2 |= fmt::FF2_READ_ONLY;
  write_setup();
  // make_folders stops at the last backslash, so the x is just a filler name: the install folder
  // is created and no file called x.
  make_folders(target("x").c_str());
  for (const char* name : {"replaced.txt", "readonly.txt", "kept.txt"}) write_bytes(target(name), old_contents);
  // A read-only target can't simply be overwritten or deleted. The engine has to lift the
  // attribute for the replacement and set it again on the new file, as the checks below expect.
  SetFileAttributesA(target("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(install(), 0u);
  EXPECT_EQ(result(0), RES_REPLACED);
  EXPECT_EQ(read_file(target("replaced.txt")), fresh);
  EXPECT_EQ(result(1), RES_REPLACED);
  EXPECT_EQ(read_file(target("readonly.txt")), fresh);
  EXPECT_TRUE(attributes(target("readonly.txt")) & FILE_ATTRIBUTE_READONLY);  // read-only again
  EXPECT_EQ(result(2), RES_KEPT);
  EXPECT_EQ(read_file(target("kept.txt")), old_contents);
  EXPECT_EQ(result(3), RES_CREATED);
  EXPECT_EQ(result(4), RES_CREATED);
  EXPECT_TRUE(attributes(target("made_readonly.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(g_run.context.restart_needed, 0u);
  EXPECT_EQ(temporary_files(install_), "");
}

// A file that appears at its target after preparation (here: the same target twice) is
// replaced as usual, not written through in place.
TEST_F(EngineTest, ALaterRecordForTheSameTargetReplacesTheFirst) {
  // The second contents are much shorter, 900 bytes against 40,000, so writing them over the first
  // file without cutting it would leave a long tail that the comparison of the whole file would
  // catch.
  const Bytes first = sample_bytes(40000, 4), second = sample_bytes(900, 5);
  files_ = {file("same.txt", first), file("same.txt", second)};
  files_[1].record.flags2 |= fmt::FF2_READ_ONLY;
  write_setup(kBzip2);
  EXPECT_EQ(install(), 0u);
  EXPECT_EQ(result(0), RES_CREATED);
  // Neither record had a target during preparation, so this result shows that the target is looked
  // at again when its own turn comes.
  EXPECT_EQ(result(1), RES_REPLACED);
  EXPECT_EQ(read_file(target("same.txt")), second);
  EXPECT_TRUE(attributes(target("same.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(temporary_files(install_), "");
  make_writable(target("same.txt"));
}

// Preparation remembers the folder it found missing; targets elsewhere are still looked up.
TEST_F(EngineTest, TargetsBesideAMissingFolderAreStillFoundByPreparation) {
  const Bytes fresh = sample_bytes(500), old_contents = {'o', 'l', 'd'};
  // The record in Kept stands between those in Fresh, so the remembered folder has to be tested
  // against a different path and then serve again for d.txt.
  files_ = {file("Fresh\\a.txt", fresh), file("Fresh\\b.txt", fresh), file("Kept\\c.txt", fresh),
            file("Fresh\\d.txt", fresh)};
  files_[2].record.flags |= fmt::FF_ONLY_IF_MISSING;
  write_setup();
  make_folders(target("Kept\\x").c_str());
  write_bytes(target("Kept\\c.txt"), old_contents);
  EXPECT_EQ(install(), 0u);
  EXPECT_EQ(result(0), RES_CREATED);
  // Had c.txt been taken for missing along with the Fresh files, its only-if-missing option would
  // have let the new contents overwrite it.
  EXPECT_EQ(result(2), RES_KEPT);
  EXPECT_EQ(read_file(target("Kept\\c.txt")), old_contents);
  EXPECT_EQ(read_file(target("Fresh\\d.txt")), fresh);
  EXPECT_EQ(known_missing(target("Fresh\\e.txt").c_str()), 0);  // forgotten after preparation
}

// The disk of volume 1 is put in while its request is shown, and a file opened meanwhile may
// get the handle the setup file had: the read must go on from the volume, never that handle.
static std::string g_disk_path, g_decoy_path;
// The contents of volume 1, saved before the test deletes it, so that the message box can put the
// disk back.
static Bytes g_disk_bytes;
static HANDLE g_decoy = INVALID_HANDLE_VALUE;
static int WINAPI insert_disk_opening_a_file(HWND, LPCSTR text, LPCSTR, UINT) {
  g_questions.push_back(text);
  write_bytes(g_disk_path, g_disk_bytes);
  write_bytes(g_decoy_path, Bytes(100, 0xEE));
  // Opens the decoy once even if the question should come again. The test closes it and resets the
  // handle after each case, so that the next case opens a new one.
  if (g_decoy == INVALID_HANDLE_VALUE)
    g_decoy = CreateFileA(g_decoy_path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  return IDOK;
}

// The list's only file starts in volume 1 (volume 0 holds data of another list) and runs on into
// volume 2: positioning at it leaves the setup file for volume 1.
TEST_F(EngineTest, FileStartingInALaterVolumeAndSpanningTheNextInstalls) {
  const Bytes contents = sample_bytes(30000, 6), old_contents = {'o', 'l', 'd'};
  // Used for its size only: finish_setup compresses the same contents with the same method by
  // default, so half of this size falls inside the file's data.
  const Bytes stored = mks::stored_contents(contents, kDeflate);
  const Bytes other = mks::stored_contents(sample_bytes(2000, 7), kDeflate);
  // The two cases take different ways of writing the file, and both have to carry on correctly
  // across the change of volume.
  struct Case {
    const char* name;
    bool target_exists;
    uint16_t result;
  };
  const Case cases[] = {
      {"New\\Deeper\\big.bin", false, RES_CREATED},  // nor its folder: created in place
      {"big.bin", true, RES_REPLACED},                // through a temporary file
  };
  g_decoy_path = root_ + "\\decoy.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case installed, so that target_exists is true of the folder at the
    // start of each case.
    engine_fixture::remove_tree(install_);
    files_ = {file(c.name, contents)};
    mks::ArchiveWriter w = start_writer();
    w.add_file_data(other);
    // The first volume has room for just the other data, and the following ones for a little over
    // half of this file. With 20,000 stored bytes, 10,001 would go to volume 1 and the remaining
    // 9,999 to volume 2.
    w.set_volume_sizes((uint32_t)other.size(), (uint32_t)stored.size() / 2 + 1);
    finish_setup(w);
    // Makes sure that the data really runs into a third volume; without it the test would pass
    // without crossing a boundary inside the file.
    ASSERT_TRUE(exists(mks::volume_path(setup_, 2)));
    g_disk_path = mks::volume_path(setup_, 1);
    g_disk_bytes = read_file(g_disk_path);
    // With volume 1 gone, the engine has to ask for it. The scripted box writes it back before
    // answering OK.
    ASSERT_TRUE(DeleteFileA(g_disk_path.c_str()));
    g_run.options.relaunched_copy = 1;
    g_message_box = insert_disk_opening_a_file;
    g_questions.clear();
    if (c.target_exists) {
      make_folders(target(c.name).c_str());
      write_bytes(target(c.name), old_contents);
    }
    EXPECT_EQ(install(), 0u) << g_run.context.error_file_name;
    if (g_decoy != INVALID_HANDLE_VALUE) CloseHandle(g_decoy);
    g_decoy = INVALID_HANDLE_VALUE;
    // Volume 1 is shown as disk number 2, since the message counts from one. A single question
    // also shows that volume 2, which was never removed, is found without asking.
    EXPECT_EQ(g_questions, std::vector<std::string>{"Please insert disk number 2."});
    EXPECT_EQ(result(0), c.result);
    EXPECT_EQ(read_file(target(c.name)), contents);
    // The stream ends in volume 2, where the last part of the file lies.
    EXPECT_EQ(g_stream.volume_counter, 2u);
    EXPECT_EQ(temporary_files(install_), "");
  }
}

TEST_F(EngineTest, TemporaryNameSkipsNamesThatAreTaken) {
  files_ = {file("Tool.dll", sample_bytes(100))};
  files_[0].record.flags |= fmt::FF_REGISTER;  // stays pending, so its temporary name can be seen
  files_[0].record.flags2 |= fmt::FF2_REGISTRY_FILE;
  write_setup();
  make_folders(target("x").c_str());
  // Takes the first two temporary names, so the engine has to raise the last character twice, from
  // A to B to C.
  write_bytes(target("Tool.$$A"), {1});
  write_bytes(target("Tool.$$B"), {2});
  ASSERT_NE(prepare_installation(), 0);
  // Runs a single step instead of install(), because the finishing stage would move the pending
  // file into place and its temporary name would be gone.
  ASSERT_EQ(install_next(), 1);
  EXPECT_EQ(result(0), RES_PENDING);
  // Stops the test on a null pointer, from which the string in the next line must not be built.
  ASSERT_NE(g_install.files[0].pending, nullptr);
  EXPECT_EQ(std::string(g_install.files[0].pending), target("Tool.$$C"));
  EXPECT_EQ(read_file(target("Tool.$$A")), Bytes{1});  // never written through
  // Rolling back removes the file the engine wrote itself, C, and leaves the file that already had
  // a similar name.
  roll_back_pending_files();
  EXPECT_FALSE(exists(target("Tool.$$C")));
  EXPECT_TRUE(exists(target("Tool.$$A")));
}

// Tests whose target is open in this process while the installation runs. What they leave outside
// their own folder, in the registry and in the Windows folder, is taken back in TearDown.
class InUse : public EngineTest {
 protected:
  HANDLE held_ = INVALID_HANDLE_VALUE;
  const Bytes old_ = {'o', 'l', 'd', '!'};
  // Writes the old contents and keeps the file open. Write sharing is left out, so the engine
  // can't open the file for writing and sees it as in use; delete sharing is granted, so the file
  // can still be renamed under the open handle.
  void hold(const std::string& path) {
    make_folders(path.c_str());
    write_bytes(path, old_);
    held_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  }
  // Lets go of the file and clears the delayed renames before the base class ends the test.
  // Entries left here would be found by the next test that looks for its own.
  void TearDown() override {
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    clear_pending_renames();
    DeleteFileA(wininit_path().c_str());
    EngineTest::TearDown();
  }
};

TEST_F(InUse, NtLineSchedulesTheReplacementForTheNextStart) {
  const Bytes fresh = sample_bytes(2000);
  files_ = {file("Tool.dll", fresh)};
  write_setup();
  // Has to come before the installation, so that the entries found below can only be those of this
  // run.
  clear_pending_renames();
  hold(target("Tool.dll"));
  EXPECT_EQ(install(), 0u);
  EXPECT_EQ(result(0), RES_AT_RESTART);
  // The old file is still the one in place, so the installation is complete only after a restart.
  EXPECT_EQ(g_run.context.restart_needed, 1u);
  EXPECT_EQ(read_file(target("Tool.$$A")), fresh);  // waits beside the target
  EXPECT_EQ(read_file(target("Tool.dll")), old_);
  std::string renames = pending_renames();
  // Only the names are searched for, because the system stores full paths with a prefix of its
  // own.
  EXPECT_NE(renames.find("Tool.$$A"), std::string::npos) << renames;
  EXPECT_NE(renames.find("Tool.dll"), std::string::npos) << renames;
}

TEST_F(InUse, RenamePolicyMovesTheOldFileAwayAndDeletesItAtTheNextStart) {
  const Bytes fresh = sample_bytes(2000);
  // Both records carry the rename policy but only Tool.dll is held open, so README shows that the
  // policy changes nothing for a file that isn't in use.
  files_ = {file("Tool.dll", fresh), file("README", fresh)};
  files_[0].record.flags2 = fmt::FF2_IN_USE_RENAME;
  files_[1].record.flags2 = fmt::FF2_IN_USE_RENAME;
  write_setup();
  clear_pending_renames();
  hold(target("Tool.dll"));
  write_bytes(target("Tool_000.dll"), {0});  // the first name is taken
  EXPECT_EQ(install(), 0u);
  EXPECT_EQ(result(0), RES_REPLACED);
  EXPECT_EQ(read_file(target("Tool.dll")), fresh);
  // Tool_000.dll is taken, so the number goes up by one. The open handle follows the renamed file,
  // which keeps its old contents until it is deleted.
  EXPECT_EQ(read_file(target("Tool_001.dll")), old_);
  EXPECT_EQ(g_install.files_in_use, 1u);
  // No restart is asked for although a deletion is pending: the new Tool.dll is already in place,
  // and only the old copy waits.
  EXPECT_EQ(g_run.context.restart_needed, 0u);
  std::string renames = pending_renames();
  EXPECT_NE(renames.find("Tool_001.dll"), std::string::npos) << renames;
  EXPECT_EQ(result(1), RES_CREATED);  // not in use: installed as usual
}

TEST_F(InUse, IdenticalFileInUseIsKept) {
  // The same four bytes as old_, which hold writes to the target. Equal contents make both the
  // replacement and the restart unnecessary.
  files_ = {file("Tool.dll", {'o', 'l', 'd', '!'})};
  write_setup();
  hold(target("Tool.dll"));
  EXPECT_EQ(install(), 0u);
  EXPECT_EQ(result(0), RES_KEPT);
  EXPECT_EQ(g_run.context.restart_needed, 0u);
  EXPECT_EQ(temporary_files(install_), "");
}

TEST_F(InUse, TargetThatCannotBeDeletedIsComparedOrScheduled) {
  const Bytes fresh = sample_bytes(3000);
  files_ = {file("same.dll", fresh), file("other.dll", fresh)};
  write_setup();
  clear_pending_renames();
  make_folders(target("x").c_str());
  write_bytes(target("same.dll"), fresh);
  write_bytes(target("other.dll"), old_);
  // Open for reading with read and write sharing: not in use, but it cannot be deleted.
  HANDLE same = CreateFileA(target("same.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                            OPEN_EXISTING, 0, 0);
  HANDLE other = CreateFileA(target("other.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                             OPEN_EXISTING, 0, 0);
  EXPECT_EQ(install(), 0u);
  CloseHandle(same);
  CloseHandle(other);
  EXPECT_EQ(result(0), RES_REPLACED);  // it holds the new contents already
  EXPECT_FALSE(exists(target("same.$$A")));
  // Here the contents differ, so the new file waits under its temporary name and the replacement
  // is left to the next start.
  EXPECT_EQ(result(1), RES_AT_RESTART);
  EXPECT_EQ(read_file(target("other.$$A")), fresh);
  EXPECT_EQ(g_run.context.restart_needed, 1u);
}

TEST_F(InUse, WindowsLine95WritesRenameEntriesWithShortPaths) {
  // Switches the engine to its Windows 95 branch, whatever system the test runs on. The version
  // bit has to agree, as it decides which records apply.
  g_run.nt_line = 0;
  g_run.system_version_bit = fmt::WV_98;
  const Bytes fresh = sample_bytes(2000);
  files_ = {file("Long Tool Name.dll", fresh), file("Other Tool.dll", fresh)};
  files_[1].record.flags2 = fmt::FF2_IN_USE_RENAME;
  write_setup();
  DeleteFileA(wininit_path().c_str());
  hold(target("Long Tool Name.dll"));
  HANDLE second = INVALID_HANDLE_VALUE;
  write_bytes(target("Other Tool.dll"), old_);
  // held_ has room for one handle only, so this one is kept and closed by the test itself.
  second = CreateFileA(target("Other Tool.dll").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0,
                       OPEN_EXISTING, 0, 0);
  EXPECT_EQ(install(), 0u);
  CloseHandle(second);
  EXPECT_EQ(result(0), RES_AT_RESTART);
  EXPECT_EQ(result(1), RES_REPLACED);
  Bytes ini_bytes = read_file(wininit_path());
  std::string ini(ini_bytes.begin(), ini_bytes.end());
  // The target stands on the left of the equals sign and the waiting file on the right. Both exist
  // by now, so their short names can be looked up.
  std::string replacement = short_path(target("Long Tool Name.dll")) + "=" + short_path(target("Long Tool Name.$$A"));
  EXPECT_NE(ini.find("[Rename]"), std::string::npos) << ini;
  EXPECT_NE(ini.find(replacement), std::string::npos) << ini;
  // NUL as the target means that the file on the right is deleted at the next start.
  EXPECT_NE(ini.find("NUL=" + short_path(target("Other Tool_000.dll"))), std::string::npos) << ini;
  // xyz= is the placeholder that mark_deletion_entry turns into NUL=, and none may be left over.
  EXPECT_EQ(ini.find("xyz="), std::string::npos) << ini;
}

TEST_F(EngineTest, SharedSystemAndRegisteredFilesWaitForTheFinishingStage) {
  const Bytes fresh = sample_bytes(500);
  // The registry file has to wait, while the plain file after it shows that the loop goes on past
  // a pending one.
  files_ = {file("pending_reg.reg", fresh), file("after.txt", fresh)};
  files_[0].record.flags |= fmt::FF_REGISTER;
  files_[0].record.flags2 |= fmt::FF2_REGISTRY_FILE;
  write_setup();
  ASSERT_NE(prepare_installation(), 0);
  ASSERT_EQ(install_next(), 1);
  EXPECT_EQ(result(0), RES_PENDING);
  EXPECT_FALSE(exists(target("pending_reg.reg")));
  EXPECT_TRUE(exists(target("pending_reg.$$A")));
  // Each call handles one record; 0 means that the list is done. Only then may the finishing stage
  // run.
  while (install_next()) {
  }
  finish_installation();
  EXPECT_EQ(g_run.context.error_state, 0u);
  // The result changes from pending to created once the file has been moved to its target, which
  // did not exist before.
  EXPECT_EQ(result(0), RES_CREATED);
  EXPECT_EQ(read_file(target("pending_reg.reg")), fresh);
  EXPECT_EQ(g_install.files[0].pending, nullptr);
  EXPECT_EQ(temporary_files(install_), "");
}

TEST_F(EngineTest, AFailedFileLeavesWhatIsInPlaceAndRollsBackPendingFiles) {
  const Bytes fresh = sample_bytes(800), old_contents = {'k', 'e', 'e', 'p'};
  Bytes bad = mks::stored_contents(fresh, kDeflate);
  // Half a stream can't be unpacked to the end, so the third record fails after one file is in
  // place and another is pending.
  bad.resize(bad.size() / 2);
  files_ = {file("first.txt", fresh), file("waiting.reg", fresh), file("broken.txt", fresh), file("never.txt", fresh)};
  files_[1].record.flags |= fmt::FF_REGISTER;
  files_[1].record.flags2 |= fmt::FF2_REGISTRY_FILE;
  mks::ArchiveWriter w = start_writer();
  // An empty entry stands for the file's own contents, compressed as usual; only broken.txt gets
  // the damaged bytes.
  std::vector<Bytes> stored = {{}, {}, bad, {}};
  finish_setup(w, kDeflate, &stored);
  make_folders(target("x").c_str());
  write_bytes(target("waiting.reg"), old_contents);
  write_bytes(target("broken.txt"), old_contents);

  EXPECT_EQ(install(), (uint32_t)ERR_INVALID_DATA);
  // A file that can't be unpacked is reported under its stored name, while a wrong checksum is
  // reported with the full target path.
  EXPECT_EQ(std::string(g_run.context.error_file_name), "broken.txt");
  EXPECT_EQ(read_file(target("first.txt")), fresh);          // in place before the failure: stays
  EXPECT_EQ(read_file(target("waiting.reg")), old_contents);  // pending: rolled back
  EXPECT_EQ(read_file(target("broken.txt")), old_contents);   // the target is untouched
  EXPECT_FALSE(exists(target("never.txt")));
  EXPECT_EQ(temporary_files(install_), "");
}

TEST_F(EngineTest, BadStoredDataEndsWithItsErrorStateAndTheStoredName) {
  const Bytes fresh = sample_bytes(20000), old_contents = {'o', 'l', 'd'};
  Bytes truncated = mks::stored_contents(fresh, kDeflate);
  truncated.resize(truncated.size() - 100);
  Bytes corrupt = mks::stored_contents(fresh, kBzip2);
  // Changes 40 bytes past the start of the stream, so that unpacking begins normally and fails on
  // the way.
  for (size_t i = 20; i < 60; i++) corrupt[i] ^= 0xA5;
  Bytes method3 = mks::stored_contents(fresh, kDeflate);
  method3[0] = 3;
  struct Case {
    const char* name;
    Bytes stored;
    uint32_t stored_size_extra;  // the record claims more bytes than the data area holds
    uint32_t error;
  } cases[] = {
      {"truncated stream", truncated, 0, ERR_INVALID_DATA},
      {"corrupt stream", corrupt, 0, ERR_INVALID_DATA},
      {"method byte 3", method3, 0, ERR_INVALID_DATA},
      {"stored size past the end", mks::stored_contents(fresh, kDeflate), 5000, ERR_READ},
  };
  // Over an existing file, and as a new file, which is written in place and must be removed
  // again: a failed step never leaves a half-written file.
  for (const Case& c : cases) for (int existing = 0; existing < 2; existing++) {
    SCOPED_TRACE(std::string(c.name) + (existing ? " over a file" : " as a new file"));
    // Each round needs its own fresh state and folder, so the fixture's set-up is called by hand
    // here and paired with TearDown at the end of the round.
    SetUp();
    files_ = {file("Data\\target.bin", fresh)};
    mks::ArchiveWriter w = start_writer();
    // The record is filled in by hand instead of by finish_setup, since that would enter the true
    // stored size, and one case needs a size 5,000 bytes too large.
    files_[0].record.stored_size = 0;
    uint32_t position = w.add_file_data(c.stored);
    files_[0].record.data_position = (int32_t)position;
    files_[0].record.stored_size = (uint32_t)c.stored.size() + c.stored_size_extra;
    std::vector<mks::FileRecord> records = {files_[0].record};
    w.add_file_list(records);
    mks::write_setup(setup_, Bytes(2048, 0), w);
    load();
    if (existing) {
      make_folders(target("Data\\x").c_str());
      write_bytes(target("Data\\target.bin"), old_contents);
    }
    EXPECT_EQ(install(), c.error);
    EXPECT_EQ(std::string(g_run.context.error_file_name), "Data\\target.bin");
    // Over an existing file the old contents must survive. As a new file, the Data folder may
    // exist but has to be empty, without a target or a temporary file.
    if (existing)
      EXPECT_EQ(read_file(target("Data\\target.bin")), old_contents);
    else
      EXPECT_EQ(files_in(install_ + "\\Data"), std::vector<std::string>{});
    EXPECT_EQ(temporary_files(install_ + "\\Data"), "");
    TearDown();
  }
}

TEST_F(EngineTest, WrongChecksumIsAskedAboutOrAcceptedWithOptionR) {
  const Bytes fresh = sample_bytes(300);
  files_ = {file("data.bin", fresh)};
  // Flips one bit of the expected checksum. The data unpacks without error and only the final
  // comparison fails.
  files_[0].record.checksum ^= 1;
  write_setup();
  g_default_answer = IDNO;
  EXPECT_EQ(install(), (uint32_t)ERR_DATA);
  EXPECT_EQ(std::string(g_run.context.error_file_name), target("data.bin"));
  // The question is asked exactly once, and answering No ends the installation and removes the
  // file.
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(g_questions[0], "Data error in the following file:\n" + target("data.bin"));
  EXPECT_FALSE(exists(target("data.bin")));
  EXPECT_EQ(temporary_files(install_), "");

  // Installs again from the same setup file, so the option is the only difference between the two
  // runs.
  g_questions.clear();
  g_run.options.accept_data_errors = 1;
  EXPECT_EQ(install(), 0u);
  EXPECT_TRUE(g_questions.empty());
  EXPECT_EQ(read_file(target("data.bin")), fresh);
}

TEST_F(EngineTest, ContentsLongerThanTheRecordSaysEndWithTheSizeErrorEvenWithOptionR) {
  const Bytes fresh = sample_bytes(20000);
  for (const mks::Compression& c : {kDeflate, kBzip2}) {
    SetUp();
    files_ = {file("long.bin", fresh)};
    files_[0].record.file_size = 1000;  // the stream holds twenty times as much
    write_setup(c);
    // The option accepts a wrong checksum, not a wrong length: the installation still ends with an
    // error, and no question is asked.
    g_run.options.accept_data_errors = 1;
    EXPECT_EQ(install(), (uint32_t)ERR_DATA);
    EXPECT_EQ(std::string(g_run.context.error_file_name), target("long.bin"));
    EXPECT_TRUE(g_questions.empty());
    EXPECT_FALSE(exists(target("long.bin")));
    EXPECT_EQ(temporary_files(install_), "");
    TearDown();
  }
}

TEST_F(EngineTest, CopyFromTheSetupFolder) {
  const Bytes fresh = sample_bytes(1234);
  files_ = {file("Extras\\manual.txt", fresh), file("missing.txt", fresh)};
  files_[0].record.flags |= fmt::FF_FROM_SETUP_FOLDER;
  files_[1].record.flags |= fmt::FF_FROM_SETUP_FOLDER;
  write_setup();
  CreateDirectoryA((root_ + "\\Extras").c_str(), 0);
  // Only the first source is put beside the setup file. The second stays missing, so one run shows
  // both a successful copy and a failed one.
  write_bytes(root_ + "\\Extras\\manual.txt", fresh);
  SetFileAttributesA((root_ + "\\Extras\\manual.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(install(), (uint32_t)ERR_COPY);
  EXPECT_EQ(read_file(target("Extras\\manual.txt")), fresh);
  // The source is read-only, as files on a disc are, but the attribute must not pass to the
  // installed copy.
  EXPECT_FALSE(attributes(target("Extras\\manual.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(std::string(g_run.context.error_file_name), "missing.txt");
  // The reason given by Windows is kept next to the engine's own error state.
  EXPECT_EQ(g_run.context.last_copy_error, (uint32_t)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(temporary_files(install_), "");
  make_writable(root_ + "\\Extras\\manual.txt");
}

// The installed uninstaller: the image up to its end head, which the finishing stage replaces
// with the uninstall data, and an end head marking the data at the very end.
static bool holds_image_and_uninstall_data(const Bytes& installed, const Bytes& image) {
  // The positions below count back 8 bytes from an end, so shorter input is turned away first.
  if (image.size() < 8 || installed.size() < image.size()) return false;
  // All but the last 8 bytes have to be unchanged. For an image of 3,008 bytes, the first 3,000
  // are compared and the uninstall data must begin at offset 3,000.
  if (!std::equal(image.begin(), image.end() - 8, installed.begin())) return false;
  if (fmt::get_u16(&installed[image.size() - 8]) != fmt::UB_FILES) return false;
  const uint8_t* end = &installed[installed.size() - 8];
  return fmt::get_u16(end) == fmt::BLK_END && fmt::get_u16(end + 2) == fmt::kEndHeadCarriesUninstallData;
}

TEST_F(EngineTest, UninstallerIsTheImageFollowedByItsContents) {
  Bytes image = mks::uninstaller_image(sample_bytes(3000, 9));
  // The record has no contents of its own: what gets installed comes from the uninstaller block
  // added below.
  files_ = {file("uninst.exe", {})};
  files_[0].record.kind = fmt::FK_UNINSTALLER;
  mks::ArchiveWriter w = start_writer();
  w.add_block(fmt::BLK_UNINSTALLER, image, kDeflate);
  finish_setup(w);
  EXPECT_EQ(install(), 0u);
  EXPECT_TRUE(holds_image_and_uninstall_data(read_file(target("uninst.exe")), image));
  EXPECT_EQ(result(0), RES_NONE);
  EXPECT_EQ(std::string(g_run.uninstaller_path), target("uninst.exe"));
  EXPECT_EQ(std::string(g_run.uninstaller_folder), install_ + "\\");
}

TEST_F(EngineTest, SharedUninstallerCarryingUninstallDataIsKept) {
  Bytes image = mks::uninstaller_image(sample_bytes(3000, 9));
  files_ = {file("uninst.exe", {})};
  files_[0].record.kind = fmt::FK_UNINSTALLER;
  // Builds the header and data set by hand instead of calling start_writer, because the data set
  // needs the flag for a shared uninstaller.
  mks::ArchiveWriter w;
  mks::SetupHeader h;
  h.font = mks::default_font();
  mks::DataSetRecord d = data_set(install_);
  d.flags = fmt::DSF_SHARED_UNINSTALLER;
  w.add_header(h);
  w.add_data_set(d);
  w.add_block(fmt::BLK_UNINSTALLER, image);
  finish_setup(w);
  // The silent header of start_writer isn't used here, so silence is switched on directly.
  g_run.context.silent_mode = 1;
  make_folders(target("x").c_str());
  // A tiny earlier uninstaller of 13 bytes: 5 bytes of program and an 8-byte end head whose second
  // field marks uninstall data.
  Bytes carrying = {'M', 'Z', 1, 2, 3};
  mks::put_u16(carrying, fmt::BLK_END);
  mks::put_u16(carrying, fmt::kEndHeadCarriesUninstallData);
  mks::put_u32(carrying, 0);
  write_bytes(target("uninst.exe"), carrying);
  EXPECT_EQ(install(), 0u);
  // The existing file takes the place of the image here: its first 5 bytes must remain, with the
  // new uninstall data from offset 5 on. The image in the archive was not used.
  EXPECT_TRUE(holds_image_and_uninstall_data(read_file(target("uninst.exe")), carrying));
  EXPECT_EQ(std::string(g_run.uninstaller_path), target("uninst.exe"));

  // Without the data mark the file is an ordinary earlier uninstaller: replaced.
  carrying[carrying.size() - 6] = 0;
  // The byte just cleared is at offset 7 of 13, the first byte of the mark. Writing the file anew
  // also undoes what the first installation appended.
  write_bytes(target("uninst.exe"), carrying);
  EXPECT_EQ(install(), 0u);
  EXPECT_TRUE(holds_image_and_uninstall_data(read_file(target("uninst.exe")), image));
}
