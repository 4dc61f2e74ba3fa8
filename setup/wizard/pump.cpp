// Processing window messages: the page loop's pump and the pump of long operations. Both offer
// every message to the wizard's dialogs first, so Tab, Enter, Esc and Alt+letter work.
#include "wizard/pump.h"

#include "base/run_state.h"
#include "wizard/frame_dialog.h"
#include "wizard/wizard_state.h"

/* 1 when one of the wizard's dialogs took the message. */
static int dialog_message(MSG* message) {
  HWND dialogs[5] = {g_run.context.frame_dialog, g_wizard.page, g_wizard.button_bar, g_wizard.header_band,
                     g_wizard.side_panel};
  for (int i = 0; i < 5; i++) {
    if (dialogs[i] && IsDialogMessageA(dialogs[i], message)) return 1;
  }
  return 0;
}

void pump_wizard_messages(int wait) {
  MSG message;
  for (;;) {
    if (!wait && !PeekMessageA(&message, 0, 0, 0, PM_NOREMOVE)) return;
    int got = GetMessageA(&message, 0, 0, 0);
    if (got <= 0) {  // the quit message (or a broken queue) ends the page like Exit
      g_run.navigation_result = NAV_EXIT;
      wait = 0;
    } else {
      if (!dialog_message(&message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      keep_focus();
    }
    if (g_run.navigation_result != NAV_NONE) wait = 0;
    if (!PeekMessageA(&message, 0, 0, 0, PM_NOREMOVE)) return;
  }
}

void pump_dialog_messages() {
  MSG message;
  int processed = 0;
  while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);  // seen again by the owner's loop
      break;
    }
    processed = 1;
    if (dialog_message(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (processed) keep_focus();
}
