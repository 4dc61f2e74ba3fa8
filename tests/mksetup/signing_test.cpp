// Signing of the written setup program and the digests of its data volumes, on the writing
// side: the [signing] table and its command-line options, the signer's arguments, environment
// and input (a stand-in signer records them), failures that leave nothing, the reading of the
// signer's verification report, and the volume digest block checked by inspect.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "downloads.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "signing.h"
#include "tool_support.h"

namespace tool_test {
namespace {

// Drives the mksetup command line against small projects with a shell script in the signer's
// place, then judges mksetup by the files that script leaves in its own directory. The fixture
// writes payload, certificate and script and sets the password variable; the tests vary the
// project text, the options or the script, and read the exit code, the messages and the output
// directory. The report parser and the certificate table finder are called directly on hand-made
// text and bytes. The last test builds real volumes, compares their digests, then flips one bit
// and expects inspect to object.
constexpr const char kPassword[] = "pw-Zq81-never-shown";
// The tests search the signer's files for both this name and the value above, so each has to be a
// string that cannot turn up there by chance.
constexpr const char kPasswordVariable[] = "MKSETUP_TEST_SIGNING_PASSWORD";

// A signer that records its arguments, its environment, its input and the process list of the
// moment it runs, then "signs" by copying its input with a mark behind it.
constexpr const char kRecordingSigner[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "printf '%s\\n' \"$@\" > \"$dir/argv.txt\"\n"
    "env > \"$dir/env.txt\"\n"
    "cat > \"$dir/stdin.txt\"\n"
    "for p in /proc/[0-9]*; do tr '\\0' ' ' < $p/cmdline; echo; done > \"$dir/ps.txt\" 2>/dev/null\n"
    "in=; out=\n"
    "while [ $# -gt 0 ]; do case \"$1\" in -in) in=$2; shift;; -out) out=$2; shift;; esac; shift; done\n"
    "cat \"$in\" > \"$out\" && printf 'SIGNATURE' >> \"$out\"\n";

// The script writes its records beside itself with plain redirection, so the files under signer/
// describe the latest run and are replaced by the next one.
class Signing : public ToolTest {
 public:
  void SetUp() override {
    ToolTest::SetUp();
    write("p/a.txt", "payload");
    write("cert.p12", "stand-in certificate");
    signer_ = write_signer("signer/osslsigncode", kRecordingSigner);
    // The last argument overwrites a value inherited from the shell that started the tests.
    setenv(kPasswordVariable, kPassword, 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a variable left set would reach the tests
    // that run later.
    unsetenv(kPasswordVariable);
    ToolTest::TearDown();
  }
  // Returns the full path because mksetup refuses a signer given by bare name. Without the execute
  // bits the script could not be started at all.
  std::string write_signer(const std::string& rel, const std::string& script) {
    write(rel, script);
    chmod(path(rel).c_str(), 0755);
    return path(rel);
  }
  std::string signing_project(const std::string& extra = "") {
    return project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n"
                   "[signing]\npkcs12 = \"cert.p12\"\npassword_env = \"" +
                   std::string(kPasswordVariable) +
                   "\"\ndescription = \"Example Product\"\nurl = \"https://example.org/\"\n" + extra);
  }
  // One recorded argument per line: an argument holding a line break would come back as two
  // entries. The final newline adds no empty entry, and an empty file gives an empty vector.
  std::vector<std::string> lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::istringstream in(read_all(path(rel)));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string signer_;
};

// Nothing at the output path, and no temporary or signer's file left beside it.
void expect_nothing_written(const ToolTest& t) {
  EXPECT_FALSE(fs::exists(t.path("out/setup.exe")));
  // The output directory has to exist, since the iterator throws for a missing one. Each leftover
  // is reported as a failure of its own.
  for (const auto& e : fs::directory_iterator(t.path("out"))) ADD_FAILURE() << e.path();
}

TEST_F(Signing, SignerGetsThePasswordOnItsInputOnlyAndTheOutputIsTheSignedFile) {
  CliResult r = cli({signing_project(), "-o", path("out/setup.exe"), "--signing-tool", signer_});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> argv = lines("signer/argv.txt");
  // Stops the test on a short record, where size() - 3 could wrap round to a huge index.
  ASSERT_GE(argv.size(), 14u);
  // The temporary name is not known beforehand, so it is taken from the record. The arguments end
  // in -in, temp, -out, temp.signed; of 15 entries it is number 12, counted from 0.
  std::string temp = argv[argv.size() - 3];
  const std::vector<std::string> expected = {
      "sign", "-pkcs12", path("cert.p12"), "-readpass", "-", "-h", "sha256", "-n",
      "Example Product", "-i", "https://example.org/", "-in", temp, "-out", temp + ".signed"};
  EXPECT_EQ(argv, expected);
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(temp.rfind(path("out/setup.exe.tmp"), 0), 0u) << temp;  // signed before the rename
  // The comparison is exact: the password arrives with no newline behind it.
  EXPECT_EQ(read_all(path("signer/stdin.txt")), kPassword);

  // The password is nowhere else: not in the signer's arguments, its environment (the variable
  // is taken out), the process list while it ran, mksetup's messages or the setup file.
  for (const char* file : {"signer/argv.txt", "signer/env.txt", "signer/ps.txt"})
    EXPECT_EQ(read_all(path(file)).find(kPassword), std::string::npos) << file;
  EXPECT_EQ(read_all(path("signer/env.txt")).find(kPasswordVariable), std::string::npos);
  // Without this, an empty process list would let the password search above pass while proving
  // nothing.
  EXPECT_NE(read_all(path("signer/ps.txt")).find("-readpass"), std::string::npos);  // it saw itself
  EXPECT_EQ((r.out + r.err).find(kPassword), std::string::npos);
  std::string setup = read_all(path("out/setup.exe"));
  EXPECT_EQ(setup.find(kPassword), std::string::npos);
  // The mark is 9 characters long. Finding it at the very end shows that the signer's output, not
  // its input, became the setup file.
  EXPECT_EQ(setup.substr(setup.size() - 9), "SIGNATURE");
  // The size reported is that of the signed file, so it includes the bytes the signer added.
  EXPECT_NE(r.out.find("setup " + std::to_string(setup.size()) + " bytes"), std::string::npos) << r.out;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(path("out"))) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"setup.exe"});
}

