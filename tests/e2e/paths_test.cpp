// Directory macros, the language choice of the first data set, the initial folder from the
// registry and hostile file lists, run for real under Wine. What a setup program chose is seen
// through the recorder module, which logs the current data set and install folder when it is
// loaded; what the macros resolve to under an emulated Windows version is printed by the paths
// probe, a test tool made of the setup program's own code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "format/bytes.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

std::string strip(std::string s) {
  if (s.size() > 3 && s.back() == '\\') s.pop_back();
  return s;
}

std::string cut_at_last_backslash(const std::string& s) {
  size_t slash = s.rfind('\\');
  return slash == std::string::npos ? s : s.substr(0, slash);
}

// "name=value" lines of the probe; the first line is "nt=<n> bit=<hex>".
std::map<std::string, std::string> parse_probe(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned nt = 0, bit = 0;
    if (std::sscanf(line.c_str(), "nt=%u bit=%x", &nt, &bit) == 2) {
      values["nt"] = std::to_string(nt);
      values["bit"] = std::to_string(bit);
      continue;
    }
    size_t eq = line.find('=');  // names hold no '='; values may
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The line of the recorder log for operation 1 (the module was loaded), or "".
std::string loaded_line(const std::string& log) {
  std::istringstream in(e2e::read_text_file(log));
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 5, "op=1 ") == 0) return line;
  return "";
}

