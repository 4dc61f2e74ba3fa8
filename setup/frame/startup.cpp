// Start-up and shut-down of the run state: the source path and its hash, the single-instance
// test, the system version, COM, the theme and rich-text libraries and the zero-filled buffers.
// Fills the seams of the layers below.
#include "frame/startup.h"
#include "base/system_library.h"
#include "base/file_io.h"
#include "base/seams.h"
#include "download/download_folder.h"
#include "engine/install_driver.h"
#include "frame/extension_module.h"
#include "paths/default_folder.h"
#include "wizard/links.h"
#include "format/archive_format.h"
#include "format/checksum.h"
#include <ole2.h>

// Prepares the process-wide run state in g_run and takes it down again. The program's own path is
// read and hashed first, because the hash identifies an already running instance; only when none
// answers do OLE, the libraries and the path buffers follow. A failed allocation does not stop
// startup(), so run_state_ready() has to be asked before the buffers are used. shutdown() releases
// what a startup() that returned 1 acquired.
static const char kWindowClass[] = "VandelClass";
static const UINT kInstanceQuery = WM_APP + 1;  // wParam 1, lParam 2: answered with the hash

typedef void(WINAPI* SetThemeAppPropertiesFunction)(DWORD);
typedef void(WINAPI* InitCommonControlsFunction)(void);
static const DWORD kThemeNonClientOnly = 1;  // STAP_ALLOW_NONCLIENT

/* Looks through the windows of our class for one that answers the query with hash; brings it
   (and its last active pop-up) to the front. Returns 1 when one was found, else 0. */
static int bring_running_instance_to_front(uint32_t hash) {
  HWND window = 0;
  while ((window = FindWindowExA(0, window, kWindowClass, 0)) != 0) {
    // The answer is cut to 32 bits because LRESULT is signed and may be wider than the hash. A
    // mismatch continues the search after this window, since setups at other paths share the
    // class.
    if ((uint32_t)SendMessageA(window, kInstanceQuery, 1, 2) != hash) continue;  // another setup
    HWND popup = GetLastActivePopup(window);
    BringWindowToTop(window);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // GetLastActivePopup returns the window itself when it has no pop-up, hence the comparison.
    if (popup && popup != window) BringWindowToTop(popup);
    return 1;
  }
  return 0;
}

void connect_seams() {
  g_frame_seams.call_module = module_call;
  g_frame_seams.unload_module = unload_extension_module;
  g_frame_seams.initial_folder = default_install_folder;
  g_frame_seams.abort_installation = abort_installation;
}

int startup(HINSTANCE instance) {
  connect_seams();
  allocate_zeroed(PATH_SIZE, &g_run.context.source_path);
  if (g_run.context.source_path) {
    GetModuleFileNameA(0, g_run.context.source_path, PATH_SIZE);
    // Older Windows versions leave a truncated path unterminated, and the hash needs a terminated
    // text.
    g_run.context.source_path[PATH_SIZE - 1] = 0;
    g_run.program_path_hash = fmt::checksum_text(g_run.context.source_path);
  }
  if (g_run.context.source_path && bring_running_instance_to_front(g_run.program_path_hash)) {
    // OLE and the libraries are not yet loaded here, so a return of 0 leaves none of them to undo.
    release(&g_run.context.source_path);
    return 0;
  }

  // No data set is chosen yet. Indexes start at 0, and the relaunch command writes index + 1, so
  // data set 0 becomes /B1.
  g_run.context.current_data_set = -1;
  g_run.context.instance = instance;
  g_run.forced_page_type = fmt::kNoForcedPage;
  g_run.launch_at_exit = 1;
  detect_system_version();

  OleInitialize(0);
  g_run.uxtheme = load_system_library("uxtheme.dll");
  if (g_run.uxtheme) g_run.set_theme_app_properties = GetProcAddress(g_run.uxtheme, "SetThemeAppProperties");
  HMODULE common_controls = load_common_controls();
  InitCommonControlsFunction init_common_controls =
      common_controls ? (InitCommonControlsFunction)GetProcAddress(common_controls, "InitCommonControls") : 0;
  if (init_common_controls) init_common_controls();

  g_run.rich_text_library = load_system_library("RICHED20.DLL");
  // The flag is set only for RICHED20; with the RICHED32 fall-back it stays unset, so the two can
  // be told apart.
  if (g_run.rich_text_library) g_run.rich_text_2 = 1;
  else g_run.rich_text_library = load_system_library("RICHED32.DLL");

  allocate_zeroed(PATH_SIZE, &g_run.archive_path);
  allocate_zeroed(PATH_SIZE, &g_run.context.install_folder);
  allocate_zeroed(TARGET_PATH_SIZE, &g_run.target_path);
  allocate_zeroed(PATH_SIZE, &g_run.temp_name);
  allocate_zeroed(PATH_SIZE, &g_run.context.error_file_name);
  allocate_zeroed(PATH_SIZE, &g_run.uninstaller_path);
  allocate_zeroed(PATH_SIZE, &g_run.uninstaller_folder);
  return 1;
}

int run_state_ready() {
  return g_run.context.source_path && g_run.archive_path && g_run.context.install_folder &&
         g_run.target_path && g_run.temp_name && g_run.context.error_file_name &&
         g_run.uninstaller_path && g_run.uninstaller_folder;
}

void shutdown() {
  remove_download_folder();
  release(&g_run.context.source_path);
  release(&g_run.archive_path);
  release(&g_run.context.install_folder);
  release(&g_run.target_path);
  release(&g_run.temp_name);
  release(&g_run.context.error_file_name);
  release(&g_run.uninstaller_path);
  release(&g_run.uninstaller_folder);
  if (g_run.rich_text_library) FreeLibrary(g_run.rich_text_library);
  g_run.rich_text_library = 0;
  g_run.rich_text_2 = 0;
  clear_link_lists();
  // Cleared before its library is unloaded, so a later restrict_theming() does nothing instead of
  // calling into unmapped code.
  g_run.set_theme_app_properties = 0;
  if (g_run.uxtheme) FreeLibrary(g_run.uxtheme);
  g_run.uxtheme = 0;
  // Balances the OleInitialize in startup().
  OleUninitialize();
}

void restrict_theming() {
  if (g_run.set_theme_app_properties)
    ((SetThemeAppPropertiesFunction)g_run.set_theme_app_properties)(kThemeNonClientOnly);
}
