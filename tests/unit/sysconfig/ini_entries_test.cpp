// INI entries: parsing of whole and cut blocks, the file by stored name or path text, the
// only-if-empty rule and the values written (files in the temporary folder).
#include <gtest/gtest.h>

#include "format/bytes.h"
#include "sysconfig/ini_entries.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

// Builds INI entry blocks by hand, passes them to the reader or to the apply step, and reads the
// results back through the Windows profile calls. The parse test walks one block with a running
// offset. The fixture tests first place a block in the archive and then call apply_ini_entries(),
// so file list, block and run state have to be set before that call. SetUp clears the two INI
// files in the test folder, so values found there come from the running test.
mks::IniEntryRecord ini(uint8_t flags, const std::string& file, const std::string& section,
                        const std::string& k, const std::string& value) {
  mks::IniEntryRecord e;
  e.flags = flags;
  e.file = file;
  e.section = section;
  e.key = k;
  e.value = value;
  return e;
}

// The default text tells an absent key from one present with an empty value, which reads back as
// "".
std::string profile(const std::string& file, const std::string& section, const std::string& k) {
  char b[512];
  GetPrivateProfileStringA(section.c_str(), k.c_str(), "(missing)", b, sizeof b, file.c_str());
  return b;
}

class IniEntriesTest : public SysconfigTest {
 protected:
  // CreateDirectoryA makes one level at a time, so the parent comes before Data. It fails without
  // effect if the folder is left from an earlier run; the deletes then clear the old values.
  void SetUp() override {
    SysconfigTest::SetUp();
    folder_ = temp_path("qv_ini_test");
    CreateDirectoryA(folder_.c_str(), 0);
    CreateDirectoryA((folder_ + "\\Data").c_str(), 0);
    DeleteFileA((folder_ + "\\Data\\settings.ini").c_str());
    DeleteFileA((folder_ + "\\plain.ini").c_str());
    set_install_folder(folder_);
  }
  std::string folder_;
};

}  // namespace

TEST(IniParseTest, EntriesAreReadInOrderAndCutEntriesRefused) {
  mks::Bytes plain = mks::build_ini_entries({ini(1, "f", "s", "k", "v"), ini(0, "g", "", "", "")});
  uint32_t offset = fmt::kEntryCountSize;
  IniEntry e;
  ASSERT_EQ(read_ini_entry(plain.data(), (uint32_t)plain.size(), &offset, &e), 1);
  EXPECT_EQ(e.flags, 1);
  EXPECT_STREQ(e.file, "f");
  EXPECT_STREQ(e.section, "s");
  EXPECT_STREQ(e.key, "k");
  EXPECT_STREQ(e.value, "v");
  uint32_t second = offset;
  ASSERT_EQ(read_ini_entry(plain.data(), (uint32_t)plain.size(), &offset, &e), 1);
  EXPECT_STREQ(e.file, "g");
  EXPECT_STREQ(e.value, "");
  EXPECT_EQ(offset, plain.size());
  // Runs from no byte of the second entry to one byte short of its end. The offset is set back
  // because the successful read above left it at the block's end.
  for (uint32_t cut = second; cut < plain.size(); cut++) {
    offset = second;
    EXPECT_EQ(read_ini_entry(plain.data(), cut, &offset, &e), 0) << cut;
  }
}

TEST_F(IniEntriesTest, EntriesLandInTheNamedFiles) {
  mks::FileRecord settings;
  settings.strings = {"Data\\settings.ini"};
  set_files({settings});
  std::string windows_ini;
  {
    char b[MAX_PATH];
    GetWindowsDirectoryA(b, MAX_PATH);
    windows_ini = std::string(b) + "\\qv_example.ini";
    // This file lies outside the test folder, so SetUp does not clear it; a leftover could make
    // the v1 check pass by itself.
    DeleteFileA(windows_ini.c_str());
  }
  set_ini({
      ini(0, "data\\SETTINGS.ini", "Main", "Folder", "#InstallDir#"),  // stored name, any case
      ini(0, "#Windows#\\qv_example.ini", "S", "K", "v1"),
      ini(0, "#InstallDir#\\plain.ini", "S", "Empty", ""),
  });
  apply_ini_entries();
  // Checks two things at once: the file was found through the list despite the different case, and
  // #InstallDir# inside the value was expanded.
  EXPECT_EQ(profile(folder_ + "\\Data\\settings.ini", "Main", "Folder"), folder_);
  EXPECT_EQ(profile(windows_ini, "S", "K"), "v1");
  EXPECT_EQ(profile(folder_ + "\\plain.ini", "S", "Empty"), "");  // written, not deleted
  DeleteFileA(windows_ini.c_str());
}

TEST_F(IniEntriesTest, OnlyIfEmptyKeepsKeysThatHaveAValue) {
  std::string file = folder_ + "\\plain.ini";
  WritePrivateProfileStringA("S", "Set", "old", file.c_str());
  WritePrivateProfileStringA("S", "Blank", "", file.c_str());
  // Three nulls flush the profile cache, so the prepared keys are in the file before the entries
  // are applied.
  WritePrivateProfileStringA(0, 0, 0, file.c_str());
  uint8_t f = fmt::IEF_ONLY_IF_EMPTY;
  // Blank exists but has no text, so it counts as empty just like Missing and takes "new"; Set
  // keeps "old".
  set_ini({ini(f, file, "S", "Set", "new"), ini(f, file, "S", "Blank", "new"), ini(f, file, "S", "Missing", "new"),
           ini(0, file, "S", "Forced", "new")});
  apply_ini_entries();
  EXPECT_EQ(profile(file, "S", "Set"), "old");
  EXPECT_EQ(profile(file, "S", "Blank"), "new");
  EXPECT_EQ(profile(file, "S", "Missing"), "new");
  EXPECT_EQ(profile(file, "S", "Forced"), "new");
}

TEST_F(IniEntriesTest, CutBlocksAndForcedPagesWriteOnlyWholeEntries) {
  std::string file = folder_ + "\\plain.ini";
  mks::Bytes plain = mks::build_ini_entries({ini(0, file, "S", "A", "1"), ini(0, file, "S", "B", "2")});
  // The count claims 40 entries, but two follow and the second is two bytes short. The walk must
  // end at the cut: A is written, B is not.
  fmt::set_u16(plain.data(), 40);
  plain.resize(plain.size() - 2);
  set_block_bytes(&ini_, plain, fmt::kScrambleBaseIni, &g_archive.data_sets[0].ini, &g_archive.data_sets[0].ini_length);
  apply_ini_entries();
  apply_ini_entries();  // unscrambled once: the second pass sees the same entries
  EXPECT_EQ(profile(file, "S", "A"), "1");
  EXPECT_EQ(profile(file, "S", "B"), "(missing)");

  set_ini({ini(0, file, "S", "C", "3")});
  // The entry for C is whole, so this setting alone must keep it from being written.
  g_run.context.forced_page_set = 1;
  apply_ini_entries();
  EXPECT_EQ(profile(file, "S", "C"), "(missing)");
}
