// End-to-end test harness: builds setup files with the archive writer, runs them under the
// build tree's Wine prefix and looks at what they changed. A new test needs a few lines:
//
//   auto dir = e2e::fresh_dir("my_case");            // C:\e2e\my_case under the prefix
//   mks::ArchiveWriter w = e2e::minimal_archive(e2e::kSilent);
//   std::string setup = e2e::write_setup_file(dir, "setup.exe", w);
//   EXPECT_EQ(e2e::run({setup, "/V"}).exit_code, 0);
//
// Programs run through tests/wine/wine-run.sh with the environment of `make test` (WINEPREFIX,
// DISPLAY of its Xvfb). Exit codes are Wine's: the program's code modulo 256 (-1 is 255).
#pragma once
#include <string>
#include <vector>

#include "archive_writer.h"

namespace e2e {

constexpr int kExitArchiveBad = 255;  // -1
constexpr int kExitRestart = 254;     // -2

struct RunResult {
  int exit_code = -1;       // -1 when it did not end in time (then it was killed)
  bool timed_out = false;
  std::string output;       // standard output and error, with Unix line ends
};

// A program started in the background.
struct Process {
  int pid = -1;
  std::string output_file;
};

// Paths.
std::string prefix_dir();                          // the Wine prefix
std::string drive_c();                             // <prefix>/drive_c
std::string windows_path(const std::string& host); // C:\... for a path under drive_c, else Z:\...
std::string host_path(const std::string& windows); // the reverse, for C:\ paths
std::string fresh_dir(const std::string& name);    // empty host folder drive_c/e2e/<name>
std::string tool(const std::string& name);         // a test tool (windriver.exe, recorder.dll)

// Running. args[0] is a host path (or a Windows path) of the program; the rest are arguments.
RunResult run(const std::vector<std::string>& args, int timeout_seconds = 60,
              const std::vector<std::string>& env = {});
Process start(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
RunResult wait(Process& p, int timeout_seconds = 60);
bool is_running(const Process& p);

// Runs a program with its command line exactly as given: "C:\\path\\setup.exe" followed by
// command_line (through tests/tools/launch.c, since Wine quotes every argument it is handed).
RunResult run_raw(const std::string& program, const std::string& command_line, int timeout_seconds = 60);
Process start_raw(const std::string& program, const std::string& command_line);

// The window driver (tests/tools/windriver.c): driver({"wait", "VandelClass", "10000"}).
RunResult driver(const std::vector<std::string>& args, int timeout_seconds = 60);
// The driver on the wizard's frame dialog: wizard({"press", "1"}) runs {"press", "VandelClass", "1"}.
RunResult wizard(std::vector<std::string> args);
// Waits (up to 15 s) until the wizard's header band shows title (or, on the pages without a
// band, control id shows it), then gives the page a moment.
bool on_page(const std::string& title, const std::string& id = "1046");

// The registry of the prefix, through `wine reg`.
bool reg_add_key(const std::string& key);
bool reg_delete_key(const std::string& key);
bool reg_key_exists(const std::string& key);
// The emulated Windows version for one program name (win95, win98, winme, nt40, win2k, winxp,
// win10); an empty version removes the setting.
void set_windows_version(const std::string& exe_name, const std::string& version);

// Setup files.
enum Options { kWizard = 0, kSilent = 1 };
mks::Bytes stub();  // build/bin/stub.exe
// A complete archive: header (silent when asked), one English data set with the general texts
// every run may show, an empty file list, end head.
mks::SetupHeader minimal_header(int options);
mks::DataSetRecord minimal_data_set();
mks::ArchiveWriter minimal_archive(int options);
std::string write_setup_file(const std::string& dir, const std::string& name,
                             const mks::ArchiveWriter& w,
                             uint32_t marker_offset = fmt::kDefaultMarkerOffset);

std::string read_text_file(const std::string& path);  // "" when missing

// The default look with a header band on the welcome and end pages as well, so that every page
// shows its title in control 1046, which the wizard tests wait for.
void default_layouts_with_titles(mks::SetupHeader& header, int version_count = 2);

}  // namespace e2e
