// The wizard walked as a user would: setups built with the writer and the default layouts, run
// under Wine, driven through the window driver (press buttons, type, answer message boxes) and
// checked by what the windows show and by the exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "layouts.h"
#include "wizard_support.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e::wiz;

// The install folder is kept in two spellings of one place: folder_host for checks with
// std::filesystem, folder for what the wizard shows and is given to type.
struct Wizard {
  std::string dir, setup, folder_host, folder;  // folder: the install folder (Windows path)
};

// A setup with the default layouts and one small file in the install folder.
Wizard make_wizard(const std::string& name, const std::vector<uint8_t>& sequence = {},
                   void (*adjust)(mks::SetupHeader&, mks::DataSetRecord&) = nullptr) {
  Wizard w;
  w.dir = e2e::fresh_dir(name);
  // Only the path is formed here. The folder itself stays missing, which is what brings up the
  // question to create it; tests that do not want that question create folder_host before they
  // start the setup.
  w.folder_host = w.dir + "/target";
  w.folder = e2e::windows_path(w.folder_host);
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header);
  mks::DataSetRecord data_set = wizard_data_set(w.folder);
  // An empty sequence keeps the five pages of wizard_data_set: welcome, directory, confirmation,
  // progress and end.
  if (!sequence.empty()) data_set.page_sequence = sequence;
  // Runs after the defaults and the sequence are in place, so it can override either, and before
  // the writer gets the records. It is a plain function pointer, so a lambda passed here cannot
  // capture anything.
  if (adjust) adjust(header, data_set);
  mks::ArchiveWriter writer;
  writer.add_header(header, {mks::Method::Deflate, 9});
  writer.add_data_set(data_set, {mks::Method::Deflate, 9});
  writer.add_file_list({stored_file(writer, "readme.txt")});
  w.setup = e2e::write_setup_file(w.dir, "setup.exe", writer);
  return w;
}

// Ends a program that a failed test left running, so the next test's driver finds only its own.
struct EndWhenDone {
  // A reference, so the guard must be declared after its process: it is then destroyed first,
  // while the process object still exists.
  e2e::Process& p;
  ~EndWhenDone() {
    // A failed ASSERT returns from the test body and so reaches this with the setup still open.
    // After a normal end the test has already waited for the program and nothing is left to do.
    if (e2e::is_running(p)) e2e::wait(p, 1);
  }
};

// Takes a screenshot of the Xvfb screen when WIZARD_SCREENSHOTS names a folder.
void screenshot(const std::string& name) {
  const char* folder = std::getenv("WIZARD_SCREENSHOTS");
  if (!folder) return;
  // Gives the page time to finish drawing before the picture is taken. The result of the command
  // below is ignored, so a missing import tool does not fail a test.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::string command = std::string("import -window root ") + folder + "/wizard-" + name + ".png";
  (void)std::system(command.c_str());
}

}  // namespace