// A field of a recorder line: the text after "name=" up to the next " field=" ("folder" may
// hold spaces, so it ends where " error_file=" begins).
std::string recorded(const std::string& line, const std::string& name, const std::string& next) {
  size_t start = line.find(" " + name + "=");
  if (start == std::string::npos) return "(missing)";
  start += name.size() + 2;
  size_t end = line.find(" " + next + "=", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

mks::DataSetRecord data_set(const std::string& display_name, const std::string& folder) {
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.display_name = display_name;
  d.default_folder = folder;
  return d;
}

// A silent setup with the recorder module and the given data sets, each with an empty list.
mks::ArchiveWriter recorded_archive(const std::vector<mks::DataSetRecord>& sets) {
  mks::ArchiveWriter w;
  mks::SetupHeader h = e2e::minimal_header(e2e::kSilent);
  w.add_header(h, {mks::Method::Deflate, 9});
  w.add_module(mks::read_file(e2e::tool("recorder.dll")), h.check_bytes, {mks::Method::Deflate, 9});
  for (const auto& d : sets) {
    w.add_data_set(d, {mks::Method::Deflate, 9});
    w.add_file_list({}, {});
  }
  return w;
}

// Runs a setup with the recorder; returns its op=1 line.
std::string run_recorded(const std::string& dir, const std::string& setup,
                         std::vector<std::string> env = {}) {
  std::string log = dir + "/recorder.log";
  fs::remove(log);
  env.push_back("RECORDER_LOG=" + e2e::windows_path(log));
  e2e::RunResult r = e2e::run({setup}, 60, env);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return loaded_line(log);
}

}  // namespace

TEST(Paths, LanguageChoosesTheFirstDataSetUnlessTheArchiveNamesOne) {
  auto dir = e2e::fresh_dir("paths_language");
  std::vector<mks::DataSetRecord> sets = {
      data_set("#Lang=0x409,0x809#English", "C:\\E2E\\English"),
      data_set("#Lang=0x407#Deutsch", "C:\\E2E\\Deutsch"),
      data_set("#Lang=0x80C;0x40C#Francais", "C:\\E2E\\Francais"),
  };
  struct Case {
    const char* locale;
    uint16_t forced;  // block 0x143b's data-set number, 0 = none
    int current;
    const char* folder;
  } cases[] = {
      {"fr_FR.UTF-8", 0, 2, "C:\\E2E\\Francais"},
      {"de_DE.UTF-8", 0, 1, "C:\\E2E\\Deutsch"},
      {"en_US.UTF-8", 0, 0, "C:\\E2E\\English"},
      {"ja_JP.UTF-8", 0, 0, "C:\\E2E\\English"},  // no list holds 0x411: the first
      {"fr_FR.UTF-8", 1, 1, "C:\\E2E\\Deutsch"},  // the archive's number wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " forced " + std::to_string(c.forced));
    mks::ArchiveWriter w = recorded_archive(sets);
    if (c.forced) w.add_forced_page(fmt::kNoForcedPage, c.forced);
    std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
    std::string line = run_recorded(dir, setup, {std::string("LC_ALL=") + c.locale});
    ASSERT_FALSE(line.empty()) << "the module was not loaded";
    EXPECT_EQ(recorded(line, "current", "folder"), std::to_string(c.current)) << line;
    EXPECT_EQ(recorded(line, "folder", "error_file"), c.folder) << line;
  }
}

TEST(Paths, InitialFolderComesFromTheRegistrySpelledAsOnDisk) {
  auto dir = e2e::fresh_dir("paths_folder");
  fs::create_directories(dir + "/Host App");
  mks::write_file(dir + "/Host App/Host.exe", {'M', 'Z'});
  const std::string host = e2e::windows_path(dir + "/Host App");
  const std::string key = "HKCU\\Software\\E2E Paths\\Host";
  // Stored in other letter case, as a program path.
  std::string stored = host + "\\host.exe";
  for (size_t i = 2; i < stored.size(); i++) stored[i] = (char)std::tolower((unsigned char)stored[i]);
  ASSERT_EQ(e2e::run({"reg", "add", key, "/v", "InstallPath", "/d", stored, "/f"}).exit_code, 0);

  struct Case {
    const char* default_folder;
    std::string value_name;
    std::string folder;
  } cases[] = {
      {"C:\\Default", "InstallPath", host},
      {"#parent#", "InstallPath", e2e::windows_path(dir)},
      {"C:\\Default\\#Nothing#x", "Missing", "C:\\Default\\x"},  // not found: the text, expanded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.default_folder);
    mks::DataSetRecord d = data_set("E2E Product", c.default_folder);
    d.folder_root = 1;
    d.folder_key = "Software\\E2E Paths\\Host";
    d.folder_value = c.value_name;
    std::string setup = e2e::write_setup_file(dir, "setup.exe", recorded_archive({d}));
    std::string line = run_recorded(dir, setup);
    EXPECT_EQ(recorded(line, "folder", "error_file"), c.folder) << line;
  }
  e2e::reg_delete_key("HKCU\\Software\\E2E Paths");
}

TEST(Paths, MacrosFollowTheEmulatedWindowsLine) {
  const std::string probe = e2e::tool("paths_probe.exe");
  struct VersionReset {
    ~VersionReset() { e2e::set_windows_version("paths_probe.exe", ""); }
  } reset;
  struct Case {
    const char* version;
    unsigned nt;
    unsigned bit;
  } cases[] = {
      {"win98", 0, fmt::WV_98},
      {"winxp", 1, fmt::WV_XP},
      {"win10", 1, fmt::WV_NEWER_NT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    e2e::set_windows_version("paths_probe.exe", c.version);
    e2e::RunResult r = e2e::run({probe, "C:\\Apps\\Tool\\"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    auto v = parse_probe(r.output);
    EXPECT_EQ(v["nt"], std::to_string(c.nt));
    EXPECT_EQ(v["bit"], std::to_string(c.bit));

    // What each macro should give, from the system's answers in the same run.
    std::string common_files = v["system:CommonFilesDir"].empty()
                                   ? v["system:ProgramFilesDir"] + "\\Common Files"
                                   : v["system:CommonFilesDir"];
    std::map<std::string, std::string> expected = {
        {"#Windows#", v["system:windows"]},
        {"#System#", v["system:system"]},
        {"#TempDir#", v["system:temp"]},
        {"#CommonFiles#", common_files},
        {"#Program Files#", v["system:ProgramFilesDir"]},
        {"#MyDocuments#", v["system:csidl5"]},
        {"#Desktop#", v["system:csidl16"]},
        {"#AppData#", v["system:csidl26"]},
        {"#LocalAppData#", v["system:csidl28"]},
        {"#AllUsersAppData#", v["system:csidl35"]},
        {"#AllUsersDocuments#", v["system:csidl46"]},
        {"#AllUsersDesktop#", v["system:csidl25"]},
        {"#UserDir#", v["system:csidl40"]},
        {"#AllUsersDir#", cut_at_last_backslash(v["system:csidl46"])},
        {"#InstallDir#", "C:\\Apps\\Tool\\"},
        {"#SourceDir#", cut_at_last_backslash(v["system:source"])},
        {"#Date#", v["system:date"]},
    };
    for (const auto& e : expected) {
      ASSERT_FALSE(e.second.empty()) << e.first << ": the system reported nothing\n" << r.output;
      EXPECT_EQ(v["macro:" + e.first], strip(e.second)) << e.first;
    }
    EXPECT_EQ(v["macro:#Nothing#"], "");
    EXPECT_EQ(v["expand"], strip(v["system:windows"]) + "||C:\\Apps\\Tool\\x|#TempDir");
  }
}

// A file list or string group that does not fit its block refuses the archive: exit -1.
TEST(Paths, ListsRunningPastTheirBlockEndTheRunWithoutACrash) {
  auto dir = e2e::fresh_dir("paths_hostile");
  mks::FileRecord r;
  r.flags |= fmt::FF_BESIDE_SETUP;  // nothing to install: the list itself is under test
  r.strings = {"readme.txt", "", "", "", "", "", "", "", ""};
  const mks::Bytes good_list = mks::build_file_list({r, r});
  const mks::Bytes good_set = mks::build_data_set(e2e::minimal_data_set());
  const uint32_t second = fmt::kFileListCountSize + fmt::get_u16(good_list.data() + fmt::kFileListCountSize);
  const uint32_t group_7 = fmt::get_u32(good_set.data() + fmt::DS_STRING_GROUPS + 4 * fmt::GRP_GENERAL);
  ASSERT_NE(group_7, 0u);

  struct Case {
    const char* what;
    mks::Bytes list, set;
    int exit_code;
  } cases[] = {
      {"as written", good_list, good_set, 0},
      {"record length past the block", good_list, good_set, e2e::kExitArchiveBad},
      {"record length 0", good_list, good_set, e2e::kExitArchiveBad},
      {"strings without their terminator", good_list, good_set, e2e::kExitArchiveBad},
      {"more records than the block holds", good_list, good_set, e2e::kExitArchiveBad},
      {"string-group count past the block", good_list, good_set, e2e::kExitArchiveBad},
  };
  fmt::set_u16(cases[1].list.data() + second, 0x7FFF);
  fmt::set_u16(cases[2].list.data() + second, 0);
  cases[3].list.back() = 'x';
  fmt::set_u32(cases[4].list.data(), 3);
  fmt::set_u16(cases[5].set.data() + group_7, 0xFFFF);

  for (const Case& c : cases) {
    mks::ArchiveWriter w;
    w.add_header(e2e::minimal_header(e2e::kSilent), {mks::Method::Deflate, 9});
    w.add_block(fmt::BLK_DATA_SET, c.set, {mks::Method::Deflate, 9});
    w.add_block(fmt::BLK_FILE_LIST, c.list, {mks::Method::Deflate, 9});
    std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
    e2e::RunResult result = e2e::run({setup}, 30);
    EXPECT_FALSE(result.timed_out) << c.what;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.output;
  }
}