TEST_F(Signing, CommandLineSettingsWinOverTheProjectsAndCanSignAlone) {
  write("other.p12", "another certificate");
  setenv("MKSETUP_TEST_OTHER", "other-password", 1);
  CliResult r = cli({signing_project("timestamp = \"http://project.example/ts\"\n"), "-o",
                     path("out/setup.exe"), "--signing-tool", signer_, "--sign-pkcs12",
                     path("other.p12"), "--sign-password-env", "MKSETUP_TEST_OTHER",
                     "--sign-description", "From the command line", "--sign-timestamp",
                     "http://cli.example/ts"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> argv = lines("signer/argv.txt");
  // Gives the argument behind an option, or "(none)" when the option is absent or stands last with
  // nothing behind it.
  auto after = [&](const std::string& option) {
    auto it = std::find(argv.begin(), argv.end(), option);
    return it == argv.end() || it + 1 == argv.end() ? std::string("(none)") : *(it + 1);
  };
  EXPECT_EQ(after("-pkcs12"), path("other.p12"));
  EXPECT_EQ(after("-n"), "From the command line");
  EXPECT_EQ(after("-i"), "https://example.org/");  // not given: the project's
  EXPECT_EQ(after("-ts"), "http://cli.example/ts");
  EXPECT_EQ(read_all(path("signer/stdin.txt")), "other-password");
  unsetenv("MKSETUP_TEST_OTHER");

  // Without a [signing] table the options sign alone; a certificate without a password gets
  // no password option and no input.
  r = cli({project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n"), "-o", path("out/setup.exe"),
           "--signing-tool", signer_, "--sign-pkcs12", path("other.p12")});
  ASSERT_EQ(r.code, 0) << r.err;
  argv = lines("signer/argv.txt");
  EXPECT_EQ(std::count(argv.begin(), argv.end(), "-readpass"), 0);
  // The script's cat returns only at end of input, so a finished run also shows that the signer
  // was not left waiting for a password.
  EXPECT_EQ(read_all(path("signer/stdin.txt")), "");
  // Options without the certificate are a usage error.
  r = cli({project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n"), "-o", path("out/setup.exe"),
           "--sign-description", "x"});
  EXPECT_EQ(r.code, mkt::kExitUsage);
  // A value with a space and an exclamation mark cannot be a variable name. It is refused as a
  // likely password, and the message says so.
  r = cli({signing_project(), "--sign-password-env", "s3cret value!"});
  EXPECT_EQ(r.code, mkt::kExitUsage);
  EXPECT_NE(r.err.find("never the password itself"), std::string::npos) << r.err;
}

TEST_F(Signing, FailedSigningIsLocatedAndLeavesNothing) {
  std::string failing = write_signer("signer/failing", "#!/bin/sh\ncat >/dev/null\n"
                                                       "echo 'Failed to read key or certificates'\n"
                                                       "exit 3\n");
  // A signer that says it succeeded but wrote nothing.
  std::string silent = write_signer("signer/silent", "#!/bin/sh\nexit 0\n");
  // Exit code 0 is not enough: without an output file the run still counts as failed. The last
  // case uses the working signer, so the unset variable is the sole cause of its failure.
  struct Case {
    std::string tool;
    bool unset_password;
    std::string message;
  } cases[] = {
      {failing, false, "failed (exit code 3): Failed to read key or certificates"},
      {silent, false, "failed (exit code 0)"},
      {path("signer/missing"), false, "cannot start"},
      {"osslsigncode", false, "must be given by its full path"},
      {signer_, true, "the environment variable " + std::string(kPasswordVariable) +
                          " (password_env) is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    if (c.unset_password) unsetenv(kPasswordVariable);
    std::string proj = signing_project();
    CliResult r = cli({proj, "-o", path("out/setup.exe"), "--signing-tool", c.tool});
    // Set again after every case, so that one which unset it does not affect what follows.
    setenv(kPasswordVariable, kPassword, 1);
    EXPECT_EQ(r.code, mkt::kExitInput);
    EXPECT_EQ(r.err.rfind(proj + ":4:1: signing: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kPassword), std::string::npos);
    expect_nothing_written(*this);
  }
  // The same certificate named on the command line: the message is not located in the project.
  CliResult r = cli({project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n"), "-o",
                     path("out/setup.exe"), "--signing-tool", failing, "--sign-pkcs12", path("cert.p12")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_EQ(r.err.rfind("mksetup: signing: ", 0), 0u) << r.err;
  expect_nothing_written(*this);
}

TEST_F(Signing, ProjectFaultsOfTheSigningTable) {
  struct Case {
    std::string table;
    std::string where, message;
  } cases[] = {
      {"[signing]\npkcs12 = \"cert.p12\"\npassword = \"hunter2\"\n", "6:1",
       "the password does not belong in the project"},
      {"[signing]\npkcs12 = \"cert.p12\"\npassword_env = \"MY-PASSWORD\"\n", "6:16",
       "'password_env' is the name of an environment variable"},
      {"[signing]\npassword_env = \"X\"\n", "4:1", "[signing] needs a 'pkcs12'"},
      {"[signing]\npkcs12 = \"cert.p12\"\ntimestamp = 5\n", "6:13", "'timestamp' must be a string"},
      {"[signing]\npkcs12 = \"cert.p12\"\nkey = \"x\"\n", "6:1", "unknown key 'key' in [signing]"},
  };
  for (const Case& c : cases) {
    std::string proj = project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n" + c.table);
    CliResult r = cli({proj, "-o", path("out/setup.exe"), "--signing-tool", signer_});
    EXPECT_EQ(r.code, mkt::kExitInput) << c.table;
    EXPECT_EQ(r.err.rfind(proj + ":" + c.where + ": ", 0), 0u) << c.table << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("signer/argv.txt")));  // the signer never ran
  }
}

// What osslsigncode's verify prints for a good file, an altered one and one whose certificate
// is not trusted, reduced to the lines that are read.
TEST(VerifyReport, SignerDigestAndVerdictAreRead) {
  const std::string signer_part =
      "Signer's certificate:\n\t------------------\n\tSigner #0:\n"
      "\t\tSubject: /CN=Example Publisher/O=Example\n\t\tIssuer : /CN=Example Root\n";
  // The third report names a second Signer #0 in its chain section, with another subject; the
  // first one has to be kept.
  struct Case {
    std::string text;
    int exit_code;
    bool digest_ok, verified;
    std::string failure;
  } cases[] = {
      {"Current message digest    : AB12 \nCalculated message digest : AB12 \n" + signer_part +
           "Signature verification: ok\nSucceeded\n",
       0, true, true, ""},
      {"Current message digest    : AB12 \nCalculated message digest : CD34     MISMATCH!!!\n" +
           signer_part + "Signature verification: failed\nFailed\n",
       1, false, false, "changed after it was signed"},
      {"Current message digest    : AB12 \nCalculated message digest : AB12 \n" + signer_part +
           "Signing certificate chain verified using:\n\tSigner #0:\n\t\tSubject: /CN=Other\n"
           "\tError: self-signed certificate\nSignature verification: failed\nFailed\n",
       1, true, false, "not trusted here (self-signed certificate"},
      {"Warning: Ignoring PE signature not at the end of the file\nNo signature found\nFailed\n", 1,
       false, false, "data follows the signature"},
  };
  for (const Case& c : cases) {
    mkt::SignatureInfo sig;
    mkt::parse_verify_output(c.text, c.exit_code, sig);
    // Set even for the report without a signature: it says that a report was read, not that the
    // file passed.
    EXPECT_TRUE(sig.checked);
    EXPECT_EQ(sig.digest_ok, c.digest_ok) << c.text;
    EXPECT_EQ(sig.verified, c.verified) << c.text;
    if (c.digest_ok) {
      EXPECT_EQ(sig.signer, "/CN=Example Publisher/O=Example");
      EXPECT_EQ(sig.issuer, "/CN=Example Root");
    }
    // An empty expected text is found in every string, so the good report puts no condition on the
    // failure text.
    EXPECT_NE(sig.failure.find(c.failure), std::string::npos) << sig.failure;
  }
}

// The first kilobyte of a PE image whose security directory names a certificate table.
mks::Bytes pe_image(uint16_t magic, uint32_t offset, uint32_t size, uint32_t directories) {
  mks::Bytes b(1024, 0);
  b[0] = 'M', b[1] = 'Z';
  fmt::set_u32(&b[0x3C], 0x80);
  std::memcpy(&b[0x80], "PE\0\0", 4);
  // The optional header follows the 4-byte PE mark and the 20-byte file header: 128 + 24 = 152.
  uint32_t opt = 0x80 + 24;
  uint32_t fixed = magic == 0x20b ? 112 : 96;
  // Room for 16 directories of 8 bytes is declared whatever the directories argument says, so a
  // small count is the one thing that hides the entry.
  fmt::set_u16(&b[0x80 + 20], static_cast<uint16_t>(fixed + 16 * 8));  // optional header size
  fmt::set_u16(&b[opt], magic);
  fmt::set_u32(&b[opt + fixed - 4], directories);
  // The security directory is entry 4, 4 * 8 = 32 bytes in. Unlike the other entries it holds a
  // file offset, not a memory address.
  fmt::set_u32(&b[opt + fixed + 32], offset);
  fmt::set_u32(&b[opt + fixed + 36], size);
  return b;
}

// The certificate table is found through the image's headers, not guessed from its end.
TEST(CertificateTable, FoundThroughTheSecurityDirectoryOfPe32AndPe32PlusImages) {
  uint64_t offset = 0, length = 0;
  for (uint16_t magic : {uint16_t(0x10b), uint16_t(0x20b)}) {
    mks::Bytes b = pe_image(magic, 0x30000, 1576, 16);
    // The table's offset lies far beyond the 1024 bytes passed, so the function has to succeed
    // from the headers alone.
    ASSERT_TRUE(mkt::pe_certificate_table(b.data(), b.size(), offset, length)) << magic;
    EXPECT_EQ(offset, 0x30000u);
    EXPECT_EQ(length, 1576u);
  }
  mks::Bytes unsigned_image = pe_image(0x10b, 0, 0, 16);
  EXPECT_FALSE(mkt::pe_certificate_table(unsigned_image.data(), unsigned_image.size(), offset, length));
  // A count of 4 covers entries 0 to 3. The bytes of entry 4 are still filled in and have to be
  // ignored.
  mks::Bytes few_directories = pe_image(0x10b, 0x30000, 1576, 4);  // no security directory
  EXPECT_FALSE(mkt::pe_certificate_table(few_directories.data(), few_directories.size(), offset, length));
  mks::Bytes odd_magic = pe_image(0x107, 0x30000, 1576, 16);
  EXPECT_FALSE(mkt::pe_certificate_table(odd_magic.data(), odd_magic.size(), offset, length));
  mks::Bytes lying = pe_image(0x10b, 0x30000, 1576, 16);
  // Added in 32 bits, this offset plus 24 wraps round to 8 and would seem to lie inside the image.
  fmt::set_u32(&lying[0x3C], 0xFFFFFFF0u);  // headers beyond the bytes
  EXPECT_FALSE(mkt::pe_certificate_table(lying.data(), lying.size(), offset, length));
  // At 16 bytes this ends before the header offset at 0x3C, so the length has to be checked before
  // that field is read.
  const std::string stand_in = "MZ stand-in stub";
  EXPECT_FALSE(mkt::pe_certificate_table(reinterpret_cast<const uint8_t*>(stand_in.data()),
                                         stand_in.size(), offset, length));
}

TEST_F(Signing, SignedUninstallerImageIsWarnedAbout) {
  // The signature draws a warning while the build still succeeds, and -q does not silence it.
  // Without the directory entry the same image passes quietly.
  for (bool is_signed : {true, false}) {
    mks::write_file(path("uninstall.exe"), pe_image(0x10b, is_signed ? 0x400 : 0, is_signed ? 8 : 0, 16));
    CliResult r = cli({project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n"
                               "[uninstaller]\nimage = \"uninstall.exe\"\nname = \"uninstall.exe\"\n"),
                       "-o", path("out/setup.exe"), "-q"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("warning: the uninstaller image") != std::string::npos, is_signed) << r.err;
  }
}

using VolumeDigests = ToolTest;

TEST_F(VolumeDigests, EachVolumeFileIsListedAndInspectFindsTheAlteredOne) {
  std::string big;
  for (int i = 0; i < 30000; i++) big += static_cast<char>('a' + (i * 7919) % 26);
  write("p/big.txt", big);
  write("p/small.txt", "small");
  // Stored contents keep their 30000 bytes, which at 4000 a volume fill well over the four volumes
  // required below.
  mkt::SetupInfo info = build("source = \"p\"\n[volumes]\nfirst_size = 100\nsize = 4000\n"
                              "[[files]]\nsource = \".\"\ncompression = \"stored\"\n");
  ASSERT_GE(info.volumes.size(), 4u);
  ASSERT_TRUE(info.has_volume_digests);
  // Volume 0 has no digest, so entry v - 1 belongs to volume v.
  ASSERT_EQ(info.volume_digests.size(), info.volumes.size() - 1);
  for (size_t v = 1; v < info.volumes.size(); v++) {
    mks::Bytes file = mks::read_file(info.volumes[v].path);
    EXPECT_EQ(info.volume_digests[v - 1].volume, v);
    EXPECT_EQ(info.volume_digests[v - 1].digest, mks::sha256(file)) << v;  // size word included
  }
  mkt::check_volume_digests(info);
  // The streamed text is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(info.problems.empty()) << info.problems.front();
  EXPECT_EQ(cli({"inspect", path("out/setup.exe")}).code, 0);

  // Volume 2 altered, its size kept: inspect names it and fails.
  std::string d02 = info.volumes[2].path;
  mks::Bytes v2 = mks::read_file(d02);
  // One flipped bit leaves the size as it was, so only the digest can give the change away.
  v2[v2.size() / 2] ^= 1;
  mks::write_file(d02, v2);
  CliResult r = cli({"inspect", path("out/setup.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.out.find("PROBLEM: data volume " + d02 + " differs from its digest"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(d02 + "  " + std::to_string(info.volumes[2].size) + " bytes, digest DIFFERS"),
            std::string::npos);

  // A setup without volumes carries no digest block.
  mkt::SetupInfo single = build("source = \"p\"\n[[files]]\nsource = \"small.txt\"\n");
  EXPECT_FALSE(single.has_volume_digests);
  // Looks through the blocks themselves, so the result does not rest on the flag alone.
  for (const mkt::BlockInfo& b : single.blocks) EXPECT_NE(b.id, fmt::BLK_VOLUME_DIGESTS);
}

}  // namespace
}  // namespace tool_test
