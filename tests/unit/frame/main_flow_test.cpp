// Whole runs of the main flow in this process, on setup files written by the archive writer:
// the exit codes, which course runs, and when the extension module (the recorder) is loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "format/archive_format.h"
#include "format/checksum.h"
#include "base/run_state.h"
#include "frame/startup.h"
#include "frame_fixtures.h"
#include "support/unit_support.h"
#include "wizard/wizard_state.h"

namespace {

const char kProductKey[] = "Software\\FrameFlowTest\\Product";

struct SetupOptions {
  uint32_t header_flags = 0;
  bool module = true;
  bool autorun_key = false;
  bool complete = true;
};

std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_text_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Closes the main window as soon as the wizard's loop runs, as a user would.
void CALLBACK close_main_window(HWND, UINT, UINT_PTR, DWORD) {
  if (g_run.context.main_window) PostMessageA(g_run.context.main_window, WM_CLOSE, 0, 0);
}

class MainFlow : public testing::Test {
 protected:
  std::string log_, setup_;
  std::vector<std::string> temp_modules_;

  void SetUp() override {
    reset_run_state();
    g_wizard = WizardState{};
    UnregisterClassA("VandelClass", GetModuleHandleA(nullptr));
    log_ = temp_path("flow_recorder.log");
    DeleteFileA(log_.c_str());
    SetEnvironmentVariableA("RECORDER_LOG", log_.c_str());
    SetEnvironmentVariableA("RECORDER_POKE", nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
    setup_ = temp_path("flow_setup.exe");
    temp_modules_ = temp_files("tmp*.tmp");
  }
  void TearDown() override {
    SetEnvironmentVariableA("RECORDER_LOG", nullptr);
    SetEnvironmentVariableA("RECORDER_POKE", nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\FrameFlowTest");
    UnregisterClassA("VandelClass", GetModuleHandleA(nullptr));
  }

  void write_setup(const SetupOptions& o) {
    mks::SetupHeader header;
    header.flags = o.header_flags;
    header.check_bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    if (o.autorun_key) {
      header.autorun_root = 0x80000001;  // HKEY_CURRENT_USER
      header.autorun_key = kProductKey;
    }
    mks::ArchiveWriter writer;
    writer.add_header(header);
    for (const char* title : {"First", "Second"}) {
      mks::DataSetRecord data_set;
      data_set.page_sequence = {0};
      data_set.groups[7] = {title};
      writer.add_data_set(data_set);
    }
    if (o.module) {
      mks::Bytes image = read_file_bytes(tools_path("recorder.dll"));
      ASSERT_FALSE(image.empty());
      writer.add_module(image, header.check_bytes);
    }
    if (!o.complete) writer.omit_end();
    write_setup_file(setup_, writer);
  }
  // One run as a fresh process would make it (the window class is registered once per process).
  int run(const std::string& options) {
    UnregisterClassA("VandelClass", GetModuleHandleA(nullptr));
    const std::string command_line = "/S\"" + setup_ + "\" " + options;
    return run_setup(GetModuleHandleA(nullptr), command_line.c_str(), SW_SHOWNORMAL);
  }
  // Ops the recorder saw, in order ("1", "2", ...), and the run left nothing behind.
  std::vector<std::string> operations() {
    std::vector<std::string> ops;
    for (const std::string& line : log_lines(log_)) ops.push_back(line.substr(3, line.find(' ') - 3));
    return ops;
  }
  void expect_nothing_left() {
    EXPECT_EQ(temp_files("tmp*.tmp"), temp_modules_);  // the module's file is deleted
    EXPECT_EQ(FindWindowA("VandelClass", nullptr), nullptr);
    EXPECT_EQ(g_run.context.source_path, nullptr);  // shutdown freed the buffers
  }
};

TEST_F(MainFlow, ArchiveThatCannotBeReadEndsWithMinusOne) {
  EXPECT_EQ(run_setup(GetModuleHandleA(nullptr), "/S\"C:\\no-such-setup.exe\"", SW_SHOWNORMAL), -1);
  reset_run_state();
  EXPECT_EQ(run_setup(GetModuleHandleA(nullptr), "/S", SW_SHOWNORMAL), -1);
  reset_run_state();
  write_setup(SetupOptions{fmt::HF_SILENT, true, false, false});
  EXPECT_EQ(run(""), -1);
  EXPECT_TRUE(operations().empty());
  expect_nothing_left();
}

TEST_F(MainFlow, SilentSetupLoadsTheModuleRunsTheInstallationAndEnds) {
  write_setup(SetupOptions{fmt::HF_SILENT});
  EXPECT_EQ(run(""), 0);
  // Loaded, the install folder offered, preparation asked, unloaded (4 is not exported).
  EXPECT_EQ(operations(), (std::vector<std::string>{"1", "9", "3", "2"}));
  const std::vector<std::string> lines = log_lines(log_);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(" main=0 frame=0 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" silent=1 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" sets=2 current=0 "), std::string::npos) << lines[0];
  expect_nothing_left();
}

TEST_F(MainFlow, ExitCodeIsTheErrorStateUnlessARestartIsNeeded) {
  struct Case {
    const char* poke;  // context fields the module sets: 52 error state, 44 restart-needed
    int exit_code;
  } cases[] = {{"52=35", 35}, {"44=1", -2}, {"52=35,44=1", -2}, {"44=8", -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poke);
    reset_run_state();
    write_setup(SetupOptions{fmt::HF_SILENT});
    SetEnvironmentVariableA("RECORDER_POKE", c.poke);
    EXPECT_EQ(run(""), c.exit_code);
  }
  expect_nothing_left();
}

TEST_F(MainFlow, WizardCourseLoadsTheModuleOnceTheWindowsExist) {
  // The header asks for a silent run; option V shows the wizard anyway.
  write_setup(SetupOptions{fmt::HF_SILENT});
  UINT_PTR timer = SetTimer(nullptr, 0, 50, close_main_window);
  const int code = run("/V");
  KillTimer(nullptr, timer);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_run.cancelled, 1u);
  const std::vector<std::string> lines = log_lines(log_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find(" main=0 "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find(" frame=0 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" silent=0 "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].substr(0, 4), "op=2");
  EXPECT_EQ(g_run.context.main_window, nullptr);
  expect_nothing_left();
}

TEST_F(MainFlow, AutorunTestEndsWhenTheProductKeyExists) {
  write_setup(SetupOptions{fmt::HF_SILENT, true, true});
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(run("/A"), 0);
  EXPECT_TRUE(operations().empty());  // nothing after the test: no module, no installation

  RegDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
  reset_run_state();
  EXPECT_EQ(run("/A"), 0);
  EXPECT_EQ(operations(), (std::vector<std::string>{"1", "9", "3", "2"}));  // the setup ran
  expect_nothing_left();
}

TEST_F(MainFlow, AfterRestartRunSelectsItsDataSetAndLoadsNoModule) {
  write_setup(SetupOptions{fmt::HF_SILENT});
  EXPECT_EQ(run("/B2"), 0);  // not /DEL: that would schedule this test program for deletion
  EXPECT_EQ(g_run.context.current_data_set, 1);
  EXPECT_TRUE(operations().empty());
  reset_run_state();
  EXPECT_EQ(run("/B9"), 0);  // no such data set: the first one stays current
  EXPECT_EQ(g_run.context.current_data_set, 0);
  EXPECT_TRUE(operations().empty());
  expect_nothing_left();
}

// A window of our class that answers the query with this program's hash: a running instance.
LRESULT CALLBACK running_instance_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP + 1 && wparam == 1 && lparam == 2) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (LRESULT)fmt::checksum_text(path);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(MainFlow, SecondInstanceEndsAtOnceWithZero) {
  write_setup(SetupOptions{fmt::HF_SILENT});
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = running_instance_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "VandelClass";
  ASSERT_NE(RegisterClassA(&window_class), 0);
  HWND running = CreateWindowExA(0, "VandelClass", "running", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(run(""), 0);
  DestroyWindow(running);
  EXPECT_TRUE(operations().empty());
  EXPECT_EQ(g_run.context.source_path, nullptr);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

}  // namespace
