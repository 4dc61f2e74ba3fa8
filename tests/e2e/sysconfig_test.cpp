// System configuration end to end: registry and INI entries, file patches, shortcuts and the
// programs of moment 1 applied by the setup program's own code (the sysconfig_probe tool) to
// setup files built with the writer, read back through `wine reg`, the files of the prefix and
// the shell link object; and the relaunch of a setup started from a CD-ROM drive.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>
#include <cstdio>

#include "format/bytes.h"
#include "harness.h"
#include "sysconfig_records.h"

namespace fs = std::filesystem;

namespace {

// Root of the keys the registry test makes. It is deleted before and after the test, so values
// left by an earlier run cannot satisfy a check. The archive records spell the same path without
// HKCU, because there the hive is given by root_index.
const char kBase[] = "HKCU\\Software\\QvE2ESysconfig";

// The type and data columns of `wine reg query <key> /v <name>` (name "" = the default value).
struct RegValue {
  // Stays false when the key or value is missing. Type and data are empty then, so a test that
  // must tell a missing value from an empty one has to look at this field.
  bool found = false;
  std::string type, data;
};

// Runs the query and takes the first value line of its output. For "    Count    REG_DWORD
// 0x2a" the search stops at the four spaces before REG_, rest becomes "REG_DWORD    0x2a", and the
// next gap of four spaces, at 9, splits it into the type and the data.
RegValue reg_value(const std::string& key, const std::string& name) {
  std::vector<std::string> args = {"reg", "query", key};
  if (name.empty()) {
    args.push_back("/ve");
  } else {
    args.push_back("/v");
    args.push_back(name);
  }
  e2e::RunResult r = e2e::run(args);
  RegValue v;
  if (r.exit_code != 0) return v;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t type_at = line.find("    REG_");
    // Value lines are indented by four spaces; this passes over the heading line with the key's
    // name and blank lines.
    if (type_at == std::string::npos || line.compare(0, 4, "    ") != 0) continue;
    std::string rest = line.substr(type_at + 4);
    size_t gap = rest.find("    ");
    v.found = true;
    v.type = rest.substr(0, gap);
    // Only the first gap splits the text, so runs of spaces inside the data are kept. Without a
    // gap the value has no data.
    v.data = gap == std::string::npos ? "" : rest.substr(gap + 4);
    break;
  }
  return v;
}

// Builds one registry record. The key is given without its hive, which comes from root and is the
// current user unless the caller names another.
mks::RegistryEntryRecord reg(uint8_t flags, const std::string& key, const std::string& name, const std::string& data,
                             uint32_t root = fmt::RR_CURRENT_USER) {
  mks::RegistryEntryRecord e;
  e.root_index = root;
  e.flags = flags;
  e.key = key;
  e.name = name;
  e.data = data;
  return e;
}

// Writes through the host's file system, making missing parent folders first. Binary mode keeps
// line breaks exactly as given, which the patch tests compare byte for byte.
void write_host_file(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Runs the probe tool with a limit of 60. The arguments are the setup file, the installation
// folder and then the steps to carry out, such as "registry" or "run:1"; env holds NAME=value
// strings.
e2e::RunResult probe(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {e2e::tool("sysconfig_probe.exe")};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::run(all, 60, env);
}

std::string lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

}  // namespace

