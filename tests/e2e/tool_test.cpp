// The authoring tool end to end: the minimal example project built by mksetup and installed
// by the setup program under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli.h"
#include "harness.h"

namespace fs = std::filesystem;

TEST(Tool, MinimalExampleInstallsSilently) {
  std::string dir = e2e::fresh_dir("tool_minimal");
  std::string setup = dir + "/setup.exe";
  std::ostringstream out, err;
  int code = mkt::run_cli({std::string(TOP_DIR) + "/examples/minimal/setup.toml", "-o", setup,
                           "--stub", STUB_EXE, "-q"},
                          "mksetup", out, err);
  ASSERT_EQ(code, 0) << err.str();

  std::string target = e2e::host_path("C:\\Program Files\\Minimal Example");
  fs::remove_all(target);
  EXPECT_EQ(e2e::run({setup}).exit_code, 0);
  for (const char* name : {"readme.txt", "docs/changes.txt"}) {
    std::string installed = e2e::read_text_file(target + "/" + name);
    EXPECT_EQ(installed,
              e2e::read_text_file(std::string(TOP_DIR) + "/examples/minimal/files/" + name))
        << name;
    EXPECT_FALSE(installed.empty()) << name;
  }
}
