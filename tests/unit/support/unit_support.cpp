// Shared helpers of the unit tests.
#include "support/unit_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "base/run_state.h"
#include "frame/startup.h"
#include "engine/folder_checks.h"

// The seams the frame fills at start-up, filled once for every test as the program does.
static const int g_seams_connected = (connect_seams(), 1);

std::vector<MessageBoxCall> g_message_boxes;
int g_message_box_answer = IDOK;

static int WINAPI record_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  // A null text or caption is stored as an empty string, because a std::string must not be built
  // from null.
  g_message_boxes.push_back({owner, text ? text : "", caption ? caption : "", style});
  return g_message_box_answer;
}

// The buffers of the last reset, freed by the next one.
static std::vector<void*> g_buffers;

static char* zeroed_buffer(size_t n) {
  void* p = std::calloc(1, n);
  // The list owns the buffer; code that gets the pointer through g_run must not free it.
  g_buffers.push_back(p);
  return static_cast<char*>(p);
}

void reset_run_state() {
  // Pointers copied out of g_run before this call are dangling after it.
  for (void* p : g_buffers) std::free(p);
  g_buffers.clear();
  // Has to come before the buffers are assigned, since it would wipe their pointers.
  std::memset(&g_run, 0, sizeof g_run);
  g_run.context.source_path = zeroed_buffer(PATH_SIZE);
  g_run.context.install_folder = zeroed_buffer(PATH_SIZE);
  g_run.context.error_file_name = zeroed_buffer(PATH_SIZE);
  g_run.archive_path = zeroed_buffer(PATH_SIZE);
  g_run.target_path = zeroed_buffer(TARGET_PATH_SIZE);
  g_run.temp_name = zeroed_buffer(PATH_SIZE);
  g_run.uninstaller_path = zeroed_buffer(PATH_SIZE);
  g_run.uninstaller_folder = zeroed_buffer(PATH_SIZE);
  g_run.context.current_data_set = -1;
  g_run.forced_page_type = 0xFFFF;
  g_run.launch_at_exit = 1;

  std::memset(&g_archive, 0, sizeof g_archive);
  g_archive.resolution_choice = -1;
  std::memset(&g_current, 0, sizeof g_current);
  std::memset(&g_stream, 0, sizeof g_stream);
  g_stream.archive = INVALID_HANDLE_VALUE;
  // The installation state, as before the first installation of a run.
  release_installation();
  // Overwritten only after the release above, as the fresh state no longer holds the old pointers.
  g_install = InstallState{};
  g_install.position = -1;
  g_folder_checks = FolderChecks{};

  g_message_box = record_message_box;
  g_message_boxes.clear();
  g_message_box_answer = IDOK;
}

std::string temp_path(const char* name) {
  char folder[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, folder);
  // n excludes the terminator. If the call fails, n is 0 and the result is just the bare name.
  std::string path(folder, n);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + name;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // The assertion leaves only this function, so the calling test goes on after a failure.
  ASSERT_NE(f, nullptr) << path;
  // An empty vector may have a null data pointer, so nothing is written and the file stays empty.
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closed before the count is checked, so a failed write leaves no open handle.
  std::fclose(f);
  ASSERT_EQ(written, bytes.size()) << path;
}
