// The progress display: the remembered progress page and bar, the percentage, the file in
// progress (shortened) and the texts at the end of the downloads. Owns g_progress_display.
#include "wizard/progress_display.h"

#include <commctrl.h>
#include <string.h>

#include "archive/data_sets.h"
#include "base/run_state.h"
#include "base/seams.h"
#include "paths/paths.h"
#include "wizard/page_text.h"
#include "wizard/wizard_state.h"

// Writes the engine's progress reports into windows remembered in g_progress_display.
// attach_progress_display has to run first: it stores the handles and enters the three static
// functions in g_wizard_seams, through which the reports arrive. The handles are not cleared when
// the windows go away, so the functions test them with IsWindow before writing.
ProgressDisplay g_progress_display;

static const int kBarControl = 1009, kPercentControl = 1010, kFileControl = 1008;
static const int kHeaderTitleControl = 1047, kPageTextControl = 1001;
static const int kShownPathLength = 30, kGroupProgress = 5;

static void show_percentage(uint32_t percent);
static void show_file(const char* path);
static void show_downloads_done();

static int page_exists() { return g_progress_display.page && IsWindow(g_progress_display.page); }

void attach_progress_display(HWND page) {
  g_progress_display.page = page;
  g_progress_display.bar = GetDlgItem(page, kBarControl);
  g_progress_display.header_band = g_wizard.header_band;
  if (g_progress_display.bar) SendMessageA(g_progress_display.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  g_wizard_seams.show_percentage = show_percentage;
  g_wizard_seams.show_current_file = show_file;
  g_wizard_seams.show_downloads_finished = show_downloads_done;
}

static void show_percentage(uint32_t percent) {
  if (page_exists()) {
    char text[16];
    wsprintfA(text, "%d%%", (int)percent);
    set_item_text(g_progress_display.page, kPercentControl, text);
  }
  if (g_progress_display.bar && IsWindow(g_progress_display.bar)) SendMessageA(g_progress_display.bar, PBM_SETPOS, percent, 0);
}

// Keeps as many leading folders as fit. With max 24, "C:\Data\Folder\Sub\readme.txt" has a tail of
// 11; the backslash at 7 gives 18 and is accepted, the one at 14 gives 25 and ends the loop,
// leaving "C:\Data\...\readme.txt".
void shorten_path(char* path, int max) {
  int length = (int)strlen(path);
  const char* first = strchr(path, '\\');
  const char* last = strrchr(path, '\\');
  if (length <= max || !first || last - first < 4) return;
  int tail = length - (int)(last - path);
  int prefix = (int)(first - path) + 1;
  const char* current = strchr(first + 1, '\\');
  // The distance of 4 leaves room for the three dots before the last backslash. The sum leaves out
  // the backslash and the dots, so a prefix accepted here can make the result up to 3 characters
  // longer than max.
  while (current && last - current >= 4 && (int)(current - path) + tail < max) {
    prefix = (int)(current - path) + 1;
    current = strchr(current + 1, '\\');
  }
  // prefix + "..." + tail is never longer than the path: at least 4 characters lie between.
  memmove(path + prefix + 3, last, (size_t)tail + 1);
  memcpy(path + prefix, "...", 3);
}

static void show_file(const char* path) {
  if (!page_exists()) return;
  char shown[PATH_SIZE];
  // shorten_path changes its argument, so it works on a copy and the caller's path stays whole.
  copy_bounded(shown, path, PATH_SIZE);
  shorten_path(shown, kShownPathLength);
  set_item_text(g_progress_display.page, kFileControl, shown);
}

static void show_downloads_done() {
  if (g_progress_display.header_band && IsWindow(g_progress_display.header_band))
    set_item_text(g_progress_display.header_band, kHeaderTitleControl, get_text(kGroupProgress, 1));
  if (page_exists()) set_item_text(g_progress_display.page, kPageTextControl, get_text(kGroupProgress, 3));
}
