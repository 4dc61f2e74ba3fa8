// The installation engine run for real under Wine: silent setups that install files under
// Program Files, the replacement policy on both Windows lines (with a restart performed by
// `wineboot -r`), data volumes, fonts, shared-use counts, component registration and damaged
// stored data. What a run ended with is seen through its exit code (the error state) and the
// recorder module's last line (operation 2), which shows the error file name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "format/bytes.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const mks::Compression kDeflate{mks::Method::Deflate, 9};
const mks::Compression kBzip2{mks::Method::Bzip2, 9};
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Repeatable test data: the same n and seed give the same bytes, with x wrapping modulo 2^32. The
// output stays between 'A' and ']', so it compresses. With seed 1 the first x is 1103527590, its
// upper half 16838, and 16838 % 29 = 18 gives 'S'.
mks::Bytes sample(size_t n, uint32_t seed) {
  mks::Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    b[i] = (uint8_t)((x >> 16) % 29 + 'A');
  }
  return b;
}

// One file of a setup under test: record goes into the file list, contents is what should arrive
// on disk, and stored lets a test supply the archive bytes itself, to know their size beforehand
// or to damage them.
struct File {
  mks::FileRecord record;
  mks::Bytes contents;
  mks::Bytes stored;  // empty: the contents compressed with deflate
};

// Size and checksum describe the uncompressed contents. They stay as they are when a test replaces
// stored, so the record still states what a correct unpacking would give.
File file(const std::string& name, const mks::Bytes& contents, uint32_t folder_code = fmt::FC_INSTALL_TREE) {
  File f;
  f.record.strings = {name};
  f.record.folder_code = folder_code;
  f.record.file_size = (uint32_t)contents.size();
  f.record.checksum = mks::checksum(contents);
  f.contents = contents;
  return f;
}

// A silent setup with the recorder module, installing into C:\Program Files\E2E Engine\<name>.
struct EngineSetup {
  std::string dir, folder_name, exe = "setup.exe";
  std::vector<File> files;
  mks::Compression compression = kDeflate;
  uint32_t first_volume = 0, volume = 0;

  // The body needs folder_name for install_folder(), which is why it is set in the initializer
  // list. Clearing the target here means each test starts without files from an earlier run, as
  // the install folder is not inside dir.
  explicit EngineSetup(const std::string& name) : dir(e2e::fresh_dir("engine_" + name)), folder_name(name) {
    fs::remove_all(e2e::host_path(install_folder()));
  }
  std::string install_folder() const { return "C:\\Program Files\\E2E Engine\\" + folder_name; }
  std::string target(const std::string& relative) const { return e2e::host_path(install_folder() + "\\" + relative); }
  std::string log() const { return dir + "/recorder.log"; }

  // Builds the archive from the current fields. The records are copied before positions and sizes
  // are filled in, so files stays unchanged and a test can alter the volume sizes and write again.
  std::string write() {
    mks::ArchiveWriter w;
    mks::SetupHeader h = e2e::minimal_header(e2e::kSilent);
    w.add_header(h, kDeflate);
    w.add_module(mks::read_file(e2e::tool("recorder.dll")), h.check_bytes, kDeflate);
    mks::DataSetRecord d = e2e::minimal_data_set();
    d.default_folder = install_folder();
    w.add_data_set(d, kDeflate);
    std::vector<mks::FileRecord> records;
    for (File& f : files) {
      mks::FileRecord r = f.record;
      // Folder entries and files lying beside the setup have no data in the archive, so their
      // position and stored size are left alone.
      if (!(r.flags & (fmt::FF_FOLDER | fmt::FF_BESIDE_SETUP))) {
        // Uses the setup's compression field, which is deflate unless the test changes it; the
        // header, module, data set and file list are packed with deflate either way.
        mks::Bytes s = f.stored.empty() ? mks::stored_contents(f.contents, compression) : f.stored;
        // The stored size is taken from the bytes actually added, even damaged ones, so a
        // shortened file doesn't upset the position of whatever follows it.
        r.data_position = (int32_t)w.add_file_data(s);
        r.stored_size = (uint32_t)s.size();
      }
      records.push_back(r);
    }
    w.add_file_list(records, kDeflate);
    // With both sizes zero the archive stays undivided; one non-zero value is enough to ask for
    // volumes.
    if (first_volume || volume) w.set_volume_sizes(first_volume, volume);
    return e2e::write_setup_file(dir, exe, w);
  }

