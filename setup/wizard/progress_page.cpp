// The progress page, which starts the installation (its steps run from the page loop) and lets
// the user cancel it, and the end page, which reports success or the failure and offers the
// launch button and the run-at-exit check box.
#include "wizard/progress_page.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "base/message_text.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "sysconfig/run_programs.h"
#include "wizard/frame_dialog.h"
#include "wizard/layouts.h"
#include "wizard/page_text.h"
#include "wizard/pages.h"
#include "wizard/progress_display.h"
#include "wizard/wizard_state.h"

// Runs the last two pages of the wizard, which share their state through g_run and g_install. The
// progress page prepares the installation while it is being initialised, and if that fails it
// moves straight on to the end page. The end page reads the error state left behind and shows
// either the success controls or a reason built by failure_reason. Both pages leave by setting
// g_run.navigation_result, and messages they do not treat themselves go to common_page_proc.
static const int kLaunchButton = 1014, kRunCheckBox = 1015;
static const unsigned kCancelLabel = 5, kCancelQuestion = 13, kCancelNote = 15;
static const unsigned kDownloadingTitle = 4, kDownloadingText = 5;
static const unsigned kRestartMarker = 9, kLaunchLabel = 6, kCheckBoxLabel = 7, kFurtherText = 3,
                      kReplacementText = 4, kFailureText = 5, kInUseNote = 10;
static const unsigned kInvalidDataText = 31;
static const uint32_t kTextSize = 1024, kSystemTextSize = 500;

// ---- Progress page -------------------------------------------------------------------------

static INT_PTR on_progress_init(HWND page, WPARAM wparam, LPARAM lparam) {
  common_page_proc(page, WM_INITDIALOG, wparam, lparam);
  set_up_page(page, BTN_EXIT);
  // Attached before prepare_installation, so that whatever is reported from then on finds the page
  // and its bar.
  attach_progress_display(page);
  set_button_label(BTN_EXIT, kCancelLabel);
  // WM_INITDIALOG returns FALSE on each path below, because TRUE would let the dialog manager move
  // the focus away from this button.
  SetFocus(g_wizard.exit_button);
  // With a forced page the page is only displayed: nothing is prepared, and the exit button does
  // not offer to cancel.
  if (g_run.context.forced_page_set) return FALSE;
  if (!prepare_installation()) {
    g_run.navigation_result = NAV_NEXT;  // the end page shows what went wrong
    return FALSE;
  }
  // These texts stand only while files are being downloaded; show_downloads_done in the progress
  // display replaces them.
  if (g_install.downloads_pending) {
    set_item_text(g_wizard.header_band, CTL_SUBTITLE, get_text(fmt::PAGE_PROGRESS, kDownloadingTitle));
    set_item_text(page, CTL_TEXT_2, get_text(fmt::PAGE_PROGRESS, kDownloadingText));
  }
  return FALSE;
}

INT_PTR CALLBACK progress_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return on_progress_init(page, wparam, lparam);
    case WM_COMMAND:
      // When cancelling is not allowed the click falls through to FALSE and has no effect. No
      // WM_COMMAND reaches common_page_proc from here.
      if (LOWORD(wparam) == CTL_EXIT && HIWORD(wparam) == BN_CLICKED && !g_run.context.forced_page_set &&
          !g_install.no_cancel) {
        if (ask_yes_no(kCancelQuestion, kCancelNote)) {
          g_run.navigation_result = NAV_EXIT;
          abort_installation();
          g_run.cancelled = 1;
        }
        // The click counts as handled even when the user answers no, and the installation then
        // simply goes on.
        return mark_handled(page);
      }
      return FALSE;
  }
  return common_page_proc(page, message, wparam, lparam);
}

// ---- End page ------------------------------------------------------------------------------

void format_error_message(char* buffer, unsigned number) {
  format_message(buffer, kTextSize, get_text(fmt::GRP_GENERAL, number), g_run.context.error_file_name, 0);
}

