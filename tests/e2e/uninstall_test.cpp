// The uninstaller end to end, on the NT line and the 95 line: setups built by mksetup with the
// bundled uninstaller, installed under Wine, then removed silently, through the wizard, with a
// file the user added, a shared file of two products, a font and a component, a file held open
// (gone after the restart), by a newer setup with /X, and refused when its data is damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cli.h"
#include "format/bytes.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const int kRemoved = 0, kCancelled = 1, kDamaged = 2, kRestart = 3;
const char kEntries[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kUninstallerClass[] = "UninstallFrame";

// Lines of Windows versions: "" is the prefix's own (NT line), "win98" the 95 line.
struct Line {
  const char* name;
  const char* version;
  const char* entry_root;  // where the entry in the list of installed programs goes
};
const Line kLines[] = {{"nt", "", "HKCU"}, {"w98", "win98", "HKLM"}};

// The emulated version for the setup and the uninstaller while a test runs.
struct Emulated {
  std::vector<std::string> exes;
  Emulated(std::vector<std::string> names, const char* version) : exes(std::move(names)) {
    for (const std::string& e : exes) e2e::set_windows_version(e, version);
  }
  ~Emulated() {
    for (const std::string& e : exes) e2e::set_windows_version(e, "");
  }
};

std::string toml_path(const std::string& windows) {
  std::string out;
  for (char c : windows) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// Builds the project text in dir (setup.toml) into dir/<exe> with the bundled uninstaller.
std::string build(const std::string& dir, const std::string& toml, const std::string& exe = "setup.exe") {
  { std::ofstream(dir + "/setup.toml") << toml; }
  std::ostringstream out, err;
  int code = mkt::run_cli({dir + "/setup.toml", "-o", dir + "/" + exe, "--stub", STUB_EXE, "-q"}, "mksetup", out, err);
  EXPECT_EQ(code, 0) << err.str();
  return dir + "/" + exe;
}

void write(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// Every file and folder under drive_c except the tests' own folders.
std::set<std::string> listing() {
  std::set<std::string> out;
  std::string root = e2e::drive_c();
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (rel == "e2e" || rel.rfind("e2e/", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    out.insert(rel);
  }
  return out;
}

std::string reg_value(const std::string& key, const std::string& name) {
  e2e::RunResult r = e2e::run({"reg", "query", key, "/v", name});
  if (r.exit_code != 0) return "(none)";
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    for (const char* type : {"    REG_SZ    ", "    REG_DWORD    "}) {
      size_t at = line.find(type);
      if (at != std::string::npos) return line.substr(at + std::strlen(type));
    }
  }
  return "(none)";
}

// Waits until the path is gone (the uninstaller's own file goes just after it ends).
bool gone_soon(const std::string& path, int seconds = 10) {
  for (int i = 0; i < seconds * 10; i++) {
    if (!fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void forget_product(const std::string& product) {
  for (const char* root : {"HKCU\\", "HKLM\\"}) e2e::reg_delete_key(root + std::string(kEntries) + product);
  fs::remove_all(e2e::drive_c() + "/Program Files/" + product);
}

// A small product in C:\Program Files\<product>: two files, one in a subfolder.
std::string small_project(const std::string& product, const std::string& extra = "") {
  return "silent = true\nproduct = \"" + product + "\"\nuninstall_key = true\ndefault_folder = \"#Program Files#\\\\" +
         product + "\"\nsource = \"files\"\n" + extra + "[[files]]\nsource = \".\"\n";
}

std::string program_files(const std::string& rest) { return e2e::drive_c() + "/Program Files/" + rest; }

}  // namespace

// The full example leaves the prefix as it was: the same files and folders, no key of the
// product, no entry in the list of installed programs (whose values the setup wrote before).
TEST(Uninstall, FullExampleLeavesThePrefixAsItWas) {
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.name);
    std::string dir = e2e::fresh_dir(std::string("uninstall_full_") + line.name);
    fs::copy(std::string(TOP_DIR) + "/examples/full", dir + "/project", fs::copy_options::recursive);
    std::string toml = "silent = true\n" + e2e::read_text_file(dir + "/project/setup.toml");
    std::string exe = std::string("full_") + line.name + ".exe";
    std::string setup = build(dir + "/project", toml, exe);
    Emulated emulated({exe, "uninstall.exe"}, line.version);
    forget_product("Full Example");
    for (const char* root : {"HKLM", "HKCU"}) e2e::reg_delete_key(std::string(root) + "\\Software\\Full Example");
    const std::set<std::string> before = listing();

    ASSERT_EQ(e2e::run({setup}).exit_code, 0);
    const std::string entry = std::string(line.entry_root) + "\\" + kEntries + "Full Example";
    const std::string uninstaller = "C:\\Program Files\\Full Example\\uninstall.exe";
    struct Value {
      const char *name, *data;
    } values[] = {{"DisplayName", "Full Example"},
                  {"UninstallString", uninstaller.c_str()},
                  {"DisplayVersion", "1.2"},
                  {"Publisher", "Example Makers"},
                  {"DisplayIcon", uninstaller.c_str()},
                  {"InstallLocation", "C:\\Program Files\\Full Example"},
                  {"URLInfoAbout", "http://example.invalid/full"},
                  {"NoModify", "0x1"},
                  {"NoRepair", "0x1"}};
    for (const Value& v : values) EXPECT_EQ(reg_value(entry, v.name), v.data) << v.name;
    EXPECT_EQ(reg_value(entry, "QuietUninstallString"), "\"" + uninstaller + "\" /S");
    EXPECT_NE(reg_value(entry, "EstimatedSize"), "(none)");
    EXPECT_TRUE(e2e::reg_key_exists("HKLM\\Software\\Full Example"));
    ASSERT_TRUE(fs::exists(program_files("Full Example/Docs/notes.txt")));

    EXPECT_EQ(e2e::run({e2e::host_path(uninstaller), "/S"}).exit_code, kRemoved);
    EXPECT_TRUE(gone_soon(program_files("Full Example")));
    EXPECT_EQ(listing(), before);
    for (const char* key : {"HKLM\\Software\\Full Example", "HKCU\\Software\\Full Example"})
      EXPECT_FALSE(e2e::reg_key_exists(key)) << key;
    for (const char* root : {"HKLM\\", "HKCU\\"})
      EXPECT_FALSE(e2e::reg_key_exists(root + std::string(kEntries) + "Full Example")) << root;
  }
}

// A file the user saved in the install folder stays, with its folders; the rest goes.
TEST(Uninstall, AFileTheUserAddedStaysWithItsFolder) {
  std::string dir = e2e::fresh_dir("uninstall_user_file");
  write(dir + "/files/app.txt", "app\n");
  write(dir + "/files/Data/table.dat", "table\n");
  forget_product("Keep Mine");
  ASSERT_EQ(e2e::run({build(dir, small_project("Keep Mine"))}).exit_code, 0);
  write(program_files("Keep Mine/Data/mine.txt"), "the user's\n");
  // What the installed uninstaller will remove, as the tool lists it.
  std::ostringstream out, err;
  EXPECT_EQ(mkt::run_cli({"inspect-uninstall", program_files("Keep Mine/uninstall.exe")}, "mksetup", out, err), 0)
      << err.str();
  for (const char* line : {"  file     .\\app.txt\n", "  file     .\\Data\\table.dat\n",
                           "  key      HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Keep Mine\n",
                           "  text     0 \"Keep Mine\"\n", "  settings 2 0 0\n"})
    EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();

  EXPECT_EQ(e2e::run({program_files("Keep Mine/uninstall.exe"), "/S"}).exit_code, kRemoved);
  EXPECT_TRUE(gone_soon(program_files("Keep Mine/uninstall.exe")));
  EXPECT_EQ(e2e::read_text_file(program_files("Keep Mine/Data/mine.txt")), "the user's\n");
  EXPECT_FALSE(fs::exists(program_files("Keep Mine/app.txt")));
  EXPECT_FALSE(fs::exists(program_files("Keep Mine/Data/table.dat")));
  std::set<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(program_files("Keep Mine")))
    left.insert(fs::relative(e.path(), program_files("Keep Mine")).string());
  EXPECT_EQ(left, (std::set<std::string>{"Data", "Data/mine.txt"}));
  forget_product("Keep Mine");
}

// A shared file installed by two products stays when the first goes (count 2 -> 1) and goes
// with the second.
TEST(Uninstall, SharedFileGoesWithTheLastProductThatCountsOnIt) {
  const std::string counts = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  const std::string shared = "C:\\windows\\system32\\e2e_uninstall_shared.dll";
  ASSERT_TRUE(e2e::reg_add_key(counts));
  e2e::run({"reg", "delete", counts, "/v", shared, "/f"});
  fs::remove(e2e::host_path(shared));
  for (const char* product : {"Shared One", "Shared Two"}) {
    std::string dir = e2e::fresh_dir(std::string("uninstall_") + (product[7] == 'O' ? "one" : "two"));
    write(dir + "/files/e2e_uninstall_shared.dll", "shared library\n");
    forget_product(product);
    std::string toml = std::string("silent = true\nproduct = \"") + product +
                       "\"\nuninstall_key = true\ndefault_folder = \"#Program Files#\\\\" + product +
                       "\"\nsource = \"files\"\n[[files]]\nsource = \"e2e_uninstall_shared.dll\"\nfolder = \"system\"\n"
                       "shared = true\n";
    ASSERT_EQ(e2e::run({build(dir, toml)}).exit_code, 0);
  }
  EXPECT_EQ(reg_value(counts, shared), "0x2");

  EXPECT_EQ(e2e::run({program_files("Shared One/uninstall.exe"), "/S"}).exit_code, kRemoved);
  EXPECT_EQ(reg_value(counts, shared), "0x1");
  EXPECT_TRUE(fs::exists(e2e::host_path(shared)));
  EXPECT_EQ(e2e::run({program_files("Shared Two/uninstall.exe"), "/S"}).exit_code, kRemoved);
  EXPECT_EQ(reg_value(counts, shared), "(none)");
  EXPECT_FALSE(fs::exists(e2e::host_path(shared)));
  EXPECT_TRUE(gone_soon(program_files("Shared Two")));
}

// A font leaves the Fonts key and the fonts folder; a component is unregistered (its
// DllUnregisterServer deletes the fixture's value) before it is deleted.
TEST(Uninstall, FontAndComponentAreWithdrawn) {
  const std::string font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(font_file)) GTEST_SKIP() << font_file << " is missing (package fonts-dejavu-core)";
  const std::string selfreg = "HKCU\\Software\\E2E Engine\\SelfReg";
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.name);
    const std::string fonts = line.version[0] ? "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"
                                              : "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    ASSERT_TRUE(e2e::reg_add_key(fonts));
    e2e::reg_delete_key(selfreg);
    std::string dir = e2e::fresh_dir(std::string("uninstall_font_") + line.name);
    fs::create_directories(dir + "/files");
    fs::copy_file(font_file, dir + "/files/E2EUninstallSans.ttf");
    fs::copy_file(e2e::tool("selfreg.dll"), dir + "/files/Component.dll");
    forget_product("Font Product");
    std::string exe = std::string("font_") + line.name + ".exe";
    Emulated emulated({exe, "uninstall.exe"}, line.version);
    std::string toml = "silent = true\nproduct = \"Font Product\"\nuninstall_key = true\n"
                       "default_folder = \"#Program Files#\\\\Font Product\"\nsource = \"files\"\n"
                       "[[files]]\nsource = \"E2EUninstallSans.ttf\"\nfolder = \"fonts\"\n"
                       "[[files]]\nsource = \"Component.dll\"\nregister = \"component\"\n";
    ASSERT_EQ(e2e::run({build(dir, toml, exe)}).exit_code, 0);
    ASSERT_EQ(reg_value(fonts, "DejaVu Sans (TrueType)"), "E2EUninstallSans.ttf");
    ASSERT_NE(reg_value(selfreg, "Registered"), "(none)");

    EXPECT_EQ(e2e::run({program_files("Font Product/uninstall.exe"), "/S"}).exit_code, kRemoved);
    EXPECT_EQ(reg_value(fonts, "DejaVu Sans (TrueType)"), "(none)");
    EXPECT_FALSE(fs::exists(e2e::drive_c() + "/windows/Fonts/E2EUninstallSans.ttf"));
    EXPECT_EQ(reg_value(selfreg, "Registered"), "(none)");
    EXPECT_TRUE(gone_soon(program_files("Font Product")));
    e2e::reg_delete_key(selfreg);
  }
}

