// Signing through osslsigncode: the arguments, the password handed over on the signer's
// standard input, the messages of a failed signing, and the reading of `verify`'s report.
#include "signing.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "child_process.h"

namespace fs = std::filesystem;

namespace mkt {

namespace {

// A positive line means the settings have a place in a project file, so the error points there.
// Neither branch returns, so callers must clean up before calling this.
[[noreturn]] void fail(const SigningSettings& s, const std::string& msg) {
  if (s.line > 0) throw ProjectError(s.file, s.line, s.column, "signing: " + msg);
  throw InputError("signing: " + msg);
}

// The signer's own words, shortened to their first lines, for a message.
std::string first_lines(const std::string& text, size_t lines) {
  // Empty lines are skipped without using up the count: "a", "", "b", "c" with a limit of 2 gives
  // "a; b".
  std::istringstream in(text);
  std::string out, l;
  while (lines > 0 && std::getline(in, l)) {
    if (l.empty()) continue;
    if (!out.empty()) out += "; ";
    out += l;
    lines--;
  }
  return out;
}

std::string trim(std::string s) {
  // The carriage return is in the set because getline leaves it on lines ending in CR LF. A text
  // of blanks alone gives npos, which must be caught before substr.
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

std::string default_signing_tool(const std::string& mksetup_folder) {
#ifdef _WIN32
  return (fs::path(mksetup_folder) / "osslsigncode.exe").string();
#else
  (void)mksetup_folder;
  return "/usr/bin/osslsigncode";
#endif
}

std::vector<std::string> sign_arguments(const SigningSettings& s, bool password,
                                        const std::string& in, const std::string& out) {
  // Each argument is its own element, so paths and descriptions with spaces need no quoting. Empty
  // settings leave out the option together with its value.
  std::vector<std::string> a = {"sign", "-pkcs12", s.pkcs12};
  if (password) a.insert(a.end(), {"-readpass", "-"});
  a.insert(a.end(), {"-h", "sha256"});
  if (!s.description.empty()) a.insert(a.end(), {"-n", s.description});
  if (!s.url.empty()) a.insert(a.end(), {"-i", s.url});
  if (!s.timestamp.empty()) a.insert(a.end(), {"-ts", s.timestamp});
  a.insert(a.end(), {"-in", in, "-out", out});
  return a;
}

void sign_file(const SigningSettings& s, const std::string& tool, const std::string& in,
               const std::string& out) {
  if (!fs::path(tool).is_absolute())
    fail(s, "the signing tool must be given by its full path, not '" + tool + "'");
  std::error_code ec;
  if (!fs::is_regular_file(s.pkcs12, ec)) fail(s, "the certificate file " + s.pkcs12 + " does not exist");
  std::string password;
  if (!s.password_env.empty()) {
    // An unset variable is an error, but one set to an empty text passes as an empty password.
    const char* value = std::getenv(s.password_env.c_str());
    if (!value) fail(s, "the environment variable " + s.password_env + " (password_env) is not set");
    password = value;
  }
  // An output left from an earlier run must go first, otherwise the existence check after the run
  // could take it for this run's result.
  fs::remove(out, ec);
  ChildRun r = run_child(tool, sign_arguments(s, !s.password_env.empty(), in, out), password,
                         {s.password_env});
  if (!r.started) {
    fs::remove(out, ec);
    fail(s, r.output + " (install osslsigncode, or name the signer with --signing-tool)");
  }
  // A zero exit code alone is not enough, the output must exist too. Whatever was written is
  // removed before fail throws.
  if (r.exit_code != 0 || !fs::is_regular_file(out, ec)) {
    fs::remove(out, ec);
    std::string why = first_lines(r.output, 3);
    fail(s, tool + " failed (exit code " + std::to_string(r.exit_code) + ")" +
                (why.empty() ? "" : ": " + why));
  }
}

void parse_verify_output(const std::string& text, int exit_code, SignatureInfo& sig) {
  std::istringstream in(text);
  std::string line, section;
  std::string current, calculated;
  bool mismatch = false, verification_ok = false;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    // The section remembers which heading came last, so that Subject and Issuer lines of the
    // chain's certificates are not taken for the signer's.
    if (t == "Signer's certificate:") section = "signer";
    else if (t.rfind("Signing certificate chain verified using", 0) == 0) section = "chain";
    if (t.find("MISMATCH") != std::string::npos) mismatch = true;
    if (t.rfind("Current message digest", 0) == 0) current = trim(t.substr(t.find(':') + 1));
    // The mismatch mark can follow the digest on the same line and is cut off: ": AB12 MISMATCH"
    // gives "AB12". Without the mark, npos makes the count so large that substr runs to the line's
    // end.
    if (t.rfind("Calculated message digest", 0) == 0)
      calculated = trim(t.substr(t.find(':') + 1, t.find("MISMATCH") - t.find(':') - 1));
    if (section == "signer" && sig.signer.empty() && t.rfind("Subject:", 0) == 0)
      sig.signer = trim(t.substr(8));
    if (section == "signer" && sig.issuer.empty() && t.rfind("Issuer", 0) == 0)
      sig.issuer = trim(t.substr(t.find(':') + 1));
    // The first error line is kept; the warning about data after the signature replaces it.
    if (t.rfind("Error:", 0) == 0 && sig.failure.empty()) sig.failure = trim(t.substr(6));
    if (t == "Signature verification: ok") verification_ok = true;
    if (t.rfind("Warning: Ignoring PE signature not at the end", 0) == 0)
      sig.failure = "data follows the signature (it is not at the end of the file)";
    if (t.rfind("No signature found", 0) == 0 && sig.failure.empty()) sig.failure = "no signature found";
  }
  sig.checked = true;
  // The test for an empty digest matters: with both lines absent from the report, two empty texts
  // would compare equal.
  sig.digest_ok = !mismatch && !current.empty() && current == calculated;
  sig.verified = exit_code == 0 && verification_ok && sig.digest_ok;
  // The order decides the message: a changed file outweighs any error read above, and an error
  // with an intact digest is reported as a matter of trust. The report's first lines serve when no
  // reason was found.
  if (mismatch)
    sig.failure = "the file was changed after it was signed (its digest differs from the signed one)";
  else if (!sig.verified && sig.digest_ok && !sig.failure.empty() && sig.failure.find("data follows") == std::string::npos)
    sig.failure = "the file is intact, but its certificate is not trusted here (" + sig.failure +
                  "; name the trusted issuer with --ca-file)";
  else if (!sig.verified && sig.failure.empty())
    sig.failure = first_lines(text, 2).empty() ? "the signature does not verify" : first_lines(text, 2);
}

void verify_signature(SetupInfo& info, const std::string& tool, const std::string& ca_file) {
  SignatureInfo& sig = info.signature;
  if (!sig.present) return;
  std::vector<std::string> args = {"verify"};
  if (!ca_file.empty()) args.insert(args.end(), {"-CAfile", ca_file});
  args.insert(args.end(), {"-in", info.path});
  ChildRun r = run_child(tool, args, "", {});
  // Here checked stays false, since parse_verify_output is what sets it; a signer that did not
  // start thus differs from a failed check.
  if (!r.started) {
    sig.failure = r.output;
    info.problems.push_back("the signature could not be checked: " + r.output);
    return;
  }
  parse_verify_output(r.output, r.exit_code, sig);
  if (!sig.verified) info.problems.push_back("the signature does not verify: " + sig.failure);
}

}  // namespace mkt
