// The relaunch copy: its length from the archive's block heads, the copy's bytes, the quoted
// program path, and the RunOnce entry of the after-restart run.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/data_stream.h"
#include "base/file_io.h"
#include "engine/install_state.h"
#include "frame/relaunch.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// A setup file: a placeholder program, the archive with a data set and some blocks, and file
// data behind the end head. *head_length receives the bytes before the file data.
mks::Bytes setup_file(size_t* head_length, uint32_t data_bytes = 3000) {
  mks::ArchiveWriter w;
  w.add_header(mks::SetupHeader{});
  w.add_block(0x1499, mks::Bytes(100, 7));  // unknown blocks are passed over too
  w.add_raw_block(0x149A, 0, 0, {});         // a head with stored size 0
  w.add_data_set(mks::DataSetRecord{});
  w.add_file_data(mks::Bytes(data_bytes, 0xAB));
  mks::Bytes program(5000, 'P');
  mks::Bytes file = mks::append_archive(program, w.archive(), 0x2000);
  *head_length = file.size() - data_bytes;
  return file;
}

std::vector<std::string> copies() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(temp_path("_inst*.exe").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(d.cFileName);
  while (FindNextFileA(h, &d));
  FindClose(h);
  return names;
}

void remove_copies() {
  for (const auto& n : copies()) DeleteFileA(temp_path(n.c_str()).c_str());
}

class RelaunchTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    remove_copies();
    g_install.run_once_counter = 0;
    source_ = temp_path("qv relaunch source.exe");
    lstrcpynA(g_run.context.source_path, source_.c_str(), PATH_SIZE);
    clear_run_once();
  }
  void TearDown() override {
    remove_copies();
    clear_run_once();
    DeleteFileA(source_.c_str());
    SysconfigTest::TearDown();
  }
  void clear_run_once() {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
    for (int i = 0; i < 100; i++) {
      char name[16];
      wsprintfA(name, "QVLaunch%3.3d", i);
      RegDeleteValueA(k, name);
    }
    RegCloseKey(k);
  }
  std::string source_;
};

}  // namespace

TEST_F(RelaunchTest, CopyLengthEndsAfterTheSizeWordAndRefusesBrokenHeads) {
  size_t head = 0;
  mks::Bytes file = setup_file(&head);
  write_bytes(source_, file);
  HANDLE h = file_open(source_.c_str(), FILE_READ);
  EXPECT_EQ(relaunch_copy_length(h), head);
  file_close(h);

  // A block whose stored size runs past the end of the file, and an archive without end head.
  mks::ArchiveWriter w;
  w.add_header(mks::SetupHeader{});
  w.add_raw_block(0x1499, 0, 0x7FFFFFFF, mks::Bytes(10, 1));
  write_bytes(source_, mks::append_archive(mks::Bytes(5000, 'P'), w.archive(), 0x2000));
  h = file_open(source_.c_str(), FILE_READ);
  EXPECT_EQ(relaunch_copy_length(h), 0u);
  file_close(h);
  mks::ArchiveWriter open_end;
  open_end.add_header(mks::SetupHeader{});
  open_end.omit_end();
  write_bytes(source_, mks::append_archive(mks::Bytes(5000, 'P'), open_end.archive(), 0x2000));
  h = file_open(source_.c_str(), FILE_READ);
  EXPECT_EQ(relaunch_copy_length(h), 0u);
  file_close(h);
}

TEST(RelaunchCommandTest, ProgramPathIsQuotedOnlyWithASpace) {
  char b[64] = "";
  ASSERT_EQ(append_program_path(b, sizeof b, "C:\\Temp\\_inst1.exe"), 1);
  EXPECT_STREQ(b, "C:\\Temp\\_inst1.exe");
  b[0] = 0;
  ASSERT_EQ(append_program_path(b, sizeof b, "C:\\My Temp\\_inst1.exe"), 1);
  EXPECT_STREQ(b, "\"C:\\My Temp\\_inst1.exe\"");
  b[0] = 0;
  EXPECT_EQ(append_program_path(b, 8, "C:\\My Temp\\_inst1.exe"), 0);
}

TEST_F(RelaunchTest, AfterRestartCopyIsEnteredUnderRunOnce) {
  size_t head = 0;
  mks::Bytes file = setup_file(&head);
  write_bytes(source_, file);
  g_stream.data_area_position = (uint32_t)head - 4;
  g_run.context.current_data_set = 0;
  g_run.launch_at_exit = 1;
  // A name already taken is passed over.
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kRunOnce, &k), ERROR_SUCCESS);
  RegSetValueExA(k, "QVLaunch000", 0, REG_SZ, (const BYTE*)"taken", 6);
  RegCloseKey(k);

  ASSERT_EQ(relaunch_from_copy(SW_SHOWNORMAL, 1), 1);
  ASSERT_EQ(copies(), std::vector<std::string>{"_inst1.exe"});
  std::string copy = temp_path("_inst1.exe");
  std::string bytes = read_file_text(copy);
  ASSERT_EQ(bytes.size(), head);
  EXPECT_EQ(memcmp(bytes.data(), file.data(), head), 0);
  Value v = read_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch001");
  ASSERT_TRUE(v.found);
  EXPECT_EQ(v.type, (DWORD)REG_SZ);
  std::string expected_path = copy.find(' ') == std::string::npos ? copy : "\"" + copy + "\"";
  EXPECT_EQ(std::string(v.text().c_str()), expected_path + " /B1 /DEL");
  EXPECT_EQ(g_install.run_once_counter, 2u);

  // Option N and the second data set; the next copy is _inst2.exe while _inst1.exe exists.
  g_run.launch_at_exit = 0;
  g_run.context.current_data_set = 1;
  ASSERT_EQ(relaunch_from_copy(SW_SHOWNORMAL, 1), 1);
  v = read_value(HKEY_LOCAL_MACHINE, kRunOnce, "QVLaunch002");
  std::string second = temp_path("_inst2.exe");
  EXPECT_EQ(std::string(v.text().c_str()),
            (second.find(' ') == std::string::npos ? second : "\"" + second + "\"") + " /B2 /DEL /N");

  // Without a known data area nothing is copied and no copy stays behind.
  g_stream.data_area_position = 0;
  EXPECT_EQ(relaunch_from_copy(SW_SHOWNORMAL, 1), 0);
  EXPECT_EQ(copies().size(), 2u);
}

TEST_F(RelaunchTest, ImmediateCopyThatCannotStartIsRemoved) {
  // The placeholder program is no Windows program, so the start fails and the setup goes on.
  size_t head = 0;
  write_bytes(source_, setup_file(&head));
  EXPECT_EQ(relaunch_from_copy(SW_SHOWNORMAL, 0), 0);
  EXPECT_TRUE(copies().empty());
  DeleteFileA(source_.c_str());
  EXPECT_EQ(relaunch_from_copy(SW_SHOWNORMAL, 0), 0);  // no source file
  EXPECT_TRUE(copies().empty());
}
