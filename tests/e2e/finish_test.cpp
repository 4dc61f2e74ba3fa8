// The end of a silent installation end to end: the uninstall data written into the installed
// uninstaller, the uninstall entry, the install folder in the folder registry and INI values,
// the author's INI, registry and file-patch entries, and a program of the moment after the
// installation; with a forced page block none of the system changes and no program.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "format/bytes.h"
#include "harness.h"
#include "sysconfig_records.h"

namespace fs = std::filesystem;

namespace {

const char kProduct[] = "QV E2E Finish";
const char kEntryKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QV E2E Finish";
const char kMachineEntryKey[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QV E2E Finish";
const char kFolderKey[] = "Software\\QvE2EFinish";
const char kEntriesKey[] = "Software\\QvE2EFinish\\Entries";
const mks::Compression kDeflate{mks::Method::Deflate, 9};

// The data of a text value through `wine reg query`, or "(none)".
std::string text_value(const std::string& key, const std::string& name) {
  e2e::RunResult r = e2e::run({"reg", "query", key, "/v", name});
  if (r.exit_code != 0) return "(none)";
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("    REG_SZ    ");
    if (at != std::string::npos) return line.substr(at + 14);
  }
  return "(none)";
}

mks::FileRecord file_record(mks::ArchiveWriter& w, const std::string& name, const mks::Bytes& contents) {
  mks::FileRecord r;
  r.strings = {name};
  r.file_size = (uint32_t)contents.size();
  r.checksum = mks::checksum(contents);
  mks::Bytes stored = mks::stored_contents(contents, kDeflate);
  r.data_position = (int32_t)w.add_file_data(stored);
  r.stored_size = (uint32_t)stored.size();
  return r;
}

struct FinishSetup {
  std::string dir, install, record_file, settings_ini, folder_ini;
  mks::Bytes program = {'M', 'Z', 'u', 'n', 'i', 'n', 's', 't'};
  mks::Bytes uninstall_block;
  uint16_t extra_flags = 0;

  explicit FinishSetup(const std::string& name) : dir(e2e::fresh_dir(name)) {
    install = e2e::windows_path(dir) + "\\app";
    record_file = e2e::windows_path(dir) + "\\record.txt";
    settings_ini = e2e::windows_path(dir) + "\\settings.ini";
    folder_ini = e2e::windows_path(dir) + "\\folder.ini";
    uninstall_block = mks::uninstall_registry_keys({{0x80000002u, std::string(kEntryKey).substr(5)},
                                                    {0x80000001u, std::string(kEntryKey).substr(5)}});
    mks::Bytes settings = mks::uninstall_settings();
    uninstall_block.insert(uninstall_block.end(), settings.begin(), settings.end());
    clean();
  }
  ~FinishSetup() { clean(); }
  void clean() {
    e2e::reg_delete_key(kEntryKey);
    e2e::reg_delete_key(kMachineEntryKey);
    e2e::reg_delete_key(std::string("HKCU\\") + kFolderKey);
  }
  std::string host(const std::string& relative) const { return dir + "/app/" + relative; }

  // A silent setup: the uninstaller first, two files, the run recorder run after the
  // installation, the folder values, one entry of each kind and the uninstall records.
  e2e::RunResult run(bool forced_page) {
    mks::ArchiveWriter w;
    w.add_header(e2e::minimal_header(e2e::kSilent), kDeflate);
    w.add_block(fmt::BLK_UNINSTALLER, mks::uninstaller_image(program), kDeflate);
    if (forced_page) w.add_forced_page(fmt::kNoForcedPage, 0);
    mks::DataSetRecord d = e2e::minimal_data_set();
    d.product_name = kProduct;
    d.default_folder = install;
    d.flags = fmt::DSF_UNINSTALL_KEY | fmt::DSF_WRITE_FOLDER_REGISTRY | fmt::DSF_WRITE_FOLDER_INI | extra_flags;
    d.folder_root = 1;
    d.folder_key = kFolderKey;
    d.folder_value = "InstallDir";
    d.folder_ini_file = folder_ini;
    d.folder_ini_section = "Setup";
    d.folder_ini_key = "Folder";
    w.add_data_set(d, kDeflate);

    mks::FileRecord uninstaller;
    uninstaller.kind = fmt::FK_UNINSTALLER;
    uninstaller.strings = {"uninst.exe"};
    mks::Bytes empty = mks::stored_contents({}, kDeflate);
    uninstaller.data_position = (int32_t)w.add_file_data(empty);
    uninstaller.stored_size = (uint32_t)empty.size();
    mks::FileRecord app = file_record(w, "app.txt", {'a', 'p', 'p', '\r', '\n'});
    mks::FileRecord guide = file_record(w, "Help\\guide.txt", {'h', 'e', 'l', 'p'});
    mks::FileRecord recorder = file_record(w, "bin\\recorder.exe", mks::read_file(e2e::tool("run_recorder.exe")));
    recorder.flags = fmt::WV_ALL | (1u << fmt::FF_RUN_MOMENT_SHIFT) | fmt::FF_WAIT;
    recorder.strings = {"bin\\recorder.exe", "", "", "", "", "", "", "", "after"};
    w.add_file_list({uninstaller, app, guide, recorder}, kDeflate);

    mks::RegistryEntryRecord where;
    where.root_index = fmt::RR_CURRENT_USER;
    where.key = kEntriesKey;
    where.name = "Where";
    where.data = "#InstallDir#";
    mks::add_registry_entries(w, {where});
    mks::IniEntryRecord setting;
    setting.file = settings_ini;
    setting.section = "Main";
    setting.key = "Folder";
    setting.value = "#InstallDir#";
    mks::add_ini_entries(w, {setting});
    mks::FilePatchRecord patch;
    patch.flags = fmt::FPF_APPEND;
    patch.file = "app.txt";
    patch.text = "patched";
    mks::add_file_patches(w, {patch});
    w.add_block(fmt::BLK_UNINSTALL_DATA, uninstall_block, kDeflate);

    std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
    return e2e::run({setup}, 120, {"RUN_RECORD=" + record_file});
  }

