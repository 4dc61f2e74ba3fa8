// The wizard's page walk: which page comes next, showing one page with its header band and
// side panel, the page loop that alternates message batches and installation steps, and the
// jump to a page type. Owns g_wizard.
#include "wizard/wizard.h"

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/data_stream.h"
#include "engine/install_driver.h"
#include "engine/install_state.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "base/seams.h"
#include "paths/paths.h"
#include "engine/after_install.h"
#include "wizard/frame_dialog.h"
#include "wizard/layouts.h"
#include "wizard/main_window.h"
#include "wizard/page_text.h"
#include "wizard/pages.h"
#include "wizard/pump.h"
#include "wizard/wizard_state.h"

WizardState g_wizard;

static const WORD kPageDialog = 112;
static const uint32_t kTitleSize = 1024;

int page_sequence_at(int index) {
  if (!g_current.record || index < 0 || index >= (int)fmt::kPageSequenceSize) return fmt::kPageSequenceEnd;
  return g_current.record[fmt::DS_PAGE_SEQUENCE + index];
}


void show_band_titles() {
  HWND band = g_wizard.header_band;
  if (!band) return;
  const char* title = get_text(g_wizard.page_type, 0);
  char bold[kTitleSize];
  if (title[0] != '<') {
    // A title that does not start with a tag is shown in bold.
    copy_bounded(bold, "<b>", kTitleSize);
    append_bounded(bold, title, kTitleSize);
    append_bounded(bold, "</b>", kTitleSize);
    title = bold;
  }
  set_item_text(band, CTL_TITLE, title);
  set_item_text(band, CTL_SUBTITLE, get_text(g_wizard.page_type, 1));
}

/* The header band for the current page: its brush, its controls and the title texts. */
static void prepare_band(const uint8_t* layout, int width) {
  HWND band = g_wizard.header_band;
  if (!band) return;
  if (g_wizard.band_brush) DeleteObject(g_wizard.band_brush);
  g_wizard.band_brush = 0;
  destroy_children(band);
  int side = layout_pixels(layout, fmt::PL_SIDE_WIDTH), height = layout_pixels(layout, fmt::PL_BAND_HEIGHT);
  if (height == 0) {
    ShowWindow(band, SW_HIDE);
    return;
  }
  COLORREF colour = layout_u32(layout, fmt::PL_BAND_COLOR);
  g_wizard.band_brush = make_brush(colour, COLOR_BTNFACE);
  uint32_t count;
  const uint8_t* records = layout_controls(layout, 1, &count);
  create_controls(band, count, records, colour, fmt::kNoColor);
  show_band_titles();
  MoveWindow(band, side, 0, width - side, height, FALSE);
  ShowWindow(band, SW_SHOW);
  UpdateWindow(band);
}

static void prepare_side(const uint8_t* layout, int height) {
  HWND panel = g_wizard.side_panel;
  if (!panel) return;
  if (g_wizard.side_brush) DeleteObject(g_wizard.side_brush);
  g_wizard.side_brush = 0;
  int side = layout_pixels(layout, fmt::PL_SIDE_WIDTH);
  if (side == 0) {
    ShowWindow(panel, SW_HIDE);
    return;
  }
  g_wizard.side_brush = make_brush(layout_u32(layout, fmt::PL_SIDE_COLOR), COLOR_BTNFACE);
  MoveWindow(panel, 0, 0, side, height - bar_height(), FALSE);
  ShowWindow(panel, SW_SHOW);
  UpdateWindow(panel);
}