  // Runs the setup; returns the exit code and the recorder's line of operation 2.
  int run(std::string* last_line = 0, const std::vector<std::string>& env = {}) {
    std::string setup = write();
    // A log from an earlier run must go first, or its last line could pass for the result of a run
    // that recorded nothing.
    fs::remove(log());
    std::vector<std::string> e = env;
    e.push_back("RECORDER_LOG=" + e2e::windows_path(log()));
    e.push_back("RECORDER_KEEP_PATHS=1");
    e2e::RunResult r = e2e::run({setup}, 120, e);
    // A timeout is noted as a failure but doesn't stop the caller, which still gets an exit code.
    EXPECT_FALSE(r.timed_out) << r.output;
    if (last_line) {
      std::istringstream in(e2e::read_text_file(log()));
      std::string line;
      last_line->clear();
      // Later matches overwrite earlier ones, so the final operation 2 line is returned, or an
      // empty string if there was none.
      while (std::getline(in, line))
        if (line.compare(0, 5, "op=2 ") == 0) *last_line = line;
    }
    return r.exit_code;
  }
};

// A field of a recorder line: the text after " name=" up to " next=".
std::string recorded(const std::string& line, const std::string& name, const std::string& next) {
  // The leading space keeps a name from matching the tail of a longer one: looking for "error"
  // skips "copy_error=". In " error=31 copy_error=0" with next "copy_error" the result is "31".
  // Naming the next field, rather than stopping at a space, allows values that contain spaces.
  size_t start = line.find(" " + name + "=");
  if (start == std::string::npos) return "(missing)";
  start += name.size() + 2;
  size_t end = line.find(" " + next + "=", start);
  // If the next field isn't on the line, everything to its end is returned.
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The data of a registry value through `reg query`, or "(none)".
std::string reg_value(const std::string& key, const std::string& name) {
  e2e::RunResult r = e2e::run({"reg", "query", key, "/v", name});
  // A failing query is read as an absent value, so a missing key and a missing value give the same
  // answer.
  if (r.exit_code != 0) return "(none)";
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(name);
    if (at == std::string::npos) continue;
    for (const char* type : {"REG_SZ", "REG_DWORD"}) {
      // The type is searched only behind the name, and the data is what follows the type and its
      // blanks: "By    REG_SZ    setup" yields "setup". A REG_DWORD comes back as the tool prints
      // it, in hexadecimal such as "0x4".
      size_t t = line.find(type, at + name.size());
      if (t == std::string::npos) continue;
      size_t value = line.find_first_not_of(" \t", t + strlen(type));
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "(none)";
}

// True only if the file exists and has no write bit for owner, group or others; a missing file
// counts as not read-only.
bool read_only(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// Collects names containing ".$", the form of "busy.$$A", from the whole tree. A folder that
// doesn't exist gives an empty list, so an empty result alone doesn't prove that anything was
// installed.
std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.find(".$") != std::string::npos) names.push_back(name);
  }
  return names;
}