// Walks the five default pages in order and checks on each what the controls show and which
// buttons can be used, then the installed file and the exit code. The install folder does not
// exist at the start, so the question to create it is part of the path.
TEST(Wizard, StandardSequenceInstallsAndEndsWithExitCodeZero) {
  Wizard w = make_wizard("wizard_standard");
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome")) << "no welcome page";
  EXPECT_EQ(text_of("1047"), "Welcome to the E2E Product setup program.");
  EXPECT_EQ(text_of("1000"), "This program installs E2E Product on your computer.");
  EXPECT_FALSE(state_of(1045).enabled) << "Back on the first page";
  EXPECT_TRUE(state_of(1).enabled);
  screenshot("welcome");

  // The button is named by its label without the ampersand here; the other presses use the control
  // id, which stays the same when a page relabels the button.
  ASSERT_TRUE(press("Next >"));
  ASSERT_TRUE(on_page("Destination Directory"));
  EXPECT_EQ(text_of("1004"), w.folder);
  EXPECT_EQ(text_of("1017"), "Disk space needed :");
  // The one file has 3000 bytes, far below a megabyte, and is shown as 1 and not 0: the need is
  // rounded up.
  EXPECT_EQ(text_of("1016"), "1 Mb");
  // The free space depends on the machine, so just the unit from the format "%d Mb" is checked.
  EXPECT_NE(text_of("1019").find(" Mb"), std::string::npos);
  EXPECT_TRUE(state_of(1045).enabled);
  screenshot("directory");

  ASSERT_TRUE(press("1"));
  EXPECT_EQ(answer("doesn't exist", kIdYes).exit_code, 0) << "no question to create the folder";
  ASSERT_TRUE(on_page("Ready to Install"));
  // Checked before Start is pressed, so the folder can only come from the answer Yes on the
  // directory page and not from the installation.
  EXPECT_TRUE(fs::is_directory(w.folder_host)) << "the directory page created the folder";
  // Text 3 of group 4 with the chosen folder in place of its %s.
  EXPECT_EQ(text_of("1001"), "E2E Product will be installed in " + w.folder + ".");
  // The confirmation page relabels button 1, which was Next until now; its id does not change.
  EXPECT_EQ(text_of("1"), "&Start");
  screenshot("confirmation");

  ASSERT_TRUE(press("Start"));
  ASSERT_TRUE(on_page("Installation Complete")) << "the installation did not reach the end page";
  EXPECT_EQ(text_of("1000"), "E2E Product has been installed successfully.");
  EXPECT_FALSE(state_of(1).visible) << "Next is hidden on the end page";
  EXPECT_FALSE(state_of(1045).visible);
  screenshot("end");
  // The end page also appears after a failed installation, so the file on the disk is checked
  // besides the success text.
  EXPECT_TRUE(fs::exists(w.folder_host + "/readme.txt"));

  ASSERT_TRUE(press("2"));  // Exit asks nothing on the end page
  e2e::RunResult r = e2e::wait(p, 30);
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

// Goes forward, back and forward again through three pages that install nothing, so the program
// ends with 0 straight from the last page. The adjust function sets the flag that puts the page
// title into the window caption.
TEST(Wizard, BackAndNextWalkTheSequenceAndTheFirstPageHasNoBack) {
  Wizard w = make_wizard("wizard_back", {fmt::PAGE_WELCOME, fmt::PAGE_INFORMATION, fmt::PAGE_LANGUAGE},
                         [](mks::SetupHeader&, mks::DataSetRecord& d) { d.wizard_flags = fmt::WF_TITLE_IN_CAPTION; });
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  // The first line of the driver's list is the main window itself: "window " has 7 characters,
  // "E2E Setup" 9, " - " 3, "Welcome" 7 and the line feed 1, together 27.
  EXPECT_EQ(drive({"texts"}).output.substr(0, 27), "window E2E Setup - Welcome\n") << "the page title in the caption";
  // Uses drive and not press because the exact code matters: 3 stands for a disabled button, while
  // press would report just false for other failures as well.
  EXPECT_EQ(drive({"press", "1045"}).exit_code, 3) << "Back must be disabled on the first page";
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Information"));
  EXPECT_EQ(text_of("1"), "&Continue >") << "text 1/3 labels Next";
  EXPECT_EQ(text_of("1002"), "Version 2 brings a new look and faster start-up.");
  screenshot("information");
  ASSERT_TRUE(press("1045"));
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  // The second visit shows that Back moved the position in the sequence and not merely the page on
  // display.
  ASSERT_TRUE(on_page("Information"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Language"));  // no texts of its own: the page type's title is empty
  ASSERT_TRUE(press("1"));           // Next on the last page ends the wizard
  e2e::RunResult r = e2e::wait(p, 30);
  EXPECT_EQ(r.exit_code, 0);
}

// Takes both answers to the exit question in one run: No has to leave the wizard as it was, so
// that the same program can then be closed with Yes.
TEST(Wizard, ExitAsksAndNoStaysWhileYesLeavesCancelled) {
  Wizard w = make_wizard("wizard_exit");
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("2"));
  e2e::RunResult box = answer("Are you sure you want to exit?", kIdNo);
  ASSERT_EQ(box.exit_code, 0) << "no exit confirmation";
  // The driver's output for an answered box also lists its caption, which must be the setup's
  // title.
  EXPECT_NE(box.output.find("caption E2E Setup"), std::string::npos) << box.output;
  // Without this pause the check could run before a program that wrongly leaves after No has had
  // time to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(e2e::is_running(p));
  EXPECT_EQ(text_of("1046"), "Welcome");

  // The close box of the main window takes the same path as Exit.
  drive({"close"});
  ASSERT_EQ(answer("Are you sure you want to exit?", kIdYes).exit_code, 0);
  EXPECT_EQ(answer("did not complete", kIdOk).exit_code, 0) << "no note after leaving";
  e2e::RunResult r = e2e::wait(p, 30);
  EXPECT_EQ(r.exit_code, 0) << "leaving early is no installation error";
  // The default sequence installs only after the confirmation page, and this run never leaves the
  // welcome page.
  EXPECT_FALSE(fs::exists(w.folder_host + "/readme.txt"));
}

// Switches between the two licence buttons and follows the enabled state of Next. Agree is control
// 1002, do-not-agree is 1003.
TEST(Wizard, LicenceNextFollowsTheAgreeButton) {
  Wizard w = make_wizard("wizard_licence", {fmt::PAGE_WELCOME, fmt::PAGE_LICENCE, fmt::PAGE_INFORMATION});
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Licence Agreement"));
  EXPECT_EQ(state_of(1003).checked, 1) << "do-not-agree is selected on arrival";
  EXPECT_FALSE(state_of(1).enabled);
  EXPECT_EQ(text_of("1002"), "I agree with the above terms and conditions");
  screenshot("licence");
  ASSERT_EQ(drive({"check", "1002"}).exit_code, 0);
  // The state is read by a separate driver call, so the wizard first gets time to handle the click
  // and update Next.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(state_of(1).enabled);
  ASSERT_EQ(drive({"check", "1003"}).exit_code, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(state_of(1).enabled);
  // Agree has to be chosen again, since Next is disabled at this point and the press below would
  // fail.
  ASSERT_EQ(drive({"check", "1002"}).exit_code, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Information"));
  ASSERT_TRUE(press("1045"));  // back again: the choice is not kept
  ASSERT_TRUE(on_page("Licence Agreement"));
  EXPECT_EQ(state_of(1003).checked, 1);
  EXPECT_FALSE(state_of(1).enabled);
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  // The note after leaving is not what this test is about, so its result is not checked; it is
  // answered so that the program can end.
  answer("did not complete", kIdOk);
  e2e::wait(p, 30);
}

// One setup with two data sets that differ in folder, page order and texts. Choosing the other
// version must swap all of these at once while the version page stays open.
TEST(Wizard, VersionPageSwitchesTheDataSetAndItsTexts) {
  auto dir = e2e::fresh_dir("wizard_version");
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header, 2);
  mks::DataSetRecord first = wizard_data_set(e2e::windows_path(dir + "/one"));
  first.display_name = "Host application 1";
  // Both sequences begin with the version page, so the page on display is the first one in either
  // data set and Next goes on from there.
  first.page_sequence = {fmt::PAGE_VERSION, fmt::PAGE_WELCOME};
  mks::DataSetRecord second = wizard_data_set(e2e::windows_path(dir + "/two"));
  second.display_name = "Host application 2";
  second.page_sequence = {fmt::PAGE_VERSION, fmt::PAGE_DIRECTORY};
  // These three texts differ from the first data set's. They are the title, the text of control
  // 1000 and the label of Next, and each is looked for after the switch.
  second.groups[10][0] = "Choose the Version (second)";
  second.groups[10][2] = "Texts of the second data set.";
  second.groups[fmt::GRP_BUTTONS][1] = "&Onward >";
  mks::ArchiveWriter writer;
  writer.add_header(header);
  writer.add_data_set(first);
  // A file list follows the data set it belongs to, so even an empty one is written after each
  // data set.
  writer.add_file_list({});
  writer.add_data_set(second);
  writer.add_file_list({});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", writer);

  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Choose the Version"));
  EXPECT_EQ(text_of("1021"), "Host application 1");
  EXPECT_EQ(text_of("1022"), "Host application 2");
  EXPECT_EQ(state_of(1021).checked, 1);
  screenshot("version");
  ASSERT_EQ(drive({"check", "1022"}).exit_code, 0);
  ASSERT_TRUE(on_page("Choose the Version (second)")) << "the title did not follow the data set";
  EXPECT_EQ(text_of("1000"), "Texts of the second data set.");
  EXPECT_EQ(text_of("1"), "&Onward >");
  EXPECT_EQ(state_of(1022).checked, 1);
  ASSERT_TRUE(press("1"));
  // The first data set would go on to the welcome page; the directory page proves that the second
  // sequence is in use.
  ASSERT_TRUE(on_page("Destination Directory")) << "Next walks the second data set's sequence";
  EXPECT_EQ(text_of("1004"), e2e::windows_path(dir + "/two"));
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  e2e::wait(p, 30);
}

// Feeds the directory page three folders in one run: an empty one, a missing one that is not to be
// created, and a drive root. The first two must keep the page, so the next folder can be typed
// without a restart.
TEST(Wizard, DirectoryPageRefusesWhatItCannotUse) {
  Wizard w = make_wizard("wizard_directory", {fmt::PAGE_DIRECTORY, fmt::PAGE_WELCOME});
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Destination Directory"));

  // An empty folder is invalid.
  ASSERT_EQ(drive({"type", "1004", ""}).exit_code, 0);
  ASSERT_TRUE(press("1"));
  EXPECT_EQ(answer("Invalid directory.", kIdOk).exit_code, 0);

  // A missing folder whose creation is declined keeps the page without a message.
  ASSERT_EQ(drive({"type", "1004", w.folder + "\\new"}).exit_code, 0);
  ASSERT_TRUE(press("1"));
  ASSERT_EQ(answer("doesn't exist", kIdNo).exit_code, 0);
  // Leaves time for a wrong move to the next page, which the check of the title would otherwise
  // miss.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(text_of("1046"), "Destination Directory");
  // The same folder that was typed as a Windows path, seen from the host: declining must not
  // create it.
  EXPECT_FALSE(fs::exists(w.folder_host + "/new"));

  // Typing another drive changes the space shown; a drive root keeps its backslash.
  ASSERT_EQ(drive({"type", "1004", "C:\\"}).exit_code, 0);
  ASSERT_TRUE(press("1"));
  // The root of drive C: exists, so no question comes up between Next and the following page.
  ASSERT_TRUE(on_page("Welcome")) << "the drive root was not accepted";
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  e2e::wait(p, 30);
}

// The data set keeps its full sequence of five pages, yet just the forced confirmation page may
// appear. It takes two runs of one setup file, because both Next and Exit end the program.
TEST(Wizard, ForcedPageShowsExactlyOnePageAndExitsWithoutQuestion) {
  auto dir = e2e::fresh_dir("wizard_forced");
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header);
  mks::DataSetRecord d = wizard_data_set(e2e::windows_path(dir + "/target"));
  mks::ArchiveWriter writer;
  writer.add_header(header);
  writer.add_data_set(d);
  writer.add_file_list({});
  writer.add_forced_page(fmt::PAGE_CONFIRMATION, 0);
  std::string setup = e2e::write_setup_file(dir, "setup.exe", writer);

  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Ready to Install"));
  // With a single page there is nothing to go back to.
  EXPECT_FALSE(state_of(1045).enabled);
  ASSERT_TRUE(press("1"));  // Next ends the wizard after the one page
  e2e::RunResult r = e2e::wait(p, 30);
  EXPECT_EQ(r.exit_code, 0);

  e2e::Process q = e2e::start({setup});
  EndWhenDone end_q{q};
  ASSERT_TRUE(on_page("Ready to Install"));
  ASSERT_TRUE(press("2"));  // Exit needs no confirmation with a forced page
  r = e2e::wait(q, 30);
  EXPECT_EQ(r.exit_code, 0);
}

// Cancels an installation that is certain to be still running, and checks that it stops. The 400
// files and the pacer module exist to give the test that time.
TEST(Wizard, ProgressPageCancelAsksAndAbortsTheInstallation) {
  auto dir = e2e::fresh_dir("wizard_cancel");
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header);
  std::string target = dir + "/target";
  mks::DataSetRecord d = wizard_data_set(e2e::windows_path(target));
  // There is no directory page, so the question about the missing folder comes after Next on the
  // welcome page.
  d.page_sequence = {fmt::PAGE_WELCOME, fmt::PAGE_PROGRESS, fmt::PAGE_END};
  mks::ArchiveWriter writer;
  writer.add_header(header);
  writer.add_data_set(d);
  // The pacer module takes 25 ms a file once the loop has begun, so the 400 files take ten
  // seconds however fast the machine writes them: the installation is still running when
  // Cancel is pressed.
  writer.add_module(mks::read_file(e2e::tool("pacer.dll")), header.check_bytes, {mks::Method::Deflate, 9});
  const mks::Bytes contents(256 * 1024, 'b');
  // Compressed once before the loop: the 400 files of 256 KiB make 100 MiB, and compressing them
  // one by one would just slow the test down.
  const mks::Bytes stored = mks::stored_contents(contents, {mks::Method::Deflate, 1});
  std::vector<mks::FileRecord> files;
  for (int i = 0; i < 400; i++) {
    mks::FileRecord f;
    f.data_position = (int32_t)writer.add_file_data(stored);
    f.file_size = (uint32_t)contents.size();
    f.checksum = mks::checksum(contents);
    // The names run from data\part0.bin to data\part399.bin; the last one is the file that must be
    // missing after the cancel.
    f.strings = {"data\\part" + std::to_string(i) + ".bin"};
    files.push_back(f);
  }
  writer.add_file_list(files);
  std::string setup = e2e::write_setup_file(dir, "setup.exe", writer);

  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  // Without a directory page the installation validates the folder itself.
  ASSERT_EQ(answer("doesn't exist", kIdYes).exit_code, 0);
  ASSERT_TRUE(on_page("Installing"));
  // On the progress page button 2 reads Cancel and asks its own question, text 13 of the general
  // group, instead of the exit question.
  EXPECT_EQ(text_of("2"), "&Cancel");
  EXPECT_FALSE(state_of(1).enabled);
  // File name and percentage appear only once the copying is under way, so the driver waits for
  // them up to 15 seconds instead of reading them once.
  EXPECT_EQ(drive({"waittext", "1008", "part", "15000"}).exit_code, 0) << "no current file shown";
  EXPECT_EQ(drive({"waittext", "1010", "%", "15000"}).exit_code, 0) << "no percentage shown";
  screenshot("progress");
  ASSERT_TRUE(press("2"));
  ASSERT_EQ(answer("Are you sure you want to cancel?", kIdYes).exit_code, 0);
  EXPECT_EQ(answer("did not complete", kIdOk).exit_code, 0);
  e2e::RunResult r = e2e::wait(p, 60);
  EXPECT_EQ(r.exit_code, 0);
  // Files written before the cancel may be there; the last of the list would be written only if
  // the installation had run to its end.
  EXPECT_FALSE(fs::exists(target + "/data/part399.bin")) << "the installation went on after the cancel";
}

// The required file lies in a folder that does not exist, so the installation fails before it
// copies anything and the end page has to give the reason.
TEST(Wizard, FailedPreparationShowsTheReasonOnTheEndPage) {
  Wizard w = make_wizard("wizard_failure", {fmt::PAGE_WELCOME, fmt::PAGE_PROGRESS, fmt::PAGE_END},
                         [](mks::SetupHeader& h, mks::DataSetRecord&) { h.required_file = "C:\\no such folder\\x.txt"; });
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Installation Complete"));
  // Two texts are joined here: text 5 of group 6 supplies the sentence, and its %s takes text 35
  // of the general group.
  EXPECT_EQ(text_of("1000"), "The installation did not complete: Cannot install this program, a required file is missing.");
  EXPECT_FALSE(state_of(1001).visible);
  screenshot("failure");
  ASSERT_TRUE(press("2"));
  e2e::RunResult r = e2e::wait(p, 30);
  EXPECT_EQ(r.exit_code, 35) << "the exit code is the error state";
}

namespace {

// A packed 24-bit DIB of w x h pixels (bottom-up) coloured by colour(x, y) (y from the top).
mks::Bytes make_dib(int w, int h, uint32_t (*colour)(int x, int y, int w, int h)) {
  mks::Bytes out;
  // Rows of a DIB are padded to a multiple of 4 bytes. For w = 5 the pixels take 15 bytes and (120
  // + 31) / 32 * 4 gives 16; for the widths used here, 140 and 48, the rows are 420 and 144 bytes
  // and need no padding.
  const int row = ((w * 24 + 31) / 32) * 4;
  // The header is a BITMAPINFOHEADER, whose first field is its own size of 40 bytes. The fields
  // must be written in this order, and the pixels follow directly because 24-bit pictures need no
  // colour table.
  mks::put_u32(out, 40);
  mks::put_u32(out, (uint32_t)w);
  mks::put_u32(out, (uint32_t)h);
  mks::put_u16(out, 1);
  mks::put_u16(out, 24);
  // The six remaining fields are zero except the second, the size of the pixel data: 420 * 316 =
  // 132720 for the side picture.
  for (int i = 0; i < 6; i++) mks::put_u32(out, i == 1 ? (uint32_t)(row * h) : 0);
  // A positive height in the header means that the bottom row is stored first, so y runs downwards
  // to 0.
  for (int y = h - 1; y >= 0; y--) {
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y, w, h);  // 0x00BBGGRR
      // A DIB stores blue, green, red, the reverse of the byte order of a colour value in memory,
      // so the high part goes first: 0x0030A0E0 becomes 30 A0 E0.
      out.push_back((uint8_t)(c >> 16));
      out.push_back((uint8_t)(c >> 8));
      out.push_back((uint8_t)c);
    }
    for (int pad = w * 3; pad < row; pad++) out.push_back(0);
  }
  return out;
}

