// The pure parts of the engine: percentages, temporary and renamed names, message texts, the
// WININIT.INI deletion entry; and the small file helpers (folders, existence, checksum).
#include "engine_fixture.h"
#include "base/message_text.h"

using namespace engine_fixture;

// The position is the index of the last finished record, with -1 before the first, so the result
// is 100 x (position + 1) / count, truncated: index 1 of 34 gives 200 / 34 = 5. A count of 0 gives
// 0 instead of a division by zero.
TEST(Percentages, AdvanceByFileCountAndEndAt100) {
  struct Case {
    int32_t position;
    uint32_t count;
    uint32_t percent;
  } cases[] = {
      {-1, 3, 0}, {0, 3, 33}, {1, 3, 66}, {2, 3, 100}, {-1, 0, 0}, {0, 0, 0},
      {0, 34, 2}, {1, 34, 5}, {16, 34, 50}, {33, 34, 100}, {0, 1, 100},
      {0x7FFFFFFE, 0xFFFFFFFFu, 49},  // no overflow of 100 x (position + 1)
  };
  for (const Case& c : cases)
    EXPECT_EQ(file_step_percentage(c.position, c.count), c.percent) << c.position << "/" << c.count;
  // With 34 files every step advances 2 or 3.
  for (int32_t i = 0; i < 34; i++) {
    // 100 / 34 is about 2.94, so truncation makes steps of 2 or 3. The subtraction is unsigned: a
    // percentage that went down would wrap to a huge number and fail the check.
    uint32_t step = file_step_percentage(i, 34) - file_step_percentage(i - 1, 34);
    EXPECT_TRUE(step == 2 || step == 3) << i;
  }
}

TEST(Percentages, DownloadsCountStoredBytes) {
  EXPECT_EQ(download_percentage(0, 100), 0u);
  EXPECT_EQ(download_percentage(30, 100), 30u);
  EXPECT_EQ(download_percentage(100, 100), 100u);
  EXPECT_EQ(download_percentage(2, 3), 66u);  // truncated
  EXPECT_EQ(download_percentage(5, 0), 0u);
  // 100 times this size doesn't fit in 32 bits, so the product has to be formed in a wider type.
  EXPECT_EQ(download_percentage(0xFFFFFFFFu, 0xFFFFFFFFu), 100u);
}

// Only a dot after the last backslash starts an extension, so my.app stays whole, and of
// archive.tar.gz only the last part is replaced. In .profile the whole name counts as the
// extension.
TEST(Names, ReplaceExtensionAndRaiseTheLastCharacter) {
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\App\\Tool.dll", "C:\\App\\Tool.$$A"},
      {"C:\\App\\README", "C:\\App\\README.$$A"},
      {"C:\\my.app\\README", "C:\\my.app\\README.$$A"},
      {"C:\\App\\archive.tar.gz", "C:\\App\\archive.tar.$$A"},
      {"C:\\App\\.profile", "C:\\App\\.$$A"},
  };
  for (const Case& c : cases) {
    // The name is changed in place, so each case works on a copy of its own.
    char path[PATH_SIZE];
    lstrcpyA(path, c.path);
    EXPECT_EQ(replace_extension(path, ".$$A"), 1);
    EXPECT_STREQ(path, c.result);
  }
  char full[PATH_SIZE];
  // PATH_SIZE - 3 characters plus the four of the new extension and the closing zero are 2 bytes
  // too many, so the call has to refuse.
  memset(full, 'x', PATH_SIZE - 3);
  full[PATH_SIZE - 3] = 0;
  EXPECT_EQ(replace_extension(full, ".$$A"), 0);
  EXPECT_EQ(strlen(full), PATH_SIZE - 3u);  // unchanged

  char name[] = "C:\\App\\Tool.$$A";
  EXPECT_EQ(raise_last_character(name), 1);
  EXPECT_STREQ(name, "C:\\App\\Tool.$$B");
  // 0xFF is the highest character and can't be raised; going on would wrap to zero and cut the
  // name short.
  char last[] = "a\xFF";
  EXPECT_EQ(raise_last_character(last), 0);
  char empty[] = "";
  EXPECT_EQ(raise_last_character(empty), 0);
}

