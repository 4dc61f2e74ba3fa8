// Command-line handling: options, the build command, the inspect command, and the mapping of
// failures to messages and exit codes.
#include "cli.h"

#include <filesystem>
#include <new>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "build.h"
#include "inspect.h"
#include "inspect_uninstall.h"
#include "progress.h"
#include "project.h"
#include "setup_reader.h"
#include "signing.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace mkt {

namespace {

constexpr const char kVersion[] = "mksetup 1.0";

#ifdef _WIN32
// A macro, not a constant, because kUsage joins it to its neighbouring literals at compile time.
// It is display text only: the path that is really used comes from default_signing_tool(), so the
// two have to be kept in step.
#define DEFAULT_SIGNER "osslsigncode.exe beside mksetup"
#else
#define DEFAULT_SIGNER "/usr/bin/osslsigncode"
#endif

constexpr const char kUsage[] =
    "usage: mksetup [options] PROJECT.toml     build a setup program from a project file\n"
    "       mksetup inspect [--json] [--ca-file FILE] SETUP.EXE\n"
    "                                          show what a setup program holds and verify it\n"
    "       mksetup inspect-uninstall UNINSTALLER   list the uninstall data of an installed\n"
    "                                               uninstaller\n"
    "\n"
    "options:\n"
    "  -o, --output OUTPUT  the setup program to write (default: setup.exe beside the project)\n"
    "  --stub PATH          the setup runtime (default: stub.exe beside mksetup)\n"
    "  --uninstaller PATH   the uninstaller bundled when the project names none\n"
    "                       (default: uninstall.exe beside the stub)\n"
    "  -j, --jobs N         compression threads (default: all cores; the output is the same)\n"
    "  -q, --quiet          no progress display and no summary\n"
    "  --sign-pkcs12 FILE   sign the setup program with this certificate and key (PKCS#12)\n"
    "  --sign-password-env NAME\n"
    "                       the environment variable that holds the certificate's password\n"
    "  --sign-description TEXT, --sign-url URL, --sign-timestamp URL\n"
    "                       shown with the signature; the RFC 3161 time-stamping address\n"
    "                       (these win over the project's [signing] table)\n"
    "  --signing-tool PATH  the signer, by its full path (default: " DEFAULT_SIGNER ")\n"
    "  --json               (inspect) print JSON\n"
    "  --ca-file FILE       (inspect) trust the certificates of this file when checking the\n"
    "                       signature, besides the system's\n"
    "  -h, --help           this text\n"
    "  --version            the program's version\n"
    "\n"
    "exit codes: 0 success, 1 bad input, 2 usage\n";

// Returns the usage exit code itself, so a caller can report and leave in one statement.
int usage_error(std::ostream& err, const std::string& msg) {
  err << "mksetup: " << msg << "\n" << "try 'mksetup --help'\n";
  return kExitUsage;
}

// Parses its own small option set, then reads the setup file, runs the checks on it and prints the
// report. The report is printed before the exit code is decided, so a damaged file still shows
// what was found in it.
int run_inspect(const std::vector<std::string>& args, const std::string& self, std::ostream& out,
                std::ostream& err) {
  bool json = false;
  std::string path, ca_file, tool;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--json") json = true;
    else if (a == "--ca-file" || a == "--signing-tool") {
      // The option must have an argument after it, because the next statement steps i onto it.
      // Whatever stands there is taken, even a text that begins with '-'.
      if (i + 1 >= args.size()) return usage_error(err, a + " needs a file name");
      (a == "--ca-file" ? ca_file : tool) = args[++i];
    } else if (a == "-h" || a == "--help") {
      out << kUsage;
      return kExitOk;
    } else if (!a.empty() && a[0] == '-') return usage_error(err, "unknown option " + a);
    else if (path.empty()) path = a;
    else return usage_error(err, "inspect takes one setup file");
  }
  // An empty argument leaves path empty as well, so it ends here and not in read_setup().
  if (path.empty()) return usage_error(err, "inspect needs a setup file");
  try {
    SetupInfo info = read_setup(path);
    size_t failed = verify_files(info);
    check_volume_digests(info);
    // Without --signing-tool the signer is looked up from the folder of the running program, just
    // as for a build.
    verify_signature(info, tool.empty() ? default_signing_tool(program_folder(self)) : tool, ca_file);
    if (json) print_json(info, out);
    else print_text(info, out);
    // Either kind of finding is enough for exit code 1: a file whose contents failed, or a problem
    // noted in info. The counts go to err, so JSON on out stays parseable.
    if (failed || !info.problems.empty()) {
      err << "mksetup: " << path << ": " << failed << " file(s) failed verification, "
          << info.problems.size() << " problem(s)\n";
      return kExitInput;
    }
    return kExitOk;
  } catch (const InputError& e) {
    // Handlers are tried in order, so the specific ones stand before std::exception. An InputError
    // is printed as it is, while the handlers below add the path themselves.
    err << "mksetup: " << e.what() << "\n";
    return kExitInput;
  } catch (const std::bad_alloc&) {
    err << "mksetup: " << path << ": out of memory while reading it\n";
    return kExitInput;
  } catch (const std::exception& e) {
    err << "mksetup: " << path << ": " << e.what() << "\n";
    return kExitInput;
  }
}

