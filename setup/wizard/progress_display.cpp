// The progress display: the remembered progress page and bar, the percentage, the file in
// progress (shortened) and the texts at the end of the downloads. Owns g_progress.
#include "wizard/progress_display.h"

#include <commctrl.h>
#include <string.h>

#include "archive/data_sets.h"
#include "frame/run_state.h"
#include "paths/paths.h"
#include "wizard/page_text.h"
#include "wizard/wizard_state.h"

ProgressDisplay g_progress;

static const int kBarControl = 1009, kPercentControl = 1010, kFileControl = 1008;
static const int kHeaderTitleControl = 1047, kPageTextControl = 1001;
static const int kShownPathLength = 30, kGroupProgress = 5;

static int page_exists() { return g_progress.page && IsWindow(g_progress.page); }

void attach_progress_display(HWND page) {
  g_progress.page = page;
  g_progress.bar = GetDlgItem(page, kBarControl);
  g_progress.header_band = g_wizard.header_band;
  if (g_progress.bar) SendMessageA(g_progress.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
}

void set_percentage(uint32_t percent) {
  if (percent > 100) percent = 100;
  g_progress.percentage = percent;
  if (page_exists()) {
    char text[16];
    wsprintfA(text, "%d%%", (int)percent);
    set_item_text(g_progress.page, kPercentControl, text);
  }
  if (g_progress.bar && IsWindow(g_progress.bar)) SendMessageA(g_progress.bar, PBM_SETPOS, percent, 0);
}

void shorten_path(char* path, int max) {
  int length = (int)strlen(path);
  const char* first = strchr(path, '\\');
  const char* last = strrchr(path, '\\');
  if (length <= max || !first || last - first < 4) return;
  int tail = length - (int)(last - path);
  int prefix = (int)(first - path) + 1;
  const char* current = strchr(first + 1, '\\');
  while (current && last - current >= 4 && (int)(current - path) + tail < max) {
    prefix = (int)(current - path) + 1;
    current = strchr(current + 1, '\\');
  }
  // prefix + "..." + tail is never longer than the path: at least 4 characters lie between.
  memmove(path + prefix + 3, last, (size_t)tail + 1);
  memcpy(path + prefix, "...", 3);
}

void show_current_file(const char* path) {
  if (!page_exists()) return;
  char shown[PATH_SIZE];
  copy_bounded(shown, path, PATH_SIZE);
  shorten_path(shown, kShownPathLength);
  set_item_text(g_progress.page, kFileControl, shown);
}

void show_downloads_finished() {
  if (g_progress.header_band && IsWindow(g_progress.header_band))
    set_item_text(g_progress.header_band, kHeaderTitleControl, get_text(kGroupProgress, 1));
  if (page_exists()) set_item_text(g_progress.page, kPageTextControl, get_text(kGroupProgress, 3));
}