TEST(Names, RenamedAwayNamesKeepTheExtension) {
  struct Case {
    const char* target;
    int n;
    const char* result;
  } cases[] = {
      {"C:\\App\\Tool.dll", 0, "C:\\App\\Tool_000.dll"},
      {"C:\\App\\Tool.dll", 99, "C:\\App\\Tool_099.dll"},
      {"C:\\App\\README", 0, "C:\\App\\README_000"},
      {"C:\\my.app\\README", 7, "C:\\my.app\\README_007"},
  };
  for (const Case& c : cases) {
    char buffer[PATH_SIZE];
    ASSERT_EQ(renamed_name(buffer, c.target, c.n), 1);
    EXPECT_STREQ(buffer, c.result);
  }
  char long_target[PATH_SIZE];
  // Leaves room for one more character and the closing zero, but the number with its underscore
  // needs four.
  memset(long_target, 'x', PATH_SIZE - 2);
  long_target[PATH_SIZE - 2] = 0;
  char buffer[PATH_SIZE];
  EXPECT_EQ(renamed_name(buffer, long_target, 0), 0);
}

TEST(MessageText, FillsOnePlaceholderOfEachKindAndNothingElse) {
  struct Case {
    const char* pattern;
    const char* text;
    int number;
    const char* result;
  } cases[] = {
      {"Please insert disk number %d.", 0, 2, "Please insert disk number 2."},
      {"Data error in:\n%s\n\nContinue?", "C:\\App\\a.dll", 0, "Data error in:\nC:\\App\\a.dll\n\nContinue?"},
      {"%s and %s", "one", 0, "one and %s"},    // a second %s stays text, never a pointer read
      {"%d%% of %d", 0, 42, "42% of %d"},
      {"%x %n %", "t", 1, "%x %n %"},
      {"%s", 0, 0, ""},
      {"", "t", 3, ""},
  };
  // One %d and one %s are filled, %% becomes a single percent sign, and other sequences are copied
  // as they stand. A null text counts as empty.
  for (const Case& c : cases) {
    char out[256];
    EXPECT_EQ(format_message(out, sizeof out, c.pattern, c.text, c.number), 1) << c.pattern;
    EXPECT_STREQ(out, c.result);
  }
  char small[8];
  EXPECT_EQ(format_message(small, sizeof small, "File %s", "C:\\long\\name", 0), 0);
  // The buffer holds 7 characters and the closing zero, so the text is cut but still terminated,
  // and the result 0 reports the cut.
  EXPECT_STREQ(small, "File C:");
}

// A code the function doesn't know, here 77, is treated like bad data and gives 31.
TEST(ExtractionError, ResultsBecomeErrorStatesWithTheName) {
  struct Case {
    int code;
    uint32_t error;
  } cases[] = {{EXTRACT_NO_MEMORY, 12},   {EXTRACT_READ_ERROR, 18}, {EXTRACT_WRITE_ERROR, 19},
               {EXTRACT_DISK_FULL, 20},   {EXTRACT_BAD_DATA, 31},   {77, 31}};
  for (const Case& c : cases) {
    // Clears the state of the previous case, so that an error left over from it can't pass for
    // this one.
    reset_run_state();
    extraction_error(c.code, "Data\\file.bin");
    EXPECT_EQ(g_run.context.error_state, c.error) << c.code;
    EXPECT_STREQ(g_run.context.error_file_name, "Data\\file.bin");
  }
}