// A program that holds host (a Windows file) open while it runs; waits until it has it.
struct Holder {
  e2e::Process process;
  std::string path;
  explicit Holder(const std::string& host) : path(host) {
    // A ".held" file left from before would end the wait below at once, before the new process has
    // opened the file.
    fs::remove(host + ".held");
    process = e2e::start({e2e::tool("holdfile.exe"), e2e::windows_path(host), "60"});
    // Polls up to 200 times at 50 ms, about ten seconds. Without this wait the setup could reach
    // the file before it is in use.
    for (int i = 0; i < 200 && !fs::exists(host + ".held"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(host + ".held")) << "the file was not taken";
  }
  void release() {
    // With no running process there is nobody to tell, so no ".release" file is left behind.
    if (process.pid <= 0) return;
    mks::write_file(path + ".release", {});
    // The ".release" file is removed only after this wait; taken away sooner, the program could
    // miss it.
    e2e::wait(process, 30);
    fs::remove(path + ".release");
  }
  ~Holder() { release(); }
};

// A DLL of the prefix's system folder, which carries a version resource.
mks::Bytes versioned_dll() { return mks::read_file(e2e::drive_c() + "/windows/system32/version.dll"); }

// Sets the Windows version for one program name and takes the setting back when it goes out of
// scope, also when an ASSERT leaves the test early. The setups therefore get their own exe names
// in the tests that use it.
struct WindowsVersion {
  std::string exe;
  WindowsVersion(const std::string& exe_name, const std::string& version) : exe(exe_name) {
    e2e::set_windows_version(exe, version);
  }
  ~WindowsVersion() { e2e::set_windows_version(exe, ""); }
};

}  // namespace

TEST(Engine, SilentSetupInstallsFilesUnderProgramFilesWithTheirContentsAndTimes) {
  EngineSetup s("plain");
  // The three sizes include an empty file, which must still be created at the target.
  const mks::Bytes a = sample(200000, 1), b = sample(10, 2), c = {};
  s.files = {file("Tool.exe", a), file("Data\\Runtime\\b.dat", b), file("empty.txt", c)};
  const uint64_t write_time = 0x01D5A0B0C0000000ull;  // some day in 2019
  for (File& f : s.files) {
    f.record.flags |= fmt::FF_FILE_TIMES;
    f.record.times = {write_time, write_time, write_time};
  }
  s.compression = kBzip2;
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(mks::read_file(s.target("Tool.exe")), a);
  EXPECT_EQ(mks::read_file(s.target("Data/Runtime/b.dat")), b);
  EXPECT_EQ(mks::read_file(s.target("empty.txt")), c);
  struct stat st;
  ASSERT_EQ(stat(s.target("Tool.exe").c_str(), &st), 0);
  // File times count 100 ns steps from 1601, st_mtime seconds from 1970. Dividing gives
  // 13218844507 seconds, and subtracting the 11644473600 between the two epochs leaves 1574370907.
  EXPECT_EQ((uint64_t)st.st_mtime, write_time / 10000000ull - 11644473600ull);
  EXPECT_TRUE(temporary_files(e2e::host_path(s.install_folder())).empty());
}

