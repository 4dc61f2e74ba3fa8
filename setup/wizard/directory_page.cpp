// The directory page: the install folder in an edit field with the folder browser, the disk
// space needed and available, and the checks of Next (validation, required file, target scan).
// The checks themselves are shared with the install driver (folder_checks.cpp).
#include "wizard/directory_page.h"

#include <shlobj.h>
#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "base/file_list.h"
#include "base/message_text.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "engine/folder_checks.h"
#include "wizard/frame_dialog.h"
#include "wizard/layouts.h"
#include "wizard/page_text.h"
#include "wizard/pages.h"
#include "wizard/wizard_state.h"

// Runs the page on which the user picks the install folder. directory_page_proc handles the field,
// the browse button and Next, and passes the remaining messages to common_page_proc. The shared
// state is g_run.context.install_folder: typing and browsing write it, and Next reads the field
// into it once more before checking. accept_folder runs the checks in a fixed order, stops at the
// first refusal and records progress in g_folder_checks, which on_init clears each time the page
// is set up.
static const int kFolderField = 1004, kBrowseButton = 1005, kNeededLabel = 1017, kNeededValue = 1016,
                 kAvailableLabel = 1018, kAvailableValue = 1019;
static const unsigned kNeededText = 6, kAvailableText = 7, kSizeFormat = 8;
static const unsigned kBrowseTitle = 1, kChecking = 4, kNoSpaceQuestion = 11, kInUseMessage = 10,
                      kRequiredFileMessage = 35;
static const uint32_t kMessageSize = 1024;

uint32_t free_space_megabytes(uint32_t kb) {
  if (kb == 0xFFFFFFFFu) return 0;
  // The sum is widened to 64 bits because adding 1023 to a value near the 32-bit limit would wrap.
  // 1025 KB gives 2.
  return (uint32_t)(((uint64_t)kb + 1023) / 1024);
}

// Adding one byte less than a megabyte rounds up: 1048577 bytes give 2, exactly 1048576 give 1,
// and 0 stays 0.
uint32_t bytes_to_megabytes(uint64_t bytes) { return (uint32_t)((bytes + 1048575) / 1048576); }

void append_folder_name(char* folder, uint32_t size, const char* name) {
  if (!name || !*name) return;
  size_t length = strlen(folder), name_length = strlen(name);
  // The length test keeps the pointer from starting before the folder text. D:\Apps with Tool
  // becomes D:\Apps\Tool, while D:\Apps\tool is left as it is.
  if (length >= name_length && lstrcmpiA(folder + length - name_length, name) == 0) return;
  add_backslash(folder);
  append_bounded(folder, name, size);
}

// Without a current record the flags read as 0, so every option tested through them counts as off.
static uint16_t data_set_flags() { return g_current.record ? fmt::get_u16(g_current.record + fmt::DS_FLAGS) : 0; }

static void show_size(HWND page, int id, uint32_t megabytes) {
  char text[kMessageSize];
  format_message(text, kMessageSize, get_text(fmt::PAGE_DIRECTORY, kSizeFormat), 0, (int)megabytes);
  set_item_text(page, id, text);
}

void update_disk_space(HWND page) {
  // Starts at 1 so that the rounding below has a usable cluster size even if the query sets none.
  uint32_t cluster_kb = 1;
  uint32_t free_kb = query_free_space(g_run.context.install_folder, &cluster_kb);
  show_size(page, kAvailableValue, free_space_megabytes(free_kb));
  uint64_t sum = 0;
  // Sizes are rounded file by file, not as a total, because each file takes up whole clusters.
  // With 4 KB clusters, files of 1 and 5000 bytes need 4096 + 8192 = 12288 bytes, shown as 1 MB.
  const uint8_t* record = g_current.first_file;
  for (uint32_t i = 0; record && i < g_current.file_count; i++, record = next_record(record))
    sum += round_to_clusters(record_file_size(record), cluster_kb * 1024);
  show_size(page, kNeededValue, bytes_to_megabytes(sum));
}

// ---- Folder browser ------------------------------------------------------------------------

