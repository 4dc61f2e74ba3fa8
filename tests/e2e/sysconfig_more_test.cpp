// More of the system configuration end to end, each a silent setup run of the real stub: a
// document of moment 1 opened through its registered file type, a waited-for program deleted
// after it ends, and the removal of an earlier installation of another data set through its
// registered uninstaller.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const mks::Compression kDeflate{mks::Method::Deflate, 9};
const char kUninstallBase[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

mks::FileRecord file_record(mks::ArchiveWriter& w, const std::string& name, const mks::Bytes& contents,
                            uint32_t flags = fmt::WV_ALL) {
  mks::FileRecord r;
  r.strings = {name};
  r.flags = flags;
  r.file_size = (uint32_t)contents.size();
  r.checksum = mks::checksum(contents);
  mks::Bytes stored = mks::stored_contents(contents, kDeflate);
  r.data_position = (int32_t)w.add_file_data(stored);
  r.stored_size = (uint32_t)stored.size();
  return r;
}

mks::FileRecord uninstaller_record(mks::ArchiveWriter& w) {
  mks::FileRecord r = file_record(w, "uninst.exe", {});
  r.kind = fmt::FK_UNINSTALLER;
  return r;
}

mks::DataSetRecord data_set(const std::string& product, const std::string& folder) {
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.product_name = product;
  d.display_name = product;
  d.default_folder = folder;
  return d;
}

// The text of a file written by a program the setup did not wait for, once it is there.
std::string wait_for_text(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 10; i++) {
    std::string text = e2e::read_text_file(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// A file type of its own in HKEY_CLASSES_ROOT whose open command is the run recorder.
struct DocumentType {
  static constexpr const char* kExtensionKey = "HKCR\\.e2d";
  static constexpr const char* kTypeKey = "HKCR\\QvE2EDocument";
  DocumentType() {
    clean();
    std::string recorder = e2e::windows_path(e2e::tool("run_recorder.exe"));
    e2e::run({"reg", "add", kExtensionKey, "/ve", "/d", "QvE2EDocument", "/f"});
    e2e::run({"reg", "add", std::string(kTypeKey) + "\\shell\\open\\command", "/ve", "/d",
              "\"" + recorder + "\" \"%1\"", "/f"});
  }
  ~DocumentType() { clean(); }
  void clean() {
    e2e::reg_delete_key(kExtensionKey);
    e2e::reg_delete_key(kTypeKey);
  }
};

}  // namespace

// A document marked for moment 1 is opened with the program its file type names, which gets
// the installed document's path. The names are 8.3 names, so the short path is the same path.
TEST(SysconfigMore, DocumentOfMomentOneOpensThroughItsFileType) {
  DocumentType type;
  ASSERT_TRUE(e2e::reg_key_exists(std::string(DocumentType::kTypeKey) + "\\shell\\open\\command"));
  std::string dir = e2e::fresh_dir("scmdoc");
  std::string install = e2e::windows_path(dir) + "\\app";
  std::string record = e2e::windows_path(dir) + "\\record.txt";

  mks::ArchiveWriter w;
  w.add_header(e2e::minimal_header(e2e::kSilent), kDeflate);
  w.add_data_set(data_set("QV E2E Document", install), kDeflate);
  mks::FileRecord doc = file_record(w, "report.e2d", {'d', 'o', 'c'},
                                    fmt::WV_ALL | (1u << fmt::FF_RUN_MOMENT_SHIFT) | fmt::FF_OPEN_DOCUMENT);
  w.add_file_list({doc}, kDeflate);
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  e2e::RunResult r = e2e::run({setup}, 120, {"RUN_RECORD=" + record});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(fs::exists(dir + "/app/report.e2d"));
  std::string line = wait_for_text(dir + "/record.txt", 20);
  ASSERT_FALSE(line.empty()) << "the document's program did not run";
  EXPECT_NE(lower(line).find(lower(install + "\\report.e2d")), std::string::npos) << line;
}

// Bits 28 and 29: the program is waited for (its slow record is there when the setup ends)
// and its file is deleted once it has ended; the file beside it stays.
TEST(SysconfigMore, WaitedForProgramRunsAndIsDeletedAfterwards) {
  std::string dir = e2e::fresh_dir("sysconfig_more_delete");
  std::string install = e2e::windows_path(dir) + "\\app";
  std::string record = e2e::windows_path(dir) + "\\record.txt";

  mks::ArchiveWriter w;
  w.add_header(e2e::minimal_header(e2e::kSilent), kDeflate);
  w.add_data_set(data_set("QV E2E Delete", install), kDeflate);
  mks::FileRecord keep = file_record(w, "keep.txt", {'k'});
  mks::FileRecord program = file_record(w, "bin\\once.exe", mks::read_file(e2e::tool("run_recorder.exe")),
                                        fmt::WV_ALL | (1u << fmt::FF_RUN_MOMENT_SHIFT) | fmt::FF_WAIT |
                                            fmt::FF_DELETE_AFTER_RUN);
  program.strings = {"bin\\once.exe", "", "", "", "", "", "", "", "slow #InstallDir#"};
  w.add_file_list({keep, program}, kDeflate);
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  e2e::RunResult r = e2e::run({setup}, 120, {"RUN_RECORD=" + record});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(e2e::read_text_file(dir + "/record.txt"), "args=slow " + install + "|cwd=" + install + "\\bin\n");
  EXPECT_FALSE(fs::exists(dir + "/app/bin/once.exe"));
  EXPECT_TRUE(fs::exists(dir + "/app/keep.txt"));
}

// With header flag 0x1 the other data set's registered uninstaller is run with /X in its own
// folder, waited for and deleted. The current data set's own registered uninstaller is left
// alone, and so is a data set whose file list does not start with its uninstaller.
TEST(SysconfigMore, PreviousInstallationOfTheOtherDataSetIsRemoved) {
  const std::string products[] = {"QV E2E Current", "QV E2E Previous", "QV E2E NoUninstaller"};
  auto entry = [&](const std::string& product) { return std::string("HKCU\\") + kUninstallBase + product; };
  auto clean = [&] {
    for (const std::string& p : products) {
      e2e::reg_delete_key(entry(p));
      e2e::reg_delete_key(std::string("HKLM\\") + kUninstallBase + p);
    }
  };
  clean();
  std::string dir = e2e::fresh_dir("sysconfig_more_previous");
  std::string record = e2e::windows_path(dir) + "\\record.txt";
  // An uninstaller program for each data set, registered under the current user.
  for (const char* folder : {"current", "previous", "none"}) {
    fs::create_directories(dir + "/" + folder);
    fs::copy_file(e2e::tool("run_recorder.exe"), dir + "/" + folder + "/uninst.exe");
  }
  const char* folders[] = {"current", "previous", "none"};
  for (int i = 0; i < 3; i++) {
    std::string path = e2e::windows_path(dir) + "\\" + folders[i] + "\\uninst.exe";
    ASSERT_EQ(e2e::run({"reg", "add", entry(products[i]), "/v", "UninstallString", "/d", path, "/f"}).exit_code, 0);
  }

  mks::ArchiveWriter w;
  mks::SetupHeader header = e2e::minimal_header(e2e::kSilent);
  header.flags |= fmt::HF_REMOVE_PREVIOUS;
  w.add_header(header, kDeflate);
  std::string install = e2e::windows_path(dir) + "\\app";
  w.add_data_set(data_set(products[0], install), kDeflate);
  w.add_file_list({uninstaller_record(w), file_record(w, "app.txt", {'a'})}, kDeflate);
  w.add_data_set(data_set(products[1], install), kDeflate);
  w.add_file_list({uninstaller_record(w), file_record(w, "old.txt", {'o'})}, kDeflate);
  w.add_data_set(data_set(products[2], install), kDeflate);
  w.add_file_list({file_record(w, "other.txt", {'x'}), uninstaller_record(w)}, kDeflate);
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  e2e::RunResult r = e2e::run({setup}, 120, {"RUN_RECORD=" + record});
  clean();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(e2e::read_text_file(dir + "/record.txt"),
            "args=/X|cwd=" + e2e::windows_path(dir) + "\\previous\n");
  EXPECT_FALSE(fs::exists(dir + "/previous/uninst.exe"));
  EXPECT_TRUE(fs::exists(dir + "/current/uninst.exe"));
  EXPECT_TRUE(fs::exists(dir + "/none/uninst.exe"));
  EXPECT_TRUE(fs::exists(dir + "/app/app.txt"));
}
