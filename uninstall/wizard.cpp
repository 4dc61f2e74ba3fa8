// The uninstaller's window: a frame of 580 x 362 pixels like the setup's default wizard, with
// a white header band (title 1046, subtitle 1047), the page (text 1000, status 1008, progress
// bar 1009, restart check box 1015) and the button bar (1 Remove/Finish, 2 Cancel).
#include "uninstall/wizard.h"

#include <commctrl.h>
#include <string.h>

#include "base/system_library.h"
#include "base/wide_division.h"
#include "format/archive_format.h"
#include "uninstall/texts.h"

// Runs the uninstaller's dialogue with the user in one window whose controls are all made at the
// start; a page change just swaps texts and shows, hides or moves controls. State lives in
// g_wizard: the window procedure writes a pressed button into its choice field, and
// wait_for_choice loops until it finds one there. wizard_open comes first, since the other
// functions use the window and texts it stores. While files are removed no loop waits; messages
// are handled when wizard_step pumps them.
static const char kWindowClass[] = "UninstallFrame";
// Client area measures: wizard_open adds caption and borders on top of them. kLeft and kRight are
// x positions, not margins.
static const int kWidth = 580, kHeight = 362, kBand = 58, kBar = 48, kLeft = 20, kRight = 560;
// The button bar: Remove and Cancel at the right edge; Finish takes Cancel's place on the last page.
static const int kButtonWidth = 75, kButtonGap = 9, kButtonTop = 13, kButtonHeight = 23;
// 1 and 2 equal IDOK and IDCANCEL, the numbers IsDialogMessageA sends for Enter and Esc, so both
// keys arrive as presses of these buttons.
enum {
  ID_NEXT = 1, ID_CANCEL = 2, ID_TEXT = 1000, ID_STATUS = 1008, ID_PROGRESS = 1009,
  ID_RESTART = 1015, ID_TITLE = 1046, ID_SUBTITLE = 1047
};
static const int kTextSize = 1024;

// texts is a copy of the caller's struct but not of the bytes it points to; these must stay valid
// while the wizard is in use.
struct WizardState {
  HWND window;
  HFONT font, bold;
  HBRUSH white;
  WizardTexts texts;
  int choice;  // 0 waiting, ID_NEXT, ID_CANCEL
};
static WizardState g_wizard;

void wizard_text(int n, const char* arg, char* out, uint32_t size) {
  format_uninstaller_text(out, size, uninstaller_text(g_wizard.texts.texts, g_wizard.texts.size, n), arg);
}

static void set_text(int id, int n, const char* arg) {
  char text[kTextSize];
  wizard_text(n, arg, text, sizeof text);
  SetDlgItemTextA(g_wizard.window, id, text);
}

static void show(int id, int visible) { ShowWindow(GetDlgItem(g_wizard.window, id), visible ? SW_SHOW : SW_HIDE); }

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED && (LOWORD(wparam) == ID_NEXT || LOWORD(wparam) == ID_CANCEL))
        g_wizard.choice = LOWORD(wparam);
      // A press is just recorded. Nothing is destroyed here, so the waiting function can still
      // read controls afterwards.
      return 0;
    case WM_CLOSE:
      // Closing means whatever the page allows: Cancel on the first page, nothing during removal
      // because both buttons are disabled, and Finish on the last page, where Cancel is hidden.
      // Returning 0 keeps DefWindowProcA from destroying the window.
      if (IsWindowEnabled(GetDlgItem(window, ID_CANCEL)) && IsWindowVisible(GetDlgItem(window, ID_CANCEL)))
        g_wizard.choice = ID_CANCEL;
      else if (IsWindowEnabled(GetDlgItem(window, ID_NEXT)))
        g_wizard.choice = ID_NEXT;
      return 0;
    case WM_CTLCOLORSTATIC: {
      int id = GetDlgCtrlID((HWND)lparam);
      if (id == ID_TITLE || id == ID_SUBTITLE) {
        // The colour fills behind the letters and the returned brush fills the rest of the
        // control; both must be white to blend into the band.
        SetBkColor((HDC)wparam, RGB(255, 255, 255));
        return (LRESULT)g_wizard.white;
      }
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT band = {0, 0, kWidth, kBand};
      FillRect(dc, &band, g_wizard.white);
      RECT line = {0, kBand, kWidth, kBand + 2};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      RECT bar = {0, kHeight - kBar, kWidth, kHeight - kBar + 2};
      DrawEdge(dc, &bar, EDGE_ETCHED, BF_TOP);
      EndPaint(window, &paint);
      return 0;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Takes edges, not a size. g_wizard.window must already be set, as it becomes the parent.
static HWND control(const char* cls, int id, DWORD style, int left, int top, int right, int bottom) {
  HWND h = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, left, top, right - left, bottom - top,
                           g_wizard.window, (HMENU)(INT_PTR)id, GetModuleHandleA(0), 0);
  SendMessageA(h, WM_SETFONT, (WPARAM)(id == ID_TITLE ? g_wizard.bold : g_wizard.font), 0);
  return h;
}