// Each branch starts the text afresh and adds to it within kTextSize, so reason must have room for
// that many bytes.
void failure_reason(char* reason) {
  uint32_t code = g_run.context.error_state;
  const char* name = g_run.context.error_file_name;
  if (code == ERR_COPY) {
    copy_bounded(reason, name, kTextSize);
    append_bounded(reason, ": ", kTextSize);
    // Starts empty so that an error code without a system text adds nothing after the colon.
    // Inserts are ignored because no arguments are passed for them.
    char system_text[kSystemTextSize] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, g_run.context.last_copy_error, 0,
                   system_text, kSystemTextSize, 0);
    append_bounded(reason, system_text, kTextSize);
  } else if (code == ERR_INVALID_DATA) {
    copy_bounded(reason, name, kTextSize);
    if (name[0]) append_bounded(reason, ": ", kTextSize);
    append_bounded(reason, get_text(fmt::GRP_GENERAL, kInvalidDataText), kTextSize);
    if (g_archive.decompression_status) {
      char status[24];
      // At least four hexadecimal digits: a status of 0x1F gives " (error 001F)". Even eight
      // digits fit the 24 bytes.
      wsprintfA(status, " (error %4.4X)", (unsigned)g_archive.decompression_status);
      append_bounded(reason, status, kTextSize);
    }
  } else {
    // Every other error code is itself the number of its message in the general group.
    format_error_message(reason, code);
  }
}

static HWND item(HWND page, int id) { return GetDlgItem(page, id); }

