// The standard pages: welcome, information, licence, confirmation, version and language, the
// blank page, and the table of page procedures by page type.
#include "wizard/pages.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "base/message_text.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "engine/folder_checks.h"
#include "wizard/frame_dialog.h"
#include "wizard/layouts.h"
#include "wizard/page_text.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

static const int kAgree = 1002, kDisagree = 1003;
static const int kFirstVersion = 1021, kLastVersion = 1036;
static const unsigned kNextLabelText = 3, kStartLabel = 3, kFolderText = 3, kWriteProtectedQuestion = 7;
static const uint32_t kTextSize = 1024;

/* The initialisation every standard page shares: common page set-up, the buttons, focus. */
static void init_standard(HWND page, WPARAM wparam, LPARAM lparam, uint32_t mask, HWND focus) {
  common_page_proc(page, WM_INITDIALOG, wparam, lparam);
  set_up_page(page, mask);
  if (focus) SetFocus(focus);
}

static int clicked(WPARAM wparam, int id) { return LOWORD(wparam) == id && HIWORD(wparam) == BN_CLICKED; }

INT_PTR CALLBACK welcome_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    init_standard(page, wparam, lparam, BTN_BACK | BTN_NEXT | BTN_EXIT, g_wizard.next_button);
    return FALSE;
  }
  return common_page_proc(page, message, wparam, lparam);
}

INT_PTR CALLBACK information_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    init_standard(page, wparam, lparam, BTN_BACK | BTN_NEXT | BTN_EXIT, g_wizard.next_button);
    const char* label = get_text(fmt::PAGE_INFORMATION, kNextLabelText);
    if (*label) set_text(g_wizard.next_button, label);
    return FALSE;
  }
  return common_page_proc(page, message, wparam, lparam);
}

INT_PTR CALLBACK licence_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_standard(page, wparam, lparam, BTN_BACK | BTN_EXIT, g_wizard.exit_button);
      CheckRadioButton(page, kAgree, kDisagree, kDisagree);
      return FALSE;
    case WM_COMMAND:
      if (clicked(wparam, kAgree)) set_buttons(g_wizard.button_mask | BTN_NEXT);
      else if (clicked(wparam, kDisagree)) set_buttons(g_wizard.button_mask & ~(uint32_t)BTN_NEXT);
      return FALSE;
  }
  return common_page_proc(page, message, wparam, lparam);
}

INT_PTR CALLBACK confirmation_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      init_standard(page, wparam, lparam, BTN_BACK | BTN_NEXT | BTN_EXIT, g_wizard.next_button);
      char folder[PATH_SIZE], text[kTextSize];
      copy_bounded(folder, g_run.context.install_folder, PATH_SIZE);
      strip_backslash(folder);
      format_message(text, kTextSize, get_text(fmt::PAGE_CONFIRMATION, kFolderText), folder, 0);
      set_item_text(page, CTL_TEXT_2, text);
      set_button_label(BTN_NEXT, kStartLabel);
      return FALSE;
    }
    case WM_COMMAND:
      if (clicked(wparam, CTL_NEXT) && g_folder_checks.write_protected &&
          *get_text(fmt::GRP_GENERAL, kWriteProtectedQuestion) && !ask_yes_no(kWriteProtectedQuestion, 0))
        return mark_handled(page);
      return FALSE;
  }
  return common_page_proc(page, message, wparam, lparam);
}

/* Gives the choice buttons (1021..) their data sets' names and checks the current one. On the
   language page these are the labels of the data sets' language lists (the list itself was
   taken off the display name when the data set was chosen at start). */
static void show_choices(HWND page) {
  int count = g_archive.data_set_count;
  if (count > kLastVersion - kFirstVersion + 1) count = kLastVersion - kFirstVersion + 1;
  for (int i = 0; i < count; i++) {
    const char* name = data_set_text(g_archive.data_sets[i].record, fmt::DS_DISPLAY_NAME);
    if (name && *name) set_item_text(page, kFirstVersion + i, name);
  }
  // Buttons of a layout made for more data sets than this archive has would show no name.
  for (int id = kFirstVersion + count; id <= kLastVersion; id++) {
    HWND unused = GetDlgItem(page, id);
    if (unused) ShowWindow(unused, SW_HIDE);
  }
  CheckRadioButton(page, kFirstVersion, kLastVersion, kFirstVersion + g_run.context.current_data_set);
}

static void on_choice(HWND page) {
  int count = g_archive.data_set_count;
  for (int i = 0; i < count && kFirstVersion + i <= kLastVersion; i++) {
    if (IsDlgButtonChecked(page, kFirstVersion + i) == BST_CHECKED) {
      if (i != g_run.context.current_data_set) switch_data_set(i);
      break;
    }
  }
  // Captions, texts and labels in the chosen data set's language at once.
  show_band_titles();
  set_up_page(page, BTN_BACK | BTN_NEXT | BTN_EXIT);
  show_choices(page);
}

/* The version and the language page: one data set chosen among the archive's; Next then walks
   the chosen data set's page sequence. */
static INT_PTR choice_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_standard(page, wparam, lparam, BTN_BACK | BTN_NEXT | BTN_EXIT, g_wizard.next_button);
      show_choices(page);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wparam) >= kFirstVersion && LOWORD(wparam) <= kLastVersion && HIWORD(wparam) == BN_CLICKED) {
        on_choice(page);
        return FALSE;
      }
      break;
  }
  return common_page_proc(page, message, wparam, lparam);
}

INT_PTR CALLBACK version_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  return choice_page_proc(page, message, wparam, lparam);
}

INT_PTR CALLBACK language_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  return choice_page_proc(page, message, wparam, lparam);
}

INT_PTR CALLBACK blank_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) { return FALSE; }

DLGPROC page_procedure(int page_type) {
  switch (page_type) {
    case fmt::PAGE_WELCOME: return welcome_page_proc;
    case fmt::PAGE_INFORMATION: return information_page_proc;
    case fmt::PAGE_LICENCE: return licence_page_proc;
    case fmt::PAGE_DIRECTORY: return directory_page_proc;
    case fmt::PAGE_CONFIRMATION: return confirmation_page_proc;
    case fmt::PAGE_PROGRESS: return progress_page_proc;
    case fmt::PAGE_END: return end_page_proc;
    case fmt::PAGE_VERSION: return version_page_proc;
    case fmt::PAGE_LANGUAGE: return language_page_proc;
  }
  return blank_page_proc;
}