// A vertical gradient: blue rises from 40 and green from 60, red stays 20. For h = 316 the last
// row has blue 40 + 99 = 139 and green 60 + 59 = 119, so neither part overflows its byte. x and w
// are there for the signature make_dib takes.
uint32_t side_colours(int x, int y, int w, int h) {
  return (uint32_t)((40 + 100 * y / h) << 16 | (60 + 60 * y / h) << 8 | 20);
}
// A filled disc on white, four pixels clear of the edge. For 48 x 48 the centre is (24, 24) and
// the radius 20, so a pixel belongs to the disc while its squared distance is below 400.
uint32_t badge_colours(int x, int y, int w, int h) {
  int dx = x - w / 2, dy = y - h / 2;
  return dx * dx + dy * dy < (w / 2 - 4) * (w / 2 - 4) ? 0x0030A0E0u : 0x00FFFFFFu;
}

// Lays out the block as a count, a table of offsets and then the pictures. Offsets count from the
// start of the block, so the pictures must be appended in the order of the table.
mks::Bytes picture_list(const std::vector<mks::Bytes>& pictures) {
  mks::Bytes out;
  mks::put_u32(out, (uint32_t)pictures.size() + 1);  // one number more than pictures: drawn as none
  // The first picture starts behind the count and the table. With two pictures the table has 3
  // entries, so the offsets are 4 + 12 = 16 and, after the 40 + 132720 bytes of the first, 132776.
  uint32_t offset = 4 + 4 * ((uint32_t)pictures.size() + 1);
  for (const auto& p : pictures) {
    mks::put_u32(out, offset);
    offset += (uint32_t)p.size();
  }
  // The offset of the additional number: 0 means that there is no picture behind it.
  mks::put_u32(out, 0);
  for (const auto& p : pictures) mks::put_bytes(out, p.data(), p.size());
  return out;
}

}  // namespace