// A file held open is deleted at the next start of Windows (a delayed delete on the NT line,
// WININIT.INI on the 95 line); the exit code says so.
TEST(Uninstall, FileHeldOpenGoesAtTheRestart) {
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.name);
    std::string product = std::string("Held ") + line.name;
    std::string dir = e2e::fresh_dir(std::string("uninstall_held_") + line.name);
    write(dir + "/files/busy.dll", "in use\n");
    write(dir + "/files/free.txt", "free\n");
    forget_product(product);
    std::string exe = std::string("held_") + line.name + ".exe";
    Emulated emulated({exe, "uninstall.exe"}, line.version);
    ASSERT_EQ(e2e::run({build(dir, small_project(product), exe)}).exit_code, 0);
    std::string busy = program_files(product + "/busy.dll");
    e2e::Process holder = e2e::start({e2e::tool("holdfile.exe"), e2e::windows_path(busy), "60", "exclusive"});
    for (int i = 0; i < 100 && !fs::exists(busy + ".held"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(busy + ".held"));

    EXPECT_EQ(e2e::run({program_files(product + "/uninstall.exe"), "/S"}).exit_code, kRestart);
    EXPECT_FALSE(fs::exists(program_files(product + "/free.txt")));
    EXPECT_TRUE(fs::exists(busy));
    write(busy + ".release", "");
    e2e::wait(holder, 30);
    fs::remove(busy + ".release");
    EXPECT_TRUE(gone_soon(program_files(product + "/uninstall.exe")));
    EXPECT_EQ(e2e::run({"wineboot", "-r"}, 120).exit_code, 0);
    EXPECT_FALSE(fs::exists(busy));
    if (!line.version[0]) EXPECT_FALSE(fs::exists(program_files(product))) << "the emptied folder goes too";
    forget_product(product);
  }
}