// Prepares keys that the entries must keep, change or delete, lets the probe apply only the
// registry step, and reads the results back with reg_value. The preparation is asserted, since a
// deletion check would pass without proof if the value had never existed.
TEST(SysconfigE2E, RegistryEntriesOfEveryKindLand) {
  e2e::reg_delete_key(kBase);
  // Tree gets nested subkeys because the Windows call RegDeleteKey refuses a key that still has
  // some; the deletion has to work through them.
  ASSERT_TRUE(e2e::reg_add_key(std::string(kBase) + "\\Tree\\A\\B"));
  ASSERT_TRUE(e2e::reg_add_key(std::string(kBase) + "\\Tree\\C"));
  ASSERT_TRUE(e2e::run({"reg", "add", std::string(kBase) + "\\Keep", "/v", "Old", "/d", "abc", "/f"}).exit_code == 0);
  ASSERT_TRUE(e2e::run({"reg", "add", std::string(kBase) + "\\Keep", "/v", "Gone", "/d", "x", "/f"}).exit_code == 0);

  std::string dir = e2e::fresh_dir("sysconfig_registry");
  mks::ArchiveWriter w = e2e::minimal_archive(e2e::kSilent);
  const std::string k = "Software\\QvE2ESysconfig";
  // The flags and the data together choose the type written: plain text gives REG_SZ, REF_NUMBER
  // gives REG_DWORD, and the ":hex:" prefix gives REG_BINARY. An empty name means the default
  // value, or with REF_DELETE the whole key.
  mks::add_registry_entries(w, {
      reg(0, k + "\\W", "Path", "#InstallDir#\\bin"),
      reg(fmt::REF_NUMBER, k + "\\W", "Count", " 42 "),
      reg(fmt::REF_NUMBER, k + "\\W", "HexText", "0x10"),
      reg(0, k + "\\W", "Blob", ":hex:01,02,ff"),
      reg(0, k + "\\W", "", "default"),
      reg(fmt::REF_ONLY_IF_MISSING, k + "\\Keep", "Old", "new"),
      reg(fmt::REF_DELETE, k + "\\Keep", "Gone", ""),
      reg(fmt::REF_DELETE, k + "\\Tree", "", ""),
      reg(0, k + "\\Machine", "v", "m", fmt::RR_MACHINE_IF_WRITABLE),
  });
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
  e2e::RunResult r = probe({setup, "C:\\Apps", "registry"});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  RegValue path = reg_value(std::string(kBase) + "\\W", "Path");
  EXPECT_EQ(path.type, "REG_SZ");
  EXPECT_EQ(path.data, "C:\\Apps\\bin");
  RegValue count = reg_value(std::string(kBase) + "\\W", "Count");
  EXPECT_EQ(count.type, "REG_DWORD");
  // The spaces around " 42 " are ignored, and reg prints the number in hexadecimal: 42 is 0x2a.
  EXPECT_EQ(count.data, "0x2a");
  // Numbers are read as decimal, so "0x10" gives 0 and not 16.
  EXPECT_EQ(reg_value(std::string(kBase) + "\\W", "HexText").data, "0x0");
  RegValue blob = reg_value(std::string(kBase) + "\\W", "Blob");
  EXPECT_EQ(blob.type, "REG_BINARY");
  EXPECT_EQ(blob.data, "0102FF");
  EXPECT_EQ(reg_value(std::string(kBase) + "\\W", "").data, "default");
  // The entry carries "new", but REF_ONLY_IF_MISSING leaves the existing value alone.
  EXPECT_EQ(reg_value(std::string(kBase) + "\\Keep", "Old").data, "abc");
  EXPECT_FALSE(reg_value(std::string(kBase) + "\\Keep", "Gone").found);
  EXPECT_FALSE(e2e::reg_key_exists(std::string(kBase) + "\\Tree"));  // with its subkeys
  // In this prefix the machine hive can be written, so the entry lands in HKLM. That is why the
  // test also cleans up there.
  EXPECT_EQ(reg_value("HKLM\\Software\\QvE2ESysconfig\\Machine", "v").data, "m");
  EXPECT_FALSE(e2e::reg_key_exists("HKLM\\Software\\Quorvel\\TestWrite"));
  e2e::reg_delete_key(kBase);
  e2e::reg_delete_key("HKLM\\Software\\QvE2ESysconfig");
}

