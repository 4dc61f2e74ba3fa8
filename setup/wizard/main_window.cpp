// The main window of the wizard course: its class, its creation in windowed mode (a captioned
// window whose client area is the frame dialog) or background mode (the whole screen with a
// painted background under a floating frame dialog), and its window procedure (background
// painting, single-instance query, close box, quit on destruction). Owns
// g_run.context.main_window; the frame dialog sets g_run.context.frame_dialog.
#include "wizard/main_window.h"
#include "wizard/background.h"
#include "wizard/frame_dialog.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"
#include "base/run_state.h"
#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"

static const char kWindowClass[] = "VandelClass";
static const WORD kIconResource = 800;
static const WORD kFrameDialogWindowed = 112, kFrameDialogBackground = 113;
static const UINT kInstanceQuery = WM_APP + 1;  // wParam 1, lParam 2: answered with the hash
static const DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

int register_window_class() {
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = main_window_proc;
  window_class.hInstance = g_run.context.instance;
  window_class.hIcon = LoadIconA(g_run.context.instance, MAKEINTRESOURCEA(kIconResource));
  window_class.hCursor = LoadCursorA(0, (LPCSTR)IDC_ARROW);
  window_class.hbrBackground = (HBRUSH)GetStockObject(NULL_BRUSH);
  window_class.lpszClassName = kWindowClass;
  return RegisterClassA(&window_class) != 0;
}

int scaled(int pixels) {
  if (!g_wizard.dpi) {
    HDC screen = GetDC(0);
    g_wizard.dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(0, screen);
    if (g_wizard.dpi < 96 || g_wizard.dpi > 960) g_wizard.dpi = 96;  // nothing smaller than designed
  }
  return g_wizard.dpi == 96 ? pixels : MulDiv(pixels, g_wizard.dpi, 96);
}

void archive_frame_size(int* width, int* height) {
  *width = *height = 0;
  if (!g_archive.header || g_archive.header_length < fmt::HDR_FRAME_HEIGHT + 4) return;
  int32_t w = fmt::get_i32(g_archive.header + fmt::HDR_FRAME_WIDTH);
  int32_t h = fmt::get_i32(g_archive.header + fmt::HDR_FRAME_HEIGHT);
  *width = w > 0 ? w : 0;
  *height = h > 0 ? h : 0;
}

void frame_size(int* width, int* height) {
  archive_frame_size(width, height);
  *width = scaled(*width);
  *height = scaled(*height);
}

/* The outer rectangle of the main window in windowed mode: the client area holds the frame
   exactly and is centred on the screen (not above its top left corner). */
static RECT windowed_rect(int width, int height) {
  RECT outer = {0, 0, width, height};
  AdjustWindowRectEx(&outer, kWindowedStyle, FALSE, 0);
  int outer_width = outer.right - outer.left, outer_height = outer.bottom - outer.top;
  int dx = (g_run.screen_width - outer_width) / 2, dy = (g_run.screen_height - outer_height) / 2;
  if (dx < 0) dx = 0;
  if (dy < 0) dy = 0;
  RECT r = {dx + outer.left, dy + outer.top, dx + outer.right, dy + outer.bottom};
  return r;
}

int create_main_window() {
  connect_wizard_seams();
  if (!g_archive.header) return 0;
  int width, height;
  frame_size(&width, &height);
  int background = (header_flags() & fmt::HF_BACKGROUND) != 0;
  DWORD style;
  RECT r;
  if (background) {
    style = (header_flags() & fmt::HF_OVERLAPPED) ? WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN : WS_POPUP | WS_CLIPCHILDREN;
    if (header_flags() & fmt::HF_MAXIMIZED) style |= WS_MAXIMIZE;
    SetRect(&r, 0, 0, g_run.screen_width, g_run.screen_height);
  } else {
    style = kWindowedStyle;
    r = windowed_rect(width, height);
  }
  HWND window = CreateWindowExA(0, kWindowClass, get_text(fmt::GRP_GENERAL, 0), style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, 0, 0, g_run.context.instance, 0);
  if (!window) return 0;
  g_run.context.main_window = window;
  g_wizard.half_screen_width = g_run.screen_width / 2;
  g_wizard.half_screen_height = g_run.screen_height / 2;

  // Background mode: a popup owned by the main window; windowed: a child filling it.
  HWND frame = CreateDialogParamA(g_run.context.instance,
                                  MAKEINTRESOURCEA(background ? kFrameDialogBackground : kFrameDialogWindowed),
                                  window, frame_dialog_proc, 0);
  if (!frame) {
    DestroyWindow(window);
    g_run.context.main_window = 0;
    g_run.context.frame_dialog = 0;
    return 0;
  }
  g_run.context.frame_dialog = frame;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  // Active and in front from the start, so the first key typed reaches the wizard.
  SetForegroundWindow(background ? frame : window);
  return 1;
}

static LRESULT on_paint(HWND window) {
  if (!(header_flags() & fmt::HF_BACKGROUND) || IsIconic(window))
    return DefWindowProcA(window, WM_PAINT, 0, 0);
  paint_background(window);
  if (g_run.context.frame_dialog) RedrawWindow(g_run.context.frame_dialog, 0, 0, RDW_FRAME);
  return 0;
}

/* The close box: the same path as the Exit button (or, without a button bar, Exit at once). */
static LRESULT on_close() {
  if (g_wizard.button_bar) PostMessageA(g_wizard.button_bar, WM_COMMAND, IDCANCEL, 0);
  else g_run.navigation_result = NAV_EXIT;
  return 0;
}

static LRESULT on_sys_command(HWND window, WPARAM wparam, LPARAM lparam) {
  switch (wparam & 0xFFF0) {
    case SC_CLOSE: return on_close();
    case SC_MAXIMIZE:
    case SC_RESTORE:
      if (g_run.context.frame_dialog) ShowWindow(g_run.context.frame_dialog, SW_SHOWNORMAL);
      break;
  }
  return DefWindowProcA(window, WM_SYSCOMMAND, wparam, lparam);
}

static LRESULT on_nc_destroy(HWND window) {
  if (window == g_run.context.main_window) {
    g_run.context.main_window = 0;
    g_run.context.frame_dialog = 0;
  }
  PostQuitMessage(0);
  return DefWindowProcA(window, WM_NCDESTROY, 0, 0);
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kInstanceQuery:
      if (wparam == 1 && lparam == 2) return (LRESULT)g_run.program_path_hash;
      break;
    case WM_ACTIVATEAPP:
      if (g_run.context.frame_dialog) PostMessageA(g_run.context.frame_dialog, WM_NCACTIVATE, wparam, 0);
      break;
    case WM_PAINT: return on_paint(window);
    case WM_SYSCOMMAND: return on_sys_command(window, wparam, lparam);
    case WM_CLOSE: return on_close();  // never destroyed here: the main flow ends the window
    case WM_NCDESTROY: return on_nc_destroy(window);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}