/* Lets the window handle what is waiting, without blocking. */
static void pump() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    if (IsDialogMessageA(g_wizard.window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

/* Waits until a button of the bar is pressed; returns its identifier. */
static int wait_for_choice() {
  // Drops the earlier choice. Without this the last page would end at once on the ID_NEXT left
  // from the first.
  g_wizard.choice = 0;
  MSG msg;
  while (!g_wizard.choice) {
    int got = GetMessageA(&msg, 0, 0, 0);
    // 0 is WM_QUIT and -1 an error. Both count as Cancel, so a broken loop on the first page never
    // starts a removal.
    if (got == 0 || got == -1) return ID_CANCEL;
    if (IsDialogMessageA(g_wizard.window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return g_wizard.choice;
}

int wizard_open(HINSTANCE instance, const WizardTexts* texts) {
  memset(&g_wizard, 0, sizeof g_wizard);
  g_wizard.texts = *texts;
  // The common controls are loaded at run time, never imported (a DLL of that name beside the
  // program would be taken at load time).
  HMODULE controls = load_common_controls();
  typedef void(WINAPI * InitFunction)();
  InitFunction init = controls ? (InitFunction)GetProcAddress(controls, "InitCommonControls") : 0;
  // Registers the progress bar's window class, so it must run before that control is created.
  if (init) init();
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(800));
  wc.hCursor = LoadCursorA(0, (LPCSTR)IDC_ARROW);
  // A class brush given as a system colour needs the index plus 1, so that colour 0 differs from
  // no brush.
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassA(&wc)) return 0;
  g_wizard.white = (HBRUSH)GetStockObject(WHITE_BRUSH);
  // The setup's default dialog font, Tahoma at 8 points; the font mapper finds another
  // proportional sans-serif font where it is missing.
  g_wizard.font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                              VARIABLE_PITCH | FF_SWISS, "Tahoma");
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.7, rounded to 11 pixels; the minus sign asks
  // for character height instead of cell height.
  g_wizard.bold = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                              VARIABLE_PITCH | FF_SWISS, "Tahoma");
  // No sizing border or maximize box, because the controls have fixed positions.
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame = {0, 0, kWidth, kHeight};
  AdjustWindowRect(&frame, style, FALSE);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  char caption[kTextSize];
  format_uninstaller_text(caption, sizeof caption, uninstaller_text(texts->texts, texts->size, fmt::UT_CAPTION),
                          texts->product);
  g_wizard.window = CreateWindowExA(WS_EX_CONTROLPARENT, kWindowClass, caption, style,
                                    (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                                    w, h, 0, 0, instance, 0);
  if (!g_wizard.window) return 0;
  control("STATIC", ID_TITLE, SS_LEFT | SS_NOPREFIX, 16, 9, kRight, 27);
  control("STATIC", ID_SUBTITLE, SS_LEFT | SS_NOPREFIX, 28, 29, kRight, 55);
  control("STATIC", ID_TEXT, SS_LEFT | SS_NOPREFIX, kLeft, kBand + 12, kRight, kBand + 90);
  // Status and progress bar lie inside the area of ID_TEXT (y 70 to 148), so they are not to be
  // shown together with it. SS_NOPREFIX keeps an & in a path visible.
  control("STATIC", ID_STATUS, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kLeft, kBand + 22, kRight, kBand + 40);
  control(PROGRESS_CLASSA, ID_PROGRESS, PBS_SMOOTH, kLeft, kBand + 50, kRight, kBand + 68);
  control("BUTTON", ID_RESTART, BS_AUTOCHECKBOX | WS_TABSTOP, kLeft, kBand + 100, kRight, kBand + 120);
  int bar = kHeight - kBar;
  // Cancel starts at 560 - 75 = 485, Remove at 485 - 9 - 75 = 401.
  int cancel_left = kRight - kButtonWidth, next_left = cancel_left - kButtonGap - kButtonWidth;
  control("BUTTON", ID_NEXT, BS_DEFPUSHBUTTON | WS_TABSTOP, next_left, bar + kButtonTop,
          next_left + kButtonWidth, bar + kButtonTop + kButtonHeight);
  control("BUTTON", ID_CANCEL, BS_PUSHBUTTON | WS_TABSTOP, cancel_left, bar + kButtonTop, kRight,
          bar + kButtonTop + kButtonHeight);
  // The bar counts in thousandths; wizard_step scales to the same range.
  SendDlgItemMessageA(g_wizard.window, ID_PROGRESS, PBM_SETRANGE32, 0, 1000);
  show(ID_STATUS, 0);
  show(ID_PROGRESS, 0);
  show(ID_RESTART, 0);
  set_text(ID_TITLE, fmt::UT_ASK_TITLE, texts->product);
  set_text(ID_SUBTITLE, fmt::UT_ASK_SUBTITLE, texts->product);
  set_text(ID_TEXT, fmt::UT_ASK_TEXT, texts->product);
  set_text(ID_NEXT, fmt::UT_BUTTON_REMOVE, texts->product);
  set_text(ID_CANCEL, fmt::UT_BUTTON_CANCEL, texts->product);
  ShowWindow(g_wizard.window, SW_SHOWNORMAL);
  SetForegroundWindow(g_wizard.window);
  SetFocus(GetDlgItem(g_wizard.window, ID_NEXT));
  return 1;
}

int wizard_ask() { return wait_for_choice() == ID_NEXT; }

void wizard_show_progress() {
  const char* product = g_wizard.texts.product;
  set_text(ID_TITLE, fmt::UT_PROGRESS_TITLE, product);
  set_text(ID_SUBTITLE, fmt::UT_PROGRESS_SUBTITLE, product);
  show(ID_TEXT, 0);
  show(ID_STATUS, 1);
  show(ID_PROGRESS, 1);
  // With both buttons disabled, neither a click nor closing the window can record a choice during
  // removal.
  EnableWindow(GetDlgItem(g_wizard.window, ID_NEXT), FALSE);
  EnableWindow(GetDlgItem(g_wizard.window, ID_CANCEL), FALSE);
  pump();
}

void wizard_step(const char* path, uint32_t done, uint32_t total) {
  SetDlgItemTextA(g_wizard.window, ID_STATUS, path);
  // Step 3 of 8 gives 3000 / 8 = 375. The product is 64 bits wide because done * 1000 overflows 32
  // bits above 4294967. A total of 0 shows a full bar instead of dividing by zero.
  uint64_t position = total ? divide_u64((uint64_t)done * 1000, total, 0) : 1000;
  SendDlgItemMessageA(g_wizard.window, ID_PROGRESS, PBM_SETPOS, (WPARAM)position, 0);
  pump();
}

int wizard_ask_in_use(const char* path) {
  char text[kTextSize], caption[kTextSize];
  wizard_text(fmt::UT_IN_USE, path, text, sizeof text);
  wizard_text(fmt::UT_CAPTION, g_wizard.texts.product, caption, sizeof caption);
  // Any answer but Retry gives 0, also when the box cannot be shown, so a caller's retry loop
  // cannot spin on a failure.
  return MessageBoxA(g_wizard.window, text, caption, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

int wizard_finish(int restart_needed) {
  const char* product = g_wizard.texts.product;
  set_text(ID_TITLE, fmt::UT_DONE_TITLE, product);
  SetDlgItemTextA(g_wizard.window, ID_SUBTITLE, "");
  set_text(ID_TEXT, restart_needed ? fmt::UT_RESTART_TEXT : fmt::UT_DONE_TEXT, product);
  set_text(ID_RESTART, fmt::UT_RESTART_NOW, product);
  set_text(ID_NEXT, fmt::UT_BUTTON_FINISH, product);
  show(ID_STATUS, 0);
  show(ID_PROGRESS, 0);
  show(ID_TEXT, 1);
  show(ID_RESTART, restart_needed);
  show(ID_CANCEL, 0);
  // Moves the button to x 485, y 362 - 48 + 13 = 327; SWP_NOSIZE makes the two zeros after it
  // ignored.
  SetWindowPos(GetDlgItem(g_wizard.window, ID_NEXT), 0, kRight - kButtonWidth, kHeight - kBar + kButtonTop, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  // wizard_show_progress disabled the button, and a disabled window cannot take the focus, so this
  // precedes SetFocus.
  EnableWindow(GetDlgItem(g_wizard.window, ID_NEXT), TRUE);
  SetFocus(GetDlgItem(g_wizard.window, ID_NEXT));
  wait_for_choice();
  // The check box is read while the window still exists. This just reports the wish; the restart
  // is left to the caller.
  return restart_needed && IsDlgButtonChecked(g_wizard.window, ID_RESTART) == BST_CHECKED;
}

HWND wizard_window() { return g_wizard.window; }

void wizard_close() {
  // The window goes first, taking its controls along, so the fonts are no longer in use when
  // deleted. The white brush is a stock object and needs no deletion.
  if (g_wizard.window) DestroyWindow(g_wizard.window);
  if (g_wizard.font) DeleteObject(g_wizard.font);
  if (g_wizard.bold) DeleteObject(g_wizard.bold);
  g_wizard.window = 0;
}
