// The keyboard of the wizard after message boxes and the folder browser, typed on the X display
// as a user types (xdotool): keys posted by a driver reach a control even when the wizard has
// lost the focus, so they would hide exactly the faults looked for here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "layouts.h"
#include "wizard_support.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e::wiz;

std::string line_of(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// "id class" of the focused window of the wizard's thread once it is want (a closed box stays
// the thread's active window for a moment: Wine waits up to a second to withdraw a window when
// no window manager runs), else what has the focus after five seconds.
std::string focus(const std::string& want) {
  std::string seen;
  for (int i = 0; i < 25; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    seen = line_of(drive({"focus"}).output);
    if (seen == want) break;
  }
  return seen;
}

// Types key (xdotool's key names) into the wizard's window on the X display.
bool type(const std::string& key) {
  std::string window = line_of(drive({"xwindow"}).output);
  if (window.empty() || window == "0") return false;
  std::string command = "xdotool key --window " + window + " " + key + " 2>/dev/null";
  bool ok = std::system(command.c_str()) == 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return ok;
}

std::string setup_for(const std::string& name, bool background, std::string* folder_host) {
  auto dir = e2e::fresh_dir(name);
  *folder_host = dir + "/target";
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  mks::apply_default_layouts(header);
  if (background) header.flags |= fmt::HF_BACKGROUND;
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.flags = fmt::DSF_FOLDER_CHANGEABLE;
  d.default_folder = e2e::windows_path(*folder_host);
  d.page_sequence = {fmt::PAGE_WELCOME, fmt::PAGE_DIRECTORY, fmt::PAGE_LICENCE};
  auto& g = d.groups;
  g[0] = {"Welcome", "Welcome to the E2E Product setup program.", "Click Next to continue."};
  g[2] = {"Licence Agreement", "Please read the licence agreement.", "", "Terms.", "I &agree", "I do &not agree"};
  g[3] = {"Destination Directory", "Select the directory.", "The program will be installed here.", "", "", "",
          "Disk space needed:", "Available disk space:", "%d MB"};
  auto& general = g[fmt::GRP_GENERAL];
  general[1] = "Please select a directory";
  general[5] = "Invalid directory.";
  general[6] = "The destination directory doesn't exist. Do you want it to be created?";
  general[14] = "Install has not completed. Are you sure you want to exit?";
  g[fmt::GRP_BUTTONS] = {"< &Back", "&Next >", "E&xit", "&Start", "OK", "&Cancel", "&Restart"};
  mks::ArchiveWriter writer;
  writer.add_header(header);
  writer.add_data_set(d);
  writer.add_file_list({});
  return e2e::write_setup_file(dir, "setup.exe", writer);
}

}  // namespace

TEST(WizardFocus, KeyboardWorksAfterEveryMessageBoxAndTheBrowserInBothModes) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing (make deps)";
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "background mode" : "windowed mode");
    std::string folder_host;
    std::string setup = setup_for(background ? "focus_background" : "focus_windowed", background, &folder_host);
    e2e::Process p = e2e::start({setup});
    ASSERT_TRUE(on_page("Click Next to continue.", "1000")) << "no welcome page";

    // The wizard is active and in front from the start: typed keys reach it.
    std::string front = drive({"foreground"}).output;
    EXPECT_EQ(front.substr(0, front.find(' ')), background ? "#32770" : kMain) << front;
    EXPECT_EQ(focus("1 Button"), "1 Button");
    ASSERT_TRUE(type("Tab"));
    EXPECT_EQ(focus("2 Button"), "2 Button") << "Tab typed at start";
    ASSERT_TRUE(type("shift+Tab"));

    // Exit, then No: the focus is back on Next; Tab and Enter work.
    ASSERT_EQ(drive({"press", "2"}).exit_code, 0);
    ASSERT_EQ(answer("Are you sure you want to exit?", kIdNo).exit_code, 0);
    EXPECT_EQ(focus("1 Button"), "1 Button") << "after the exit question";
    ASSERT_TRUE(type("Tab"));
    EXPECT_EQ(focus("2 Button"), "2 Button");
    ASSERT_TRUE(type("shift+Tab"));
    ASSERT_TRUE(type("Return"));
    ASSERT_TRUE(on_page("Destination Directory")) << "Enter after the exit question";

    // Next on a missing folder, then No to creating it.
    ASSERT_TRUE(type("Return"));
    ASSERT_EQ(answer("doesn't exist", kIdNo).exit_code, 0) << "Enter on the directory page";
    EXPECT_EQ(focus("1 Button"), "1 Button") << "after the question to create the folder";
    ASSERT_TRUE(type("Tab"));
    EXPECT_EQ(focus("2 Button"), "2 Button");
    ASSERT_TRUE(type("shift+Tab"));

    // The folder browser, cancelled.
    ASSERT_EQ(drive({"press", "1005"}).exit_code, 0);
    ASSERT_EQ(answer("Please select a directory", kIdCancel).exit_code, 0) << "no folder browser";
    EXPECT_EQ(focus("1 Button"), "1 Button") << "after the folder browser";
    ASSERT_TRUE(type("Return"));
    ASSERT_EQ(answer("doesn't exist", kIdYes).exit_code, 0) << "Enter after the folder browser";
    ASSERT_TRUE(on_page("Licence Agreement"));
    EXPECT_TRUE(fs::is_directory(folder_host));

    // Alt+letters of the licence buttons, then Escape leaves.
    ASSERT_TRUE(type("alt+a"));
    EXPECT_EQ(focus("1002 Button"), "1002 Button") << "Alt+A chooses agree";
    ASSERT_TRUE(type("Escape"));
    ASSERT_EQ(answer("Are you sure you want to exit?", kIdYes).exit_code, 0);
    answer("did not complete", kIdOk);
    EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);
  }
}
