// The authoring tool end to end: the minimal example project built by mksetup and installed
// by the setup program under Wine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli.h"
#include "format/bytes.h"
#include "harness.h"

namespace fs = std::filesystem;

// Builds small projects by calling mksetup's command line inside the test process, runs the
// resulting setup.exe under Wine through the e2e harness, and compares what lands in the prefix
// with the source files. Each test works in a folder of its own from fresh_dir. All but the first
// write their setup.toml there and go through build_project, whose text result lets ASSERT_EQ stop
// a test before a setup that failed to build is run. Silent setups run to their end in one call,
// while the wizard test starts one and steers it page by page.
TEST(Tool, MinimalExampleInstallsSilently) {
  std::string dir = e2e::fresh_dir("tool_minimal");
  std::string setup = dir + "/setup.exe";
  std::ostringstream out, err;
  int code = mkt::run_cli({std::string(TOP_DIR) + "/examples/minimal/setup.toml", "-o", setup,
                           "--stub", STUB_EXE, "-q"},
                          "mksetup", out, err);
  ASSERT_EQ(code, 0) << err.str();

  std::string target = e2e::host_path("C:\\Program Files\\Minimal Example");
  // Files left by an earlier run would satisfy the comparisons below even if this setup installed
  // nothing.
  fs::remove_all(target);
  EXPECT_EQ(e2e::run({setup}).exit_code, 0);
  for (const char* name : {"readme.txt", "docs/changes.txt"}) {
    std::string installed = e2e::read_text_file(target + "/" + name);
    EXPECT_EQ(installed,
              e2e::read_text_file(std::string(TOP_DIR) + "/examples/minimal/files/" + name))
        << name;
    // Two empty strings compare equal, so the check above alone would not prove that there was any
    // content.
    EXPECT_FALSE(installed.empty()) << name;
  }
}

