// Lookups below a folder known to be missing: which paths the remembered folder answers for,
// and when it is forgotten.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/missing_folders.h"
#include "support/unit_support.h"

namespace {

class MissingFolders : public ::testing::Test {
 protected:
  std::string root_ = temp_path("missing-folders");
  void SetUp() override {
    CreateDirectoryA(root_.c_str(), 0);
    CreateDirectoryA((root_ + "\\present").c_str(), 0);
    write_bytes(root_ + "\\present\\file.txt", {'x'});
    missing_folders_begin();
  }
  void TearDown() override {
    missing_folders_end();
    DeleteFileA((root_ + "\\present\\file.txt").c_str());
    RemoveDirectoryA((root_ + "\\gone").c_str());
    RemoveDirectoryA((root_ + "\\present").c_str());
    RemoveDirectoryA(root_.c_str());
  }
};

TEST_F(MissingFolders, OneFailedLookupAnswersForEverythingBelowTheTopmostMissingFolder) {
  EXPECT_EQ(lookup_attributes((root_ + "\\gone\\deeper\\a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  struct Case {
    std::string path;
    int missing;
  } cases[] = {
      {root_ + "\\gone\\b.txt", 1},                // beside the first path's folder, below root\gone
      {root_ + "\\GONE\\deeper\\c.txt", 1},        // names compare without case
      {root_ + "\\gone", 0},                       // the folder itself is asked about
      {root_ + "\\goner\\d.txt", 0},               // a longer name is another folder
      {root_ + "\\present\\file.txt", 0},
      {root_ + "\\gone\\..\\present\\file.txt", 0},  // not a plain walk down
      {root_ + "\\gone\\.\\e.txt", 0},
      {root_ + "\\gone/f.txt", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(known_missing(c.path.c_str()), c.missing) << c.path;
  // What is not known missing is asked: the file beside it is found.
  EXPECT_NE(lookup_attributes((root_ + "\\gone\\..\\present\\file.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_FALSE(lookup_attributes_ex((root_ + "\\gone\\g.txt").c_str(), &data));
  EXPECT_TRUE(lookup_attributes_ex((root_ + "\\present\\file.txt").c_str(), &data));
  EXPECT_EQ(data.nFileSizeLow, 1u);
}

TEST_F(MissingFolders, ForgottenWhenAFolderIsMadeThereOrRememberingEnds) {
  const std::string below = root_ + "\\gone\\a.txt";
  lookup_attributes(below.c_str());
  ASSERT_EQ(known_missing(below.c_str()), 1);
  note_folder_made((root_ + "\\present\\other").c_str());  // elsewhere: still missing
  EXPECT_EQ(known_missing(below.c_str()), 1);
  CreateDirectoryA((root_ + "\\gone").c_str(), 0);
  note_folder_made((root_ + "\\gone").c_str());
  EXPECT_EQ(known_missing(below.c_str()), 0);

  RemoveDirectoryA((root_ + "\\gone").c_str());
  lookup_attributes(below.c_str());
  ASSERT_EQ(known_missing(below.c_str()), 1);
  missing_folders_end();
  EXPECT_EQ(known_missing(below.c_str()), 0);
  EXPECT_EQ(lookup_attributes(below.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(known_missing(below.c_str()), 0);  // nothing is remembered until it begins again
}

// A file that is not there, in a folder that is, tells nothing about other names.
TEST_F(MissingFolders, AMissingFileInAnExistingFolderIsNotRemembered) {
  EXPECT_EQ(lookup_attributes((root_ + "\\present\\none.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(known_missing((root_ + "\\present\\file.txt").c_str()), 0);
  EXPECT_EQ(known_missing((root_ + "\\present\\none.txt").c_str()), 0);
}

}  // namespace
