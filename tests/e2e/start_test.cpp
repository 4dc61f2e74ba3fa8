// The setup program from its start to a fully read archive, run for real under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "harness.h"

namespace fs = std::filesystem;
using e2e::kSilent;
using e2e::kWizard;

namespace {

// A copy of a setup file cut short by some bytes.
std::string cut_copy(const std::string& setup, const std::string& name, size_t cut) {
  mks::Bytes b = mks::read_file(setup);
  b.resize(b.size() - cut);
  std::string path = fs::path(setup).parent_path().string() + "/" + name;
  mks::write_file(path, b);
  return path;
}

// Leaving the wizard early shows the note 7/15 of the minimal data set: pressed away here.
void answer_exit_note() { e2e::driver({"answer", "20000", "did not complete"}); }

// Waits until the program shows its main window, then closes it and waits for the exit.
e2e::RunResult close_when_shown(e2e::Process& p) {
  EXPECT_EQ(e2e::driver({"wait", "VandelClass", "20000"}).exit_code, 0) << "no main window";
  e2e::driver({"close", "VandelClass"});
  answer_exit_note();
  return e2e::wait(p, 30);
}

}  // namespace

TEST(Start, CompleteSilentArchiveExitsZeroAndTruncatedOneMinusOne) {
  auto dir = e2e::fresh_dir("complete");
  mks::ArchiveWriter w = e2e::minimal_archive(kSilent);
  w.add_file_data(mks::stored_contents(mks::Bytes(1000, 'x'), {mks::Method::Deflate, 9}));
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  EXPECT_EQ(e2e::run({setup}).exit_code, 0);
  // Cut into the file data area (incomplete) and into the blocks (unreadable): both -1.
  EXPECT_EQ(e2e::run({cut_copy(setup, "cut_data.exe", 3)}).exit_code, e2e::kExitArchiveBad);
  EXPECT_EQ(e2e::run({cut_copy(setup, "cut_blocks.exe", 60)}).exit_code, e2e::kExitArchiveBad);
}

TEST(Start, IncompleteArchiveShowsInvalidDataMessageUnlessSilent) {
  auto dir = e2e::fresh_dir("incomplete_message");
  mks::ArchiveWriter w = e2e::minimal_archive(kWizard);
  w.add_file_data(mks::stored_contents(mks::Bytes(500, 'y'), {mks::Method::Deflate, 9}));
  std::string setup = cut_copy(e2e::write_setup_file(dir, "full.exe", w), "setup.exe", 10);

  e2e::Process p = e2e::start({setup});
  e2e::RunResult box = e2e::driver({"msgbox", "20000"});
  EXPECT_EQ(box.exit_code, 0) << "no message box";
  EXPECT_NE(box.output.find("caption E2E Setup"), std::string::npos) << box.output;
  EXPECT_NE(box.output.find("This file contains invalid data."), std::string::npos) << box.output;
  EXPECT_EQ(e2e::wait(p, 30).exit_code, e2e::kExitArchiveBad);
}

TEST(Start, MarkerIsFoundAtTheUsualPlaceButNotBeyondTheSearchWindow) {
  auto dir = e2e::fresh_dir("marker");
  struct Case {
    uint32_t offset;
    int exit_code;
  } cases[] = {
      {0x30000, 0},
      {fmt::kSearchWindowStart + fmt::kSearchWindowSize - fmt::kMarkerSize, 0},  // last place
      {200000, e2e::kExitArchiveBad},
      {0x40000, e2e::kExitArchiveBad},
  };
  for (const Case& c : cases) {
    std::string name = "setup_" + std::to_string(c.offset) + ".exe";
    std::string setup = e2e::write_setup_file(dir, name, e2e::minimal_archive(kSilent), c.offset);
    EXPECT_EQ(e2e::run({setup}).exit_code, c.exit_code) << "marker at " << c.offset;
  }
}

