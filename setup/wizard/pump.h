// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The message pumps: the wizard's page loop pump and the one used inside long operations.
#pragma once

/* Processes every pending message (waiting for a first one when wait is set) and returns when
   none is left or the navigation result is set. Keyboard messages go to the dialogs of the
   wizard first. The quit message ends the page with Exit. */
void pump_wizard_messages(int wait);
/* Processes the pending window messages without waiting for new ones. A quit message is left
   in the queue for the loop that owns the end of the run. The layers below reach it as
   pump_messages (base/seams.h) while the wizard's windows exist. */
void pump_dialog_messages();