// Brings the drawn parts together in one setup: gradient, title, side panel, band pictures and a
// picture number that does not exist. The checks cover paging and leaving; how it looks can be
// seen in the screenshots.
TEST(Wizard, BackgroundModeFloatsTheFrameOverTheGradientAndTitle) {
  auto dir = e2e::fresh_dir("wizard_background");
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header);
  header.flags |= fmt::HF_BACKGROUND | fmt::HF_GRADIENT;
  // Colours have blue in the high part: blue 0x80, green 0x30, red 0.
  header.color1 = 0x00803000;  // dark blue at the top
  header.color2 = 0x00000000;
  // The welcome page with a side panel picture and a framed band picture at the right.
  mks::PageLayout welcome = mks::default_page_layout(fmt::PAGE_WELCOME);
  welcome.flags |= fmt::PLF_SIDE_CENTER | fmt::PLF_SIDE_LINE | fmt::PLF_BAND_CENTER_Y | fmt::PLF_BAND_RIGHT |
                   fmt::PLF_BAND_FRAME;
  // As wide as the side picture, which make_dib builds with 140 pixels.
  welcome.side_width = 140;
  welcome.side_color = 0x00503010;
  // Picture numbers start at 1: this is the 140 x 316 picture, and the band's number 2 is the
  // badge.
  welcome.side_picture = 1;
  welcome.band_height = 58;
  // White like the corners of the badge picture, so that only its disc stands out from the band.
  welcome.band_color = 0x00FFFFFF;
  welcome.band_picture = 2;
  welcome.page_controls = {mks::label_text(1000, {20, 12, 330, 58}), mks::label_text(1001, {20, 64, 330, 130})};
  welcome.band_controls = {mks::label_text(1046, {16, 9, 280, 27}), mks::label_text(1047, {28, 29, 280, 55})};
  // The layout is turned into its stored form here, so changes to welcome after this line would
  // not reach the setup.
  header.page_layouts[fmt::PAGE_WELCOME] = mks::build_page_layout(welcome);
  // The directory page names a picture number beyond the list: it is drawn without one.
  mks::PageLayout directory = mks::default_page_layout(fmt::PAGE_DIRECTORY);
  // The list built below counts three numbers, so 7 lies outside it; the page must still come up.
  directory.band_picture = 7;
  header.page_layouts[fmt::PAGE_DIRECTORY] = mks::build_page_layout(directory);

  mks::ArchiveWriter writer;
  writer.add_header(header);
  writer.add_block(fmt::BLK_PICTURES,
                   picture_list({make_dib(140, 316, side_colours), make_dib(48, 48, badge_colours)}));
  const std::string title = "E2E Product 2.0";
  writer.add_block(fmt::BLK_TITLE_TEXT, mks::Bytes(title.begin(), title.end() + 1));
  // The style block is two colours and the alignment, 4 bytes each, followed by the font record;
  // the order is part of the format.
  mks::Bytes style;
  mks::put_u32(style, 0x00000000);  // shadow
  mks::put_u32(style, 0x00FFFFFF);  // text
  mks::put_u32(style, 0);           // left-aligned
  auto font = mks::default_font();
  // A negative height asks for a character height of 40. Only the low byte, 0xD8, is replaced, so
  // the value is -40 as long as the default font's height is negative too and its upper bytes are
  // 0xFF.
  font[fmt::LF_HEIGHT] = (uint8_t)-40;
  // 700 is bold, 0x02BC, stored with its low byte BC first and 02 after it.
  font[fmt::LF_WEIGHT] = 700 & 0xFF;
  font[fmt::LF_WEIGHT + 1] = 700 >> 8;
  mks::put_bytes(style, font.data(), font.size());
  writer.add_block(fmt::BLK_TITLE_STYLE, style);
  mks::DataSetRecord d = wizard_data_set(e2e::windows_path(dir + "/target"));
  d.page_sequence = {fmt::PAGE_WELCOME, fmt::PAGE_DIRECTORY};
  d.wizard_flags = fmt::WF_TITLE_IN_CAPTION;
  writer.add_data_set(d);
  writer.add_file_list({});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", writer);

  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  screenshot("background");
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Destination Directory"));
  screenshot("background-directory");
  drive({"close"});  // the main window's close box asks as Exit does
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);
}

