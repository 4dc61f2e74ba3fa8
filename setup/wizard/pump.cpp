// Processing pending window messages from inside long operations, so the windows stay alive.
#include "wizard/pump.h"
#include "frame/run_state.h"

void pump_messages() {
  MSG message;
  while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);  // seen again by the owner's loop
      return;
    }
    HWND frame = g_run.context.frame_dialog;
    if (frame && IsDialogMessageA(frame, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
