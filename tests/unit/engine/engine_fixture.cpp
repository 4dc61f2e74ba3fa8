// The engine test fixture (engine_fixture.h).
#include "engine_fixture.h"

using namespace engine_fixture;

// Makes each root folder name differ even when one test calls SetUp several times.
static int g_test_counter = 0;

void EngineTest::SetUp() {
  reset_run_state();
  g_install.running = 0;
  release_installation();
  InstallState fresh = {};
  fresh.position = -1;
  g_install = fresh;
  g_folder_checks = FolderChecks{};
  g_progress = Progress{};
  // Frees the entries before the list is overwritten, which would lose the pointer.
  release(&g_downloads.entries);
  g_downloads = DownloadList{};
  g_wizard = WizardState{};
  g_run.context.silent_mode = 1;
  g_run.nt_line = 1;
  g_run.system_version_bit = fmt::WV_XP;
  g_answers.clear();
  g_questions.clear();
  g_default_answer = IDNO;
  // Questions go to the scripted function instead of a dialog that would wait for a user.
  g_message_box = scripted_message_box;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  root_ = temp_path((std::string("engine_") + info->name() + "_" + std::to_string(++g_test_counter)).c_str());
  engine_fixture::remove_tree(root_);
  CreateDirectoryA(root_.c_str(), 0);
  setup_ = root_ + "\\setup.exe";
  install_ = root_ + "\\Program Files\\Engine Test";
}

void EngineTest::TearDown() {
  // The archive is closed first, since an open file could keep the root folder from being deleted.
  file_close(g_stream.archive);
  g_stream.archive = INVALID_HANDLE_VALUE;
  release_installation();
  release(&g_downloads.entries);
  release_archive();
  // Windows does not remove a folder that is the current directory of a process, so the test
  // leaves it first.
  SetCurrentDirectoryA("C:\\");
  engine_fixture::remove_tree(root_);
}

mks::ArchiveWriter EngineTest::start_writer() {
  mks::ArchiveWriter w;
  mks::SetupHeader h;
  h.font = mks::default_font();
  h.flags = fmt::HF_SILENT;
  w.add_header(h);
  w.add_data_set(data_set(install_));
  return w;
}

void EngineTest::finish_setup(mks::ArchiveWriter& w, mks::Compression c, const std::vector<Bytes>* stored) {
  std::vector<mks::FileRecord> records;
  for (size_t i = 0; i < files_.size(); i++) {
    mks::FileRecord r = files_[i].record;
    // Folders and files taken from outside the archive get a record but no data.
    if (!(r.flags & (fmt::FF_FOLDER | fmt::FF_BESIDE_SETUP | fmt::FF_FROM_SETUP_FOLDER))) {
      // A test can supply its own stored bytes for file i. A short list or an empty entry falls
      // back to compressing the file's contents.
      Bytes s = stored && i < stored->size() && !(*stored)[i].empty() ? (*stored)[i]
                                                                      : mks::stored_contents(files_[i].contents, c);
      r.data_position = (int32_t)w.add_file_data(s);
      r.stored_size = (uint32_t)s.size();
    }
    records.push_back(r);
  }
  w.add_file_list(records);
  mks::write_setup(setup_, Bytes(2048, 0), w);
  load();
}

void EngineTest::load() {
  release_archive();
  lstrcpynA(g_run.context.source_path, setup_.c_str(), PATH_SIZE);
  ASSERT_EQ(read_archive(), 1) << setup_;
  lstrcpynA(g_run.context.install_folder, install_.c_str(), PATH_SIZE);
}

uint32_t EngineTest::install(std::vector<uint32_t>* percentages) {
  // A failed preparation returns its error at once, without installing or finishing.
  if (!prepare_installation()) return g_run.context.error_state;
  while (install_next())
    if (percentages) percentages->push_back(g_progress.percentage);
  finish_installation();
  return g_run.context.error_state;
}

// An index past the file list gives 0xFFFF instead of reading outside it.
uint16_t EngineTest::result(uint32_t i) { return i < g_install.file_count ? g_install.files[i].result : 0xFFFF; }
