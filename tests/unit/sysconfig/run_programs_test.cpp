// Running and opening marked files: the moment rules, the question text, msiexec's arguments,
// and real runs of the run_recorder tool from an install folder whose path holds a space.
#include <gtest/gtest.h>

#include <cstring>

#include "sysconfig/run_programs.h"
#include "base/seams.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

// Shifts a moment number into its field of the flags word, so other flags can be or'ed onto it.
// at(0) sets no bit, and the table below expects such a file not to run at moment 1.
uint32_t at(int moment) { return (uint32_t)moment << fmt::FF_RUN_MOMENT_SHIFT; }

// Gives each test its own copy of run_recorder.exe below a folder with spaces in its name. A
// started program inherits RUN_RECORD from this process and so knows where to write its line,
// which record() then reads back.
class RunProgramsTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    folder_ = temp_path("qv run test");
    CreateDirectoryA(folder_.c_str(), 0);
    CreateDirectoryA((folder_ + "\\bin").c_str(), 0);
    program_ = folder_ + "\\bin\\run_recorder.exe";
    // A fatal failure here keeps the test body from running, so a missing tool shows up as that
    // and not as a wrong record. FALSE lets the copy replace one left by an earlier test, as
    // TearDown does not remove the folder.
    ASSERT_TRUE(CopyFileA(tool_path("run_recorder.exe").c_str(), program_.c_str(), FALSE)) << tool_path("run_recorder.exe");
    record_ = folder_ + "\\record.txt";
    // A record left by an earlier test would otherwise be read as output of this one.
    DeleteFileA(record_.c_str());
    SetEnvironmentVariableA("RUN_RECORD", record_.c_str());
    set_install_folder(folder_ + "\\");
    // Running marked files leaves the install folder as the current folder, so the old one is kept
    // here for TearDown.
    GetCurrentDirectoryA(MAX_PATH, previous_);
  }
  void TearDown() override {
    SetCurrentDirectoryA(previous_);
    // A null value removes the variable from the environment, so programs started by later tests
    // do not inherit it.
    SetEnvironmentVariableA("RUN_RECORD", 0);
    SysconfigTest::TearDown();
  }
  // Builds a record with the file name in string 0 and the arguments in string 8. WV_ALL is always
  // set, so the Windows version never decides whether the file runs and only the flags given by
  // the test count.
  mks::FileRecord program(uint32_t flags, const std::string& arguments, const std::string& name = "bin\\run_recorder.exe") {
    mks::FileRecord r;
    r.flags = fmt::WV_ALL | flags;
    r.strings = {name, "", "", "", "", "", "", "", arguments};
    return r;
  }
  std::string record() { return read_file_text(record_); }
  std::string folder_, program_, record_;
  char previous_[MAX_PATH];
};

}  // namespace