// Five existing files each meet one rule: a newer version is kept, an older one replaced, a
// read-only file replaced, a file in use put off until the restart, and a file in use renamed out
// of the way.
TEST(Engine, ReplacementPolicyOnBothWindowsLines) {
  const mks::Bytes dll = versioned_dll();
  ASSERT_FALSE(dll.empty());
  const mks::Bytes fresh = sample(5000, 7), old_text = {'o', 'l', 'd'};
  for (const char* version : {"winxp", "win98"}) {
    SCOPED_TRACE(version);
    EngineSetup s(std::string("policy_") + version);
    s.exe = std::string("policy_") + version + ".exe";
    WindowsVersion emulated(s.exe, version);
    s.files = {file("newer.dll", fresh), file("older.dll", fresh), file("readonly.txt", fresh),
               file("busy.dll", fresh), file("Busy Rename.dll", fresh)};
    s.files[0].record.flags |= fmt::FF_VERSION_CHECK;  // record 0.0.0.0: the installed file is newer
    s.files[1].record.flags |= fmt::FF_VERSION_CHECK;
    // The highest possible version number makes the installed DLL the older one, whatever its
    // version resource says.
    s.files[1].record.version_ms = s.files[1].record.version_ls = 0xFFFFFFFF;
    s.files[4].record.flags2 = fmt::FF2_IN_USE_RENAME;
    fs::create_directories(s.target(""));
    mks::write_file(s.target("newer.dll"), dll);
    mks::write_file(s.target("older.dll"), dll);
    mks::write_file(s.target("readonly.txt"), old_text);
    fs::permissions(s.target("readonly.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    mks::write_file(s.target("busy.dll"), old_text);
    mks::write_file(s.target("Busy Rename.dll"), old_text);
    // The holders start once the old contents are in place and before the setup runs, so that both
    // files are in use when it tries to replace them.
    Holder busy(s.target("busy.dll"));
    Holder renamed(s.target("Busy Rename.dll"));

    std::string last;
    EXPECT_EQ(s.run(&last), e2e::kExitRestart) << last;  // a file waits for the restart
    EXPECT_EQ(recorded(last, "restart", "silent"), "1") << last;
    EXPECT_EQ(mks::read_file(s.target("newer.dll")), dll);
    EXPECT_EQ(mks::read_file(s.target("older.dll")), fresh);
    EXPECT_EQ(mks::read_file(s.target("readonly.txt")), fresh);
    // The new contents arrive, yet the read-only attribute of the old file is carried over.
    EXPECT_TRUE(read_only(s.target("readonly.txt")));
    EXPECT_EQ(mks::read_file(s.target("busy.dll")), old_text);  // in use: replaced at the restart
    // The new contents wait beside the target under the same base name with the extension "$$A".
    EXPECT_EQ(mks::read_file(s.target("busy.$$A")), fresh);
    EXPECT_EQ(mks::read_file(s.target("Busy Rename.dll")), fresh);  // renamed away, replaced now
    EXPECT_EQ(mks::read_file(s.target("Busy Rename_000.dll")), old_text);

    // Both programs must let go before the simulated restart, which has to replace busy.dll and
    // delete the renamed old file; an open file could block either.
    busy.release();
    renamed.release();
    EXPECT_EQ(e2e::run({"wineboot", "-r"}, 120).exit_code, 0);
    EXPECT_EQ(mks::read_file(s.target("busy.dll")), fresh);
    EXPECT_FALSE(fs::exists(s.target("busy.$$A")));
    EXPECT_FALSE(fs::exists(s.target("Busy Rename_000.dll")));
    fs::permissions(s.target("readonly.txt"), fs::perms::owner_all);
  }
}

TEST(Engine, FileRunningOnFromVolume0IntoTheNextVolumes) {
  const mks::Bytes first = sample(3000, 1), second = sample(60000, 2), third = sample(500, 3);
  EngineSetup s("volumes");
  s.files = {file("first.bin", first), file("second.bin", second), file("third.bin", third)};
  // The files are compressed here, not in write(), because the volume sizes below are worked out
  // from their stored lengths.
  for (File& f : s.files) f.stored = mks::stored_contents(f.contents, kDeflate);
  // second.bin starts 10 bytes before the end of volume 0.
  s.first_volume = (uint32_t)s.files[0].stored.size() + 10;
  // Zero sets no limit for the following volumes, so everything after volume 0 lands in setup.D01
  // and no D02 appears.
  s.volume = 0;
  EXPECT_EQ(s.run(), 0);
  EXPECT_TRUE(fs::exists(s.dir + "/setup.D01"));
  EXPECT_FALSE(fs::exists(s.dir + "/setup.D02"));
  EXPECT_EQ(mks::read_file(s.target("second.bin")), second);
  EXPECT_EQ(mks::read_file(s.target("third.bin")), third);

  // Three volumes: the data split into pieces smaller than a file.
  EngineSetup three("volumes3");
  three.files = s.files;
  three.first_volume = (uint32_t)s.files[0].stored.size() + 10;
  // If second.bin took 40000 stored bytes, a volume would hold 20000. Of the 39990 bytes left
  // after volume 0, D01 takes 20000 and D02 the other 19990, leaving room for 10 bytes of
  // third.bin, whose rest needs D03.
  three.volume = (uint32_t)s.files[1].stored.size() / 2;
  EXPECT_EQ(three.run(), 0);
  EXPECT_TRUE(fs::exists(three.dir + "/setup.D03"));
  for (const File& f : three.files) EXPECT_EQ(mks::read_file(three.target(f.record.strings[0])), f.contents);

  // Without setup.D01 the setup fails with 18 naming it (second.bin starts in it now).
  s.first_volume = (uint32_t)s.files[0].stored.size();
  // run() would write the volumes anew and so bring back setup.D01; writing and starting are
  // therefore done separately, with the deletion in between.
  std::string setup = s.write();
  fs::remove(s.dir + "/setup.D01");
  // The first run installed all three files, and its second.bin would defeat the check that none
  // was installed this time.
  fs::remove_all(e2e::host_path(s.install_folder()));
  fs::remove(s.log());
  e2e::RunResult r =
      e2e::run({setup}, 60, {"RECORDER_LOG=" + e2e::windows_path(s.log()), "RECORDER_KEEP_PATHS=1"});
  EXPECT_EQ(r.exit_code, 18);
  std::string log = e2e::read_text_file(s.log());
  // The space after the path ends the field, so a longer file name can't match.
  EXPECT_NE(log.find("error_file=" + e2e::windows_path(s.dir + "/setup.D01") + " "), std::string::npos) << log;
  EXPECT_EQ(mks::read_file(s.target("first.bin")), first);  // installed before the failure: stays
  EXPECT_FALSE(fs::exists(s.target("second.bin")));
  EXPECT_TRUE(temporary_files(e2e::host_path(s.install_folder())).empty());
}

TEST(Engine, TrueTypeFontGetsItsValueUnderTheFontsKeyOfTheRunningLine) {
  if (!fs::exists(kFontFile)) GTEST_SKIP() << kFontFile << " is missing (package fonts-dejavu-core)";
  const mks::Bytes font = mks::read_file(kFontFile);
  struct Case {
    const char* version;
    const char* key;
  } cases[] = {
      {"winxp", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
      {"win98", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    EngineSetup s(std::string("font_") + c.version);
    s.exe = std::string("font_") + c.version + ".exe";
    WindowsVersion emulated(s.exe, c.version);
    ASSERT_TRUE(e2e::reg_add_key(c.key));  // the key is opened, never created
    // The value may not exist, so the outcome is ignored; what matters is that a value found later
    // comes from this run.
    e2e::run({"reg", "delete", c.key, "/v", "DejaVu Sans (TrueType)", "/f"});
    fs::remove(e2e::drive_c() + "/windows/Fonts/E2EDejaVuSans.ttf");
    s.files = {file("E2EDejaVuSans.ttf", font, fmt::FC_FONTS)};
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(mks::read_file(e2e::drive_c() + "/windows/Fonts/E2EDejaVuSans.ttf"), font);
    // The value name differs from the file name E2EDejaVuSans.ttf, so it can't have been made from
    // the file name alone.
    EXPECT_EQ(reg_value(c.key, "DejaVu Sans (TrueType)"), "E2EDejaVuSans.ttf");
    e2e::run({"reg", "delete", c.key, "/v", "DejaVu Sans (TrueType)", "/f"});
    fs::remove(e2e::drive_c() + "/windows/Fonts/E2EDejaVuSans.ttf");
  }
}

TEST(Engine, SharedFileInTheSystemFolderCountsItsUses) {
  const std::string key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  const std::string system32 = "C:\\windows\\system32\\";
  ASSERT_TRUE(e2e::reg_add_key(key));
  // The two system files start from different states: no counter for the new one, a count of 3 for
  // the old one. One installation should turn these into 1 and 4.
  e2e::run({"reg", "delete", key, "/v", system32 + "e2e_shared_new.dll", "/f"});
  ASSERT_EQ(e2e::run({"reg", "add", key, "/v", system32 + "e2e_shared_old.dll", "/t", "REG_DWORD", "/d", "3", "/f"})
                .exit_code,
            0);
  EngineSetup s("shared");
  s.files = {file("e2e_shared_new.dll", sample(100, 1), fmt::FC_SHARED_SYSTEM),
             file("e2e_shared_old.dll", sample(100, 2), fmt::FC_SHARED_SYSTEM),
             file("not_counted.dll", sample(100, 3), fmt::FC_INSTALL_TREE)};
  // All three carry the shared flag, so only the folder code sets not_counted.dll apart, and it
  // must get no counter.
  for (File& f : s.files) f.record.flags |= fmt::FF_SHARED;
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(mks::read_file(e2e::host_path(system32 + "e2e_shared_new.dll")), s.files[0].contents);
  EXPECT_EQ(reg_value(key, system32 + "e2e_shared_new.dll"), "0x1");
  EXPECT_EQ(reg_value(key, system32 + "e2e_shared_old.dll"), "0x4");
  EXPECT_EQ(reg_value(key, e2e::windows_path(s.target("not_counted.dll"))), "(none)");
  // The constructor of EngineSetup clears only the install folder, so files and counters in the
  // system folder have to be removed here.
  for (const char* name : {"e2e_shared_new.dll", "e2e_shared_old.dll"}) {
    e2e::run({"reg", "delete", key, "/v", system32 + name, "/f"});
    fs::remove(e2e::host_path(system32 + name));
  }
}

TEST(Engine, ComponentFlaggedForRegistrationIsRegistered) {
  const mks::Bytes dll = mks::read_file(e2e::tool("selfreg.dll"));
  const std::string key = "HKCU\\Software\\E2E Engine\\SelfReg";
  struct Case {
    const char* version;  // "" = the prefix's own (NT 6: through regsvr32)
    const char* by;
  } cases[] = {{"", "regsvr32"}, {"winxp", "setup"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by);
    EngineSetup s(std::string("register_") + c.by);
    s.exe = std::string("register_") + c.by + ".exe";
    WindowsVersion emulated(s.exe, c.version);
    // Both cases write to the same key; deleting it first ensures that the values checked come
    // from the current setup.
    e2e::reg_delete_key(key);
    s.files = {file("Component.dll", dll)};
    s.files[0].record.flags |= fmt::FF_REGISTER;
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(mks::read_file(s.target("Component.dll")), dll);
    EXPECT_EQ(reg_value(key, "Registered"), e2e::windows_path(s.target("Component.dll")));
    // This value tells the two routes apart: the DLL was loaded by regsvr32 or by the setup
    // itself.
    EXPECT_EQ(reg_value(key, "By"), c.by);
    EXPECT_TRUE(temporary_files(e2e::host_path(s.install_folder())).empty());
    e2e::reg_delete_key(key);
  }
}

TEST(Engine, DamagedStoredDataEndsWithItsErrorStateAndLeavesTheTargetAlone) {
  const mks::Bytes contents = sample(40000, 5), old_contents = {'k', 'e', 'e', 'p'};
  mks::Bytes truncated = mks::stored_contents(contents, kDeflate);
  // Three kinds of damage follow: the last 64 bytes cut off, 48 bytes from offset 16 on altered
  // behind an intact beginning, and only the first byte overwritten.
  truncated.resize(truncated.size() - 64);
  mks::Bytes corrupt = mks::stored_contents(contents, kBzip2);
  for (size_t i = 16; i < 64; i++) corrupt[i] ^= 0x3C;
  mks::Bytes method3 = mks::stored_contents(contents, kDeflate);
  method3[0] = 3;
  struct Case {
    const char* name;
    mks::Bytes stored;
  } cases[] = {{"truncated", truncated}, {"corrupt", corrupt}, {"method3", method3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineSetup s(std::string("bad_") + c.name);
    s.files = {file("Data\\payload.bin", contents)};
    // The record keeps the size and checksum of the good contents; only the stored bytes are bad.
    s.files[0].stored = c.stored;
    fs::create_directories(s.target("Data"));
    mks::write_file(s.target("Data/payload.bin"), old_contents);
    std::string last;
    EXPECT_EQ(s.run(&last), 31);
    EXPECT_EQ(recorded(last, "error", "copy_error"), "31") << last;
    EXPECT_EQ(recorded(last, "error_file", "forced"), "Data\\payload.bin") << last;
    // The existing file must keep its four bytes: a failed unpacking may neither overwrite nor
    // remove it, nor leave a temporary file behind.
    EXPECT_EQ(mks::read_file(s.target("Data/payload.bin")), old_contents);
    EXPECT_TRUE(temporary_files(e2e::host_path(s.install_folder())).empty());
  }
}
