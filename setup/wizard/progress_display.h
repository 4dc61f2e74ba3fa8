// The progress display operations the installation engine calls while it works: the
// percentage, the file in progress and the end of the download phase. They write into the
// progress page through remembered handles and do nothing while there is no page.
#pragma once
#include <windows.h>
#include <stdint.h>

struct ProgressDisplay {
  HWND page;             // the progress page, or 0 (it may no longer exist)
  HWND bar;              // its progress bar (control 1009), or 0
  HWND header_band;      // the wizard's header band, or 0
  uint32_t percentage;   // the last percentage set
};
extern ProgressDisplay g_progress;

/* Remembers the progress page and its bar and sets the bar's range to 0..100. */
void attach_progress_display(HWND page);
/* Remembers percent (values above 100 become 100) and shows it on the page ("42%") and its bar. */
void set_percentage(uint32_t percent);
/* Shows path, shortened to 30 characters, as the file in progress (control 1008). */
void show_current_file(const char* path);
/* The downloads are done: text 5/1 on the header band's control 1047 and 5/3 on the page's
   control 1001, when they exist. */
void show_downloads_finished();
/* Shortens path in place to about max characters: the first folders, "..." and the last
   backslash with the name. Paths of max characters or fewer, without a backslash, or whose
   first and last backslash are less than 4 characters apart stay as they are; the result may
   still be longer than max. Pure. */
void shorten_path(char* path, int max);