namespace {

// Builds dir/setup.toml into dir/setup.exe with the real stub: "" or mksetup's messages.
std::string build_project(const std::string& dir) {
  std::ostringstream out, err;
  int code = mkt::run_cli({dir + "/setup.toml", "-o", dir + "/setup.exe", "--stub", STUB_EXE, "-q"},
                          "mksetup", out, err);
  // The exit code is part of the text, so a failure that printed no message still differs from "".
  return code == 0 ? "" : "exit " + std::to_string(code) + ": " + err.str();
}

// Strips the line ends after the driver's output so that callers can compare exact control texts.
// The driver's exit code is not looked at: a failed call shows up only as a text that differs.
std::string text_of(const std::string& id) {
  std::string out = e2e::wizard({"text", id}).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

// A project of a few lines gives the standard wizard with its default texts, and installs.
TEST(Tool, FewLinesGiveTheStandardWizardWithItsDefaultTexts) {
  std::string dir = e2e::fresh_dir("tool_wizard");
  std::string target = dir + "/target";
  fs::create_directories(dir + "/files");
  { std::ofstream(dir + "/files/readme.txt") << "installed by the wizard\n"; }
  std::string folder = e2e::windows_path(target);
  std::string escaped;
  // TOML reads a backslash in a quoted string as an escape, so each one is doubled: C:\e2e is
  // written as C:\\e2e. The plain form stays in folder for the comparison with the page.
  for (char c : folder) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  { std::ofstream(dir + "/setup.toml") << "title = \"Wizard Tool Setup\"\nproduct = \"Wizard Tool\"\n"
                                          "default_folder = \"" << escaped << "\"\nsource = \"files\"\n"
                                          "[[files]]\nsource = \".\"\n"; }
  ASSERT_EQ(build_project(dir), "");

  // start returns while the setup is still running, which lets the test press its buttons; wait at
  // the end collects the exit code.
  e2e::Process p = e2e::start({dir + "/setup.exe"});
  ASSERT_TRUE(e2e::on_page("Welcome to the setup of Wizard Tool", "1000")) << "the welcome page's heading";
  ASSERT_EQ(e2e::wizard({"press", "1"}).exit_code, 0);
  ASSERT_TRUE(e2e::on_page("Destination Folder"));
  EXPECT_EQ(text_of("1004"), folder);
  EXPECT_EQ(text_of("1017"), "Disk space needed:");
  // The project's only file holds 24 bytes, so this also checks that a tiny size is not shown as 0
  // MB.
  EXPECT_EQ(text_of("1016"), "1 MB");
  ASSERT_EQ(e2e::wizard({"press", "1"}).exit_code, 0);
  // The test created only dir/files, so the target folder is missing and the setup has to ask; 6
  // is the Windows id of the Yes button.
  EXPECT_EQ(e2e::driver({"answer", "15000", "does not exist", "6"}).exit_code, 0)
      << "no question to create the folder";
  ASSERT_TRUE(e2e::on_page("Ready to Install"));
  EXPECT_EQ(text_of("1"), "&Start");
  ASSERT_EQ(e2e::wizard({"press", "1"}).exit_code, 0);
  ASSERT_TRUE(e2e::on_page("Completing the setup of Wizard Tool", "1000"));
  // Read while the last page is still open: the file must be complete before the user closes the
  // wizard.
  EXPECT_EQ(e2e::read_text_file(target + "/readme.txt"), "installed by the wizard\n");
  ASSERT_EQ(e2e::wizard({"press", "2"}).exit_code, 0);
  EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);
}

// The uninstaller image named in a project is installed whole: the uninstall data the setup
// adds starts right after the program's last byte and ends with the marked end head.
TEST(Tool, InstalledUninstallerHoldsTheWholeImageBeforeItsData) {
  std::string dir = e2e::fresh_dir("tool_uninstaller_image");
  std::string target = dir + "/target";
  fs::create_directories(dir + "/files");
  { std::ofstream(dir + "/files/readme.txt") << "readme\n"; }
  std::string image;
  // The letters A to W repeat every 23 bytes, so data shifted by a block size such as 512, which
  // is no multiple of 23, would not match.
  for (int i = 0; i < 3000; i++) image += static_cast<char>('A' + i % 23);
  image += "LASTBYTES";  // the 8 bytes the data must not overwrite, and one more
  { std::ofstream(dir + "/uninst.bin", std::ios::binary) << image; }
  std::string folder;
  for (char c : e2e::windows_path(target)) folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
  { std::ofstream(dir + "/setup.toml") << "silent = true\nproduct = \"Image Check\"\n"
                                          "uninstall_key = true\ndefault_folder = \"" << folder
                                       << "\"\nsource = \"files\"\n[uninstaller]\n"
                                          "image = \"uninst.bin\"\nname = \"uninst.exe\"\n"
                                          "[[files]]\nsource = \"readme.txt\"\n"; }
  ASSERT_EQ(build_project(dir), "");
  ASSERT_EQ(e2e::run({dir + "/setup.exe"}).exit_code, 0);
  // Done before the assertions below, so that a failing one does not leave the entry in the
  // prefix.
  e2e::run({"reg", "delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Image Check", "/f"});

  mks::Bytes installed = mks::read_file(target + "/uninst.exe");
  // Guards the reads below, which index the byte after the image and step back 8 bytes from the
  // end.
  ASSERT_GT(installed.size(), image.size() + 16);
  EXPECT_EQ(std::string(installed.begin(), installed.begin() + image.size()), image);
  // The image is 3009 bytes long, so the first block's id must stand at offset 3009, with no
  // padding to an even address.
  EXPECT_EQ(fmt::get_u16(&installed[image.size()]), fmt::UB_FILES);
  const uint8_t kEnd[] = {0x7F, 0x7F, 0x02, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(kEnd, kEnd + 8, installed.end() - 8));
}

// The test prefix keeps the user's profile folders inside it: a setup that puts files on the
// desktop and into the documents, and makes a desktop shortcut, changes nothing in the home of
// the machine running the tests.
TEST(Tool, ProfileFoldersOfTheTestPrefixLieInsideIt) {
  const fs::path users = fs::path(e2e::drive_c()) / "users";
  fs::path profile;
  for (const auto& e : fs::directory_iterator(users)) {
    for (const auto& f : fs::directory_iterator(e.path())) {
      std::error_code ec;
      if (!fs::is_symlink(f.path(), ec)) continue;
      // Resolves the link as far as the path exists, so a link to a missing folder is judged too
      // instead of raising an error.
      fs::path target = fs::weakly_canonical(f.path(), ec);
      // rfind with position 0 can match only at the start, which makes this a test for the prefix
      // directory's path as the beginning of the target.
      EXPECT_EQ(target.string().rfind(e2e::prefix_dir(), 0), 0u)
          << f.path() << " leads out of the prefix to " << target;
    }
    // Expects one user besides Public; with several, the last one the directory lists would be
    // used.
    if (e.path().filename() != "Public") profile = e.path();
  }
  // With an empty profile the paths below would be relative to the current directory.
  ASSERT_FALSE(profile.empty());
  std::string dir = e2e::fresh_dir("tool_profile");
  fs::create_directories(dir + "/files");
  // The process id keeps the names apart from files that may already be in the real home, where
  // their absence is checked.
  const std::string marker = "e2e-profile-" + std::to_string(::getpid());
  { std::ofstream(dir + "/files/" + marker + ".txt") << "stays inside the prefix\n"; }
  { std::ofstream(dir + "/setup.toml")
        << "silent = true\nproduct = \"Profile Probe\"\nsource = \"files\"\n"
           "default_folder = \"C:\\\\e2e\\\\tool_profile\\\\target\"\n"
           "[[files]]\nsource = \"" << marker << ".txt\"\nfolder = \"desktop\"\n"
           "shortcut = { desktop_name = \"" << marker << ".lnk\" }\n"
           "[[files]]\nsource = \"" << marker << ".txt\"\nname = \"" << marker << "-doc.txt\"\n"
           "folder = \"documents\"\n"; }
  ASSERT_EQ(build_project(dir), "");
  EXPECT_EQ(e2e::run({dir + "/setup.exe"}).exit_code, 0);
  for (const char* folder : {"Desktop", "Documents"}) {
    // is_directory follows links and would accept one leading outside, hence the separate check
    // that the folder is no link.
    EXPECT_FALSE(fs::is_symlink(profile / folder)) << folder;
    EXPECT_TRUE(fs::is_directory(profile / folder)) << folder;
  }
  EXPECT_TRUE(fs::exists(profile / "Desktop" / (marker + ".txt")));
  EXPECT_TRUE(fs::exists(profile / "Desktop" / (marker + ".lnk")));
  EXPECT_TRUE(fs::exists(profile / "Documents" / (marker + "-doc.txt")));
  if (const char* home = std::getenv("HOME"))
    for (const char* sub : {"", "Desktop/", "Documents/"})
      for (const std::string& name : {marker + ".txt", marker + ".lnk", marker + "-doc.txt"})
        EXPECT_FALSE(fs::exists(fs::path(home) / (sub + name))) << home << "/" << sub << name;
  // These folders lie outside the test's own one, so the files and the shortcut are removed here
  // by their common marker.
  for (const char* f : {"Desktop", "Documents"})
    for (const auto& e : fs::directory_iterator(profile / f))
      if (e.path().filename().string().rfind(marker, 0) == 0) fs::remove(e.path());
}

// Two data sets over three data volumes, the German one sharing a file that the English one
// lays out first: each installs completely when chosen by the user's language (the setup
// program opens volumes forward only).
TEST(Tool, DataSetsSharingFilesInstallFromThreeVolumes) {
  std::string dir = e2e::fresh_dir("tool_volumes");
  fs::create_directories(dir + "/files");
  // Repeatable bytes from a linear congruential generator that wraps at 32 bits. The low bits of
  // such a generator repeat quickly, so bits 16 to 23 are taken: seed 1 becomes 1103527590 and
  // gives the byte 0xC6.
  auto payload = [](uint32_t seed, size_t n) {
    std::string s(n, 0);
    for (char& c : s) seed = seed * 1103515245u + 12345u, c = static_cast<char>(seed >> 16);
    return s;
  };
  const char* names[] = {"shared.bin", "en1.bin", "en2.bin", "de1.bin"};
  // Four files of 3000 bytes, stored uncompressed, make 12000 bytes. That is more than the 4000 +
  // 5000 allowed for the first two volumes, so the data has to reach a third.
  for (uint32_t i = 0; i < 4; i++) { std::ofstream(dir + "/files/" + names[i], std::ios::binary) << payload(i + 1, 3000); }
  { std::ofstream(dir + "/setup.toml")
        << "silent = true\nsource = \"files\"\ncompression = \"stored\"\n"
           "[volumes]\nfirst_size = 4000\nsize = 5000\n"
           "[[data_set]]\nname = \"English\"\nlanguages = [0x409]\n"
           "default_folder = \"C:\\\\e2e\\\\tool_volumes\\\\en\"\n"
           "files = [{ source = \"shared.bin\" }, { source = \"en1.bin\" }, { source = \"en2.bin\" }]\n"
           "[[data_set]]\nname = \"Deutsch\"\nlanguages = [0x407]\n"
           "default_folder = \"C:\\\\e2e\\\\tool_volumes\\\\de\"\n"
           "files = [{ source = \"de1.bin\" }, { source = \"shared.bin\" }]\n"; }
  ASSERT_EQ(build_project(dir), "");
  for (const char* v : {"/setup.D01", "/setup.D02"}) EXPECT_TRUE(fs::exists(dir + v)) << v;
  struct Case {
    const char* locale;
    const char* folder;
    std::vector<const char*> files;
  };
  // The German set names shared.bin last although it is laid out first, so installing in list
  // order would mean going back to an earlier volume.
  const Case cases[] = {
      {"LC_ALL=de_DE.UTF-8", "/de/", {"de1.bin", "shared.bin"}},
      {"LC_ALL=en_US.UTF-8", "/en/", {"shared.bin", "en1.bin", "en2.bin"}},
  };
  // The locale decides the language Wine reports, and so the data set: 0x407 is German, 0x409 US
  // English.
  for (const Case& c : cases) {
    EXPECT_EQ(e2e::run({dir + "/setup.exe"}, 60, {c.locale}).exit_code, 0) << c.locale;
    // Compared inside EXPECT_TRUE so that a mismatch prints the locale and name, not 3000 binary
    // bytes.
    for (const char* f : c.files)
      EXPECT_TRUE(e2e::read_text_file(dir + c.folder + f) == e2e::read_text_file(dir + "/files/" + f))
          << c.locale << " " << f;
  }
  // The English run must install its own set only, without the file that just the German one
  // names.
  EXPECT_FALSE(fs::exists(dir + "/en/de1.bin"));
}