// Puts files of known bytes into the installation folder, applies the INI entries and then the
// patches in one probe run, and compares the files afterwards. install and host_install are the
// same folder, once as the program sees it and once as the host does.
TEST(SysconfigE2E, IniEntriesAndFilePatchesLandInTheirFiles) {
  std::string dir = e2e::fresh_dir("sysconfig_files");
  std::string install = e2e::windows_path(dir) + "\\app";
  std::string host_install = dir + "/app";
  write_host_file(host_install + "/Data/settings.ini", "[Main]\r\nKeep=1\r\n");
  write_host_file(host_install + "/no_break.txt", "a=1");
  write_host_file(host_install + "/crlf.txt", "a=1\r\n");
  write_host_file(host_install + "/small.txt", "abcd");
  std::string big(40000, '-');
  // The pattern lies at offsets 20000 to 20005, far from both ends, so a search that covers only
  // the start of the file would miss it.
  big.replace(20000, 6, "MARKER");
  write_host_file(host_install + "/big.txt", big);

  mks::ArchiveWriter w = e2e::minimal_archive(e2e::kSilent);
  mks::FileRecord settings;
  settings.strings = {"Data\\settings.ini"};
  // The INI entries below name this file by its bare installed name, without #InstallDir#, and
  // still have to reach it in the installation folder.
  w.add_file_list({settings});
  mks::IniEntryRecord by_name{0, "Data\\settings.ini", "Main", "Folder", "#InstallDir#"};
  mks::IniEntryRecord by_path{0, "#InstallDir#\\other.ini", "S", "K", "v"};
  // Keep already holds 1, so with IEF_ONLY_IF_EMPTY the 2 must not be written.
  mks::IniEntryRecord kept{fmt::IEF_ONLY_IF_EMPTY, "Data\\settings.ini", "Main", "Keep", "2"};
  mks::add_ini_entries(w, {by_name, by_path, kept});
  // Builds one patch record. The cases here use position -1 when the place comes from appending or
  // from a pattern, and a real offset otherwise.
  auto patch = [](uint8_t flags, const std::string& file, const std::string& text, int32_t position, const std::string& pattern) {
    mks::FilePatchRecord p;
    p.flags = flags;
    p.file = file;
    p.text = text;
    p.position = position;
    p.pattern.assign(pattern.begin(), pattern.end());
    return p;
  };
  const uint8_t line = fmt::FPF_APPEND | fmt::FPF_NEW_LINE;
  mks::add_file_patches(w, {patch(line, "#InstallDir#\\no_break.txt", "path=1", -1, ""),
                            patch(line, "#InstallDir#\\crlf.txt", "path=1", -1, ""),
                            patch(line, "#InstallDir#\\created.txt", "path=1", -1, ""),
                            patch(0, "#InstallDir#\\small.txt", "XY", 10, ""),
                            patch(0, "#InstallDir#\\big.txt", "new!", -1, "MARKER")});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
  e2e::RunResult r = probe({setup, install, "ini", "patches"});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  std::string ini = e2e::read_text_file(host_install + "/Data/settings.ini");
  EXPECT_NE(ini.find("Folder=" + install), std::string::npos) << ini;
  EXPECT_NE(ini.find("Keep=1"), std::string::npos) << ini;
  EXPECT_NE(e2e::read_text_file(host_install + "/other.ini").find("K=v"), std::string::npos);
  // A line break goes in front of the new text only where one is needed: after "a=1", but not
  // after "a=1\r\n" and not at the start of a file the patch has just created.
  EXPECT_EQ(e2e::read_text_file(host_install + "/no_break.txt"), "a=1\r\npath=1");
  EXPECT_EQ(e2e::read_text_file(host_install + "/crlf.txt"), "a=1\r\npath=1");
  EXPECT_EQ(e2e::read_text_file(host_install + "/created.txt"), "path=1");
  // The file has 4 bytes and the patch starts at offset 10, so offsets 4 to 9 are filled with six
  // zeros and the size becomes 10 + 2 = 12. The explicit length is needed because the literal
  // would otherwise end at its first zero.
  EXPECT_EQ(e2e::read_text_file(host_install + "/small.txt"), std::string("abcd\0\0\0\0\0\0XY", 12));
  std::string patched = e2e::read_text_file(host_install + "/big.txt");
  ASSERT_EQ(patched.size(), 40000u);
  // The text goes directly behind the pattern and overwrites what stood there: "new!" takes
  // offsets 20006 to 20009, and the size stays 40000.
  EXPECT_EQ(patched.substr(20000, 10), "MARKERnew!");
}

