// Removal of earlier installations: which data sets have their registered uninstaller run with
// /X (the run_recorder tool stands in for it) and deleted.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/previous_installations.h"
#include "sysconfig/registry_entries.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

// Sets up data sets in the archive and matching uninstall keys in the registry, calls
// remove_previous_installations(), and judges the outcome by two traces: the text the started
// recorder leaves in a file, and whether each copied program still exists. A data set and its
// registration are tied together by the product name alone. Data sets, registrations and the
// current index must be in place before the call, and the record file collects the runs of the
// whole test.
const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class PreviousInstallationsTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    // The log is deleted first so that its lines belong to this test. The variable is set in this
    // process because a started recorder inherits it and learns the path that way.
    record_ = temp_path("qv_previous.txt");
    DeleteFileA(record_.c_str());
    SetEnvironmentVariableA("RUN_RECORD", record_.c_str());
    // Both roots are cleared, as a leftover key under the other one could supply a different
    // uninstaller path.
    for (const char* name : {"QvPrevA", "QvPrevB", "QvPrevC"}) {
      delete_key_tree(HKEY_CURRENT_USER, (std::string(kUninstall) + name).c_str());
      delete_key_tree(HKEY_LOCAL_MACHINE, (std::string(kUninstall) + name).c_str());
    }
  }
  void TearDown() override {
    for (const char* name : {"QvPrevA", "QvPrevB", "QvPrevC"}) {
      delete_key_tree(HKEY_CURRENT_USER, (std::string(kUninstall) + name).c_str());
      delete_key_tree(HKEY_LOCAL_MACHINE, (std::string(kUninstall) + name).c_str());
    }
    SetEnvironmentVariableA("RUN_RECORD", 0);
    SysconfigTest::TearDown();
  }
  // Data set index with product name and a file list whose first record is (or is not) the
  // uninstaller.
  void add_data_set(int index, const std::string& name, bool uninstaller_first) {
    mks::DataSetRecord d;
    d.product_name = name;
    records_[index] = mks::build_data_set(d);
    ASSERT_EQ(load_data_set_record(records_[index].data(), (uint32_t)records_[index].size()), 0);
    mks::FileRecord first, other;
    first.kind = uninstaller_first ? fmt::FK_UNINSTALLER : 0;
    first.strings = {"uninst.exe"};
    other.strings = {"tool.exe"};
    lists_[index] = mks::build_file_list({first, other});
    DataSet* set = &g_archive.data_sets[index];
    // The archive gets pointers into records_ and lists_, not copies, so these arrays must stay
    // unchanged while the set is in use. Refilling an index replaces its bytes and sets the
    // pointers again.
    set->record = records_[index].data();
    set->record_length = (uint32_t)records_[index].size();
    set->file_list = lists_[index].data();
    set->file_list_length = (uint32_t)lists_[index].size();
    // The count only grows: adding index 2 makes it 3, and adding index 0 again leaves it at 3.
    if (index + 1 > g_archive.data_set_count) g_archive.data_set_count = index + 1;
  }
  // A copy of the recorder as the registered uninstaller of name under root.
  std::string register_uninstaller(HKEY root, const std::string& name, const std::string& value_prefix = "",
                                   const std::string& value_suffix = "") {
    std::string exe = temp_path(("qv_" + name + ".exe").c_str());
    // A copy is used because a successful removal deletes the program; FALSE lets it replace one
    // left by an earlier run.
    EXPECT_TRUE(CopyFileA(tool_path("run_recorder.exe").c_str(), exe.c_str(), FALSE));
    set_text_value(root, kUninstall + name, "UninstallString", value_prefix + exe + value_suffix);
    return exe;
  }
  std::string record_;
  // Four slots, so an index passed to add_data_set() must be 0 to 3.
  mks::Bytes records_[4], lists_[4];
};

}  // namespace

TEST_F(PreviousInstallationsTest, OtherDataSetsUninstallersRunWithXAndAreDeleted) {
  add_data_set(0, "QvPrevA", true);  // current: never removed
  add_data_set(1, "QvPrevB", true);  // registered only under HKEY_CURRENT_USER
  add_data_set(2, "QvPrevC", false); // first record is not the uninstaller
  g_run.context.current_data_set = 0;
  std::string own = register_uninstaller(HKEY_CURRENT_USER, "QvPrevA");
  std::string other = register_uninstaller(HKEY_CURRENT_USER, "QvPrevB");
  // QvPrevC is registered just like QvPrevB, so its file list is the one thing that can exclude
  // it.
  std::string skipped = register_uninstaller(HKEY_CURRENT_USER, "QvPrevC");
  remove_previous_installations();
  std::string log = read_file_text(record_);
  // The eight characters include the closing bar, so /X must be the whole argument text and not
  // just its start.
  EXPECT_EQ(log.substr(0, 8), "args=/X|");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_FALSE(file_present(other));
  EXPECT_TRUE(file_present(own));
  EXPECT_TRUE(file_present(skipped));
  DeleteFileA(own.c_str());
  DeleteFileA(skipped.c_str());
}

TEST_F(PreviousInstallationsTest, QuotedValuesAndSingleDataSetsRunNothing) {
  add_data_set(0, "QvPrevA", true);
  g_run.context.current_data_set = 0;
  remove_previous_installations();  // one data set: nothing to do
  add_data_set(1, "QvPrevB", true);
  // The stored value is the path within quotes, and further down the path followed by /X. Neither
  // is a bare file path, and neither may start the program.
  std::string quoted = register_uninstaller(HKEY_LOCAL_MACHINE, "QvPrevB", "\"", "\"");
  remove_previous_installations();
  std::string with_arguments = register_uninstaller(HKEY_LOCAL_MACHINE, "QvPrevB", "", " /X");
  remove_previous_installations();
  // Checked after all three calls, so one run from any of them would show up here.
  EXPECT_EQ(read_file_text(record_), "");
  EXPECT_TRUE(file_present(quoted));
  // Both registrations use the name QvPrevB and so the same copied file; one delete removes it.
  DeleteFileA(quoted.c_str());
}