namespace {
void end_page_offers(mks::SetupHeader&, mks::DataSetRecord& d) {
  d.flags |= fmt::DSF_LAUNCH_BUTTON | fmt::DSF_RUN_CHECK_BOX;
  // wizard_data_set gives this group six texts, 0 to 5. The group must grow before texts 6 and 7
  // can be assigned, and the size 11 also covers the 8 and 9 that end_page_with_restart sets.
  d.groups[6].resize(11);
  d.groups[6][6] = "&Open the read-me file";
  d.groups[6][7] = "Run E2E Product now";
}
void end_page_with_restart(mks::SetupHeader& h, mks::DataSetRecord& d) {
  // Must come first, because it enlarges the group that the two lines below write into.
  end_page_offers(h, d);
  // Texts 8 and 9 are all that separates the second setup of the test from the first, so the
  // hidden check box and the restart prompt come from them.
  d.groups[6][8] = "You need to restart Windows so that all installed options can take effect.";
  d.groups[6][9] = "restart";
}
}  // namespace

// Runs two setups that both ask for the launch button and the check box. The first shows both; in
// the second a restart is pending, which hides the box and adds a prompt after the wizard.
TEST(Wizard, EndPageOffersLaunchButtonAndCheckBoxUnlessARestartIsNeeded) {
  Wizard w = make_wizard("wizard_end_offers", {fmt::PAGE_WELCOME, fmt::PAGE_PROGRESS, fmt::PAGE_END}, end_page_offers);
  // The folder exists beforehand, so no question interrupts the way from the welcome page to the
  // end page.
  fs::create_directories(w.folder_host);
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Installation Complete"));
  ControlState launch = state_of(1014), box = state_of(1015);
  EXPECT_TRUE(launch.visible);
  EXPECT_EQ(text_of("1014"), "&Open the read-me file");
  EXPECT_TRUE(box.visible);
  EXPECT_EQ(box.checked, 1) << "the check box starts ticked";
  screenshot("end-offers");
  // The driver's check command clicks the box, so on a ticked box it takes the tick away. With the
  // tick gone, Exit is not asked to run the program.
  ASSERT_EQ(drive({"check", "1015"}).exit_code, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(state_of(1015).checked, 0);
  ASSERT_TRUE(press("2"));
  EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);

  Wizard r = make_wizard("wizard_end_restart", {fmt::PAGE_WELCOME, fmt::PAGE_PROGRESS, fmt::PAGE_END},
                         end_page_with_restart);
  fs::create_directories(r.folder_host);
  e2e::Process q = e2e::start({r.setup});
  EndWhenDone end_q{q};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Installation Complete"));
  EXPECT_TRUE(state_of(1014).visible);
  EXPECT_FALSE(state_of(1015).visible) << "no run-at-exit box while a restart is needed";
  ASSERT_TRUE(press("2"));
  // The restart prompt after the wizard; Exit (button 2) leaves without restarting.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The pause above serves this picture; answer does its own waiting for the prompt.
  screenshot("restart");
  e2e::RunResult prompt = answer("You need to restart Windows", 2);
  ASSERT_EQ(prompt.exit_code, 0) << "no restart prompt";
  EXPECT_NE(prompt.output.find("Button 1 &Restart"), std::string::npos) << prompt.output;
  EXPECT_NE(prompt.output.find("Button 2 E&xit"), std::string::npos) << prompt.output;
  // Leaving the prompt with Exit still has to tell the caller that a restart is due, so the code
  // is not 0.
  EXPECT_EQ(e2e::wait(q, 30).exit_code, e2e::kExitRestart) << "files wait for the restart";
}