TEST(Start, SecondStartOfTheSameFileDefersToTheFirstButAnotherSetupStarts) {
  auto dir = e2e::fresh_dir("single_instance");
  std::string a = e2e::write_setup_file(dir, "a.exe", e2e::minimal_archive(kWizard));
  std::string b = e2e::write_setup_file(dir, "b.exe", e2e::minimal_archive(kWizard));

  e2e::Process first = e2e::start({a});
  ASSERT_EQ(e2e::driver({"wait", "VandelClass", "20000"}).exit_code, 0);
  e2e::RunResult second = e2e::run({a}, 30);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(e2e::driver({"count", "VandelClass"}).output, "1\n") << "the second start showed a window";
  EXPECT_TRUE(e2e::is_running(first));

  e2e::Process other = e2e::start({b});
  bool two = false;
  for (int i = 0; i < 200 && !two; i++) {
    two = e2e::driver({"count", "VandelClass"}).output == "2\n";
    if (!two) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(two) << "a different setup file did not start";
  e2e::driver({"close", "VandelClass"});
  answer_exit_note();
  answer_exit_note();
  EXPECT_EQ(e2e::wait(first, 30).exit_code, 0);
  EXPECT_EQ(e2e::wait(other, 30).exit_code, 0);
}

TEST(Start, AutorunTestEndsQuietlyWhenTheProductKeyExists) {
  auto dir = e2e::fresh_dir("autorun");
  const std::string key = "HKLM\\Software\\E2E Autorun Product";
  mks::ArchiveWriter w;
  mks::SetupHeader h = e2e::minimal_header(kWizard);
  h.autorun_root = 0x80000002;  // HKEY_LOCAL_MACHINE
  h.autorun_key = "Software\\E2E Autorun Product";
  w.add_header(h);
  w.add_data_set(e2e::minimal_data_set());
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  ASSERT_TRUE(e2e::reg_add_key(key));
  e2e::RunResult present = e2e::run({setup, "/A"}, 30);
  EXPECT_EQ(present.exit_code, 0);
  EXPECT_FALSE(present.timed_out) << "it showed a window and waited";

  ASSERT_TRUE(e2e::reg_delete_key(key));
  e2e::Process absent = e2e::start({setup, "/A"});
  EXPECT_EQ(close_when_shown(absent).exit_code, 0);
}

TEST(Start, CommandLineOptionsChangeTheRun) {
  auto dir = e2e::fresh_dir("options dir");
  std::string silent = e2e::write_setup_file(dir, "silent setup.exe", e2e::minimal_archive(kSilent));
  auto plain_dir = e2e::fresh_dir("options");
  std::string plain = e2e::write_setup_file(plain_dir, "silent.exe", e2e::minimal_archive(kSilent));
  // A program without an archive: it reads the one /S names.
  std::string bare = plain_dir + "/bare.exe";
  mks::write_file(bare, e2e::stub());
  std::string quoted = "\"" + e2e::windows_path(silent) + "\"";

  struct Case {
    const char* what;
    std::string command_line;
    int exit_code;
  } cases[] = {
      {"no archive of its own", "", e2e::kExitArchiveBad},
      {"quoted path with spaces", "/S" + quoted, 0},
      {"lower case, spaces before the path", "-s   " + quoted, 0},
      {"unquoted path ends at the space", "/S" + e2e::windows_path(plain) + " trailing words", 0},
      {"unquoted path cut at a space", "/S" + e2e::windows_path(silent), e2e::kExitArchiveBad},
      {"S without a path", "/S", e2e::kExitArchiveBad},
      {"S at the end of another option's word", "/A/S" + quoted, 0},
  };
  for (const Case& c : cases) {
    e2e::RunResult r = e2e::run_raw(bare, c.command_line, 30);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << c.command_line << r.output;
  }

  // V shows the wizard of a silent setup; after a plain word it is not seen.
  e2e::Process visible = e2e::start_raw(silent, "/v");
  EXPECT_EQ(close_when_shown(visible).exit_code, 0);
  e2e::RunResult stopped = e2e::run_raw(silent, "/A word /V", 30);
  EXPECT_EQ(stopped.exit_code, 0);
  EXPECT_FALSE(stopped.timed_out) << "/V after a plain word was read";
}

TEST(Start, TheProgramImageHoldsNoMarkerOfItsOwn) {
  // The reader scans the program's own file: the marker's six bytes must not stand together in
  // the image, or the search stops inside the program instead of at the archive.
  mks::Bytes s = e2e::stub();
  const std::string marker = std::string(fmt::kMarkerHead) + fmt::kMarkerTail;
  EXPECT_EQ(std::search(s.begin(), s.end(), marker.begin(), marker.end()), s.end());
  EXPECT_LT(s.size(), 196608u) << "the archive's usual place is 0x30000";
}