// The first probe run creates the shortcuts and logs them to uninstall.dat. The test takes the
// link paths from that log, and a second run opens those links and prints their properties. An
// error in the log therefore also makes the second half fail.
TEST(SysconfigE2E, ShortcutsAreReadBackThroughTheShellLinkObject) {
  std::string dir = e2e::fresh_dir("sysconfig_links");
  std::string install = e2e::windows_path(dir) + "\\app";
  fs::create_directories(dir + "/app");
  mks::ArchiveWriter w = e2e::minimal_archive(e2e::kSilent);
  mks::FileRecord tool;
  tool.folder_code = fmt::FC_INSTALL_TREE;
  tool.icon_index = 1;
  tool.flags2 = 2;  // menu shortcuts maximized
  // The second string lists two shortcut folders separated by a semicolon, so one record yields
  // two links. The link name, the arguments and the icon file follow.
  tool.strings = {"bin\\tool.exe", "Tool Suite;#Startup#", "QvE2ETool.lnk", "/start #InstallDir#", "tool.ico", "", "", "", ""};
  w.add_file_list({tool});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
  std::string log = e2e::windows_path(dir) + "\\uninstall.dat";
  e2e::RunResult r = probe({setup, install, "shortcuts:" + log});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  // The shortcut block names both folders.
  mks::Bytes block = mks::read_file(dir + "/uninstall.dat");
  // Eight bytes of block head and four of entry count must be there before the reads below.
  ASSERT_GE(block.size(), 12u);
  EXPECT_EQ(fmt::get_u16(block.data()), fmt::UB_SHORTCUTS);
  // The size at offset 4 does not count the eight bytes of the head itself.
  EXPECT_EQ(fmt::get_u32(block.data() + 4), block.size() - 8);
  ASSERT_EQ(fmt::get_u32(block.data() + 8), 2u);
  std::vector<std::string> links;
  // Entries start after the count. Each has a depth byte and three strings, and each string is a
  // 16-bit length followed by that many bytes without a terminating zero, so at must advance by 2
  // + n.
  size_t at = 12;
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(block[at], 0) << "depth";
    at++;
    std::string strings[3];
    for (auto& s : strings) {
      uint16_t n = fmt::get_u16(block.data() + at);
      s.assign((const char*)block.data() + at + 2, n);
      at += 2 + n;
    }
    EXPECT_EQ(strings[2], "QvE2ETool.lnk");
    links.push_back(strings[0] + "\\" + strings[2]);
  }
  EXPECT_EQ(links[0].find("\\Tool Suite\\QvE2ETool.lnk") != std::string::npos, true) << links[0];
  // Compared in lower case because the system decides how the startup folder's name is spelled.
  EXPECT_NE(lower(links[1]).find("\\startup\\qve2etool.lnk"), std::string::npos) << links[1];

  r = probe({setup, install, "link:" + links[0], "link:" + links[1]});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Show state 3 is SW_SHOWMAXIMIZED, which the flags2 value asks for, and the 1 after the icon
  // file is icon_index.
  std::string expected = "target=" + install + "\\bin\\tool.exe|arguments=/start " + install + "|folder=" + install +
                         "\\bin|icon=" + install + "\\tool.ico,1|show=3";
  std::istringstream lines(r.output);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line))
    if (line.compare(0, 7, "target=") == 0) {
      EXPECT_EQ(line, expected);
      seen++;
    }
  // Without this count the loop would also pass if the probe printed no link at all.
  EXPECT_EQ(seen, 2) << r.output;
  // The links lie in the prefix's own menu folders, outside the test folder, so they are removed
  // one by one by their Windows paths.
  for (const auto& l : links) e2e::run({"cmd", "/c", "del", l});
}

// Lists the same program for moment 1 and for moment 3 but asks the probe for moment 1 only. The
// folder name holds a space, so the test also covers paths that need quoting.
TEST(SysconfigE2E, ProgramsOfMomentOneRunAfterTheInstallation) {
  std::string dir = e2e::fresh_dir("sysconfig_run");
  std::string install = e2e::windows_path(dir) + "\\my app";
  fs::create_directories(dir + "/my app/bin");
  fs::copy_file(e2e::tool("run_recorder.exe"), dir + "/my app/bin/recorder.exe");
  mks::ArchiveWriter w = e2e::minimal_archive(e2e::kSilent);
  mks::FileRecord program, later;
  program.flags = fmt::WV_ALL | (1u << fmt::FF_RUN_MOMENT_SHIFT) | fmt::FF_WAIT;
  program.strings = {"bin\\recorder.exe", "", "", "", "", "", "", "", "slow --dir \"#InstallDir#\""};
  later.flags = fmt::WV_ALL | (3u << fmt::FF_RUN_MOMENT_SHIFT) | fmt::FF_WAIT;
  later.strings = {"bin\\recorder.exe", "", "", "", "", "", "", "", "at-exit"};
  w.add_file_list({program, later});
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
  std::string record = e2e::windows_path(dir) + "\\record.txt";
  // The folder is passed with a trailing backslash, yet the expected text has none before the
  // closing quote and no doubled one before bin.
  e2e::RunResult r = probe({setup, install + "\\", "run:1"}, {"RUN_RECORD=" + record});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The record is read without waiting, so it is complete only if FF_WAIT was honoured for the
  // slow program. The exact match also shows that the at-exit entry did not run.
  EXPECT_EQ(e2e::read_text_file(dir + "/record.txt"),
            "args=slow --dir \"" + install + "\"|cwd=" + install + "\\bin\n");
}

