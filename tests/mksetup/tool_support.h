// Support of the mksetup tool's tests: a scratch folder per test with a project file and
// payload files, a stand-in stub, building through the command line (mkt::run_cli, as the
// program does) and reading the result back with the tool's reader.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "setup_reader.h"

namespace tool_test {

namespace fs = std::filesystem;

struct CliResult {
  int code = -1;
  std::string out, err;
};

class ToolTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Path inside the scratch folder.
  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  // Writes a file (folders made as needed).
  void write(const std::string& rel, const std::string& contents) const;
  // Writes the project file "setup.toml" and returns its path.
  std::string project(const std::string& toml) const;
  // mksetup with these arguments (the stand-in stub is added unless a --stub is given).
  CliResult cli(std::vector<std::string> args) const;
  // Builds the project text into "out/setup.exe" (expects success) and reads it back, with
  // every file verified.
  mkt::SetupInfo build(const std::string& toml, std::vector<std::string> extra = {});
  const std::string& stub() const { return stub_; }

  fs::path dir_;
  std::string stub_;
};

// The record of data set d whose stored name is `name` (fails the test when missing).
const mks::FileRecord& record(const mkt::SetupInfo& info, const std::string& name, size_t d = 0);
std::vector<std::string> stored_names(const mkt::SetupInfo& info, size_t d = 0);
std::string read_all(const std::string& path);

}  // namespace tool_test
