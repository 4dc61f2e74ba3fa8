// DLLs planted beside the setup program under the names of system DLLs, made preferable to
// Wine's own (their override set to native, as Windows prefers a DLL in the program's folder for
// names outside its protected list): the setup program must load none of them, on every
// emulated Windows version.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// DLLs that the setup program, or the system DLLs it uses, load at run time and that Windows
// does not protect by name (they are not on its KnownDLLs list): Windows would look for them
// beside the program unless told otherwise. Left out: names on that list (imm32, shlwapi, ...),
// which Windows never looks for beside a program but Wine has no such list for, and version.dll,
// which Wine's own user32 imports (Windows' does not) before any code of the program runs.
const char* const kPlantedNames[] = {"comctl32", "uxtheme", "riched20", "riched32",
                                     "usp10",    "oleaut32", "wininet"};
const char* const kVersions[] = {"win95", "win98", "winme", "nt40", "win2k", "winxp", "win7", "win10"};

}  // namespace

TEST(DllSearch, PlantedDllsBesideTheSetupAreNotLoadedOnAnyWindowsVersion) {
  auto dir = e2e::fresh_dir("dll_search");
  const std::string folder = "C:\\Program Files\\E2E Dll Search";
  fs::remove_all(e2e::host_path(folder));
  mks::ArchiveWriter w;
  w.add_header(e2e::minimal_header(e2e::kSilent));
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.default_folder = folder;
  w.add_data_set(d);
  // A version check makes the setup load the version library while the files are examined.
  mks::Bytes contents(100, 'v');
  mks::FileRecord r;
  r.strings = {"checked.txt"};
  r.flags = fmt::WV_ALL | fmt::FF_VERSION_CHECK;
  r.file_size = (uint32_t)contents.size();
  r.checksum = mks::checksum(contents);
  mks::Bytes stored = mks::stored_contents(contents, {mks::Method::Deflate, 9});
  r.data_position = (int32_t)w.add_file_data(stored);
  r.stored_size = (uint32_t)stored.size();
  w.add_file_list({r});
  const std::string exe = "plantsetup.exe";
  std::string setup = e2e::write_setup_file(dir, exe, w);

  std::string overrides = "mscoree=d;mshtml=d;winemenubuilder.exe=d;";
  for (const char* name : kPlantedNames) {
    fs::copy_file(e2e::tool("planted.dll"), dir + "/" + name + ".dll");
    overrides += std::string(name) + ",";
  }
  overrides.back() = '=';
  overrides += "n,b";

  for (const char* version : kVersions) {
    SCOPED_TRACE(version);
    e2e::set_windows_version(exe, version);
    fs::remove_all(e2e::host_path(folder));
    EXPECT_EQ(e2e::run({setup}, 60, {"WINEDLLOVERRIDES=" + overrides}).exit_code, 0);
    EXPECT_TRUE(fs::exists(e2e::host_path(folder + "\\checked.txt")));
    for (const char* name : kPlantedNames) {
      std::string mark = dir + "/" + name + ".dll.loaded";
      EXPECT_FALSE(fs::exists(mark)) << name << ".dll was loaded by " << e2e::read_text_file(mark);
      fs::remove(mark);
    }
  }
  e2e::set_windows_version(exe, "");
  fs::remove_all(e2e::host_path(folder));
}
