// The main flow's small helpers: the drive root of the program's path and the search for a
// program that runs after the restart of Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_writer.h"
#include "format/archive_format.h"
#include "frame/main_flow.h"
#include "base/run_state.h"

namespace {

// A root is cut out only when a letter, a colon and a backslash start the path: "r:\x" gives
// "r:\". A bare "C:", a server path, a relative name and an empty text come back whole.
TEST(DriveRoot, CutsDriveLetterPathsAfterTheBackslash) {
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"C:\\setup\\setup.exe", "C:\\"},
      {"r:\\x", "r:\\"},
      {"A:\\", "A:\\"},
      {"C:", "C:"},
      {"\\\\server\\share\\setup.exe", "\\\\server\\share\\setup.exe"},
      {"setup.exe", "setup.exe"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char root[PATH_SIZE];
    drive_root(c.path, root);
    EXPECT_STREQ(root, c.root) << c.path;
  }
  const std::string long_path(400, 'x');
  char root[PATH_SIZE + 1];
  // The extra byte behind the buffer is a sentinel. A 400-character path has to be cut to
  // PATH_SIZE - 1 characters plus the terminator, and a write past PATH_SIZE would destroy the
  // '#'.
  root[PATH_SIZE] = '#';
  drive_root(long_path.c_str(), root);
  EXPECT_EQ(std::string(root), std::string(PATH_SIZE - 1, 'x'));
  EXPECT_EQ(root[PATH_SIZE], '#');
}

mks::FileRecord record_with_moment(uint32_t moment, bool after_restart) {
  mks::FileRecord r;
  r.flags = fmt::WV_ALL | (moment << fmt::FF_RUN_MOMENT_SHIFT) | (after_restart ? fmt::FF_RUN_AFTER_RESTART : 0);
  r.strings = {"file.exe"};
  return r;
}

// Moment 0 is not counted even with the bit, moments 1 and 2 count only with it, and 3, 4 and 7
// count without it.
TEST(AfterRestartProgram, RunMomentsAndTheAfterRestartBit) {
  struct Case {
    uint32_t moment;
    bool after_restart;
    int expected;
  } cases[] = {
      {0, false, 0}, {0, true, 0}, {1, false, 0}, {1, true, 1}, {2, false, 0},
      {2, true, 1},  {3, false, 1}, {4, false, 1}, {7, false, 1},
  };
  for (const Case& c : cases) {
    // The leading moment 0 record never matches, so the search has to step over it by its length
    // to reach the record under test.
    mks::Bytes list = mks::build_file_list({record_with_moment(0, false), record_with_moment(c.moment, c.after_restart)});
    EXPECT_EQ(has_after_restart_program(list.data(), (uint32_t)list.size()), c.expected)
        << "moment " << c.moment << " bit 31 " << c.after_restart;
  }
}

TEST(AfterRestartProgram, StopsAtRecordsThatDoNotFit) {
  mks::Bytes list = mks::build_file_list({record_with_moment(0, false), record_with_moment(3, false)});
  const uint32_t full = (uint32_t)list.size();
  ASSERT_EQ(has_after_restart_program(list.data(), full), 1);
  EXPECT_EQ(has_after_restart_program(list.data(), full - 1), 0);  // the second record is cut
  EXPECT_EQ(has_after_restart_program(list.data(), 3), 0);         // not even the count
  EXPECT_EQ(has_after_restart_program(nullptr, 0), 0);

  mks::Bytes short_record = list;
  // The length is stored low byte first, so 10 and 0 make it 10. This damages the first record,
  // and the search must not go on to the second one, which would match.
  short_record[fmt::kFileListCountSize + fmt::FR_LENGTH] = 10;  // shorter than a record's fixed part
  short_record[fmt::kFileListCountSize + fmt::FR_LENGTH + 1] = 0;
  EXPECT_EQ(has_after_restart_program(short_record.data(), full), 0);

  mks::Bytes more_counted = list;
  more_counted[0] = 200;  // a count larger than the records that follow
  EXPECT_EQ(has_after_restart_program(more_counted.data(), full), 1);  // found before the end
  mks::Bytes none = mks::build_file_list({record_with_moment(0, false)});
  // With no matching record the search can't end early. It has to stop at the end of the data
  // after one record, although the count promises 200.
  none[0] = 200;
  EXPECT_EQ(has_after_restart_program(none.data(), (uint32_t)none.size()), 0);
}

}  // namespace