/* One installation step from the page loop; the finishing stage when nothing is left. */
static void run_install_step() {
  if (!g_wizard.page_redrawn && g_wizard.page) {
    RedrawWindow(g_wizard.page, 0, 0, RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_wizard.page_redrawn = 1;
  }
  // The step itself may process messages (long reads): a cancel confirmed meanwhile has ended
  // the installation already, and the wizard leaves instead of going to the end page.
  if (!install_next() && g_install.running && g_run.navigation_result != NAV_EXIT) finish_installation();
}

int show_page(DLGPROC proc) {
  const uint8_t* layout = current_layout();
  int width, height;
  frame_size(&width, &height);
  prepare_band(layout, width);
  prepare_side(layout, height);
  if (g_wizard.header_band && IsWindowVisible(g_wizard.header_band)) InvalidateRect(g_wizard.header_band, 0, TRUE);
  if (g_wizard.side_panel && IsWindowVisible(g_wizard.side_panel)) InvalidateRect(g_wizard.side_panel, 0, TRUE);

  g_run.navigation_result = NAV_NONE;
  g_wizard.page_redrawn = 0;
  HWND page = CreateDialogParamA(g_run.context.instance, MAKEINTRESOURCEA(kPageDialog), g_run.context.frame_dialog,
                                 proc, 0);
  if (!page) return NAV_EXIT;
  while (g_run.navigation_result == NAV_NONE) {
    // While files are installed, messages are looked at when they are due, not after every file.
    if (!g_install.running || messages_due()) pump_wizard_messages(!g_install.running);
    if (g_run.navigation_result == NAV_NONE && g_install.running) run_install_step();
  }
  DestroyWindow(page);
  if (g_wizard.page == page) g_wizard.page = 0;
  return g_run.navigation_result;
}

int apply_navigation(int result) {
  switch (result) {
    case NAV_NEXT: {
      g_wizard.sequence_index++;
      int next = page_sequence_at(g_wizard.sequence_index);
      if (next == fmt::kPageSequenceEnd) return 0;
      int no_error = g_run.context.error_state == 0;
      uint32_t flags = wizard_flags();
      if (next == fmt::PAGE_END && g_wizard.page_type != fmt::PAGE_PROGRESS && (flags & fmt::WF_RUN_BEFORE_END_PAGE) &&
          no_error) {
        // Its finishing stage jumps to the first end page of the sequence; the walk stands at
        // this one already.
        int index = g_wizard.sequence_index;
        run_installation();
        g_wizard.sequence_index = index;
        g_run.navigation_result = NAV_NONE;
        no_error = g_run.context.error_state == 0;
      }
      if (next == fmt::PAGE_END && (flags & fmt::WF_SKIP_END_PAGE) && no_error) return 0;
      return 1;
    }
    case NAV_EXIT: return 0;
    case NAV_BACK:
      if (g_wizard.sequence_index > 0) g_wizard.sequence_index--;
      return 1;
  }
  return 1;
}

void run_wizard() {
  g_wizard.sequence_index = 0;
  for (;;) {
    int forced = g_run.context.forced_page_set != 0;
    int type = forced ? g_run.forced_page_type : page_sequence_at(g_wizard.sequence_index);
    if (type == fmt::kPageSequenceEnd) break;  // an empty sequence shows no page
    g_wizard.page_type = type;
    int result = show_page(page_procedure(type));
    if (forced || !apply_navigation(result)) break;
  }
  g_wizard.page_type = -1;
}

void go_to_page_type(int page_type) {
  for (int i = 0; i < (int)fmt::kPageSequenceSize; i++) {
    int type = page_sequence_at(i);
    if (type == fmt::kPageSequenceEnd) return;
    if (type == page_type) {
      g_wizard.sequence_index = i - 1;
      g_run.navigation_result = NAV_NEXT;
      return;
    }
  }
}

static const int kEndPage = 6;

static void go_to_end_page() { go_to_page_type(kEndPage); }

static void set_buttons_busy(int busy) {
  if (g_wizard.button_bar) EnableWindow(g_wizard.button_bar, busy ? FALSE : TRUE);
}

void connect_wizard_seams() {
  g_wizard_seams.pump_messages = pump_dialog_messages;
  g_wizard_seams.set_busy = set_buttons_busy;
  g_wizard_seams.installation_finished = go_to_end_page;
}
