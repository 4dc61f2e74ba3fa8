// The entry's main flow: one run from start-up to the exit code, through one of five courses
// (after-restart run, autorun test, relaunch from removable media, silent installation,
// wizard), then the screen saver, the restart prompt, the programs at exit and the restart.
#include "frame/startup.h"
#include "frame/main_flow.h"
#include "frame/command_line.h"
#include "frame/extension_module.h"
#include "frame/relaunch.h"
#include "archive/archive_state.h"
#include "archive/container.h"
#include "archive/data_sets.h"
#include "archive/setup_header.h"
#include "engine/install_driver.h"
#include "engine/replacement.h"
#include "paths/target_path.h"
#include "sysconfig/run_programs.h"
#include "wizard/main_window.h"
#include "wizard/restart_prompt.h"
#include "wizard/wizard.h"
#include "base/system_restart.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include <string.h>

void parse_command_line(const char* text) {
  parse_options(text, &g_run.options, &g_run.launch_at_exit, g_run.context.source_path);
}

static const uint32_t kRestartNow = 16;  // restart-needed value: the user chose to restart now

void drive_root(const char* path, char* root) {
  size_t n = 0;
  for (; path[n] && n < PATH_SIZE - 1; n++) root[n] = path[n];
  root[n] = 0;
  if (n >= 3 && root[1] == ':') root[3] = 0;
}

int has_after_restart_program(const uint8_t* list, uint32_t length) {
  if (!list || length < fmt::kFileListCountSize) return 0;
  uint32_t count = fmt::get_u32(list);
  const uint8_t* p = list + fmt::kFileListCountSize;
  uint32_t left = length - fmt::kFileListCountSize;
  for (uint32_t i = 0; i < count; i++) {
    if (left < fmt::kFileRecordFixedSize) return 0;
    uint32_t record_length = fmt::get_u16(p + fmt::FR_LENGTH);
    if (record_length < fmt::kFileRecordFixedSize || record_length > left) return 0;
    uint32_t flags = fmt::get_u32(p + fmt::FR_FLAGS);
    uint32_t moment = (flags & fmt::FF_RUN_MOMENT_MASK) >> fmt::FF_RUN_MOMENT_SHIFT;
    if (moment >= 3 || ((moment == 1 || moment == 2) && (flags & fmt::FF_RUN_AFTER_RESTART))) return 1;
    p += record_length;
    left -= record_length;
  }
  return 0;
}

static int current_list_has_after_restart_program() {
  int index = g_run.context.current_data_set;
  if (index < 0 || index >= g_archive.data_set_count || index >= fmt::kMaxDataSets) return 0;
  return has_after_restart_program(g_archive.data_sets[index].file_list, g_archive.data_sets[index].file_list_length);
}

/* A relaunched copy deletes itself at the next start of Windows. */
static void schedule_own_deletion() {
  GetModuleFileNameA(0, g_run.target_path, PATH_SIZE);
  g_run.target_path[PATH_SIZE - 1] = 0;
  replace_at_restart(0, g_run.target_path);
}

/* Option B: the programs deferred to after the restart, for data set number n - 1. */
static void run_after_restart_work() {
  int index = (int)g_run.options.after_restart_set - 1;
  if (index < g_archive.data_set_count) switch_data_set(index);
  run_marked_files(MOMENT_AFTER_INSTALL, RUN_ALL_KINDS, RUN_PASS_AFTER_RESTART);
  run_marked_files(MOMENT_END_PAGE, RUN_ALL_KINDS, RUN_PASS_AFTER_RESTART);
  run_marked_files(MOMENT_EXIT, RUN_ALL_KINDS, RUN_PASS_AFTER_RESTART);
  if (g_run.launch_at_exit) run_marked_files(MOMENT_LAUNCH_OPTION, RUN_PROGRAMS_ONLY, RUN_PASS_AFTER_RESTART);
}

/* Option A: 1 when the registry key that the setup header names exists. A header without a
   root or without a key text names no key. */
