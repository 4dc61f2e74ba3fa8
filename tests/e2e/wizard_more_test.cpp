// More of the wizard walked as a user would: the directory page's target scan (not enough
// space, a file that must not be in use) and a copy failure reported on the end page with the
// system's text for the error.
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

// A setup in dir with the default layouts, installing into folder (a Windows path); adjust
// changes the data set and the file record before they are written.
std::string make_setup(const std::string& dir, const std::string& folder, const std::vector<uint8_t>& sequence,
                       void (*adjust)(mks::DataSetRecord&, mks::FileRecord&)) {
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  e2e::default_layouts_with_titles(header);
  mks::DataSetRecord data_set = wizard_data_set(folder);
  if (!sequence.empty()) data_set.page_sequence = sequence;
  mks::ArchiveWriter writer;
  mks::FileRecord file = stored_file(writer, "readme.txt");
  adjust(data_set, file);
  writer.add_header(header, {mks::Method::Deflate, 9});
  writer.add_data_set(data_set, {mks::Method::Deflate, 9});
  writer.add_file_list({file});
  return e2e::write_setup_file(dir, "setup.exe", writer);
}

// Leaves a setup that is still running through Exit (answering its questions), or ends it.
struct EndWhenDone {
  e2e::Process& p;
  ~EndWhenDone() {
    if (!e2e::is_running(p)) return;
    press("2");
    answer("Are you sure", kIdYes);
    answer("did not complete", kIdOk);
    e2e::wait(p, 20);
  }
};

// A small drive S: of the Wine prefix: a 2 MB memory file system mounted for the test.
struct SmallDrive {
  std::string mount_point, link;
  bool ready = false;
  SmallDrive() {
    mount_point = "/tmp/e2e-small-drive";
    link = e2e::prefix_dir() + "/dosdevices/s:";
    fs::create_directories(mount_point);
    std::string mount = "mount -t tmpfs -o size=2m tmpfs " + mount_point + " >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0) return;
    std::error_code ec;
    fs::remove(link, ec);
    fs::create_directory_symlink(mount_point, link, ec);
    ready = !ec;
  }
  ~SmallDrive() {
    std::error_code ec;
    fs::remove(link, ec);
    std::string umount = "umount " + mount_point + " >/dev/null 2>&1";
    (void)std::system(umount.c_str());
  }
};

// A program that holds host (a Windows file) open while it runs; waits until it has it.
struct Holder {
  e2e::Process process;
  std::string path;
  explicit Holder(const std::string& host) : path(host) {
    fs::remove(host + ".held");
    process = e2e::start({e2e::tool("holdfile.exe"), e2e::windows_path(host), "60"});
    for (int i = 0; i < 200 && !fs::exists(host + ".held"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(host + ".held")) << "the file was not taken";
  }
  ~Holder() {
    if (process.pid <= 0) return;
    mks::write_file(path + ".release", {});
    e2e::wait(process, 30);
    fs::remove(path + ".release");
  }
};

}  // namespace

TEST(WizardMore, NotEnoughSpaceAsksAndNoStaysOnTheDirectoryPage) {
  SmallDrive drive_s;
  if (!drive_s.ready) GTEST_SKIP() << "cannot mount a small file system here";
  fs::create_directories(drive_s.mount_point + "/target");
  std::string dir = e2e::fresh_dir("wizard_more_space");
  // Far more than the drive holds, a whole number of clusters; the estimate counts it in full.
  std::string setup = make_setup(dir, "S:\\target", {}, [](mks::DataSetRecord& d, mks::FileRecord& f) {
    d.flags |= fmt::DSF_SPACE_IGNORES_EXISTING;
    f.file_size = 0xFFFFF000u;
  });
  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Destination Directory"));
  EXPECT_EQ(text_of("1004"), "S:\\target");
  ASSERT_TRUE(press("1"));
  EXPECT_EQ(answer("not enough disk space in the target directory. Do you want to try anyway?", kIdNo).exit_code, 0)
      << "no question about the space";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(e2e::is_running(p));
  EXPECT_EQ(text_of("1046"), "Destination Directory") << "No must stay on the page";
}

TEST(WizardMore, FileThatMustNotBeInUseIsNamedAndTheDirectoryPageStays) {
  std::string dir = e2e::fresh_dir("wizard_more_in_use");
  std::string folder_host = dir + "/target";
  fs::create_directories(folder_host);
  mks::write_file(folder_host + "/readme.txt", mks::Bytes(10, 'b'));
  std::string folder = e2e::windows_path(folder_host);
  std::string setup = make_setup(dir, folder, {}, [](mks::DataSetRecord&, mks::FileRecord& f) {
    f.flags2 = fmt::FF2_IN_USE_REFUSE;
  });
  Holder hold(folder_host + "/readme.txt");
  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_TRUE(on_page("Destination Directory"));
  ASSERT_TRUE(press("1"));
  e2e::RunResult box = answer("The following file is in use:", kIdOk);
  ASSERT_EQ(box.exit_code, 0) << "no in-use message";
  EXPECT_NE(box.output.find("The following file is in use: " + folder + "\\readme.txt"), std::string::npos)
      << box.output;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(e2e::is_running(p));
  EXPECT_EQ(text_of("1046"), "Destination Directory") << "the page must stay";
  EXPECT_EQ(mks::read_file(folder_host + "/readme.txt"), mks::Bytes(10, 'b')) << "nothing was installed";
}

TEST(WizardMore, CopyFailureShowsTheSystemTextOnTheEndPage) {
  std::string dir = e2e::fresh_dir("wizard_more_copy");
  std::string folder = e2e::windows_path(dir + "/target");
  std::string setup = make_setup(dir, folder, {fmt::PAGE_WELCOME, fmt::PAGE_PROGRESS, fmt::PAGE_END},
                                 [](mks::DataSetRecord&, mks::FileRecord& f) {
                                   f.flags |= fmt::FF_FROM_SETUP_FOLDER;
                                   f.strings = {"missing.dat"};
                                 });
  e2e::Process p = e2e::start({setup});
  EndWhenDone end_p{p};
  ASSERT_TRUE(on_page("Welcome"));
  ASSERT_TRUE(press("1"));
  ASSERT_EQ(answer("doesn't exist", kIdYes).exit_code, 0) << "no question to create the folder";
  ASSERT_TRUE(on_page("Installation Complete"));
  // The copy of a missing source fails with ERROR_FILE_NOT_FOUND; its system text follows the name.
  std::string text = text_of("1000");
  EXPECT_EQ(text.rfind("The installation did not complete: missing.dat: ", 0), 0u) << text;
  EXPECT_NE(text.find(": File not found."), std::string::npos) << "the system's text for the error: " << text;
  ASSERT_TRUE(press("2"));
  e2e::RunResult r = e2e::wait(p, 30);
  // The exit code is the error state (1000); the host sees the low byte of a Wine program's code.
  EXPECT_EQ(r.exit_code, 1000 & 0xFF) << "the exit code is the error state";
  EXPECT_FALSE(fs::exists(dir + "/target/missing.dat"));
}