  // The uninstall data after the program: the file block of the three installed files, the
  // uninstall records, the end head with flags 2.
  mks::Bytes expected_uninstaller(int installations = 1) const {
    mks::Bytes entries;
    for (auto [folder, name] : {std::pair<const char*, const char*>{".", "app.txt"}, {".\\Help", "guide.txt"},
                                {".\\bin", "recorder.exe"}}) {
      mks::put_uninstall_string(entries, folder);
      mks::put_uninstall_string(entries, name);
      entries.push_back(0);
    }
    mks::Bytes body = {3, 0, 0, 0};
    body.insert(body.end(), entries.begin(), entries.end());
    mks::Bytes data = program;
    mks::Bytes block = mks::uninstall_record(fmt::UB_FILES, body);
    for (int i = 0; i < installations; i++) {
      data.insert(data.end(), block.begin(), block.end());
      data.insert(data.end(), uninstall_block.begin(), uninstall_block.end());
    }
    mks::Bytes end_head = {0x7F, 0x7F, 0x02, 0, 0, 0, 0, 0};
    data.insert(data.end(), end_head.begin(), end_head.end());
    return data;
  }
};

}  // namespace

TEST(FinishE2E, SilentInstallationWritesUninstallDataEntryFolderValuesAndRunsMomentOne) {
  FinishSetup s("finish_full");
  e2e::RunResult r = s.run(false);
  ASSERT_EQ(r.exit_code, 0) << r.output;

  EXPECT_EQ(mks::read_file(s.host("uninst.exe")), s.expected_uninstaller());
  // Wine reports the NT line: the entry goes to the current user.
  EXPECT_EQ(text_value(kEntryKey, "DisplayName"), kProduct);
  EXPECT_EQ(text_value(kEntryKey, "UninstallString"), s.install + "\\uninst.exe");
  EXPECT_EQ(text_value(std::string("HKCU\\") + kFolderKey, "InstallDir"), s.install);
  EXPECT_NE(e2e::read_text_file(e2e::host_path(s.folder_ini)).find("Folder=" + s.install + "\r\n"), std::string::npos);

  EXPECT_EQ(text_value(std::string("HKCU\\") + kEntriesKey, "Where"), s.install);
  EXPECT_NE(e2e::read_text_file(e2e::host_path(s.settings_ini)).find("Folder=" + s.install), std::string::npos);
  EXPECT_EQ(e2e::read_text_file(s.host("app.txt")), "app\r\npatched");
  EXPECT_EQ(e2e::read_text_file(s.dir + "/record.txt"), "args=after|cwd=" + s.install + "\\bin\n");
}

// With block 0x143b the uninstall data and entry are still made, but no folder value, INI,
// registry or patch entry and no program.
TEST(FinishE2E, ForcedPageMakesNoSystemChangesAndRunsNothing) {
  FinishSetup s("finish_forced");
  e2e::RunResult r = s.run(true);
  ASSERT_EQ(r.exit_code, 0) << r.output;

  ASSERT_TRUE(fs::exists(s.host("app.txt")));
  EXPECT_EQ(mks::read_file(s.host("uninst.exe")), s.expected_uninstaller());
  EXPECT_EQ(text_value(kEntryKey, "DisplayName"), kProduct);
  EXPECT_FALSE(e2e::reg_key_exists(std::string("HKCU\\") + kFolderKey));
  EXPECT_FALSE(fs::exists(e2e::host_path(s.folder_ini)));
  EXPECT_FALSE(fs::exists(e2e::host_path(s.settings_ini)));
  EXPECT_EQ(e2e::read_text_file(s.host("app.txt")), "app\r\n");
  EXPECT_FALSE(fs::exists(s.dir + "/record.txt"));
}

// A shared uninstaller (data-set flag 0x10) that carries the data of the first installation is
// kept by the second one and extended in place: both installations' blocks, one end head.
TEST(FinishE2E, SharedUninstallerCollectsTheDataOfEachInstallation) {
  FinishSetup s("finish_shared");
  s.extra_flags = fmt::DSF_SHARED_UNINSTALLER;
  ASSERT_EQ(s.run(false).exit_code, 0);
  ASSERT_EQ(mks::read_file(s.host("uninst.exe")), s.expected_uninstaller(1));
  e2e::RunResult r = s.run(false);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(mks::read_file(s.host("uninst.exe")), s.expected_uninstaller(2));
}
