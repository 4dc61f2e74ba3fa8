// The extension module with the recorder fixture DLL: the temporary file, operation 1 on load,
// the answers and defaults of call_module, the context fields the DLL reads by offset, and
// operation 2 with the file's deletion on unload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "base/file_io.h"
#include "frame/extension_module.h"
#include "base/run_state.h"
#include "frame_fixtures.h"
#include "support/unit_support.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test starts from a reset run state and without a log file. The recorder DLL finds the log
// through RECORDER_LOG and adds a line for an operation it receives, so the number and order of
// lines show which calls reached the module.
class ExtensionModule : public testing::Test {
 protected:
  std::string log_;

  void SetUp() override {
    reset_run_state();
    log_ = temp_path("recorder.log");
    // A log left by an earlier test would add to the line counts and defeat the checks that no log
    // exists.
    DeleteFileA(log_.c_str());
    SetEnvironmentVariableA("RECORDER_LOG", log_.c_str());
    SetEnvironmentVariableA("RECORDER_POKE", nullptr);
  }
  void TearDown() override {
    // The unload comes before RECORDER_LOG is cleared, because it still offers operation 2 to a
    // loaded DLL. After a test that has already unloaded, this call does nothing.
    unload_extension_module();
    release(&g_archive.module);
    SetEnvironmentVariableA("RECORDER_LOG", nullptr);
  }

  // Puts bytes into the archive state as the reader leaves a module image.
  void hold_image(const std::vector<uint8_t>& image) {
    // A failed ASSERT leaves only this helper, not the test that called it. Tests that go on to
    // use the loaded module therefore check g_run.module_library or g_run.module_path first.
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(allocate(image.size(), &g_archive.module));
    std::memcpy(g_archive.module, image.data(), image.size());
    g_archive.module_length = (uint32_t)image.size();
  }
  void hold_recorder() {
    std::vector<uint8_t> image = read_file_bytes(tools_path("recorder.dll"));
    ASSERT_FALSE(image.empty()) << tools_path("recorder.dll");
    hold_image(image);
  }
  std::vector<std::string> log_lines() { return lines_of(read_text_file(log_)); }
};