static int product_key_exists() {
  if (!g_archive.header || g_archive.header_length < fmt::kHeaderFixedSize) return 0;
  uint32_t root = fmt::get_u32(g_archive.header + fmt::HDR_AUTORUN_ROOT);
  const char* key = header_text(fmt::HDR_AUTORUN_KEY);
  if (root == 0 || !key) return 0;
  HKEY opened;
  if (RegOpenKeyExA((HKEY)(ULONG_PTR)root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
  RegCloseKey(opened);
  return 1;
}

static int started_from_removable_drive() {
  char root[PATH_SIZE];
  drive_root(g_run.context.source_path, root);
  UINT type = GetDriveTypeA(root);
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

/* Opens the system's screen-saver installation for the screen saver the installation put in
   place. rundll32 lives in the system folder on the NT line, in the Windows folder otherwise. */
static void install_screen_saver() {
  if (g_run.context.forced_page_set || g_run.context.error_state || !g_run.screen_saver_record) return;
  target_path(g_run.screen_saver_record, 0);
  if (!g_run.target_path[0]) return;
  char folder[MAX_PATH];
  UINT n = g_run.nt_line ? GetSystemDirectoryA(folder, MAX_PATH) : GetWindowsDirectoryA(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  if (folder[n - 1] == '\\') folder[n - 1] = 0;
  char command[1024];
  // Quoted, so a folder with spaces cannot make Windows start another program.
  wsprintfA(command, "\"%s\\rundll32.exe\" desk.cpl,InstallScreenSaver %s", folder, g_run.target_path);
  WinExec(command, SW_SHOWNORMAL);
}

/* After the wizard or the silent installation: the restart prompt (with the after-restart
   scheduling), the end of the main window and the programs run at the exit. */
static void finish_run(int show_command) {
  install_screen_saver();
  HWND main_window = g_run.context.main_window;
  if (main_window) ShowWindow(main_window, SW_HIDE);

  if (g_run.context.restart_needed && g_run.context.error_state == 0) {
    if (!g_run.context.forced_page_set && !g_run.cancelled && current_list_has_after_restart_program())
      relaunch_from_copy(show_command, 1);
    if (!(g_run.context.silent_mode && !(header_flags() & fmt::HF_RESTART_PROMPT_SILENT))) {
      if (show_restart_prompt() == 1 && !g_run.context.forced_page_set) g_run.context.restart_needed = kRestartNow;
    }
  }

  if (main_window) {
    DestroyWindow(main_window);
    if (g_run.context.restart_needed != kRestartNow) {
      MSG message;
      while (GetMessageA(&message, 0, 0, 0) > 0) {  // until the quit message of the destruction
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
    }
    g_run.context.main_window = 0;
    g_run.context.frame_dialog = 0;
  }

  if (!g_run.context.forced_page_set && g_run.context.restart_needed == 0 && !g_run.cancelled &&
      g_run.context.error_state == 0) {
    run_marked_files(MOMENT_EXIT, RUN_ALL_KINDS, RUN_PASS_NORMAL);
    if (g_run.launch_at_exit) run_marked_files(MOMENT_LAUNCH_OPTION, RUN_PROGRAMS_ONLY, RUN_PASS_NORMAL);
  }
}

/* Everything between start-up and the end. Returns 0 or -1; *archive_read tells whether
   read_archive ran (its blocks are released at the end). */
static int run_course(const char* command_line, int show_command, int* archive_read) {
  g_run.screen_width = GetSystemMetrics(SM_CXSCREEN);
  g_run.screen_height = GetSystemMetrics(SM_CYSCREEN);
  parse_command_line(command_line);
  if (g_run.options.relaunched_copy) schedule_own_deletion();

  if (g_run.options.after_restart_set || g_run.options.autorun_test) {
    *archive_read = 1;
    if (!read_archive()) return -1;
    if (g_run.options.after_restart_set) {
      run_after_restart_work();
      return 0;
    }
  }
  if (!register_window_class()) return -1;
  if (g_run.options.autorun_test && product_key_exists()) return 0;
  if (!g_run.options.relaunched_copy && started_from_removable_drive() && relaunch_from_copy(show_command, 0))
    return 0;  // the copy in the temporary folder runs the setup now
  if (!*archive_read) {
    *archive_read = 1;
    if (!read_archive()) return -1;
  }

  if (g_run.context.silent_mode) {
    load_extension_module();
    run_installation();
  } else {
    if (!(header_flags2() & fmt::HF2_VISUAL_STYLES)) restrict_theming();
    if (!create_main_window()) return -1;
    load_extension_module();
    run_wizard();
  }
  finish_run(show_command);
  return 0;
}

int run_setup(HINSTANCE instance, const char* command_line, int show_command) {
  if (!startup(instance)) return 0;
  int archive_read = 0;
  int exit_code = run_state_ready() ? run_course(command_line, show_command, &archive_read) : -1;
  if (archive_read) release_archive();
  shutdown();
  if (g_run.context.restart_needed == kRestartNow) restart_windows();
  if (exit_code == 0) exit_code = (int)g_run.context.error_state;
  if (g_run.context.restart_needed) exit_code = -2;
  return exit_code;
}