// Takes exactly one argument and no options, so even --help gives a usage error here.
int run_inspect_uninstall(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
    return usage_error(err, "inspect-uninstall takes one installed uninstaller");
  std::vector<uint8_t> file;
  try {
    // Whatever the reason for the failure, the user gets the one message below with the file's
    // name.
    file = mks::read_file(args[0]);
  } catch (const std::exception&) {
    err << "mksetup: cannot read " << args[0] << "\n";
    return kExitInput;
  }
  InstalledUninstallerInfo info = read_installed_uninstaller(file);
  print_installed_uninstaller(info, out);
  if (!info.problems.empty()) {
    err << "mksetup: " << args[0] << ": " << info.problems.size() << " problem(s)\n";
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace

// Asks the system for the program's real path first and falls back to argv0 only when that fails.
std::string program_folder(const std::string& argv0) {
#ifdef _WIN32
  char buf[MAX_PATH];
  // The call returns 0 on failure and the buffer size when the path was cut off. Both fail the
  // test below, so a shortened path is not used.
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n > 0 && n < sizeof buf) return fs::path(buf).parent_path().string();
#else
  std::error_code ec;
  // On Linux this link names the running executable. Where it cannot be read, ec is set and argv0
  // decides.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path().string();
#endif
  // A relative argv0 is resolved against the current folder: "bin/mksetup" started in /work gives
  // /work/bin.
  return fs::absolute(fs::path(argv0)).parent_path().string();
}

// A subcommand is recognised only as the first argument. In "-q inspect" the second word is taken
// as the project path, and a project file really called "inspect" has to be given as "./inspect".
int run_cli(const std::vector<std::string>& args, const std::string& self, std::ostream& out,
            std::ostream& err) {
  if (!args.empty() && args[0] == "inspect-uninstall")
    return run_inspect_uninstall(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  if (!args.empty() && args[0] == "inspect")
    return run_inspect(std::vector<std::string>(args.begin() + 1, args.end()), self, out, err);
  std::string project_path, output, stub, signing_tool, uninstaller;
  // Signing settings of the command line; each one given wins over the project's.
  std::optional<std::string> sign_pkcs12, sign_password_env, sign_description, sign_url,
      sign_timestamp;
  bool quiet = false;
  unsigned jobs = 0;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // Stores the following argument in v and moves i past it; false means there is none. The
    // reference a stays bound to the option, so messages after the call still name the option and
    // not its value.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (a == "-h" || a == "--help") {
      out << kUsage;
      return kExitOk;
    } else if (a == "--version") {
      out << kVersion << "\n";
      return kExitOk;
    } else if (a == "-o" || a == "--output") {
      if (!value(output)) return usage_error(err, a + " needs a file name");
    } else if (a == "--stub") {
      if (!value(stub)) return usage_error(err, "--stub needs a file name");
    } else if (a == "--uninstaller") {
      if (!value(uninstaller)) return usage_error(err, "--uninstaller needs a file name");
    } else if (a == "--sign-pkcs12" || a == "--sign-password-env" || a == "--sign-description" ||
               a == "--sign-url" || a == "--sign-timestamp" || a == "--signing-tool") {
      std::string v;
      if (!value(v)) return usage_error(err, a + " needs a value");
      // The optionals keep "given but empty" apart from "not given": --sign-url with an empty text
      // replaces the project's URL by nothing, while leaving the option out keeps it.
      if (a == "--sign-pkcs12") sign_pkcs12 = v;
      else if (a == "--sign-password-env") {
        // The message does not repeat v, since a password typed here by mistake would otherwise
        // show up on the screen or in a log.
        if (!valid_variable_name(v))
          return usage_error(err, "--sign-password-env takes the name of an environment variable "
                                  "(letters, digits, '_'), never the password itself");
        sign_password_env = v;
      } else if (a == "--sign-description") sign_description = v;
      else if (a == "--sign-url") sign_url = v;
      else if (a == "--sign-timestamp") sign_timestamp = v;
      else signing_tool = v;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "-j" || a == "--jobs") {
      std::string n;
      if (!value(n)) return usage_error(err, a + " needs a number");
      char* end = nullptr;
      unsigned long v = std::strtoul(n.c_str(), &end, 10);
      // *end catches trailing characters, as in "4x". "-1" wraps to a huge value and an overflow
      // gives the largest one, so the upper limit rejects both. Zero is refused too, because jobs
      // == 0 internally means "not given, use all cores".
      if (n.empty() || *end || v < 1 || v > 1024) return usage_error(err, "--jobs needs a number from 1 to 1024");
      jobs = static_cast<unsigned>(v);
    } else if (!a.empty() && a[0] == '-') {
      return usage_error(err, "unknown option " + a);
    } else if (project_path.empty()) {
      project_path = a;
    } else {
      return usage_error(err, "one project file at a time");
    }
  }
  if (project_path.empty()) return usage_error(err, "no project file given");
  // Set up before anything is built, so that it is in place by the time the build creates files.
  install_interrupt_cleanup();
  try {
    Project p = load_project(project_path);
    BuildOptions o;
    // The default lies beside the project file, not in the current folder.
    o.output = output.empty() ? (fs::path(p.base_dir) / "setup.exe").string() : output;
    o.stub = stub.empty() ? (fs::path(program_folder(self)) / "stub.exe").string() : stub;
    o.uninstaller = uninstaller;
    o.jobs = jobs;
    o.signing = p.signing;
    // With no [signing] table the command line can start the settings from nothing, but only if it
    // names a certificate; a description or URL alone gives nothing to sign with.
    if (!o.signing && (sign_pkcs12 || sign_password_env || sign_description || sign_url || sign_timestamp)) {
      if (!sign_pkcs12) return usage_error(err, "signing needs --sign-pkcs12 (or a [signing] table in the project)");
      o.signing = SigningSettings();
    }
    if (o.signing) {
      SigningSettings& sg = *o.signing;
      // Made absolute against the current folder, where the user typed it. lexically_normal() then
      // tidies the text alone: /w/a/../k.p12 becomes /w/k.p12.
      if (sign_pkcs12) sg.pkcs12 = fs::absolute(*sign_pkcs12).lexically_normal().string();
      if (sign_password_env) sg.password_env = *sign_password_env;
      if (sign_description) sg.description = *sign_description;
      if (sign_url) sg.url = *sign_url;
      if (sign_timestamp) sg.timestamp = *sign_timestamp;
    }
    o.signing_tool = signing_tool.empty() ? default_signing_tool(program_folder(self)) : signing_tool;
    ProgressLine line(stderr, !quiet && is_terminal(stderr));
    // The callback holds a reference to line, so line must live until build_setup() has returned.
    o.on_progress = [&line](const Progress& pr) { line.update(pr); };
    BuildResult r = build_setup(p, o);
    // Ends the progress display before the warnings and the summary are written. Warnings appear
    // even with --quiet.
    line.finish();
    for (const std::string& w : r.warnings) err << "mksetup: warning: " << w << "\n";
    if (!quiet) {
      out << o.output << ": " << r.files << " files, " << r.input_bytes << " bytes -> "
          << r.data_bytes << " bytes of file data, setup " << r.setup_bytes << " bytes";
      if (!r.volumes.empty()) out << ", " << r.volumes.size() << " more volume(s)";
      out << "\n";
    }
    return kExitOk;
  } catch (const ProjectError& e) {
    // A ProjectError brings its own position text, so no "mksetup:" is put in front.
    err << e.located() << "\n";
    return kExitInput;
  } catch (const InputError& e) {
    err << "mksetup: " << e.what() << "\n";
    return kExitInput;
  } catch (const std::bad_alloc&) {
    err << "mksetup: out of memory\n";
    return kExitInput;
  } catch (const std::exception& e) {
    err << "mksetup: " << e.what() << "\n";
    return kExitInput;
  }
}

}  // namespace mkt
