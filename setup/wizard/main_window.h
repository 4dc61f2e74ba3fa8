// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The main window: the window class "VandelClass", the window that holds the frame dialog and
// answers the single-instance query.
#pragma once
#include <windows.h>

/* Registers the class "VandelClass". Returns nonzero on success, 0 on failure. */
int register_window_class();
/* Creates the main window (titled with text 7/0, sized to hold the frame) and the frame
   dialog as its child, stores both in g_run.context and shows the window. Returns 1, or 0 when
   the header is missing or a window cannot be created (nothing is left behind then). */
int create_main_window();
/* A length of the archive's geometry, which is stored at 96 DPI, on this screen: scaled by the
   system's DPI / 96 (unchanged at 96 DPI and below). */
int scaled(int pixels);
/* The frame size as the setup header stores it (pixels at 96 DPI; 0 for a missing header or a
   negative size). */
void archive_frame_size(int* width, int* height);
/* The frame size on this screen (archive_frame_size scaled). */
void frame_size(int* width, int* height);
/* Window procedure of the main window. */
LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