// Restarts the prefix's Wine server and its services without handing them this process's
// output (a service holding the test runner's pipe would keep it waiting).
void restart_wineserver() {
  std::string env = "WINEPREFIX='" + e2e::prefix_dir() + "' WINEARCH=win32 WINEDEBUG=-all ";
  // The option -k ends the server and -w waits until it is gone; starting a new one earlier could
  // meet the old one still shutting down.
  std::system((env + "wineserver -k </dev/null >/dev/null 2>&1; " + env + "wineserver -w </dev/null >/dev/null 2>&1").c_str());
  // The option -p keeps the new server alive when no program is using it. The short command after
  // it brings up the services with their output already sent away.
  std::system((env + "wineserver -p </dev/null >/dev/null 2>&1").c_str());
  std::system((env + "wine cmd /c exit </dev/null >/dev/null 2>&1").c_str());
}

// Drive R: of the prefix as a CD-ROM holding folder, for the lifetime of the object.
struct CdRomDrive {
  std::string link;
  // Wine maps drive letters through links in dosdevices. A link left by an aborted run is removed
  // first, since creating one over it would throw.
  explicit CdRomDrive(const std::string& folder) : link(e2e::prefix_dir() + "/dosdevices/r:") {
    fs::remove(link);
    fs::create_directory_symlink(folder, link);
    e2e::run({"reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "r:", "/d", "cdrom", "/f"});
    restart_wineserver();  // the drive type is read when the server starts
  }
  // Runs on every way out of the scope, a failed ASSERT included. The restart comes last so that
  // the server forgets the CD-ROM type.
  ~CdRomDrive() {
    e2e::run({"reg", "delete", "HKLM\\Software\\Wine\\Drives", "/v", "r:", "/f"});
    fs::remove(link);
    restart_wineserver();
  }
};

// A setup on a drive that Wine reports as a CD-ROM relaunches from _inst1.exe in the temporary
// folder. Mapping the drive restarts the Wine server, so this test changes the prefix it runs
// in for its duration (run it in a prefix of its own when other programs use the prefix).
TEST(SysconfigE2E, SetupOnACdRomRelaunchesFromATemporaryCopy) {
  std::string dir = e2e::fresh_dir("sysconfig_cdrom");
  const std::string folder = "C:\\Program Files\\E2E CD Product";
  // A file from an earlier run would end the wait below at once and prove nothing.
  fs::remove_all(e2e::host_path(folder));
  // One file whose stored contents lie in the CD's second volume (setup.D01).
  const mks::Bytes contents(20000, 0x5A);
  mks::Bytes stored = mks::stored_contents(contents, {mks::Method::Deflate, 9});
  mks::ArchiveWriter w;
  w.add_header(e2e::minimal_header(e2e::kSilent));
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.default_folder = folder;
  w.add_data_set(d);
  mks::FileRecord r;
  // The position comes from add_file_data, so the data is added before its record. The stored size
  // is that of the compressed bytes, while the file size and checksum describe the original
  // contents.
  r.data_position = (int32_t)w.add_file_data(stored);
  r.stored_size = (uint32_t)stored.size();
  r.file_size = (uint32_t)contents.size();
  r.checksum = mks::checksum(contents);
  r.folder_code = fmt::FC_INSTALL_TREE;
  r.strings = {"from-cd.dat"};
  w.add_file_list({r});
  w.set_volume_sizes(10, 0);  // volume 0 keeps 10 bytes, the rest is in setup.D01
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
  mks::Bytes file = mks::read_file(setup);
  // setup.exe ends with the 10 bytes of file data that volume 0 keeps, so everything before them
  // is the part the copy must hold.
  size_t head = file.size() - 10;

  std::vector<fs::path> temps;
  // The test does not know which user's folder the setup will choose, so it gathers each one that
  // exists. Old _inst files are removed there, or a stale copy could be taken for the new one.
  for (const auto& user : fs::directory_iterator(e2e::drive_c() + "/users")) {
    fs::path t = user.path() / "Temp";
    if (!fs::exists(t)) continue;
    temps.push_back(t);
    for (const auto& f : fs::directory_iterator(t))
      if (f.path().filename().string().rfind("_inst", 0) == 0) fs::remove(f.path());
  }

  // Declared outside the block because the copy is checked again after the drive is gone.
  fs::path copy_path;
  {
    CdRomDrive drive(dir);
    e2e::RunResult run = e2e::run({"R:\\setup.exe"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const auto& t : temps) {
      fs::path copy = t / "_inst1.exe";
      if (!fs::exists(copy)) continue;
      copy_path = copy;
      mks::Bytes bytes = mks::read_file(copy.string());
      ASSERT_EQ(bytes.size(), head);  // the program and the blocks, up to the first file-data byte
      // The size check before this must stop the test on a mismatch, because std::equal reads as
      // many bytes from file as the copy has.
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin()));
    }
    ASSERT_FALSE(copy_path.empty()) << "no _inst1.exe in the temporary folders";
    // The copy installs from the CD's volumes while the first process has already ended.
    std::string installed = e2e::host_path(folder + "\\from-cd.dat");
    // Gives empty contents while the file does not exist. A file still being written compares
    // unequal too, so the loop goes on, for up to 300 pauses of 100 ms.
    auto installed_bytes = [&] { return fs::exists(installed) ? mks::read_file(installed) : mks::Bytes{}; };
    for (int i = 0; i < 300 && installed_bytes() != contents; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(installed_bytes(), contents) << "the copy did not install from the CD";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let the copy end
  }
  // The copy deletes itself at the next start of Windows.
  EXPECT_EQ(e2e::run({"wineboot", "-r"}, 120).exit_code, 0);
  EXPECT_FALSE(fs::exists(copy_path)) << copy_path;
  fs::remove_all(e2e::host_path(folder));
}

// The after-restart copy, written into a temporary folder whose path holds a space, is entered
// under RunOnce quoted; the restart of Windows (wineboot -r) runs it, and it runs the program
// that was deferred to after the restart.
TEST(SysconfigE2E, AfterRestartCopyRunsFromRunOnceAndRunsTheDeferredProgram) {
  std::string dir = e2e::fresh_dir("sysconfig_restart");
  std::string install = e2e::windows_path(dir) + "\\app";
  fs::create_directories(dir + "/app/bin");
  fs::create_directories(dir + "/tmp dir");
  fs::copy_file(e2e::tool("run_recorder.exe"), dir + "/app/bin/recorder.exe");
  // Frees the names QVLaunch000 to QVLaunch009, because the test later expects its entry under the
  // first of them.
  for (int i = 0; i < 10; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "QVLaunch%03d", i);
    e2e::run({"reg", "delete", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "/v", name, "/f"});
  }

  mks::ArchiveWriter w;
  w.add_header(e2e::minimal_header(e2e::kSilent));
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.default_folder = install;
  w.add_data_set(d);
  mks::FileRecord deferred;
  deferred.flags = fmt::WV_ALL | (1u << fmt::FF_RUN_MOMENT_SHIFT) | fmt::FF_RUN_AFTER_RESTART | fmt::FF_WAIT;
  deferred.strings = {"bin\\recorder.exe", "", "", "", "", "", "", "", "after-restart"};
  w.add_file_list({deferred});
  // No file record refers to these bytes. They give the setup a data area of known size, so the
  // copy, which leaves that area out, must be exactly 3000 bytes shorter.
  w.add_file_data(mks::Bytes(3000, 0x11));
  std::string setup = e2e::write_setup_file(dir, "setup.exe", w);

  std::string temp = e2e::windows_path(dir) + "\\tmp dir";
  // The temp step gives the probe the folder with the space, where the restart-copy step then has
  // to put _inst1.exe.
  e2e::RunResult r = probe({setup, install, "temp:" + temp, "restart-copy"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::string copy = temp + "\\_inst1.exe";
  EXPECT_NE(r.output.find("relaunch=1|copy=" + copy), std::string::npos) << r.output;
  EXPECT_EQ(fs::file_size(dir + "/tmp dir/_inst1.exe"), fs::file_size(setup) - 3000);
  RegValue entry = reg_value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "QVLaunch000");
  EXPECT_EQ(entry.data, "\"" + copy + "\" /B1 /DEL");

  e2e::RunResult boot = e2e::run({"wineboot", "-r"}, 120);
  EXPECT_EQ(boot.exit_code, 0) << boot.output;
  // No RUN_RECORD is passed to this start, so the recorder's line is looked for in the log beside
  // the program.
  std::string log = dir + "/app/bin/recorder.exe.log";
  // The deferred program may still be running when wineboot returns, so the log gets up to 200
  // pauses of 100 ms to fill.
  for (int i = 0; i < 200 && e2e::read_text_file(log).empty(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(e2e::read_text_file(log), "args=after-restart|cwd=" + install + "\\bin\n");
  // The entry must be used up by the restart, or the copy would be started again at the next one.
  EXPECT_FALSE(reg_value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "QVLaunch000").found);
}
