// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// Process-wide state of the wizard: the page walk, the windows of the frame dialog and the
// drawing objects they share. Written by the frame dialog, the page loop and the pages; read by
// the main window.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "base/run_state.h"

// Navigation results (NAV_*) live in the run state: g_run.navigation_result.

// Button masks given by the pages when they are set up.
enum ButtonMask {
  BTN_BACK = 0x1, BTN_NEXT = 0x2, BTN_EXIT = 0x4, BTN_EXIT_UNASKED = 0x100
};

// Control identifiers shared by all pages.
enum WizardControl {
  CTL_NEXT = 1, CTL_EXIT = 2, CTL_BACK = 1045, CTL_TITLE = 1046, CTL_SUBTITLE = 1047,
  CTL_TEXT_1 = 1000, CTL_TEXT_2 = 1001, CTL_TEXT_3 = 1002, CTL_TEXT_4 = 1003
};

struct WizardState {
  HWND button_bar;           // 0 while there is no button bar
  int half_screen_width;     // screen halves, for centring the frame dialog
  int half_screen_height;
  int page_type;             // current page type; -1 once the wizard has ended
  int sequence_index;        // position in the current data set's page sequence
  HWND header_band, side_panel, page;  // child dialogs of the frame (page: the current page)
  HWND next_button, exit_button;
  HFONT font;                // from the header's LOGFONTA; 0 = dialog font
  HFONT bold_font;           // the wizard font in bold (plain titles of the header band)
  uint32_t button_mask;      // the last mask applied (BTN_*)
  HBRUSH band_brush, side_brush, bar_brush, page_brush, edit_brush;
  int page_redrawn;          // the page was redrawn once since the installation started
  HWND focus;                // the control that had the focus last (given back after a modal box)
  int dpi;                   // the screen's DPI, read once (0 until then)
};

extern WizardState g_wizard;
