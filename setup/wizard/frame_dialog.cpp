// The frame dialog. Until the header band, side panel and button bar exist it only takes its
// place: at (0, 0) with the header's frame size, filling the main window's client area.
#include "wizard/frame_dialog.h"
#include "wizard/main_window.h"
#include "frame/run_state.h"

static INT_PTR on_init_dialog(HWND dialog) {
  g_run.context.frame_dialog = dialog;
  int width, height;
  frame_size(&width, &height);
  MoveWindow(dialog, 0, 0, width, height, FALSE);
  return TRUE;
}

INT_PTR CALLBACK frame_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return on_init_dialog(dialog);
    default: return FALSE;
  }
}