// Previous-installation removal with the system's own uninstaller: the setup of the other data
// set runs the installed uninstaller with /X, which removes its product, and deletes it and the
// product's folder it leaves empty.
TEST(Uninstall, NewerSetupRemovesTheOtherDataSetThroughItsUninstaller) {
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.name);
    std::string dir = e2e::fresh_dir(std::string("uninstall_previous_") + line.name);
    write(dir + "/old/old.txt", "old\n");
    write(dir + "/new/new.txt", "new\n");
    forget_product("Prev Old");
    forget_product("Prev New");
    std::string toml = "silent = true\nremove_previous = true\nuninstall_key = true\n"
                       "[[data_set]]\nproduct = \"Prev Old\"\nlanguages = [0x407]\n"
                       "default_folder = \"#Program Files#\\\\Prev Old\"\nsource = \"old\"\nfiles = [{ source = \".\" }]\n"
                       "[[data_set]]\nproduct = \"Prev New\"\nlanguages = [0x409]\n"
                       "default_folder = \"#Program Files#\\\\Prev New\"\nsource = \"new\"\nfiles = [{ source = \".\" }]\n";
    std::string exe = std::string("previous_") + line.name + ".exe";
    Emulated emulated({exe, "uninstall.exe"}, line.version);
    std::string setup = build(dir, toml, exe);
    ASSERT_EQ(e2e::run({setup}, 60, {"LC_ALL=de_DE.UTF-8"}).exit_code, 0);
    ASSERT_TRUE(fs::exists(program_files("Prev Old/old.txt")));
    ASSERT_TRUE(e2e::reg_key_exists(std::string(line.entry_root) + "\\" + kEntries + "Prev Old"));

    ASSERT_EQ(e2e::run({setup}, 60, {"LC_ALL=en_US.UTF-8"}).exit_code, 0);
    EXPECT_TRUE(fs::exists(program_files("Prev New/new.txt")));
    EXPECT_FALSE(fs::exists(program_files("Prev Old/old.txt")));
    EXPECT_FALSE(fs::exists(program_files("Prev Old/uninstall.exe")));  // deleted by the setup
    EXPECT_FALSE(fs::exists(program_files("Prev Old")));  // with the folder it left empty
    for (const char* root : {"HKLM\\", "HKCU\\"})
      EXPECT_FALSE(e2e::reg_key_exists(root + std::string(kEntries) + "Prev Old")) << root;
    forget_product("Prev Old");
    forget_product("Prev New");
  }
}

