// Operations 6, 7 and 8 of the extension module: what a module changes in the INI value, the
// registry value's type, size and data, and a file patch's position and length is what gets
// written (the sysconfig_module fixture makes the changes).
#include <gtest/gtest.h>

#include <cstring>

#include "base/file_io.h"
#include "frame/extension_module.h"
#include "sysconfig/file_patches.h"
#include "sysconfig/ini_entries.h"
#include "sysconfig/registry_entries.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

// Loads a real module DLL into the archive state and runs the registry, INI and patch steps with
// it active, then compares what reached the system with what the entries said. SetUp must finish
// before a step is applied, since the steps reach the module through the shared run state. Both
// tests pair plain input with a different expected output, so a step that ignored the module would
// fail.
const char kKey[] = "Software\\QvSysconfigModuleTest";

class ModuleOperationsTest : public SysconfigTest {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    SysconfigTest::SetUp();
    std::string image = read_file_text(tool_path("sysconfig_module.dll"));
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(allocate(image.size(), &g_archive.module));
    memcpy(g_archive.module, image.data(), image.size());
    g_archive.module_length = (uint32_t)image.size();
    load_extension_module();
    ASSERT_NE(g_run.module_library, nullptr);
    delete_key_tree(HKEY_CURRENT_USER, kKey);
    folder_ = temp_path("qv_module_test");
    CreateDirectoryA(folder_.c_str(), 0);
  }
  void TearDown() override {
    // The library is unloaded before the image it was loaded from is released.
    unload_extension_module();
    release(&g_archive.module);
    delete_key_tree(HKEY_CURRENT_USER, kKey);
    SysconfigTest::TearDown();
  }
  std::string folder_;
};

}  // namespace

TEST_F(ModuleOperationsTest, ModuleChangesReachTheRegistry) {
  mks::RegistryEntryRecord binary{fmt::RR_CURRENT_USER, 0, kKey, "AsBinary", "xyz"};
  mks::RegistryEntryRecord rewrite{fmt::RR_CURRENT_USER, 0, kKey, "Rewrite", "abcdef"};
  mks::RegistryEntryRecord plain{fmt::RR_CURRENT_USER, 0, kKey, "Plain", "p"};
  set_registry({binary, rewrite, plain});
  apply_registry_entries();
  Value b = read_value(HKEY_CURRENT_USER, kKey, "AsBinary");
  EXPECT_EQ(b.type, (DWORD)REG_BINARY);
  // "xyz" is three characters and two bytes are stored, so the shortened size is used and no
  // terminator is added.
  EXPECT_EQ(b.text(), "xy");
  Value r = read_value(HKEY_CURRENT_USER, kKey, "Rewrite");
  EXPECT_EQ(r.type, (DWORD)REG_SZ);
  // Six characters of "module" and the terminator; c_str() below stops the comparison before that
  // terminator.
  EXPECT_EQ(r.data.size(), 7u);
  EXPECT_STREQ(r.text().c_str(), "module");
  EXPECT_STREQ(read_value(HKEY_CURRENT_USER, kKey, "Plain").text().c_str(), "p");
}

TEST_F(ModuleOperationsTest, ModuleChangesReachIniFilesAndPatches) {
  std::string ini = folder_ + "\\m.ini";
  DeleteFileA(ini.c_str());
  set_ini({mks::IniEntryRecord{0, ini, "S", "K", "value"}});
  apply_ini_entries();
  char b[64];
  GetPrivateProfileStringA("S", "K", "", b, sizeof b, ini.c_str());
  EXPECT_STREQ(b, "value!");

  std::string file = folder_ + "\\m.txt";
  write_bytes(file, {'a', 'b', 'c'});
  mks::FilePatchRecord cancelled, moved;
  cancelled.flags = moved.flags = fmt::FPF_APPEND;
  cancelled.file = moved.file = file;
  cancelled.text = "cancelled";
  moved.text = "front";
  set_patches({cancelled, moved});
  apply_file_patches();
  // "front" covers all of "abc", so it was written at position 0; an append would give "abcfront".
  // Had the first patch also been appended, overwriting five bytes would leave "frontncelled".
  EXPECT_EQ(read_file_text(file), "front");
}
