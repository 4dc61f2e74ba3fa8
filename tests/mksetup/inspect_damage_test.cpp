// `mksetup inspect` on small damaged setups that declare huge sizes: it reports them and exits
// with 1 under a memory limit far below the declared sizes, instead of reserving what they say
// or aborting.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "delta.h"
#include "format/bytes.h"
#include "format/patch_format.h"
#include "tool_support.h"

namespace tool_test {
namespace {

using InspectDamage = ToolTest;

// Runs `mksetup inspect` on path in a child process limited to 256 MiB of address space.
// Returns its exit code, or -signal when it died (an abort is SIGABRT).
int inspect_under_memory_limit(const std::string& path, std::string* err_text) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1000;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    rlimit limit{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    std::ostringstream out, err;
    int code = mkt::run_cli({"inspect", path}, "mksetup", out, err);
    std::string e = err.str();
    if (write(pipe_fds[1], e.data(), e.size()) < 0) code = 99;
    _exit(code);
  }
  close(pipe_fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) err_text->append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(InspectDamage, DeclaredSizesBeyondTheFileAreReportedUnderAMemoryLimit) {
  write("p/a.txt", std::string(3000, 'a'));
  struct Case {
    const char* compression;
    uint16_t block;       // whose declared size (or record) is forged
    uint32_t field;       // offset in the block's stored bytes
    const char* message;  // part of the error stream
  };
  const Case cases[] = {
      {"{ blocks = \"deflate\", files = \"deflate\" }", fmt::BLK_HEADER, 0, "problem"},
      {"{ blocks = \"bzip2\", files = \"deflate\" }", fmt::BLK_HEADER, 0, "problem"},
      {"{ blocks = \"deflate\", files = \"deflate\" }", fmt::BLK_FILE_LIST, 0, "problem"},
      // A file record (blocks stored, so its fields lie in the file as they are).
      {"{ blocks = \"stored\", files = \"bzip2\" }", fmt::BLK_FILE_LIST,
       fmt::kFileListCountSize + fmt::FR_FILE_SIZE, "1 file(s) failed verification"},
      {"{ blocks = \"stored\", files = \"deflate\" }", fmt::BLK_FILE_LIST,
       fmt::kFileListCountSize + fmt::FR_STORED_SIZE, "1 file(s) failed verification"},
  };
  for (const Case& c : cases) {
    build(std::string("source = \"p\"\ncompression = ") + c.compression +
          "\n[[files]]\nsource = \"a.txt\"\n");
    mkt::SetupInfo info = mkt::read_setup(path("out/setup.exe"));
    std::string setup = read_all(path("out/setup.exe"));
    bool forged = false;
    for (const mkt::BlockInfo& b : info.blocks)
      if (b.id == c.block && !forged) {
        fmt::set_u32(reinterpret_cast<uint8_t*>(&setup[b.offset + fmt::kBlockHeadSize + c.field]),
                     0xFFFFFFF0u);
        forged = true;
      }
    ASSERT_TRUE(forged) << c.compression;
    write("out/damaged.exe", setup);
    std::string err;
    EXPECT_EQ(inspect_under_memory_limit(path("out/damaged.exe"), &err), mkt::kExitInput)
        << c.compression << " " << std::hex << c.block << "\n" << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(InspectDamage, AnEndHeadWithoutItsSizeWordIsReported) {
  write("p/a.txt", "a");
  mkt::SetupInfo info = build("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n");
  const mkt::BlockInfo& last = info.blocks.back();
  std::string setup = read_all(path("out/setup.exe"));
  write("out/cut.exe", setup.substr(0, last.offset + fmt::kBlockHeadSize + last.stored_size +
                                          fmt::kBlockHeadSize + 2));
  CliResult r = cli({"inspect", path("out/cut.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.out.find("the archive ends inside the volume data size"), std::string::npos) << r.out;
}

TEST(DeltaDecoding, DeclaredAndRebuiltSizesAreBounded) {
  mks::Bytes base(1000, 'b');
  // A compressed instruction section that declares 4 GiB from a few bytes of deflate.
  mks::Bytes huge = {fmt::PS_COMPRESSED | fmt::PS_LONG_LENGTH, 0xF0, 0xFF, 0xFF, 0xFF, 6, 0,
                     fmt::kMethodDeflate, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  mks::Bytes out;
  std::string error;
  EXPECT_FALSE(mks::decode_delta(base, huge, &out, &error));
  EXPECT_NE(error.find("cannot give the declared"), std::string::npos) << error;
  // Instructions that copy the same 100 base bytes over and over (each copy goes back by
  // 100): bounded by the file size asked for, not by the patch's size.
  mks::Bytes copies = {0, 0, 0, 0x63, 0x80};  // section head, then copy 100 from distance 0
  for (int i = 0; i < 99; i++) copies.insert(copies.end(), {0x63, 0x7F, 0xBC});  // distance -100
  fmt::set_u16(&copies[1], static_cast<uint16_t>(copies.size() - 3));
  copies.insert(copies.end(), {0, 0, 0});  // no literals
  ASSERT_TRUE(mks::decode_delta(base, copies, &out, &error)) << error;
  EXPECT_EQ(out.size(), 10000u);
  EXPECT_FALSE(mks::decode_delta(base, copies, &out, &error, 9999));
  EXPECT_NE(error.find("more than 9999 bytes"), std::string::npos) << error;
}

}  // namespace
}  // namespace tool_test
