// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The progress display: the wizard's progress sink (base/seams.h) for the percentage, the file
// in progress and the end of the download phase that the installation engine reports while it
// works. It writes into the progress page through remembered handles and does nothing while
// there is no page.
#pragma once
#include <windows.h>
#include <stdint.h>

struct ProgressDisplay {
  HWND page;             // the progress page, or 0 (it may no longer exist)
  HWND bar;              // its progress bar (control 1009), or 0
  HWND header_band;      // the wizard's header band, or 0
};
extern ProgressDisplay g_progress_display;

/* Remembers the progress page and its bar, sets the bar's range to 0..100 and becomes the
   progress sink: the percentage is shown on the page ("42%") and its bar; the file in progress,
   shortened to 30 characters, on control 1008; when the downloads are done, text 5/1 on the
   header band's control 1047 and 5/3 on the page's control 1001, when they exist. */
void attach_progress_display(HWND page);
/* Shortens path in place to about max characters: the first folders, "..." and the last
   backslash with the name. Paths of max characters or fewer, without a backslash, or whose
   first and last backslash are less than 4 characters apart stay as they are; the result may
   still be longer than max. Pure. */
void shorten_path(char* path, int max);
