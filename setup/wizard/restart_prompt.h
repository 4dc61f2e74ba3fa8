// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The restart prompt: dialog 131, shown modally after the wizard when files wait for the
// next start of Windows.
#pragma once

/* Returns 1 when the user chose to restart Windows now, 2 for exit. */
int show_restart_prompt();
