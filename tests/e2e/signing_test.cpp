// Signed setups end to end: mksetup signs with osslsigncode and a certificate made for the test
// by openssl; the verifier accepts the result, a changed byte breaks it, the signed setup
// installs on both lines and through its wizard; data volumes are checked against the digests
// the archive carries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const char kSigner[] = "/usr/bin/osslsigncode";
const char kPassword[] = "e2e-pw-7Hq2-not-for-anyone";
const char kPasswordVariable[] = "E2E_SIGNING_PASSWORD";

// A self-signed certificate and its key in dir: cert.pem (to trust it) and cert.p12 (to sign,
// protected by kPassword). False when openssl fails.
bool make_certificate(const std::string& dir) {
  setenv(kPasswordVariable, kPassword, 1);
  std::string d = "'" + dir + "'";
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
                    "'/CN=E2E Test Publisher/O=Example' -keyout " + d + "/key.pem -out " + d +
                    "/cert.pem >/dev/null 2>&1 && openssl pkcs12 -export -inkey " + d +
                    "/key.pem -in " + d + "/cert.pem -out " + d + "/cert.p12 -passout env:" +
                    kPasswordVariable + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The exit code and output of a host command line (its arguments quoted by the caller).
e2e::RunResult host_command(const std::string& command) {
  e2e::RunResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

struct Built {
  int code = -1;
  std::string out, err;
};

Built mksetup(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Built b;
  b.code = mkt::run_cli(args, "mksetup", out, err);
  b.out = out.str();
  b.err = err.str();
  return b;
}

class Signed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSigner)) GTEST_SKIP() << kSigner << " is missing (package osslsigncode)";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = e2e::fresh_dir(std::string("signed_") + info->name());
    ASSERT_TRUE(make_certificate(dir_)) << "openssl could not make the test certificate";
    fs::create_directories(dir_ + "/files/docs");
  }
  void TearDown() override { unsetenv(kPasswordVariable); }

  std::string folder(const std::string& name) const { return "C:\\Program Files\\E2E Signed\\" + name; }

  // Writes the project (silent or with the wizard) and builds it into dir_/<exe>, signed.
  std::string build(const std::string& exe, bool silent, const std::string& target_name,
                    const std::string& extra = "") {
    std::ofstream(dir_ + "/setup.toml")
        << "title = \"Signed E2E Setup\"\nproduct = \"Signed E2E\"\n"
        << "silent = " << (silent ? "true" : "false") << "\n"
        << "default_folder = \"" << escaped(folder(target_name)) << "\"\nsource = \"files\"\n"
        << "[[files]]\nsource = \".\"\ncompression = \"stored\"\n"
        << "[signing]\npkcs12 = \"cert.p12\"\npassword_env = \"" << kPasswordVariable << "\"\n"
        << "description = \"Signed E2E\"\nurl = \"https://example.org/signed\"\n"
        << extra;
    Built b = mksetup({dir_ + "/setup.toml", "-o", dir_ + "/" + exe, "--stub", STUB_EXE});
    EXPECT_EQ(b.code, 0) << b.err;
    EXPECT_EQ((b.out + b.err).find(kPassword), std::string::npos);
    EXPECT_EQ(e2e::read_text_file(dir_ + "/" + exe).find(kPassword), std::string::npos);
    return dir_ + "/" + exe;
  }
  e2e::RunResult verify(const std::string& setup) const {
    return host_command(std::string(kSigner) + " verify -CAfile '" + dir_ + "/cert.pem' -in '" +
                        setup + "'");
  }
  void write_payload() const {
    std::ofstream(dir_ + "/files/readme.txt") << "signed and installed\n";
    std::ofstream(dir_ + "/files/docs/notes.txt") << "notes\n";
  }
  void expect_installed(const std::string& name) const {
    std::string target = e2e::host_path(folder(name));
    EXPECT_EQ(e2e::read_text_file(target + "/readme.txt"), "signed and installed\n") << name;
    EXPECT_EQ(e2e::read_text_file(target + "/docs/notes.txt"), "notes\n") << name;
  }

  std::string dir_;
};

