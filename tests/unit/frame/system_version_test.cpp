// The Windows version bit: the pure table, and the detection as Wine's emulated versions
// report them to a program of their own (Wine reads the version once per program).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "format/archive_format.h"
#include "frame/startup.h"
#include "frame_fixtures.h"

namespace {

struct VersionCase {
  int ok;
  DWORD platform, major, minor;
  uint32_t bit;
};

const DWORD k95Line = VER_PLATFORM_WIN32_WINDOWS, kNt = VER_PLATFORM_WIN32_NT;

const VersionCase kVersionCases[] = {
    {0, kNt, 6, 1, fmt::WV_95},  // the call failed: whatever the record holds
    {0, 0, 0, 0, fmt::WV_95},
    {1, k95Line, 4, 0, fmt::WV_95},
    {1, k95Line, 3, 95, fmt::WV_95},  // major below 4
    {1, k95Line, 4, 1, fmt::WV_98},
    {1, k95Line, 4, 10, fmt::WV_98},
    {1, k95Line, 4, 89, fmt::WV_98},
    {1, k95Line, 4, 90, fmt::WV_ME},
    {1, k95Line, 4, 200, fmt::WV_ME},
    {1, k95Line, 5, 0, fmt::WV_ME},   // major above 4
    {1, 0, 3, 11, fmt::WV_95},        // Win32s counts with the 95 line
    {1, kNt, 3, 51, fmt::WV_NT4},     // major 4 or lower
    {1, kNt, 4, 0, fmt::WV_NT4},
    {1, kNt, 4, 90, fmt::WV_NT4},
    {1, kNt, 5, 0, fmt::WV_2000},
    {1, kNt, 5, 1, fmt::WV_XP},
    {1, kNt, 5, 2, fmt::WV_XP},
    {1, kNt, 6, 0, fmt::WV_NEWER_NT},
    {1, kNt, 10, 0, fmt::WV_NEWER_NT},
};

TEST(VersionBit, TableOfPlatformsAndVersions) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(testing::Message() << "ok " << c.ok << " platform " << c.platform << " " << c.major << "." << c.minor);
    EXPECT_EQ(version_bit(c.ok, c.platform, c.major, c.minor), c.bit);
  }
}

// What the probe prints for one emulated version.
struct Emulated {
  const char* wine_version;
  uint32_t bit, nt, nt4, newer;
};

const Emulated kEmulated[] = {
    {"win95", fmt::WV_95, 0, 0, 0},    {"win98", fmt::WV_98, 0, 0, 0},     {"winme", fmt::WV_ME, 0, 0, 0},
    {"nt40", fmt::WV_NT4, 1, 1, 0},    {"win2k", fmt::WV_2000, 1, 0, 0},   {"winxp", fmt::WV_XP, 1, 0, 0},
    {"win10", fmt::WV_NEWER_NT, 1, 0, 1},
};

// The per-program version setting of Wine for the probe, removed again at the end.
class EmulatedVersion : public testing::Test {
 protected:
  const char* key_ = "Software\\Wine\\AppDefaults\\frame_probe.exe";
  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, key_); }
  bool set_version(const char* version) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    LONG r = RegSetValueExA(key, "Version", 0, REG_SZ, (const BYTE*)version, (DWORD)strlen(version) + 1);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
  }
};

TEST_F(EmulatedVersion, ProbeSeesTheBitOfEachVersion) {
  const std::string probe = tools_path("frame_probe.exe");
  ASSERT_TRUE(file_exists(probe)) << probe;
  for (const Emulated& e : kEmulated) {
    SCOPED_TRACE(e.wine_version);
    ASSERT_TRUE(set_version(e.wine_version));
    std::string output;
    ASSERT_EQ(run_child("\"" + probe + "\" version", &output), 0) << output;
    char expected[128];
    std::snprintf(expected, sizeof expected, "bit=%x nt=%u nt4=%u newer=%u", (unsigned)e.bit, (unsigned)e.nt,
                  (unsigned)e.nt4, (unsigned)e.newer);
    EXPECT_EQ(output.substr(0, output.find_first_of("\r\n")), expected);
  }
}

}  // namespace