// Two setups without a progress page show the two flags: with the first alone the installation is
// done when the end page appears, with both the program ends without that page.
TEST(Wizard, InstallationRunsBeforeTheEndPageWithoutAProgressPage) {
  // Wizard flags bit 5: Next on the confirmation page installs, then the end page follows.
  Wizard w = make_wizard("wizard_before_end", {fmt::PAGE_WELCOME, fmt::PAGE_CONFIRMATION, fmt::PAGE_END},
                         [](mks::SetupHeader&, mks::DataSetRecord& d) { d.wizard_flags = fmt::WF_RUN_BEFORE_END_PAGE; });
  fs::create_directories(w.folder_host);
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Ready to Install"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Installation Complete"));
  // Checked while the end page is open, which proves that the file was installed before the page
  // was shown.
  EXPECT_TRUE(fs::exists(w.folder_host + "/readme.txt"));
  ASSERT_TRUE(press("2"));
  EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);

  // With bit 6 as well the wizard ends after the installation without the end page.
  Wizard s = make_wizard("wizard_skip_end", {fmt::PAGE_WELCOME, fmt::PAGE_CONFIRMATION, fmt::PAGE_END},
                         [](mks::SetupHeader&, mks::DataSetRecord& d) {
                           d.wizard_flags = fmt::WF_RUN_BEFORE_END_PAGE | fmt::WF_SKIP_END_PAGE;
                         });
  fs::create_directories(s.folder_host);
  e2e::Process q = e2e::start({s.setup});
  EndWhenDone end_q{q};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Ready to Install"));
  ASSERT_TRUE(press("1"));
  // Nothing is pressed after the confirmation page. If the end page came up, the program would
  // stay open and not end with 0 by itself.
  EXPECT_EQ(e2e::wait(q, 30).exit_code, 0);
  EXPECT_TRUE(fs::exists(s.folder_host + "/readme.txt"));
}

