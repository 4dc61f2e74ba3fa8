// Where DLLs come from: system DLLs by their path in the system folder, and the common controls
// from the side-by-side store that the manifest names, before and after the DLL search is
// limited to the system folder.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/system_library.h"

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  return s;
}

std::string module_path(HMODULE module) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, MAX_PATH);
  return lower(path);
}

std::string system_folder() {
  char path[MAX_PATH] = "";
  GetSystemDirectoryA(path, MAX_PATH);
  return lower(path);
}

}  // namespace

TEST(SystemLibrary, SystemDllsComeFromTheSystemFolder) {
  HMODULE version = load_system_library("version.dll");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(module_path(version), system_folder() + "\\version.dll");
  FreeLibrary(version);
  EXPECT_EQ(load_system_library("no-such-library.dll"), nullptr);
  EXPECT_EQ(load_system_library(std::string(300, 'x').c_str()), nullptr);  // would not fit
}

TEST(SystemLibrary, CommonControlsAreVersion6BeforeAndAfterTheSearchIsLimited) {
  for (int limited : {0, 1}) {
    SCOPED_TRACE(limited ? "search limited" : "search as the system has it");
    if (limited) restrict_dll_search();
    HMODULE controls = load_common_controls();
    ASSERT_NE(controls, nullptr);
    EXPECT_NE(module_path(controls).find("\\winsxs\\"), std::string::npos) << module_path(controls);
    EXPECT_NE(GetProcAddress(controls, "InitCommonControls"), nullptr);
  }
  // A component is still loaded by its full path once the search is limited.
  HMODULE riched = load_component((system_folder() + "\\riched20.dll").c_str());
  EXPECT_NE(riched, nullptr);
  if (riched) FreeLibrary(riched);
}
