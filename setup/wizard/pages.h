// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The page procedures of the wizard, one per page type (dialog procedures of the page dialogs).
#pragma once
#include <windows.h>

INT_PTR CALLBACK welcome_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK information_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK licence_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK directory_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK confirmation_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK progress_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK end_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK version_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK language_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
/* The blank page (type 14), also shown for page types that have no page (7, 8, 9 and types
   outside the table): it handles nothing. */
INT_PTR CALLBACK blank_page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);

/* The procedure of a page type (the blank page for types without a page). */
DLGPROC page_procedure(int page_type);