// The keys come from the driver. They cover the default button, the letters marked with & in the
// button labels, the Tab order and Escape.
TEST(Wizard, KeyboardWorksAsInAnyDialog) {
  Wizard w = make_wizard("wizard_keys", {fmt::PAGE_WELCOME, fmt::PAGE_DIRECTORY, fmt::PAGE_LICENCE});
  // Created so that Next on the directory page would not raise the question about a missing
  // folder.
  fs::create_directories(w.folder_host);
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  EXPECT_EQ(drive({"focus"}).output, "1 Button\n") << "the welcome page puts the focus on Next";
  ASSERT_EQ(drive({"key", "enter"}).exit_code, 0);
  ASSERT_TRUE(on_page("Destination Directory")) << "Enter is Next";
  ASSERT_EQ(drive({"key", "alt+b"}).exit_code, 0);
  ASSERT_TRUE(on_page("Welcome")) << "Alt+B is < Back";
  ASSERT_EQ(drive({"key", "alt+n"}).exit_code, 0);
  ASSERT_TRUE(on_page("Destination Directory"));
  ASSERT_EQ(drive({"key", "tab"}).exit_code, 0);
  // The focus moves after the key has been handled, so it is read a little later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(drive({"focus"}).output, "2 Button\n") << "Tab goes from Next to Exit";
  ASSERT_EQ(drive({"key", "tab"}).exit_code, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string next = drive({"focus"}).output;
  // Whether the folder's edit field or Back follows Exit is left open; either shows that Tab moves
  // on from Exit.
  EXPECT_TRUE(next == "1004 Edit\n" || next == "1045 Button\n") << next;
  ASSERT_EQ(drive({"key", "escape"}).exit_code, 0);
  ASSERT_EQ(answer("Are you sure you want to exit?", kIdYes).exit_code, 0) << "Escape is Exit";
  answer("did not complete", kIdOk);
  EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);
}