TEST(RunMomentTest, MomentRulesOfBothPasses) {
  const uint32_t deferred = fmt::FF_RUN_AFTER_RESTART, doc = fmt::FF_OPEN_DOCUMENT;
  // pass is 1 for the normal run and 0 for the one after a restart; runs is the expected answer. A
  // deferred file of moment 1 with a restart pending gives 0 in pass 1 and 1 in pass 0. Moment 3
  // moves to the later pass without the deferred flag. At moment 4 a pending restart holds back a
  // program but not a document.
  struct Case {
    uint32_t flags;
    int moment, pass, restart, runs;
  } cases[] = {
      {at(1), 1, 1, 0, 1},           {at(1), 2, 1, 0, 0},            {at(0), 1, 1, 0, 0},
      {at(1), 1, 1, 1, 1},           {at(1) | deferred, 1, 1, 1, 0}, {at(1) | deferred, 1, 1, 0, 1},
      {at(1), 1, 0, 0, 0},           {at(1) | deferred, 1, 0, 0, 1}, {at(2) | deferred, 2, 0, 1, 1},
      {at(2) | deferred, 2, 1, 1, 0}, {at(3), 3, 1, 0, 1},           {at(3), 3, 1, 1, 0},
      {at(3), 3, 0, 1, 1},           {at(4), 4, 1, 1, 0},            {at(4) | doc, 4, 1, 1, 1},
      {at(4), 4, 1, 0, 1},           {at(4) | doc, 4, 0, 0, 1},      {at(7), 7, 1, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(moment_allows(c.flags, c.moment, c.pass, c.restart), c.runs)
        << std::hex << c.flags << " moment " << c.moment << " pass " << c.pass << " restart " << c.restart;
}

// Only the first %s takes the name and %% becomes one percent sign; any other percent sequence
// stays as it is. The text comes from the setup's data, so passing it to a printf-like function
// would read arguments that do not exist.
TEST(RunMomentTest, QuestionTakesTheNameOnceAndIsNeverAFormatString) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {{"Do you want to run %s?", "Do you want to run tool.exe?"},
               {"%s and %s", "tool.exe and %s"},
               {"100%% %d %n", "100% %d %n"},
               {"no name", "no name"},
               {"%", "%"}};
  for (const auto& c : cases) {
    // With no buffer the call only measures: the result is the length without the closing zero,
    // hence n + 1 bytes for the second call.
    uint32_t n = format_question(0, 0, c.text, "tool.exe");
    EXPECT_EQ(n, strlen(c.result)) << c.text;
    std::vector<char> b(n + 1);
    format_question(b.data(), n + 1, c.text, "tool.exe");
    EXPECT_STREQ(b.data(), c.result);
  }
  // The full text "run x.exe" has 9 characters, and that is returned even though only 5 and the
  // closing zero fit into the 6 bytes.
  char small[6];
  EXPECT_EQ(format_question(small, sizeof small, "run %s", "x.exe"), 9u);
  EXPECT_STREQ(small, "run x");
}

// The package path is quoted with or without a space, and empty arguments leave no blank at the
// end. The last call needs 13 characters and a closing zero, so 8 bytes give 0 instead of a cut
// command line.
TEST(RunMomentTest, PackagesGoToMsiexecQuoted) {
  char b[520];
  ASSERT_EQ(msi_arguments(b, sizeof b, "C:\\Program Files\\setup.msi", "/qn"), 1);
  EXPECT_STREQ(b, "/i \"C:\\Program Files\\setup.msi\" /qn");
  ASSERT_EQ(msi_arguments(b, sizeof b, "C:\\a.msi", ""), 1);
  EXPECT_STREQ(b, "/i \"C:\\a.msi\"");
  EXPECT_EQ(msi_arguments(b, 8, "C:\\a.msi", ""), 0);
}

TEST_F(RunProgramsTest, ProgramsOfTheMomentRunWithTheirArgumentsFromTheirFolder) {
  // Three records, one line expected: moment2 belongs to another moment, and the document
  // absent.txt does not exist, which must neither stop the run nor leave a trace in the record.
  set_files({program(at(1) | fmt::FF_WAIT, "slow #InstallDir#\\x \"two words\""), program(at(2) | fmt::FF_WAIT, "moment2"),
             program(at(1) | fmt::FF_WAIT | fmt::FF_OPEN_DOCUMENT, "", "absent.txt")});
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_NORMAL);
  // Waited for: the slow program has written its line when the call returns.
  EXPECT_EQ(record(), "args=slow " + folder_ + "\\x \"two words\"|cwd=" + folder_ + "\\bin\n");
  char now[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, now);
  EXPECT_STREQ(now, folder_.c_str());  // the install folder stays the current folder
  // The stored folder keeps its closing backslash, although #InstallDir# was put into the
  // arguments without it: "#InstallDir#\x" became folder\x with a single backslash.
  EXPECT_EQ(std::string(g_run.context.install_folder), folder_ + "\\");
}

TEST_F(RunProgramsTest, DeferredProgramsWaitForTheAfterRestartPass) {
  // The deferred file stands first, so the record starting with "now" shows that it was passed
  // over and not merely run later. FF_WAIT makes the record complete when the call returns.
  set_files({program(at(1) | fmt::FF_WAIT | fmt::FF_RUN_AFTER_RESTART, "deferred"), program(at(1) | fmt::FF_WAIT, "now")});
  g_run.context.restart_needed = 1;
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_NORMAL);
  EXPECT_EQ(record().substr(0, 9), "args=now|");
  // Without this the line of the first pass could still be at the start of the file when the
  // second pass is checked.
  DeleteFileA(record_.c_str());
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_AFTER_RESTART);
  EXPECT_EQ(record().substr(0, 14), "args=deferred|");
}

