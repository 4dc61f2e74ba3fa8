// Hostile setup files: archives forged with the archive writer, each with the exit code a silent
// run must end with. They run under Wine in one batch (tests/tools/run_batch.c). Afterwards
// nothing on drive C may have changed outside each case's install folder, no temporary file
// may be left anywhere, nothing may wait for the next start of Windows, and the registry keys
// put there beforehand must still be there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "archive_walk.h"
#include "delta.h"
#include "format/bytes.h"
#include "format/patch_format.h"
#include "format/scramble.h"
#include "harness.h"
#include "sysconfig_records.h"

namespace fs = std::filesystem;
using mks::Bytes;

namespace {

const mks::Compression kDeflate{mks::Method::Deflate, 9};
const mks::Compression kBzip2{mks::Method::Bzip2, 9};
constexpr int kBad = -1;  // the archive cannot be used
const char kRootSentinel[] = "HKCR\\E2EHostileSentinel";
const char kSessionManager[] = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager";

Bytes sample(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = (uint8_t)('A' + (x >> 16) % 26);
  }
  return b;
}

// One file of a forged setup: its record and the stored contents put into the data area
// (none for a record that keeps the data position it was given).
struct File {
  mks::FileRecord record;
  Bytes stored;
};

File file(const std::string& name, const Bytes& contents, mks::Compression c = kDeflate,
          uint32_t folder_code = fmt::FC_INSTALL_TREE) {
  File f;
  f.record.strings = {name};
  f.record.folder_code = folder_code;
  f.record.file_size = (uint32_t)contents.size();
  f.record.checksum = mks::checksum(contents);
  f.stored = mks::stored_contents(contents, c);
  return f;
}

// A silent setup installing into its install folder; each hook forges one part.
struct Forge {
  std::vector<File> files = {file("app.txt", sample(3000, 1))};
  std::vector<mks::RegistryEntryRecord> registry;
  std::function<void(Bytes&)> edit_data_set;   // the data-set record's bytes
  std::function<void(Bytes&)> edit_file_list;  // the file list's bytes
  std::function<void(mks::ArchiveWriter&)> extra_blocks;
  std::function<void(Bytes&)> edit_setup;      // the whole setup file

  Bytes build(const std::string& install) const {
    mks::ArchiveWriter w;
    w.add_header(e2e::minimal_header(e2e::kSilent), kDeflate);
    mks::DataSetRecord d = e2e::minimal_data_set();
    d.default_folder = install;
    Bytes data_set = mks::build_data_set(d);
    if (edit_data_set) edit_data_set(data_set);
    w.add_block(fmt::BLK_DATA_SET, data_set, kDeflate);
    std::vector<mks::FileRecord> records;
    for (const File& f : files) {
      mks::FileRecord r = f.record;
      if (!f.stored.empty()) {
        r.data_position = (int32_t)w.add_file_data(f.stored);
        r.stored_size = (uint32_t)f.stored.size();
      }
      records.push_back(r);
    }
    Bytes list = mks::build_file_list(records);
    if (edit_file_list) edit_file_list(list);
    w.add_block(fmt::BLK_FILE_LIST, list, kDeflate);
    if (!registry.empty()) mks::add_registry_entries(w, registry, kDeflate);
    if (extra_blocks) extra_blocks(w);
    std::string path = fs::temp_directory_path().string() + "/hostile-" + std::to_string(getpid()) + ".exe";
    mks::write_setup(path, e2e::stub(), w);
    Bytes setup = mks::read_file(path);
    fs::remove(path);
    if (edit_setup) edit_setup(setup);
    return setup;
  }
};

// Where a cut at block k (k = the number of blocks: the end head) falls, or 3 bytes into it.
size_t cut_offset(const Bytes& setup, size_t k, int inside_head) {
  long marker = walk::find_marker(setup);
  walk::Walk w = walk::walk_setup(setup);
  size_t head = k < w.blocks.size() ? marker + w.blocks[k].head_offset
                                    : setup.size() - w.data.size() - fmt::kVolumeSizeWordSize - fmt::kBlockHeadSize;
  return head + (inside_head ? 3 : 0);
}

struct Case {
  std::string name;
  Forge forge;
  int exit_code;
  std::string options;                   // command-line options
  std::vector<std::string> installed;    // the files the install folder holds afterwards
};

// A patch record whose instructions copy the same 65,664 base bytes again and again: a few
// kilobytes that would write hundreds of megabytes.
File endless_patch(int32_t base_index, uint32_t file_size) {
  Bytes instructions;
  mks::put_operations(instructions, 0, fmt::kMaxCopy, 0);
  for (int i = 0; i < 100000; i++) mks::put_operations(instructions, 0, fmt::kMaxCopy, -(int64_t)fmt::kMaxCopy);
  Bytes contents = mks::build_patch_section(instructions, kDeflate, true);
  Bytes literals = mks::build_patch_section({}, {mks::Method::Stored, 0});
  contents.insert(contents.end(), literals.begin(), literals.end());
  mks::FileRecord r;
  r.strings = {"patched.bin"};
  File f;
  f.record = mks::patch_record(r, Bytes(file_size, 0), 0, base_index, contents);
  f.stored = contents;
  return f;
}