// Damaged uninstall data (cut short, a count past its block) ends with a message (unless
// silent) and its exit code; nothing is removed.
TEST(Uninstall, DamagedDataRemovesNothing) {
  std::string dir = e2e::fresh_dir("uninstall_damaged");
  write(dir + "/files/app.txt", "app\n");
  forget_product("Damaged");
  ASSERT_EQ(e2e::run({build(dir, small_project("Damaged"))}).exit_code, 0);
  std::string uninstaller = program_files("Damaged/uninstall.exe");
  const mks::Bytes whole = mks::read_file(uninstaller);
  const size_t image = fs::file_size(fs::path(STUB_EXE).parent_path() / "uninstall.exe");
  ASSERT_EQ(fmt::get_u16(&whole[image]), fmt::UB_FILES);
  mks::Bytes cut(whole.begin(), whole.end() - 3);
  mks::Bytes past = whole;
  fmt::set_u32(&past[image + 8], 1000);  // the file block's count
  struct Case {
    const char* what;
    mks::Bytes data;
  } cases[] = {{"cut short", cut}, {"count past its block", past}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mks::write_file(uninstaller, c.data);
    std::ostringstream out, err;
    EXPECT_EQ(mkt::run_cli({"inspect-uninstall", uninstaller}, "mksetup", out, err), 1);
    EXPECT_NE(out.str().find("PROBLEM: "), std::string::npos) << out.str();
    EXPECT_EQ(e2e::run({uninstaller, "/S"}).exit_code, kDamaged);
    EXPECT_TRUE(fs::exists(program_files("Damaged/app.txt")));
    EXPECT_TRUE(fs::exists(uninstaller));
  }
  // Without /S the user is told.
  e2e::Process p = e2e::start({uninstaller});
  e2e::RunResult box = e2e::driver({"answer", "15000", "damaged"});
  EXPECT_EQ(box.exit_code, 0) << box.output;
  EXPECT_EQ(e2e::wait(p, 30).exit_code, kDamaged);
  EXPECT_TRUE(fs::exists(program_files("Damaged/app.txt")));
  forget_product("Damaged");
}