// Goes through the filters one after another with the same record. Text 0 is the caption and text
// 33 the question; g_message_box_answer stands for the user's click, and the boxes that were asked
// for are collected in g_message_boxes.
TEST_F(RunProgramsTest, QuestionsFiltersAndForcedPagesDecideWhatRuns) {
  std::vector<std::string> texts(35);
  texts[0] = "Title";
  texts[33] = "Do you want to run %s?";
  set_general_texts(texts);
  set_files({program(at(1) | fmt::FF_WAIT | fmt::FF_ASK_FIRST, "asked")});
  g_message_box_answer = IDNO;
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_NORMAL);
  ASSERT_EQ(g_message_boxes.size(), 1u);
  // The question names the file without its bin folder.
  EXPECT_EQ(g_message_boxes[0].text, "Do you want to run run_recorder.exe?");
  EXPECT_EQ(g_message_boxes[0].caption, "Title");
  EXPECT_EQ(g_message_boxes[0].style, (unsigned)(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(record(), "");
  g_message_box_answer = IDYES;
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_NORMAL);
  EXPECT_EQ(record().substr(0, 11), "args=asked|");

  // Without text 33 no question is asked; documents-only and forced pages run nothing.
  DeleteFileA(record_.c_str());
  texts[33] = "";
  set_general_texts(texts);
  // Clears the two questions asked so far, so that the check at the end speaks only for the calls
  // made without text 33.
  g_message_boxes.clear();
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_DOCUMENTS_ONLY, RUN_PASS_NORMAL);
  EXPECT_EQ(record(), "");
  g_run.context.forced_page_set = 1;
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_NORMAL);
  EXPECT_EQ(record(), "");
  g_run.context.forced_page_set = 0;
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_PROGRAMS_ONLY, RUN_PASS_NORMAL);
  EXPECT_EQ(record().substr(0, 11), "args=asked|");
  EXPECT_TRUE(g_message_boxes.empty());
}

// The delete has to follow the wait, because Windows does not delete a program file while it is
// running.
TEST_F(RunProgramsTest, WaitedProgramsAreDeletedAfterwardsWhenMarked) {
  set_files({program(at(3) | fmt::FF_WAIT | fmt::FF_DELETE_AFTER_RUN, "once")});
  run_marked_files(MOMENT_EXIT, RUN_ALL_KINDS, RUN_PASS_NORMAL);
  EXPECT_EQ(record().substr(0, 10), "args=once|");
  EXPECT_FALSE(file_present(program_));
}

namespace {

// A window that notes, for a posted message, that it was handled and whether the button bar
// was disabled at that moment.
int g_handled = 0;
// Starts as TRUE, so the test's check for a disabled bar can pass only if the message really was
// handled.
BOOL g_bar_enabled_then = TRUE;

LRESULT CALLBACK note_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP + 7) {
    g_handled++;
    g_bar_enabled_then = IsWindowEnabled(g_wizard.button_bar);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

}  // namespace

// The test has no message loop of its own. The message posted before run_program can therefore
// reach note_message only through a loop that run_program keeps going while it waits for the slow
// program.
TEST_F(RunProgramsTest, WaitingKeepsMessagesFlowingWithTheButtonsDisabled) {
  WNDCLASSA c = {};
  c.lpfnWndProc = note_message;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "QvRunWaitTest";
  RegisterClassA(&c);
  HWND window = CreateWindowA("QvRunWaitTest", "", 0, 0, 0, 10, 10, 0, 0, c.hInstance, 0);
  HWND bar = CreateWindowA("STATIC", "", 0, 0, 0, 10, 10, 0, 0, c.hInstance, 0);
  ASSERT_NE(window, nullptr);
  g_wizard.button_bar = bar;
  connect_wizard_seams();  // as the wizard's main window does
  g_handled = 0;
  PostMessageA(window, WM_APP + 7, 0, 0);
  ASSERT_EQ(run_program(program_.c_str(), "slow", 1), 1);
  EXPECT_EQ(g_handled, 1);              // handled while the program ran
  EXPECT_FALSE(g_bar_enabled_then);     // the buttons were disabled meanwhile
  EXPECT_TRUE(IsWindowEnabled(bar));    // and enabled again afterwards
  EXPECT_EQ(record().substr(0, 10), "args=slow|");
  EXPECT_EQ(run_program((folder_ + "\\missing.exe").c_str(), "", 1), 0);
  // The globals are reset before the windows go, so no later test works with a destroyed button
  // bar or with the wizard's seams.
  g_wizard.button_bar = nullptr;
  g_wizard_seams = WizardSeams{};
  DestroyWindow(bar);
  DestroyWindow(window);
}
