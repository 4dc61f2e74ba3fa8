// The progress display. The progress page that attaches itself here is not built yet, so the
// operations remember the percentage and write into the page only when one is attached.
#include "wizard/progress_display.h"

#include <commctrl.h>

#include "archive/data_sets.h"

ProgressDisplay g_progress;

static const int kBarControl = 1009, kPercentControl = 1010, kFileControl = 1008;
static const int kHeaderTitleControl = 1047, kPageTextControl = 1001;

void set_percentage(uint32_t percent) {
  if (percent > 100) percent = 100;
  g_progress.percentage = percent;
  if (g_progress.page && IsWindow(g_progress.page)) {
    char text[16];
    wsprintfA(text, "%d%%", (int)percent);
    SetDlgItemTextA(g_progress.page, kPercentControl, text);
  }
  if (g_progress.bar && IsWindow(g_progress.bar)) SendMessageA(g_progress.bar, PBM_SETPOS, percent, 0);
}

void show_current_file(const char* path) {
  if (g_progress.page && IsWindow(g_progress.page)) SetDlgItemTextA(g_progress.page, kFileControl, path);
}

void show_downloads_finished() {
  if (g_progress.header_band && IsWindow(g_progress.header_band))
    SetDlgItemTextA(g_progress.header_band, kHeaderTitleControl, get_text(5, 1));
  if (g_progress.page && IsWindow(g_progress.page))
    SetDlgItemTextA(g_progress.page, kPageTextControl, get_text(5, 3));
}
