// Texts the pages compute: the shortened path of the progress display, the disk-space values of
// the directory page, the default folder name after browsing, and the reasons the end page
// gives for a failed installation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive_writer.h"
#include "base/run_state.h"
#include "support/unit_support.h"
#include "wizard/directory_page.h"
#include "wizard/progress_display.h"
#include "wizard/progress_page.h"

namespace {

// shorten_path works in place, so the literal is copied first. The copy is unchecked: test paths
// must stay below 300 characters.
std::string shortened(const char* path, int max) {
  char buffer[300];
  std::strcpy(buffer, path);
  shorten_path(buffer, max);
  return buffer;
}

// The limit is a goal, not a guarantee: with 20, the row with single-letter folders is shown in 23
// characters. Folders are replaced only where that saves something. The backslashes around "ab"
// are 3 apart, so "..." would lengthen the path and it stays; around "abcd" they are 5 apart and
// it is replaced. The file name is kept whole in each row.
TEST(ShortenPath, KeepsTheFirstFoldersAndTheName) {
  struct Case {
    const char* path;
    int max;
    const char* shown;
  } cases[] = {
      {"C:\\Program Files\\Tool\\Data\\Sub\\file.dat", 30, "C:\\Program Files\\...\\file.dat"},
      {"C:\\Program Files\\Tool\\file.dat", 30, "C:\\Program Files\\Tool\\file.dat"},  // 30: whole
      {"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\name.txt", 20, "C:\\a\\b\\c\\d\\...\\name.txt"},
      {"C:\\Very long folder name\\and another one\\file.txt", 10, "C:\\...\\file.txt"},  // still longer
      {"no-backslash-in-this-long-name.dat", 10, "no-backslash-in-this-long-name.dat"},
      {"C:\\ab\\averyveryverylongfilename.txt", 10, "C:\\ab\\averyveryverylongfilename.txt"},  // 3 apart
      {"C:\\abcd\\averyveryverylongfilename.txt", 10, "C:\\...\\averyveryverylongfilename.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortened(c.path, c.max), c.shown) << c.path;
}

// free_space_megabytes takes kilobytes and bytes_to_megabytes takes bytes; both round a started
// megabyte up.
TEST(DiskSpace, MegabytesRoundUpAndTheHugeValueShows4194304) {
  EXPECT_EQ(free_space_megabytes(0), 0u);
  EXPECT_EQ(free_space_megabytes(1), 1u);
  EXPECT_EQ(free_space_megabytes(1024), 1u);
  EXPECT_EQ(free_space_megabytes(1025), 2u);
  EXPECT_EQ(free_space_megabytes(0xFFFFFFFFu), 0u) << "unknown shows as 0";
  // Adding 1023 before the division would wrap in 32 bits to 1021 and give 0 instead of 4194304.
  EXPECT_EQ(free_space_megabytes(0xFFFFFFFEu), 4194304u) << "4 TiB or more, without overflow";
  EXPECT_EQ(bytes_to_megabytes(0), 0u);
  EXPECT_EQ(bytes_to_megabytes(1), 1u);
  EXPECT_EQ(bytes_to_megabytes(1048576), 1u);
  EXPECT_EQ(bytes_to_megabytes(1048577), 2u);
  // One byte less than 8 GiB, a value that needs more than 32 bits.
  EXPECT_EQ(bytes_to_megabytes(0x1FFFFFFFFull), 8192u);
}

// The last folder is compared without regard to case, and the chosen spelling is kept. A root such
// as "C:\\" already ends in a backslash and gets no second one; an empty name adds nothing.
TEST(FolderName, AppendedAfterBrowsingUnlessAlreadyThere) {
  struct Case {
    const char* chosen;
    const char* name;
    const char* result;
  } cases[] = {
      {"C:\\Games", "Tool", "C:\\Games\\Tool"},
      {"C:\\Games\\Tool", "Tool", "C:\\Games\\Tool"},
      {"C:\\Games\\TOOL", "Tool", "C:\\Games\\TOOL"},
      {"C:\\", "Tool", "C:\\Tool"},
      {"C:\\Games", "", "C:\\Games"},
  };
  for (const Case& c : cases) {
    char folder[260];
    std::strcpy(folder, c.chosen);
    append_folder_name(folder, sizeof folder, c.name);
    EXPECT_STREQ(folder, c.result) << c.chosen;
  }
}

// Loads a data set whose general texts include three failure messages, and makes it the current
// one.
class FailureReason : public testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    mks::DataSetRecord d;
    auto& general = d.groups[fmt::GRP_GENERAL];
    // The list must reach beyond index 31, the highest one filled below. The indexes equal the
    // error codes under test: code 11 shows text 11.
    general.assign(40, "");
    general[11] = "There is not enough disk space.";
    general[10] = "The following file is in use: %s";
    general[31] = "This file contains invalid data.";
    // Kept in the fixture because the globals set below point into these bytes and are read after
    // SetUp has returned.
    record_ = mks::build_data_set(d);
    ASSERT_EQ(load_data_set_record(record_.data(), (uint32_t)record_.size()), 0);
    g_current.record = record_.data();
    g_archive.data_sets[0].record = record_.data();
    g_archive.data_set_count = 1;
    g_run.context.current_data_set = 0;
  }
  std::string reason() {
    char text[1024];
    failure_reason(text);
    return text;
  }
  mks::Bytes record_;
};

// The run state carries over from step to step, so the order matters: the file name set first
// serves codes 10, 11 and 31 until it is cleared.
TEST_F(FailureReason, EachCodeExplainsItself) {
  std::strcpy(g_run.context.error_file_name, "C:\\Tool\\a.dll");
  g_run.context.error_state = 10;
  EXPECT_EQ(reason(), "The following file is in use: C:\\Tool\\a.dll");
  g_run.context.error_state = 11;
  EXPECT_EQ(reason(), "There is not enough disk space.");

  g_run.context.error_state = 31;
  // A status other than zero is appended as four hexadecimal digits, 0x2A as 002A. With status 0
  // and no file name, both additions disappear and the bare message remains.
  g_archive.decompression_status = 0x2A;
  EXPECT_EQ(reason(), "C:\\Tool\\a.dll: This file contains invalid data. (error 002A)");
  g_archive.decompression_status = 0;
  g_run.context.error_file_name[0] = 0;
  EXPECT_EQ(reason(), "This file contains invalid data.");

  // For this code the explanation comes from Windows, by the saved copy error, and not from the
  // texts of the data set.
  g_run.context.error_state = 1000;
  g_run.context.last_copy_error = ERROR_ACCESS_DENIED;
  std::strcpy(g_run.context.error_file_name, "C:\\Tool\\b.exe");
  char system_text[500] = "";
  // Asking the system for the expected text keeps the test independent of the Windows language.
  // The comparison is exact, including any line break the message ends with.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                 system_text, sizeof system_text, nullptr);
  EXPECT_EQ(reason(), std::string("C:\\Tool\\b.exe: ") + system_text);
}

}  // namespace