TEST_F(ExtensionModule, WithoutModuleEveryOperationGetsItsDefault) {
  const std::vector<std::string> before = temp_files("tmp*.tmp");
  load_extension_module();
  EXPECT_EQ(g_run.module_library, nullptr);
  EXPECT_EQ(g_run.module_path, nullptr);
  EXPECT_EQ(temp_files("tmp*.tmp"), before);  // no temporary file was made
  // Asking with fallback 1 and then 0 shows that the result follows the fallback and is not a
  // fixed answer.
  for (int ordinal = 1; ordinal <= 9; ordinal++) {
    EXPECT_EQ(call_module(ordinal, 0, 1), 1u) << ordinal;
    EXPECT_EQ(call_module(ordinal, 0, 0), 0u) << ordinal;
  }
  unload_extension_module();
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(ExtensionModule, LoadWritesTheImageToATemporaryFileAndOffersOperation1) {
  // The context keeps only the pointer, so the array is static to outlive the test body. Its
  // length is given as 7, which leaves out the terminating zero.
  static char module_data[] = "MODDATA";
  g_run.context.instance = GetModuleHandleA(nullptr);
  // The window handles are made up. They only have to come back in the log as the hexadecimal
  // digits 1234 and 5678.
  g_run.context.main_window = (HWND)0x1234;
  g_run.context.frame_dialog = (HWND)0x5678;
  g_run.context.module_data = (uint8_t*)module_data;
  g_run.context.module_data_length = 7;
  g_run.context.data_set_count = 3;
  g_run.context.current_data_set = 2;
  std::strcpy(g_run.context.install_folder, "C:\\Inst");
  std::strcpy(g_run.context.error_file_name, "err.txt");
  g_run.context.forced_page_set = 1;
  g_run.context.restart_needed = 4;
  g_run.context.silent_mode = 1;
  g_run.context.error_state = 35;
  g_run.context.last_copy_error = 5;
  std::strcpy(g_run.context.source_path, "C:\\src\\setup.exe");
  hold_recorder();
  // Loading frees the image and sets its length to 0, so a copy is taken now to compare with the
  // temporary file later.
  const std::vector<uint8_t> image(g_archive.module, g_archive.module + g_archive.module_length);

  load_extension_module();

  ASSERT_NE(g_run.module_library, nullptr);
  EXPECT_EQ(g_archive.module, nullptr);  // the image is freed once written
  EXPECT_EQ(g_archive.module_length, 0u);
  ASSERT_NE(g_run.module_path, nullptr);
  const std::string path = g_run.module_path;
  // A backward search limited to position 0 can match only at the start, so this tests that the
  // path begins with the temporary folder followed by "tmp".
  EXPECT_EQ(path.rfind(temp_path("tmp"), 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
  EXPECT_EQ(read_file_bytes(path), image);

  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  // The log shows the folder as C:\Inst, the value from before the module overwrote it, so the
  // recorder logs the context first and writes to it afterwards. The instance is logged as 1
  // instead of the handle's value.
  EXPECT_EQ(lines[0],
            "op=1 arg=0 instance=1 main=1234 frame=5678 reserved=0 data=MODDATA sets=3 current=2 "
            "folder=C:\\Inst error_file=err.txt forced=1 restart=4 silent=1 error=35 copy_error=5 "
            "source=C:\\src\\setup.exe");
  // The module writes through the text pointers of the context.
  EXPECT_STREQ(g_run.context.install_folder, "C:\\Recorded");
}

TEST_F(ExtensionModule, AnswersOfExportsAndDefaultsOfMissingOnes) {
  hold_recorder();
  load_extension_module();
  ASSERT_NE(g_run.module_library, nullptr);

  // The answer 7 differs from the fallback 1, which proves that the export was called.
  EXPECT_EQ(call_module(MOD_PREPARE, 0, 1), 7u);
  // The variable is set after the DLL was loaded, so the answer 5 shows that it is read at the
  // time of the call.
  SetEnvironmentVariableA("RECORDER_VALIDATE", "5");
  EXPECT_EQ(call_module(MOD_VALIDATE_FOLDER, 0, 0), 5u);
  // SetUp does not clear this variable, so it must be removed here or it would reach later tests
  // in the same process.
  SetEnvironmentVariableA("RECORDER_VALIDATE", nullptr);
  char buffer[PATH_SIZE] = "";
  struct TargetPathRequest {
    char* buffer;
    uint32_t size;
    const char* stored_name;
  } request = {buffer, PATH_SIZE, "Tool.dll"};
  // Three fields of 4 bytes make 12 only where pointers have 32 bits. That is also what lets the
  // request's address pass through the uint32_t argument below without loss.
  static_assert(sizeof(TargetPathRequest) == 12, "three 32-bit fields");
  EXPECT_EQ(call_module(MOD_TARGET_PATH, (uint32_t)(UINT_PTR)&request, 0), 1u);
  EXPECT_STREQ(buffer, "C:\\Module\\Tool.dll");
  // Ordinals 4, 6, 7 and 8 are not exported: the fallback comes back, whatever it is.
  for (int ordinal : {(int)MOD_FINISHED, (int)MOD_INI_VALUE, (int)MOD_REGISTRY_VALUE, (int)MOD_FILE_PATCH, 10, 200}) {
    // The fallback 77 is unlike the recorder's other answers here. Ordinals 10 and 200 lie beyond
    // the highest operation, 9, and get the fallback too.
    EXPECT_EQ(call_module(ordinal, 0, 77), 77u) << ordinal;
  }

  const std::vector<std::string> lines = log_lines();
  // One line comes from operation 1 on load and three from the answered calls. The calls to
  // missing exports left none.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 10), "op=1 arg=0");
  EXPECT_EQ(lines[1].substr(0, 10), "op=3 arg=0");
  EXPECT_EQ(lines[2].substr(0, 10), "op=9 arg=0");
  // The argument here is the address of the request, yet the log shows it as 1, so the expected
  // text does not depend on where the stack lies.
  EXPECT_EQ(lines[3].substr(0, 10), "op=5 arg=1");
}

TEST_F(ExtensionModule, UnloadOffersOperation2FreesTheModuleAndDeletesItsFile) {
  hold_recorder();
  load_extension_module();
  ASSERT_NE(g_run.module_path, nullptr);
  // The path is copied because unloading resets g_run.module_path to null.
  const std::string path = g_run.module_path;
  // Finding the module by its path now gives meaning to the null result of the same query after
  // the unload.
  ASSERT_NE(GetModuleHandleA(path.c_str()), nullptr);

  unload_extension_module();

  EXPECT_EQ(g_run.module_library, nullptr);
  EXPECT_EQ(g_run.module_path, nullptr);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);  // really unloaded
  EXPECT_FALSE(file_exists(path));
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 10), "op=2 arg=0");
  EXPECT_EQ(call_module(MOD_VALIDATE_FOLDER, 0, 0), 0u);  // defaults again
  unload_extension_module();                             // a second unload does nothing
  EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(ExtensionModule, AnImageThatDoesNotLoadLeavesDefaultsAndItsFileIsStillDeleted) {
  const std::string junk = "this is not a DLL";
  hold_image(std::vector<uint8_t>(junk.begin(), junk.end()));
  load_extension_module();
  EXPECT_EQ(g_run.module_library, nullptr);
  EXPECT_EQ(g_archive.module, nullptr);
  // The path is kept although the load failed, since the unload needs it to delete the file.
  ASSERT_NE(g_run.module_path, nullptr);
  const std::string path = g_run.module_path;
  EXPECT_TRUE(file_exists(path));
  EXPECT_EQ(call_module(MOD_VALIDATE_FOLDER, 0, 0), 0u);
  unload_extension_module();
  EXPECT_FALSE(file_exists(path));
  // No log means that neither operation 1 nor operation 2 reached a module.
  EXPECT_FALSE(file_exists(log_));
}

TEST_F(ExtensionModule, NoTemporaryFileMeansNoModuleAndNothingToDelete) {
  char tmp[MAX_PATH] = "", temp[MAX_PATH] = "";
  GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
  GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
  // GetTempPathA looks at TMP before TEMP and does not check that the folder exists, so both are
  // pointed at a missing one and creating the file fails.
  SetEnvironmentVariableA("TMP", "C:\\no-such-folder\\");
  SetEnvironmentVariableA("TEMP", "C:\\no-such-folder\\");
  hold_recorder();
  load_extension_module();
  // An empty saved value stands for a variable that was not set, and nullptr removes it again.
  // Both are restored before the checks, as later tests need the real temporary folder.
  SetEnvironmentVariableA("TMP", tmp[0] ? tmp : nullptr);
  SetEnvironmentVariableA("TEMP", temp[0] ? temp : nullptr);

  EXPECT_EQ(g_run.module_library, nullptr);
  EXPECT_EQ(g_run.module_path, nullptr);  // no name of someone else's file is kept for deletion
  EXPECT_EQ(g_archive.module, nullptr);   // the image is freed in this case too
  // The recorder would have answered 7, so 1 is the fallback.
  EXPECT_EQ(call_module(MOD_PREPARE, 0, 1), 1u);
}

}  // namespace