TEST_F(Signed, VerifierAcceptsTheSetupThatInstallsOnBothLinesAndThroughItsWizard) {
  write_payload();
  std::string setup = build("signed.exe", true, "silent");
  e2e::RunResult v = verify(setup);
  EXPECT_EQ(v.exit_code, 0) << v.output;
  EXPECT_NE(v.output.find("Signature verification: ok"), std::string::npos) << v.output;
  EXPECT_NE(v.output.find("Text description: Signed E2E"), std::string::npos) << v.output;
  Built inspect = mksetup({"inspect", "--ca-file", dir_ + "/cert.pem", setup});
  EXPECT_EQ(inspect.code, 0) << inspect.err;
  EXPECT_NE(inspect.out.find("Signature: present, verified"), std::string::npos) << inspect.out;
  EXPECT_NE(inspect.out.find("signer       /CN=E2E Test Publisher/O=Example"), std::string::npos);
  Built json = mksetup({"inspect", "--json", "--ca-file", dir_ + "/cert.pem", setup});
  EXPECT_EQ(json.code, 0) << json.err;
  for (const char* part : {"\"signed\": true", "\"verified\": true", "\"digest_ok\": true",
                           "\"signer\": \"/CN=E2E Test Publisher/O=Example\""})
    EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;

  // Silently on the NT line (the prefix's default) and on the 95 line (a copy of the same
  // signed file under its own name, so that only it is told it runs on Windows 95).
  struct Line {
    const char* exe;
    const char* version;
  } lines[] = {{"signed.exe", ""}, {"signed95.exe", "win95"}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.exe);
    std::string target = e2e::host_path(folder("silent"));
    fs::remove_all(target);
    std::string copy = dir_ + "/" + l.exe;
    if (copy != setup) fs::copy_file(setup, copy, fs::copy_options::overwrite_existing);
    e2e::set_windows_version(l.exe, l.version);
    e2e::RunResult r = e2e::run({copy}, 60);
    e2e::set_windows_version(l.exe, "");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    expect_installed("silent");
  }

  // Through the wizard.
  std::string wizard_setup = build("signed_wizard.exe", false, "wizard");
  EXPECT_EQ(verify(wizard_setup).exit_code, 0);
  fs::remove_all(e2e::host_path(folder("wizard")));
  e2e::Process p = e2e::start({wizard_setup});
  ASSERT_TRUE(e2e::on_page("Welcome to the setup of", "1000"));
  ASSERT_EQ(e2e::wizard({"press", "1"}).exit_code, 0);
  ASSERT_TRUE(e2e::on_page("Destination Folder"));
  ASSERT_EQ(e2e::wizard({"press", "1"}).exit_code, 0);
  e2e::driver({"answer", "15000", "does not exist", "6"});
  ASSERT_TRUE(e2e::on_page("Ready to Install"));
  ASSERT_EQ(e2e::wizard({"press", "1"}).exit_code, 0);
  ASSERT_TRUE(e2e::on_page("Completing the setup of", "1000"));
  ASSERT_EQ(e2e::wizard({"press", "2"}).exit_code, 0);
  EXPECT_EQ(e2e::wait(p, 30).exit_code, 0);
  expect_installed("wizard");
}

TEST_F(Signed, OneChangedByteOfTheArchiveBreaksTheSignature) {
  write_payload();
  std::string setup = build("signed.exe", true, "changed");
  ASSERT_EQ(verify(setup).exit_code, 0);
  // A byte of the setup header's block, well inside the archive behind the marker.
  std::fstream f(setup, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(fmt::kDefaultMarkerOffset + 40);
  char c = 0;
  f.read(&c, 1);
  c ^= 0x01;
  f.seekp(fmt::kDefaultMarkerOffset + 40);
  f.write(&c, 1);
  f.close();
  e2e::RunResult v = verify(setup);
  EXPECT_NE(v.exit_code, 0) << v.output;
  EXPECT_NE(v.output.find("MISMATCH"), std::string::npos) << v.output;
  Built inspect = mksetup({"inspect", "--ca-file", dir_ + "/cert.pem", setup});
  EXPECT_EQ(inspect.code, mkt::kExitInput);
  EXPECT_NE(inspect.out.find("DOES NOT VERIFY: the file was changed after it was signed"),
            std::string::npos)
      << inspect.out;
}

TEST_F(Signed, AlteredSecondOfThreeVolumesIsRefusedNamingItAndTheUnalteredSetInstalls) {
  // Three files of 5,000 bytes stored as they are (5,012 bytes each): the setup file keeps 100
  // data bytes, setup.D01 and D02 take 5,000 each and D03 the rest.
  for (int i = 0; i < 3; i++) {
    std::string text;
    for (int k = 0; k < 5000; k++) text += static_cast<char>('a' + (k * (i + 3) + i) % 26);
    std::ofstream(dir_ + "/files/part" + std::to_string(i) + ".txt", std::ios::binary) << text;
  }
  std::string setup = build("setup.exe", true, "volumes",
                            "[volumes]\nfirst_size = 100\nsize = 5000\n"
                            "[module]\nfile = \"" + e2e::tool("recorder.dll") + "\"\n");
  ASSERT_TRUE(fs::exists(dir_ + "/setup.D03"));
  ASSERT_FALSE(fs::exists(dir_ + "/setup.D04"));
  EXPECT_EQ(verify(setup).exit_code, 0);
  const std::string d02 = dir_ + "/setup.D02";
  const mks::Bytes original = mks::read_file(d02);
  mks::Bytes altered = original;
  altered[altered.size() / 2] ^= 0x20;  // one letter's case: same size, same kind of text
  mks::write_file(d02, altered);

  std::string log = dir_ + "/recorder.log";
  std::vector<std::string> env = {"RECORDER_LOG=" + e2e::windows_path(log), "RECORDER_KEEP_PATHS=1"};
  std::string target = e2e::host_path(folder("volumes"));
  fs::remove_all(target);
  e2e::RunResult r = e2e::run({setup}, 60, env);
  EXPECT_EQ(r.exit_code, 18) << r.output;
  std::string recorded = e2e::read_text_file(log);
  EXPECT_NE(recorded.find("error_file=" + e2e::windows_path(d02) + " "), std::string::npos) << recorded;
  // part0 lies in the setup file and D01; part1 starts in D01 and runs on into D02.
  EXPECT_EQ(mks::read_file(target + "/part0.txt"), mks::read_file(dir_ + "/files/part0.txt"));
  EXPECT_FALSE(fs::exists(target + "/part1.txt"));
  Built inspect = mksetup({"inspect", "--ca-file", dir_ + "/cert.pem", setup});
  EXPECT_EQ(inspect.code, mkt::kExitInput);
  EXPECT_NE(inspect.out.find("PROBLEM: data volume " + d02 + " differs from its digest"),
            std::string::npos)
      << inspect.out;

  // The volume as it was written: the set installs.
  mks::write_file(d02, original);
  fs::remove_all(target);
  fs::remove(log);
  r = e2e::run({setup}, 60, env);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(mks::read_file(target + "/part" + std::to_string(i) + ".txt"),
              mks::read_file(dir_ + "/files/part" + std::to_string(i) + ".txt"))
        << i;
  EXPECT_EQ(mksetup({"inspect", "--ca-file", dir_ + "/cert.pem", setup}).code, 0);

  // A system without a SHA-256 provider (Wine without its provider DLL stands for the older
  // systems of both lines) cannot check the volumes and installs the set as before the digests.
  const char* overrides = std::getenv("WINEDLLOVERRIDES");
  env.push_back(std::string("WINEDLLOVERRIDES=") + (overrides ? overrides : "") + ";rsaenh=d");
  fs::remove_all(target);
  r = e2e::run({setup}, 60, env);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(mks::read_file(target + "/part2.txt"), mks::read_file(dir_ + "/files/part2.txt"));
}

}  // namespace

