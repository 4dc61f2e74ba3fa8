// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// Formatted text: every text the wizard shows goes through set_formatted_text, which strips the
// tags, puts the plain text on the control and, on a rich text, applies bold, italic,
// underline, strike-out, sizes, colours and links to the ranges the tags enclosed.
#pragma once
#include <windows.h>
#include "wizard/links.h"

/* Converts text (tags of the tag converter; 0 counts as "") and sets the plain text as the
   window text of control, whatever its class. On a "RichEdit20A" or "RICHEDIT" control it also
   applies the default colour of the control's parent (header band or page text colour of the
   current page layout), formats the tagged ranges, registers the text's links for the control
   and enables it; a read-only rich text without links and without scrolling styles is disabled
   so that it behaves as a label. A null control does nothing. No result. */
void set_formatted_text(HWND control, const char* text);
