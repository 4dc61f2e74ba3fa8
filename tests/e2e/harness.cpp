// End-to-end test harness: processes under Wine, paths of the prefix, registry, setup files.
#include "harness.h"
#include "layouts.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs Windows programs through a bash script for Wine, collects what they print, and builds small
// setup archives for tests to run. Each launch goes through start, which returns a Process holding
// the id of a new process group and the name of its output file. The wait function then reaps that
// process, reads the file and deletes it. The driver, wizard and registry helpers are layers over
// run, which is start followed by wait.
extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Together with the process id this keeps the output files of programs running at the same time
// apart. It is a plain int, so start must be called from one thread.
int g_output_counter = 0;

std::vector<std::string> current_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  for (const auto& x : extra) {
    std::string name = x.substr(0, x.find('='));
    // The comparison includes the '=', so replacing PATH leaves PATHEXT alone. Old entries go
    // first because a name listed twice would leave it open which value the program sees; within
    // extra, the last one wins.
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; }),
              env.end());
    env.push_back(x);
  }
  return env;
}

std::string program_argument(const std::string& a) {
  // Host paths under the prefix's C: drive are handed to Wine as Windows paths, so the program
  // sees C:\... as its own path.
  if (!a.empty() && a[0] == '/') return windows_path(a);
  return a;
}

}  // namespace

std::string prefix_dir() {
  const char* p = std::getenv("WINEPREFIX");
  // An empty WINEPREFIX counts as unset.
  return p && *p ? p : WINE_PREFIX_DIR;
}

std::string drive_c() { return prefix_dir() + "/drive_c"; }

