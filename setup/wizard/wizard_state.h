// Process-wide state of the wizard and its main window.
#pragma once
#include <windows.h>

// Navigation results: what ended the current page.
enum NavigationResult { NAV_NONE = 0, NAV_NEXT = 1, NAV_EXIT = 2, NAV_BACK = 1045 };

struct WizardState {
  int navigation_result;     // NAV_*: 0 until a decision is taken
  HWND button_bar;           // 0 while there is no button bar
  int half_screen_width;     // screen halves, for centring the frame dialog
  int half_screen_height;
};

extern WizardState g_wizard;
