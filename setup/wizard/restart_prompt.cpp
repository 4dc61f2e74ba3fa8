// The restart prompt: dialog 131, shown modally after the wizard when files wait for the next
// start of Windows. Button 1 restarts, button 2 (and the close box) exits.
#include "wizard/restart_prompt.h"

#include <windows.h>

#include "archive/data_sets.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "wizard/page_text.h"
#include "wizard/wizard_state.h"

// Asks a single question in a modal dialog and returns the number of the chosen button, 1 or 2.
// These are also the numbers of IDOK and IDCANCEL, so Esc arrives as a command with number 2 and
// means exit. The labels and the question are filled in from the text groups when the dialog
// opens.
static const WORD kRestartDialog = 131;
static const int kRestart = 1, kExit = 2, kQuestion = 1000;
static const unsigned kRestartLabel = 6, kExitLabel = 2, kQuestionText = 8;
static const int kGroupEnd = 6;

static BOOL CALLBACK set_font(HWND child, LPARAM font) {
  SendMessageA(child, WM_SETFONT, (WPARAM)font, FALSE);
  // TRUE keeps the enumeration going to the next child window.
  return TRUE;
}

static INT_PTR CALLBACK restart_prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Without a wizard font the dialog keeps the one from its template.
      if (g_wizard.font) EnumChildWindows(dialog, set_font, (LPARAM)g_wizard.font);
      SetWindowTextA(dialog, get_text(fmt::GRP_GENERAL, 0));
      set_item_text(dialog, kRestart, get_text(fmt::GRP_BUTTONS, kRestartLabel));
      set_item_text(dialog, kExit, get_text(fmt::GRP_BUTTONS, kExitLabel));
      set_item_text(dialog, kQuestion, get_text(kGroupEnd, kQuestionText));
      return TRUE;
    case WM_COMMAND:
      // The control number doubles as the dialog's result; commands from other controls are
      // swallowed.
      if (LOWORD(wparam) == kRestart || LOWORD(wparam) == kExit) EndDialog(dialog, LOWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, kExit);
      return TRUE;
  }
  return offer_rich_text_notification(dialog, message, wparam, lparam);
}

int show_restart_prompt() {
  HWND owner = g_run.context.frame_dialog ? g_run.context.frame_dialog : g_run.context.main_window;
  INT_PTR answer = DialogBoxParamA(g_run.context.instance, MAKEINTRESOURCEA(kRestartDialog), owner,
                                   restart_prompt_proc, 0);
  // DialogBoxParamA gives 0 or -1 when the dialog cannot be shown. That counts as exit, so Windows
  // is not restarted without an answer.
  return answer == kRestart ? kRestart : kExit;
}