std::string windows_path(const std::string& host) {
  // Both sides are resolved so that a symbolic link in either path does not defeat the prefix
  // comparison; the weak form also accepts files that do not exist yet. With this,
  // <drive_c>/e2e/a.exe becomes C:\e2e\a.exe and /tmp/a.exe becomes Z:\tmp\a.exe.
  std::string c = fs::weakly_canonical(drive_c()).string();
  std::string h = fs::weakly_canonical(host).string();
  std::string out;
  if (h.compare(0, c.size(), c) == 0) {
    out = "C:" + h.substr(c.size());
    // "C:" alone would mean the current directory on that drive, not its root.
    if (out == "C:") out = "C:\\";
  } else {
    out = "Z:" + h;
  }
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string host_path(const std::string& windows) {
  // The first two characters are dropped without looking at the drive letter, so Z:\tmp would
  // wrongly land under drive_c.
  std::string rest = windows.size() > 2 ? windows.substr(2) : "";
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return drive_c() + rest;
}

std::string fresh_dir(const std::string& name) {
  std::string d = drive_c() + "/e2e/" + name;
  // Leftovers of an earlier run are deleted, so two tests must not share a name.
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string tool(const std::string& name) { return std::string(WIN_TOOLS_DIR) + "/" + name; }

Process start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Process p;
  p.output_file = fs::temp_directory_path().string() + "/e2e-out-" + std::to_string(getpid()) + "-" +
                  std::to_string(++g_output_counter) + ".txt";
  std::vector<std::string> argv_s = {"bash", WINE_RUN};
  // Only the program is converted, because options such as /V start with a slash too. Callers pass
  // other paths through windows_path themselves.
  for (size_t i = 0; i < args.size(); i++) argv_s.push_back(i == 0 ? program_argument(args[i]) : args[i]);
  std::vector<char*> argv;
  // These pointers lead into argv_s, which must stay unchanged until the spawn; the same holds for
  // envp and env_s.
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = current_environment(env);
  std::vector<char*> envp;
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, p.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Duplicating the descriptor gives both streams one file offset; opening the file twice would
  // let them overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child leads its own process group, which lets wait kill bash and the programs it started
  // together.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/bash", &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  p.pid = pid;
  return p;
}

bool is_running(const Process& p) {
  if (p.pid <= 0) return false;
  int status;
  return waitpid(p.pid, &status, WNOHANG) == 0;
}

RunResult wait(Process& p, int timeout_seconds) {
  RunResult r;
  if (p.pid <= 0) return r;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  for (;;) {
    // Checked before the deadline, so a program that ended during the last sleep is not reported
    // as timed out.
    pid_t got = waitpid(p.pid, &status, WNOHANG);
    if (got == p.pid) break;
    if (std::chrono::steady_clock::now() > end) {
      // The negative id addresses the whole group. The blocking waitpid after it reaps the killed
      // child.
      kill(-p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A second wait now returns at once instead of signalling an id the system may have reused.
  p.pid = -1;
  // A timeout or death by signal leaves exit_code at -1.
  if (!r.timed_out && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  r.output = read_text_file(p.output_file);
  r.output.erase(std::remove(r.output.begin(), r.output.end(), '\r'), r.output.end());  // console CRLF
  fs::remove(p.output_file);
  return r;
}

RunResult run(const std::vector<std::string>& args, int timeout_seconds, const std::vector<std::string>& env) {
  Process p = start(args, env);
  return wait(p, timeout_seconds);
}

Process start_raw(const std::string& program, const std::string& command_line) {
  // The whole line travels as one argument to launch.exe, for example "C:\e2e\a\setup.exe" /V with
  // the quotes included.
  std::string line = "\"" + program_argument(program) + "\"";
  if (!command_line.empty()) line += " " + command_line;
  return start({tool("launch.exe"), line});
}

RunResult run_raw(const std::string& program, const std::string& command_line, int timeout_seconds) {
  Process p = start_raw(program, command_line);
  return wait(p, timeout_seconds);
}

RunResult driver(const std::vector<std::string>& args, int timeout_seconds) {
  std::vector<std::string> a = {tool("windriver.exe")};
  a.insert(a.end(), args.begin(), args.end());
  return run(a, timeout_seconds);
}

RunResult wizard(std::vector<std::string> args) {
  // The class name goes behind the driver's command, so args must hold at least that command.
  args.insert(args.begin() + 1, "VandelClass");
  return driver(args);
}

bool on_page(const std::string& title, const std::string& id) {
  // The driver gives up after 15 seconds, well before the 60 second limit of run would kill it.
  if (wizard({"waittext", id, title, "15000"}).exit_code != 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return true;
}

bool reg_add_key(const std::string& key) { return run({"reg", "add", key, "/f"}).exit_code == 0; }
bool reg_delete_key(const std::string& key) { return run({"reg", "delete", key, "/f"}).exit_code == 0; }
bool reg_key_exists(const std::string& key) { return run({"reg", "query", key}).exit_code == 0; }

void set_windows_version(const std::string& exe_name, const std::string& version) {
  std::string key = "HKCU\\Software\\Wine\\AppDefaults\\" + exe_name;
  // The setting stays in the prefix after a test, so a test that sets a version should clear it
  // with an empty one. The result of reg is ignored.
  if (version.empty())
    run({"reg", "delete", key, "/v", "Version", "/f"});
  else
    run({"reg", "add", key, "/v", "Version", "/d", version, "/f"});
}

mks::Bytes stub() { return mks::read_file(STUB_EXE); }

mks::SetupHeader minimal_header(int options) {
  mks::SetupHeader h;
  h.font = mks::default_font();
  if (options & kSilent) h.flags |= fmt::HF_SILENT;
  // The product wraps at 256: 0x31, 0x62, 0x93 and so on.
  for (int i = 0; i < fmt::kHeaderCheckBytes; i++) h.check_bytes[i] = (uint8_t)(0x31 * (i + 1));
  return h;
}

mks::DataSetRecord minimal_data_set() {
  mks::DataSetRecord d;
  d.product_name = "E2E Product";
  d.display_name = "E2E Product";
  d.default_folder = "C:\\Program Files\\E2E Product";
  d.page_sequence = {0, 10};
  auto& general = d.groups[fmt::GRP_GENERAL];
  // Texts are found by index, so the unused slots must exist as empty strings.
  general.assign(40, "");
  general[0] = "E2E Setup";
  general[13] = "Are you sure you want to cancel?";
  general[15] = "The Install wizard did not complete the installation successfully.";
  general[28] = "Please insert disk number %d.";
  general[31] = "This file contains invalid data.";
  d.groups[fmt::GRP_BUTTONS] = {"< &Back", "&Next >", "E&xit", "&Finish"};
  return d;
}

mks::ArchiveWriter minimal_archive(int options) {
  mks::ArchiveWriter w;
  w.add_header(minimal_header(options), {mks::Method::Deflate, 9});
  w.add_data_set(minimal_data_set(), {mks::Method::Deflate, 9});
  w.add_file_list({}, {});
  return w;
}

std::string write_setup_file(const std::string& dir, const std::string& name, const mks::ArchiveWriter& w,
                             uint32_t marker_offset) {
  std::string path = dir + "/" + name;
  mks::write_setup(path, stub(), w, marker_offset);
  return path;
}

std::string read_text_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void default_layouts_with_titles(mks::SetupHeader& header, int version_count) {
  mks::apply_default_layouts(header, version_count);
  const mks::PageLayout banded = mks::default_page_layout(fmt::PAGE_CONFIRMATION, version_count);
  for (int type : {fmt::PAGE_WELCOME, fmt::PAGE_END}) {
    mks::PageLayout l = mks::default_page_layout(type, version_count);
    // The page keeps its own flags and gains those of the confirmation page, whose band is copied
    // below.
    l.flags |= banded.flags;
    l.band_height = banded.band_height;
    l.band_color = banded.band_color;
    l.band_controls = banded.band_controls;
    header.page_layouts[type] = mks::build_page_layout(l);
  }
}

}  // namespace e2e