namespace {

e2e::RunResult drive(std::vector<std::string> args) {
  args.insert(args.begin() + 1, kUninstallerClass);
  return e2e::driver(args);
}

// A screenshot of the screen into build/uninstall-pages (the pages as a user sees them).
void screenshot(const std::string& name) {
  std::string folder = std::string(TOP_DIR) + "/build/uninstall-pages";
  fs::create_directories(folder);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::string command = "import -window root '" + folder + "/" + name + ".png' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

// The wizard: asks, removes, shows the result; a file in use is asked about (Retry, Cancel)
// and the result page then offers the restart. Cancelling on the first page removes nothing.
TEST(Uninstall, WizardAsksRemovesAndOffersTheRestart) {
  std::string dir = e2e::fresh_dir("uninstall_wizard");
  write(dir + "/files/app.txt", "app\n");
  write(dir + "/files/busy.dll", "in use\n");
  forget_product("Wizard Product");
  ASSERT_EQ(e2e::run({build(dir, small_project("Wizard Product"))}).exit_code, 0);
  std::string uninstaller = program_files("Wizard Product/uninstall.exe");

  e2e::Process p = e2e::start({uninstaller});
  ASSERT_EQ(drive({"waittext", "1046", "Remove Wizard Product", "15000"}).exit_code, 0);
  screenshot("1-ask");
  ASSERT_EQ(drive({"press", "2"}).exit_code, 0);  // Cancel
  EXPECT_EQ(e2e::wait(p, 30).exit_code, kCancelled);
  EXPECT_TRUE(fs::exists(program_files("Wizard Product/app.txt")));

  // Finish with the restart left for later (the test restarts Wine itself), then with "Restart
  // Windows now" checked: the uninstaller restarts Windows, which deletes the file.
  std::string busy = program_files("Wizard Product/busy.dll");
  for (bool restart_now : {false, true}) {
    SCOPED_TRACE(restart_now ? "restart now" : "restart later");
    if (restart_now) ASSERT_EQ(e2e::run({build(dir, small_project("Wizard Product"))}).exit_code, 0);
    e2e::Process holder = e2e::start({e2e::tool("holdfile.exe"), e2e::windows_path(busy), "60", "exclusive"});
    for (int i = 0; i < 100 && !fs::exists(busy + ".held"); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p = e2e::start({uninstaller});
    ASSERT_EQ(drive({"waittext", "1046", "Remove Wizard Product", "15000"}).exit_code, 0);
    EXPECT_EQ(drive({"text", "1"}).output.substr(0, 7), "&Remove");
    ASSERT_EQ(drive({"press", "1"}).exit_code, 0);
    // The progress page, with the question about the file in use in front of it.
    ASSERT_EQ(e2e::driver({"wait", "#32770", "15000"}).exit_code, 0);
    EXPECT_EQ(drive({"text", "1046"}).output.substr(0, 22), "Removing Wizard Produc");
    if (!restart_now) {
      screenshot("2-progress-in-use");
      e2e::RunResult question = e2e::driver({"answer", "15000", "is in use", "4"});  // Retry
      EXPECT_NE(question.output.find("busy.dll"), std::string::npos) << question.output;
    }
    e2e::RunResult again = e2e::driver({"answer", "15000", "is in use", "2"});  // Cancel: at the restart
    EXPECT_EQ(again.exit_code, 0) << again.output;
    ASSERT_EQ(drive({"waittext", "1046", "Removal Complete", "15000"}).exit_code, 0);
    EXPECT_NE(drive({"text", "1000"}).output.find("restarts"), std::string::npos);
    if (!restart_now) screenshot("3-result-restart");
    write(busy + ".release", "");
    e2e::wait(holder, 30);
    fs::remove(busy + ".release");
    EXPECT_TRUE(fs::exists(busy));
    if (restart_now) ASSERT_EQ(drive({"check", "1015"}).exit_code, 0);
    ASSERT_EQ(drive({"press", "1"}).exit_code, 0);  // Finish
    EXPECT_EQ(e2e::wait(p, 30).exit_code, kRestart);
    EXPECT_FALSE(fs::exists(program_files("Wizard Product/app.txt")));
    if (!restart_now) e2e::run({"wineboot", "-r"}, 120);
    // The restart the uninstaller asked for runs beside it: wait until it has deleted the file.
    for (int i = 0; i < 300 && fs::exists(busy); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(busy));
    forget_product("Wizard Product");
  }
}