// Next on the directory page has two more conditions here: the module has to accept the folder,
// and the required file has to be in it. The first run stops at the module, the second gets past
// it and stops at the file until the test supplies it.
TEST(Wizard, DirectoryPageAsksTheExtensionModuleAndNeedsTheRequiredFile) {
  auto dir = e2e::fresh_dir("wizard_module_check");
  fs::create_directories(dir + "/target");
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header);
  // #InstallDir# stands for the chosen folder, so the condition can be met by a file in the target
  // folder.
  header.required_file = "#InstallDir#\\needed.dat";
  mks::ArchiveWriter writer;
  writer.add_header(header);
  mks::DataSetRecord d = wizard_data_set(e2e::windows_path(dir + "/target"));
  d.page_sequence = {fmt::PAGE_DIRECTORY, fmt::PAGE_WELCOME};
  writer.add_data_set(d);
  writer.add_file_list({});
  writer.add_module(mks::read_file(e2e::tool("recorder.dll")), header.check_bytes, {mks::Method::Deflate, 9});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", writer);

  // The module refuses the folder with message 11: shown as information, the page stays.
  e2e::Process p = e2e::start({setup}, {"RECORDER_VALIDATE=11", "RECORDER_KEEP_PATHS=1", "RECORDER_LOG=" + e2e::windows_path(dir + "/log.txt")});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Destination Directory"));
  ASSERT_TRUE(press("1"));
  // Number 11 picks the general text about disk space, but this time without a choice: the box is
  // closed with OK, not answered with Yes or No.
  EXPECT_EQ(answer("not enough disk space", kIdOk).exit_code, 0) << "the module's message was not shown";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(text_of("1046"), "Destination Directory");
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  e2e::wait(p, 30);

  // The module accepts; the required file is missing until it is put into the folder.
  e2e::Process q = e2e::start({setup}, {"RECORDER_VALIDATE=0", "RECORDER_KEEP_PATHS=1", "RECORDER_LOG=" + e2e::windows_path(dir + "/log.txt")});
  EndWhenDone end_q{q};
  ASSERT_TRUE(on_page("Destination Directory"));
  ASSERT_TRUE(press("1"));
  EXPECT_EQ(answer("a required file is missing", kIdOk).exit_code, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(text_of("1046"), "Destination Directory");
  // Written while the wizard is still open. The next press has to look for the file again and must
  // not rely on the earlier result.
  mks::write_file(dir + "/target/needed.dat", {1, 2, 3});
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Welcome"));
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  e2e::wait(q, 30);
}

// Puts a read-only file where the setup's own file would go. No has to keep the confirmation page
// and Yes has to move on, and the question must come again at the second press.
TEST(Wizard, ConfirmationAsksBeforeOverwritingWriteProtectedFiles) {
  Wizard w = make_wizard("wizard_write_protected", {fmt::PAGE_DIRECTORY, fmt::PAGE_CONFIRMATION, fmt::PAGE_WELCOME},
                         [](mks::SetupHeader&, mks::DataSetRecord& d) {
                           d.groups[fmt::GRP_GENERAL][7] =
                               "One or more files are write-protected. Do you want to overwrite them anyway?";
                         });
  fs::create_directories(w.folder_host);
  // The name matters: it is the file that make_wizard puts into the setup, so installing would
  // overwrite this one.
  mks::write_file(w.folder_host + "/readme.txt", {'o', 'l', 'd'});
  // The write permission is taken from owner, group and others.
  fs::permissions(w.folder_host + "/readme.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);  // read-only for Windows
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Destination Directory"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Ready to Install"));
  ASSERT_TRUE(press("1"));
  ASSERT_EQ(answer("write-protected", kIdNo).exit_code, 0) << "no question about the read-only file";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(text_of("1046"), "Ready to Install") << "No keeps the page";
  ASSERT_TRUE(press("1"));
  ASSERT_EQ(answer("write-protected", kIdYes).exit_code, 0);
  ASSERT_TRUE(on_page("Welcome"));
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  e2e::wait(p, 30);
  fs::permissions(w.folder_host + "/readme.txt", fs::perms::owner_write, fs::perm_options::add);
}

// Chooses a folder in the browser and checks how the product name is added. Because the selected
// folder is not known, the test looks at the end of the path and not at the whole of it.
TEST(Wizard, BrowsingKeepsTheChosenFolderAndAppendsTheProductName) {
  Wizard w = make_wizard("wizard_browse", {fmt::PAGE_DIRECTORY, fmt::PAGE_WELCOME},
                         [](mks::SetupHeader&, mks::DataSetRecord& d) {
                           d.flags |= fmt::DSF_APPEND_PRODUCT_NAME;
                         });
  fs::create_directories(w.folder_host);
  e2e::Process p = e2e::start({w.setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Destination Directory"));
  ASSERT_TRUE(press("1005"));
  // OK takes the folder selected in the shell's browser (Wine's browser does not move its
  // selection to the start folder, so which folder that is is left open here).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  screenshot("browse");
  ASSERT_EQ(answer("Please select a directory", kIdOk).exit_code, 0) << "no folder browser";
  std::string shown = drive({"waittext", "1004", "E2E Product", "10000"}).output;
  // The expected ending "\E2E Product" and its line feed take 13 characters. At least 15 in total
  // keeps the subtraction below from going under zero and leaves room for a drive such as "C:" in
  // front.
  ASSERT_GT(shown.size(), 14u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 13), "\\E2E Product\n") << "the product name is appended once";
  // find gives the first place of the name, so equality with the last possible place means that it
  // occurs once. For "C:\E2E Product" and its line feed, 15 characters, that is 15 - 12 = 3.
  EXPECT_EQ(shown.find("E2E Product"), shown.size() - 12) << shown;
  drive({"close"});
  ASSERT_EQ(answer("Are you sure", kIdYes).exit_code, 0);
  answer("did not complete", kIdOk);
  e2e::wait(p, 30);
}
