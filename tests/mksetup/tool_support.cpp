// Scratch folders, the stand-in stub and the build-and-read helper of the tool's tests.
#include "tool_support.h"

#include <unistd.h>

#include <fstream>

namespace tool_test {

void ToolTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = fs::temp_directory_path() /
         ("mksetup_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
          std::to_string(::getpid()));  // test runs of other build trees may run beside this one
  // The process id can recur and a failed test leaves its folder behind, so old contents are
  // cleared before anything is written.
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "out");
  // A stand-in for the setup runtime: the tests read archives, they do not run them.
  stub_ = path("stub.exe");
  write("stub.exe", "MZ stand-in stub");
  write("uninstall.exe", "MZ stand-in uninstaller");  // bundled beside the stub
}

void ToolTest::TearDown() {
  // A failed test keeps its folder, so the archive it built can be looked at afterwards.
  if (!HasFailure()) fs::remove_all(dir_);
}

void ToolTest::write(const std::string& rel, const std::string& contents) const {
  fs::path p = dir_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << contents;
}

std::string ToolTest::project(const std::string& toml) const {
  write("setup.toml", toml);
  return path("setup.toml");
}

CliResult ToolTest::cli(std::vector<std::string> args) const {
  bool has_stub = false;
  for (const std::string& a : args) has_stub |= a == "--stub";
  // "inspect" gets no stub because it reads a finished setup. The empty() check comes first so
  // that args[0] is never read from an empty list; such a call still gets the stub.
  if (!has_stub && (args.empty() || args[0] != "inspect")) {
    args.push_back("--stub");
    args.push_back(stub_);
  }
  std::ostringstream out, err;
  CliResult r;
  r.code = mkt::run_cli(args, "mksetup", out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

mkt::SetupInfo ToolTest::build(const std::string& toml, std::vector<std::string> extra) {
  std::vector<std::string> args = {project(toml), "-o", path("out/setup.exe"), "-q"};
  args.insert(args.end(), extra.begin(), extra.end());
  CliResult r = cli(args);
  EXPECT_EQ(r.code, 0) << r.err;
  // EXPECT_EQ only records the failure and goes on, so the throw is what stops the test before a
  // missing or stale archive is read.
  if (r.code != 0) throw std::runtime_error("build failed: " + r.err);
  mkt::SetupInfo info = mkt::read_setup(path("out/setup.exe"));
  EXPECT_EQ(mkt::verify_files(info), 0u);
  // The streamed front() is evaluated only when the expectation fails, thus never on an empty
  // list.
  EXPECT_TRUE(info.problems.empty()) << info.problems.front();
  return info;
}

const mks::FileRecord& record(const mkt::SetupInfo& info, const std::string& name, size_t d) {
  // Static, so that the reference returned after a failure stays valid. A found record is a
  // reference into info, which must outlive it.
  static mks::FileRecord none;
  if (d >= info.data_sets.size()) {
    ADD_FAILURE() << "no data set " << d;
    return none;
  }
  for (const mks::FileRecord& r : info.data_sets[d].files)
    if (!r.strings.empty() && r.strings[0] == name) return r;
  ADD_FAILURE() << "no record " << name;
  return none;
}

std::vector<std::string> stored_names(const mkt::SetupInfo& info, size_t d) {
  std::vector<std::string> out;
  // Unlike record(), a data set out of range throws here. A record without strings yields "",
  // which keeps positions equal to record indexes.
  for (const mks::FileRecord& r : info.data_sets.at(d).files)
    out.push_back(r.strings.empty() ? "" : r.strings[0]);
  return out;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tool_test