static int CALLBACK browse_callback(HWND window, UINT message, LPARAM lparam, LPARAM data) {
  // The start folder arrives through lParam of the BROWSEINFOA filled in by browse_for_folder.
  const char* start = (const char*)data;
  if (message == BFFM_INITIALIZED) {
    // A start folder that is empty, absent or really a file is not selected, and OK begins
    // disabled.
    DWORD attributes = start[0] ? GetFileAttributesA(start) : INVALID_FILE_ATTRIBUTES;
    int exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (exists) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, (LPARAM)start);
    SendMessageA(window, BFFM_ENABLEOK, 0, exists);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = "";
    // Shell items such as virtual folders have no file-system path, so OK is available only while
    // the selection yields one.
    int usable = lparam && SHGetPathFromIDListA((LPCITEMIDLIST)lparam, path) && path[0];
    SendMessageA(window, BFFM_ENABLEOK, 0, usable);
  }
  return 0;
}

int browse_for_folder(HWND owner, char* path) {
  char display[MAX_PATH];
  BROWSEINFOA info;
  memset(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = get_text(fmt::GRP_GENERAL, kBrowseTitle);
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  info.lpfn = browse_callback;
  info.lParam = (LPARAM)path;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  // On cancel path keeps its start value. It is also untouched when the choice has no path, as the
  // result is collected in a separate buffer first.
  if (!chosen) return 0;
  char result[MAX_PATH] = "";
  int ok = SHGetPathFromIDListA(chosen, result) && result[0];
  // The shell hands ownership of the item list to the caller, so it is freed whether or not the
  // conversion worked.
  CoTaskMemFree(chosen);
  if (ok) copy_bounded(path, result, PATH_SIZE);
  return ok;
}

// ---- The page ------------------------------------------------------------------------------

/* A folder too long for the field shows its end, where the folder's own name is. */
static void show_in_field(HWND page, const char* folder) {
  SetDlgItemTextA(page, kFolderField, folder);
  HWND field = GetDlgItem(page, kFolderField);
  if (!field) return;
  int end = GetWindowTextLengthA(field);
  // Scrolling follows the caret, so the caret is put at the end before the scroll request.
  SendMessageA(field, EM_SETSEL, end, end);
  SendMessageA(field, EM_SCROLLCARET, 0, 0);
}

static void show_folder(HWND page) {
  char folder[PATH_SIZE];
  copy_bounded(folder, g_run.context.install_folder, PATH_SIZE);
  // Only the local copy loses its trailing backslash.
  strip_backslash(folder);
  show_in_field(page, folder);
}

static void read_folder(HWND page, char* folder) { GetDlgItemTextA(page, kFolderField, folder, PATH_SIZE); }

static INT_PTR on_init(HWND page, WPARAM wparam, LPARAM lparam) {
  common_page_proc(page, WM_INITDIALOG, wparam, lparam);
  set_up_page(page, BTN_BACK | BTN_NEXT | BTN_EXIT);
  // Coming back to the page makes earlier results void; Next has to earn both marks again.
  g_folder_checks.required_file_checked = 0;
  g_folder_checks.install_folder_accepted = 0;
  char kept[PATH_SIZE];  // the field's change notification must not take the backslash away
  copy_bounded(kept, g_run.context.install_folder, PATH_SIZE);
  show_folder(page);
  // The edit control sends its change notification while the text is being set, so
  // on_field_changed has already run and this copy has the last word.
  copy_bounded(g_run.context.install_folder, kept, PATH_SIZE);
  set_item_text(page, kNeededLabel, get_text(fmt::PAGE_DIRECTORY, kNeededText));
  set_item_text(page, kAvailableLabel, get_text(fmt::PAGE_DIRECTORY, kAvailableText));
  update_disk_space(page);
  SetDlgItemTextA(page, kBrowseButton, "...");
  HWND field = GetDlgItem(page, kFolderField);
  if (data_set_flags() & fmt::DSF_FOLDER_CHANGEABLE) {
    // Focus goes to Next when a folder is already filled in, and to the field when the user still
    // has to supply one.
    SetFocus(g_run.context.install_folder[0] || !field ? g_wizard.next_button : field);
  } else {
    if (field) SendMessageA(field, EM_SETREADONLY, TRUE, 0);
    HWND browse = GetDlgItem(page, kBrowseButton);
    if (browse) EnableWindow(browse, FALSE);
    SetFocus(g_wizard.next_button);
  }
  // FALSE tells the dialog manager that focus has been set here; TRUE would let it move the focus
  // to its own default control.
  return FALSE;
}

static void on_field_changed(HWND page) {
  char folder[PATH_SIZE];
  read_folder(page, folder);
  // This runs for every notification from the field, not just text changes, and the comparison
  // drops those that change nothing. An edit of case alone is dropped too; accept_folder picks it
  // up when it reads the field again.
  if (lstrcmpiA(folder, g_run.context.install_folder) == 0) return;
  copy_bounded(g_run.context.install_folder, folder, PATH_SIZE);
  update_disk_space(page);
}

static void on_browse(HWND page) {
  // Typed text is taken over first, so browsing starts from it and it survives a cancelled dialog.
  read_folder(page, g_run.context.install_folder);
  char path[PATH_SIZE];
  copy_bounded(path, g_run.context.install_folder, PATH_SIZE);
  if (!browse_for_folder(page, path)) return;
  strip_backslash(path);
  if (data_set_flags() & fmt::DSF_APPEND_PRODUCT_NAME)
    append_folder_name(path, PATH_SIZE, data_set_text(g_current.record, fmt::DS_PRODUCT_NAME));
  copy_bounded(g_run.context.install_folder, path, PATH_SIZE);
  show_in_field(page, path);
}

static void show_general_message(unsigned number, unsigned style) {
  char text[kMessageSize];
  // The file name left in error_file_name is passed as the text argument, so a message can name
  // the file concerned.
  format_message(text, kMessageSize, get_text(fmt::GRP_GENERAL, number), g_run.context.error_file_name, 0);
  show_message(text, style);
}

/* The checks of Next; returns 1 when the page may be left. */
static int accept_folder(HWND page) {
  read_folder(page, g_run.context.install_folder);
  int result = validate_install_folder();
  if (result != 0) {
    // A nonzero result is the number of the general text to show, except -1, which refuses the
    // folder without a message here.
    if (result != -1) show_general_message((unsigned)result, MB_ICONINFORMATION);
    return 0;
  }
  if (!check_required_file()) {
    show_general_message(kRequiredFileMessage, MB_ICONINFORMATION);
    return 0;
  }
  g_folder_checks.required_file_checked = 1;
  set_item_text(page, CTL_TEXT_2, get_text(fmt::GRP_GENERAL, kChecking));
  set_item_text(page, CTL_TEXT_3, "");
  set_item_text(page, CTL_TEXT_4, "");
  // The scan runs on this thread and no messages are dispatched in between, so the checking text
  // must be painted now to be seen.
  UpdateWindow(page);
  uint32_t scan = scan_target();
  // Page texts 3, 4 and 5 go to controls 1001, 1002 and 1003. This comes before the questions
  // below, so the page has its normal texts again if the user stays.
  for (int i = 3; i <= 5; i++) set_item_text(page, 998 + i, get_text(fmt::PAGE_DIRECTORY, (unsigned)i));
  // Lack of space can be overruled by the user, files in use cannot. With both bits set, the
  // question comes first and the page still stays.
  if ((scan & SCAN_NO_SPACE) && !ask_yes_no(kNoSpaceQuestion, 0)) return 0;
  if (scan & SCAN_IN_USE) {
    show_general_message(kInUseMessage, MB_ICONQUESTION | MB_OK);
    return 0;
  }
  g_folder_checks.install_folder_accepted = 1;
  return 1;
}

INT_PTR CALLBACK directory_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return on_init(page, wparam, lparam);
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      if (id == kFolderField) {
        on_field_changed(page);
        return FALSE;
      }
      if (id == kBrowseButton && HIWORD(wparam) == BN_CLICKED) {
        on_browse(page);
        return mark_handled(page);
      }
      // With forced_page_set the folder checks are skipped and the click goes to common_page_proc.
      // Otherwise a refusal returns through mark_handled and an accepted folder returns plain
      // FALSE.
      if (id == CTL_NEXT && HIWORD(wparam) == BN_CLICKED && !g_run.context.forced_page_set) {
        if (!accept_folder(page)) return mark_handled(page);
        return FALSE;
      }
      break;
    }
  }
  return common_page_proc(page, message, wparam, lparam);
}
