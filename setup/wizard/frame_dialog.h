// The frame dialog: the wizard's window inside the main window.
#pragma once
#include <windows.h>

/* Dialog procedure of the frame dialog (resource 112 in windowed mode). */
INT_PTR CALLBACK frame_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