static void show_item(HWND page, int id, int show) {
  HWND control = item(page, id);
  if (control) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

/* The rectangle of a page control in the page's client coordinates. */
static int item_rect(HWND page, int id, RECT* r) {
  HWND control = item(page, id);
  if (!control) return 0;
  GetWindowRect(control, r);
  // Converts from screen to page coordinates, treating the rectangle as its two corner points.
  MapWindowPoints(0, page, (POINT*)r, 2);
  return 1;
}

// Without a current record no flag is set, so neither the launch button nor the check box is
// offered.
static uint16_t data_set_flags() { return g_current.record ? fmt::get_u16(g_current.record + fmt::DS_FLAGS) : 0; }

// A missing file list counts as no failure.
static int a_file_was_denied() {
  for (uint32_t i = 0; g_install.files && i < g_install.file_count; i++)
    if (g_install.files[i].result == RES_FAILED) return 1;
  return 0;
}

// Relies on on_end_init having hidden the launch button and the check box; it shows again only
// what the data set's flags and the texts ask for.
static void show_success(HWND page) {
  int launch_shown = 0;
  const char* launch = get_text(fmt::PAGE_END, kLaunchLabel);
  // Three things are needed: the flag, a label that is not empty, and the control on the page's
  // dialog.
  if ((data_set_flags() & fmt::DSF_LAUNCH_BUTTON) && *launch && item(page, kLaunchButton)) {
    set_item_text(page, kLaunchButton, launch);
    fit_button_to_text(item(page, kLaunchButton));
    show_item(page, kLaunchButton, 1);
    launch_shown = 1;
  }
  const char* check = get_text(fmt::PAGE_END, kCheckBoxLabel);
  // Running something at exit is not offered when Windows has to be restarted first.
  if (!g_run.context.restart_needed && (data_set_flags() & fmt::DSF_RUN_CHECK_BOX) && *check) {
    set_item_text(page, kRunCheckBox, check);
    show_item(page, kRunCheckBox, 1);
    RECT box, button;
    // With neither a launch button nor further text, the check box would stand below a gap. It
    // moves up to the top of the hidden button, keeping its own left edge, and the text above it
    // is exchanged to match.
    if (!launch_shown && !*get_text(fmt::PAGE_END, kFurtherText) && item_rect(page, kRunCheckBox, &box) &&
        item_rect(page, kLaunchButton, &button)) {
      SetWindowPos(item(page, kRunCheckBox), 0, box.left, button.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      set_item_text(page, CTL_TEXT_2, get_text(fmt::PAGE_END, kReplacementText));
      set_item_text(page, CTL_TEXT_3, "");
    }
  }
  // Comes after the check box part because the note about files in use takes precedence over the
  // replacement text in the same control.
  const char* in_use = get_text(fmt::PAGE_END, kInUseNote);
  if (g_install.files_in_use && *in_use) set_item_text(page, CTL_TEXT_2, in_use);
  set_item_text(page, CTL_TEXT_4, "");
  run_marked_files(MOMENT_END_PAGE, RUN_ALL_KINDS, RUN_PASS_NORMAL);
}

// Gives the message the room of all three texts: with text 1 starting at 40 and text 3 ending at
// 160, text 1 becomes 120 high. Hidden controls keep their rectangles, so text 3 can still be
// measured.
static void show_failure(HWND page) {
  RECT first, last;
  show_item(page, CTL_TEXT_2, 0);
  show_item(page, CTL_TEXT_3, 0);
  if (item_rect(page, CTL_TEXT_1, &first) && item_rect(page, CTL_TEXT_3, &last))
    MoveWindow(item(page, CTL_TEXT_1), first.left, first.top, first.right - first.left, last.bottom - first.top, FALSE);
  // Giving up has no technical reason to report, so the note from the cancel question is shown by
  // itself.
  if (g_run.context.error_state == ERR_GAVE_UP) {
    set_item_text(page, CTL_TEXT_1, get_text(fmt::GRP_GENERAL, kCancelNote));
  } else {
    char reason[kTextSize], text[kTextSize];
    failure_reason(reason);
    format_message(text, kTextSize, get_text(fmt::PAGE_END, kFailureText), reason, 0);
    set_item_text(page, CTL_TEXT_1, text);
  }
  g_run.cancelled = 1;
}

static INT_PTR on_end_init(HWND page, WPARAM wparam, LPARAM lparam) {
  // The text serves as a switch: any content asks for a restart, and what it says is not shown
  // here. An error already recorded takes the request back. Both steps come before show_success,
  // which reads restart_needed.
  if (*get_text(fmt::PAGE_END, kRestartMarker)) g_run.context.restart_needed = 1;
  if (g_run.context.error_state) g_run.context.restart_needed = 0;
  common_page_proc(page, WM_INITDIALOG, wparam, lparam);
  set_up_page(page, BTN_EXIT | BTN_EXIT_UNASKED);
  HWND back = g_wizard.button_bar ? GetDlgItem(g_wizard.button_bar, CTL_BACK) : 0;
  if (back) ShowWindow(back, SW_HIDE);
  if (g_wizard.next_button) {
    ShowWindow(g_wizard.next_button, SW_HIDE);
    SendMessageA(g_wizard.next_button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  // The style only changes how the button looks. DM_SETDEFID on the button bar is what makes Enter
  // press it, now that the next button is hidden.
  if (g_wizard.exit_button) SendMessageA(g_wizard.exit_button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  if (g_wizard.button_bar) SendMessageA(g_wizard.button_bar, DM_SETDEFID, CTL_EXIT, 0);
  set_item_text(page, CTL_TEXT_4, "");
  show_item(page, kLaunchButton, 0);
  if (item(page, kRunCheckBox)) {
    // The box takes over the stored choice before it is hidden, so it is already right if
    // show_success brings it up.
    CheckDlgButton(page, kRunCheckBox, g_run.launch_at_exit ? BST_CHECKED : BST_UNCHECKED);
    show_item(page, kRunCheckBox, 0);
  }
  // A file can have failed without an error state being set. This has to be settled before the
  // choice below, or the page would report success.
  if (g_run.context.error_state == 0 && a_file_was_denied()) g_run.context.error_state = ERR_ACCESS;
  if (g_run.context.error_state == 0) show_success(page);
  else show_failure(page);
  SetFocus(g_wizard.exit_button);
  return FALSE;
}

INT_PTR CALLBACK end_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return on_end_init(page, wparam, lparam);
    case WM_COMMAND: {
      if (HIWORD(wparam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wparam)) {
        // The next button is hidden on this page, but its command would end the wizard just as the
        // exit button does.
        case CTL_NEXT:
        case CTL_EXIT: g_run.navigation_result = NAV_EXIT; return mark_handled(page);
        case kLaunchButton: run_marked_files(MOMENT_LAUNCH_OPTION, RUN_DOCUMENTS_ONLY, RUN_PASS_NORMAL); return mark_handled(page);
        case kRunCheckBox:
          // Stored on each click, so the choice is still known after the page has been destroyed.
          g_run.launch_at_exit = IsDlgButtonChecked(page, kRunCheckBox) == BST_CHECKED;
          return mark_handled(page);
      }
      return FALSE;
    }
  }
  return common_page_proc(page, message, wparam, lparam);
}