std::vector<Case> forged_cases() {
  std::vector<Case> cases;
  const Bytes zeros(16u << 20, 0);

  // Contents that decode to far more than their record says stop with the size error (21),
  // also with option R, which accepts wrong sizes but not an endless file.
  {
    Forge f;
    File big = file("big.bin", zeros, kBzip2);
    big.record.file_size = 70000;
    f.files = {big};
    cases.push_back({"bzip2 stream longer than its record", f, 21});
    f.files = {file("big.bin", zeros, kDeflate)};
    f.files[0].record.file_size = 70000;
    cases.push_back({"deflate stream longer than its record, option R", f, 21, "/R"});
  }
  {
    Forge f;
    f.files = {file("base.bin", sample(70000, 2)), endless_patch(0, 2000000)};
    cases.push_back({"patch copying without end", f, 21, "", {"base.bin"}});
    // The base of a patch that is not installed itself decodes past its own size.
    File base = file("base.bin", zeros);
    base.record.file_size = 70000;
    base.record.flags = 0;  // for no Windows version
    f.files = {base, endless_patch(0, 100)};
    cases.push_back({"patch base longer than its record", f, 21});
  }
  // A string group over the data set's own offset fields: refused before anything runs.
  {
    Forge f;
    f.edit_data_set = [](Bytes& d) {
      const uint32_t group7 = fmt::DS_STRING_GROUPS + 4 * fmt::GRP_GENERAL;
      fmt::set_u32(&d[group7], group7);
      d.insert(d.end(), 200, 0);
    };
    cases.push_back({"string group over the offset fields", f, kBad});
  }
  // Names that resolve to a folder are skipped: no ".$$A" beside them, nothing scheduled for
  // the next start of Windows (with the Windows folder code "x\.." would be C:\ itself).
  {
    Forge f;
    f.files = {file("kept.txt", sample(10, 3))};
    for (const char* name : {"", ".", "..", "sub\\", "x\\..", "sub\\..."}) f.files.push_back(file(name, sample(10, 4)));
    for (const char* name : {"x\\..", "."}) f.files.push_back(file(name, sample(10, 5), kDeflate, fmt::FC_WINDOWS));
    cases.push_back({"file names that resolve to folders", f, 0, "", {"kept.txt"}});
  }
  // Deletions of a key made only of backslashes would delete the whole root (here the root
  // of the file types, whose loss the rest of a test run would survive best).
  {
    Forge f;
    mks::RegistryEntryRecord root_key;
    root_key.root_index = fmt::RR_CLASSES_ROOT;
    root_key.flags = fmt::REF_DELETE;
    root_key.key = "\\";
    mks::RegistryEntryRecord more_backslashes = root_key;
    more_backslashes.key = "\\\\\\";
    f.registry = {root_key, more_backslashes};
    cases.push_back({"registry deletions of a root", f, 0, "", {"app.txt"}});
  }
  // Lengths, counts and offsets past what holds them.
  {
    Forge f;
    f.edit_file_list = [](Bytes& l) { fmt::set_u32(&l[0], fmt::get_u32(&l[0]) + 5); };
    cases.push_back({"file list count past its block", f, kBad});
    f = Forge();
    f.edit_file_list = [](Bytes& l) { fmt::set_u16(&l[fmt::kFileListCountSize], 0xFFF0); };
    cases.push_back({"file record length past its block", f, kBad});
    f = Forge();
    f.edit_data_set = [](Bytes& d) { fmt::set_u32(&d[fmt::DS_DISPLAY_NAME], (uint32_t)d.size() + 100); };
    cases.push_back({"data set text offset past its block", f, kBad});
    f = Forge();
    f.extra_blocks = [](mks::ArchiveWriter& w) { w.add_raw_block(fmt::BLK_PICTURES, 0, 0x7FFFFFF0u, Bytes(10, 1)); };
    cases.push_back({"block size past the file", f, kBad});
    f = Forge();
    f.files[0].stored.clear();
    f.files[0].record.data_position = 50000000;
    f.files[0].record.stored_size = 100;
    cases.push_back({"data position past the data area", f, 18});
    f = Forge();
    f.edit_file_list = [](Bytes& l) {
      uint32_t at = fmt::kFileListCountSize + fmt::FR_STORED_SIZE;
      fmt::set_u32(&l[at], fmt::get_u32(&l[at]) + 5000);
    };
    cases.push_back({"stored size past the data area", f, 18});
    f = Forge();
    mks::RegistryEntryRecord value;
    value.key = "Software\\E2EHostile";
    value.name = "v";
    value.data = "1";
    f.extra_blocks = [value](mks::ArchiveWriter& w) {
      Bytes plain = mks::build_registry_entries({value});
      fmt::set_u16(plain.data(), 9);
      w.add_scrambled(fmt::BLK_REGISTRY, plain, fmt::kScrambleBaseRegistry, kDeflate);
    };
    cases.push_back({"registry entry count past its block", f, 0, "", {"app.txt"}});
  }
  // The complete setup cut at every block boundary and inside its last parts.
  {
    Forge whole;
    mks::RegistryEntryRecord value;
    value.key = "Software\\E2EHostile";
    value.name = "cut";
    value.data = "1";
    whole.registry = {value};
    size_t blocks = walk::walk_setup(whole.build("C:\\unused")).blocks.size();
    for (size_t k = 0; k <= blocks; k++) {
      for (int inside : {0, 1}) {
        std::ostringstream name;
        name << "cut " << (inside ? "inside the head of" : "before") << " block " << k;
        if (k == blocks) name << " (the end head)";
        Forge f = whole;
        f.edit_setup = [k, inside](Bytes& s) { s.resize(cut_offset(s, k, inside)); };
        cases.push_back({name.str(), f, kBad});
      }
    }
    for (int where : {-2, 1}) {
      Forge f = whole;
      f.edit_setup = [where](Bytes& s) {
        walk::Walk w = walk::walk_setup(s);
        size_t data_start = s.size() - w.data.size();
        s.resize(where < 0 ? data_start - 2 : data_start + w.data.size() / 2);
      };
      cases.push_back({where < 0 ? "cut inside the volume size word" : "cut inside the file data", f, kBad});
    }
  }
  return cases;
}