// xyz and NUL have the same length, so the entry is changed in place and the text never grows. The
// placeholder counts only at the start of a line: in C:\xyz= it is part of a path and stays.
TEST(Wininit, DeletionEntryReplacesOnlyThePlaceholderOfItsSource) {
  struct Case {
    const char* text;
    const char* source;
    int replaced;
    const char* result;
  } cases[] = {
      {"[Rename]\r\nxyz=C:\\APP\\TOOL_000.DLL\r\n", "C:\\APP\\TOOL_000.DLL", 1, "[Rename]\r\nNUL=C:\\APP\\TOOL_000.DLL\r\n"},
      {"[Rename]\r\nC:\\A.DLL=C:\\A.$$A\r\nxyz=C:\\B.DLL\r\n", "C:\\B.DLL", 1,
       "[Rename]\r\nC:\\A.DLL=C:\\A.$$A\r\nNUL=C:\\B.DLL\r\n"},
      {"[Rename]\r\nxyz=C:\\OTHER\r\n", "C:\\B.DLL", 0, "[Rename]\r\nxyz=C:\\OTHER\r\n"},
      {"[Rename]\r\nC:\\xyz=C:\\B.DLL\r\n", "C:\\B.DLL", 0, "[Rename]\r\nC:\\xyz=C:\\B.DLL\r\n"},
      {"xyz=C:\\B.DL", "C:\\B.DLL", 0, "xyz=C:\\B.DL"},  // cut short: no match past the end
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(mark_deletion_entry(&text[0], (uint32_t)text.size(), c.source), c.replaced) << c.text;
    EXPECT_EQ(text, c.result);
  }
}

// Uses the engine fixture for its folder root_; no setup file is written.
class FileHelpers : public EngineTest {};

TEST_F(FileHelpers, MakeFoldersCreatesTheFoldersUpToTheLastBackslash) {
  struct Case {
    std::string path;
    std::string created;   // must exist afterwards
    std::string missing;   // must not
  } cases[] = {
      {root_ + "\\A\\B\\file.txt", root_ + "\\A\\B", root_ + "\\A\\B\\file.txt"},
      {root_ + "\\Logs\\", root_ + "\\Logs", ""},
      {root_ + "\\Data", root_, root_ + "\\Data"},  // no trailing backslash: Data is a file name
  };
  for (const Case& c : cases) {
    // 0 means success here, unlike in most of the helpers above, and 1 means that a folder could
    // not be created.
    EXPECT_EQ(make_folders(c.path.c_str()), 0) << c.path;
    EXPECT_TRUE(exists(c.created)) << c.created;
    if (!c.missing.empty()) EXPECT_FALSE(exists(c.missing)) << c.missing;
  }
  // make_folders enters the folders it goes through and so changes the current folder of the
  // process. The last case names only root_ as a folder, so that is where it ends.
  char current[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_EQ(lstrcmpiA(current, root_.c_str()), 0) << current;  // the last folder entered
  // A file where a folder should be: the folder cannot be created.
  write_bytes(root_ + "\\plain", {1});
  EXPECT_EQ(make_folders((root_ + "\\plain\\sub\\x.txt").c_str()), 1);
  EXPECT_EQ(make_folders("C:\\"), 0);
}

TEST_F(FileHelpers, ExistenceMatchesWildcardsAndChecksumReadsFromThePosition) {
  write_bytes(root_ + "\\abc.txt", {'a', 'b', 'c'});
  EXPECT_EQ(file_exists((root_ + "\\abc.txt").c_str()), 1);
  EXPECT_EQ(file_exists((root_ + "\\*.txt").c_str()), 1);
  EXPECT_EQ(file_exists((root_ + "\\*.dll").c_str()), 0);

  HANDLE f = file_open((root_ + "\\abc.txt").c_str(), FILE_READ);
  EXPECT_EQ(file_checksum(f), 0x2ABu);
  // Position 3 is the end of the three-byte file, so no bytes are left to count.
  file_seek_from_start(f, 3);
  EXPECT_EQ(file_checksum(f), 0u);  // nothing after the position
  file_close(f);

  // 100,000 bytes are six full pieces and a last one of 1,696, so the checksum must carry on
  // across pieces to equal the one taken over the whole buffer.
  Bytes big = sample_bytes(100000);  // more than one 16,384-byte piece
  write_bytes(root_ + "\\big.bin", big);
  f = file_open((root_ + "\\big.bin").c_str(), FILE_READ);
  EXPECT_EQ(file_checksum(f), mks::checksum(big));
  file_close(f);
}
