// The wizard's page loop. Until the pages exist it is one empty page: the frame dialog stays
// up until the user closes the main window, which counts as leaving the setup. Owns g_wizard.
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"
#include "frame/run_state.h"

WizardState g_wizard;

void run_wizard() {
  g_wizard.navigation_result = NAV_NONE;
  while (g_wizard.navigation_result == NAV_NONE) {
    MSG message;
    int got = GetMessageA(&message, 0, 0, 0);
    if (got == -1) break;
    if (got == 0) {  // the quit message ends the page like Exit
      g_wizard.navigation_result = NAV_EXIT;
      break;
    }
    HWND frame = g_run.context.frame_dialog;
    if (frame && IsDialogMessageA(frame, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (g_wizard.navigation_result != NAV_NEXT) g_run.cancelled = 1;
}

/* The placeholder wizard has a single page: going to any page ends it with Next. */
void go_to_page_type(int page_type) { g_wizard.navigation_result = NAV_NEXT; }