// Every file under drive C (links are not followed) with its size and time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot() {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(e2e::drive_c(), fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    files[it->path().string()] = {it->file_size(ec), it->last_write_time(ec)};
  }
  return files;
}

std::string reg_query(const std::string& key, const std::string& value) {
  return e2e::run({"reg", "query", key, "/v", value}).output;
}

bool temporary_name(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  return name.find(".$$") != std::string::npos || name.find(".$A") != std::string::npos;
}

}  // namespace

TEST(Hostile, ForgedSetupsEndWithTheirExitCodeAndTouchNothingOutsideTheirFolder) {
  std::string dir = e2e::fresh_dir("hostile");
  std::vector<Case> cases = forged_cases();
  std::ostringstream commands;
  std::vector<std::string> installs;
  for (size_t i = 0; i < cases.size(); i++) {
    std::string folder = dir + "/c" + std::to_string(i);
    fs::create_directories(folder);
    std::string install = e2e::windows_path(folder) + "\\install";
    installs.push_back(e2e::host_path(install));
    mks::write_file(folder + "/setup.exe", cases[i].forge.build(install));
    commands << '"' << e2e::windows_path(folder + "/setup.exe") << '"'
             << (cases[i].options.empty() ? "" : " " + cases[i].options) << "\n";
  }
  const std::string command_text = commands.str();
  mks::write_file(dir + "/commands.txt", Bytes(command_text.begin(), command_text.end()));
  ASSERT_TRUE(e2e::reg_add_key(kRootSentinel));
  std::string pending = reg_query(kSessionManager, "PendingFileRenameOperations");
  auto before = snapshot();

  e2e::RunResult batch = e2e::run({e2e::tool("run_batch.exe"), e2e::windows_path(dir + "/commands.txt"), "30000"}, 900);
  ASSERT_EQ(batch.exit_code, 0) << batch.output;
  std::map<int, std::string> results;
  std::istringstream lines(batch.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    int number;
    std::string code;
    if (words >> number >> code) results[number] = code;
  }
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[(int)i + 1], std::to_string((uint32_t)cases[i].exit_code));  // -1 is 4294967295
    std::vector<std::string> installed;
    if (fs::exists(installs[i]))
      for (const auto& entry : fs::recursive_directory_iterator(installs[i]))
        if (entry.is_regular_file()) installed.push_back(fs::relative(entry.path(), installs[i]).string());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, cases[i].installed);
  }

  // What changed outside the install folders, and temporary files anywhere.
  auto after = snapshot();
  auto inside_an_install = [&](const std::string& path) {
    for (const std::string& install : installs)
      if (path.compare(0, install.size() + 1, install + "/") == 0) return true;
    return false;
  };
  std::vector<std::string> changed;
  for (const auto& [path, state] : after) {
    auto old = before.find(path);
    bool is_new = old == before.end() || old->second != state;
    if ((is_new && !inside_an_install(path)) || temporary_name(path)) changed.push_back(path);
  }
  for (const auto& [path, state] : before)
    if (!after.count(path)) changed.push_back(path + " (removed)");
  std::string listed;
  for (size_t i = 0; i < changed.size() && i < 10; i++) listed += "\n  " + changed[i];
  EXPECT_TRUE(changed.empty()) << changed.size() << " files:" << listed;
  EXPECT_EQ(reg_query(kSessionManager, "PendingFileRenameOperations"), pending);
  EXPECT_TRUE(e2e::reg_key_exists(kRootSentinel));
  e2e::reg_delete_key(kRootSentinel);
  e2e::reg_delete_key("HKCU\\Software\\E2EHostile");
}
