// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The one place where the wizard hands texts to controls and rich-text notifications to their
// handler: every page, band and prompt text goes through set_text, so all of them get the tag
// formatting of formatted texts.
#pragma once
#include <windows.h>

/* Sets text (tags formatted on rich texts) on control; a missing control is ignored. */
void set_text(HWND control, const char* text);
/* set_text on the dialog's control id (nothing when it has none). */
void set_item_text(HWND dialog, int id, const char* text);
/* Offers a dialog message to the rich-text notification handler; returns its answer (0). */
INT_PTR offer_rich_text_notification(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