namespace {

// mksetup.exe, the Windows build of the tool, hands the signer its arguments through a command
// line quoted for the C run time, the password on its standard input, and an environment
// without the password's variable (a stand-in signer records all three).
TEST(SigningOnWindows, ToolHandsTheSignerItsArgumentsAndThePasswordOnItsInputOnly) {
  const std::string mksetup_exe = (fs::path(STUB_EXE).parent_path() / "mksetup.exe").string();
  if (!fs::exists(mksetup_exe)) GTEST_SKIP() << mksetup_exe << " is not built";
  std::string dir = e2e::fresh_dir("signing_windows_tool");
  fs::create_directories(dir + "/files");
  std::ofstream(dir + "/files/a.txt") << "payload\n";
  std::ofstream(dir + "/cert.p12") << "stand-in certificate";
  fs::copy_file(e2e::tool("signer_recorder.exe"), dir + "/signer.exe");
  fs::copy_file(STUB_EXE, dir + "/stub.exe");
  const std::string description = "An \"odd\" name \\ with spaces\\";  // quotes, backslashes
  std::ofstream(dir + "/setup.toml")
      << "source = \"files\"\n[[files]]\nsource = \".\"\n[signing]\npkcs12 = \"cert.p12\"\n"
      << "password_env = \"WINDOWS_SIGNING_PASSWORD\"\n"
      << R"(description = "An \"odd\" name \\ with spaces\\")" << "\n";
  const std::string password = "pass word \"quoted\" \\";
  const std::string w = e2e::windows_path(dir);
  e2e::RunResult r = e2e::run({mksetup_exe, w + "\\setup.toml", "-o", w + "\\out\\setup.exe", "--stub",
                               w + "\\stub.exe", "--signing-tool", w + "\\signer.exe"},
                              120, {"WINDOWS_SIGNING_PASSWORD=" + password});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::vector<std::string> argv;
  std::istringstream in(e2e::read_text_file(dir + "/signer.exe.argv"));
  for (std::string l; std::getline(in, l);) argv.push_back(l);
  ASSERT_EQ(argv.size(), 13u) << e2e::read_text_file(dir + "/signer.exe.argv");
  const std::string temp = argv[10];
  const std::vector<std::string> expected = {"sign", "-pkcs12", w + "\\cert.p12", "-readpass", "-",
                                             "-h", "sha256", "-n", description, "-in", temp,
                                             "-out", temp + ".signed"};
  EXPECT_EQ(argv, expected);
  EXPECT_EQ(e2e::read_text_file(dir + "/signer.exe.stdin"), password);
  std::string env = e2e::read_text_file(dir + "/signer.exe.env");
  EXPECT_EQ(env.find("WINDOWS_SIGNING_PASSWORD"), std::string::npos);
  EXPECT_EQ(env.find(password), std::string::npos);
  EXPECT_EQ(r.output.find(password), std::string::npos);
  std::string setup = e2e::read_text_file(dir + "/out/setup.exe");
  EXPECT_EQ(setup.substr(setup.size() - 9), "SIGNATURE");
  EXPECT_EQ(setup.find(password), std::string::npos);
}

}  // namespace
