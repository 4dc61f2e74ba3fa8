// The frame dialog: its place and font, its child dialogs (header band, side panel, button
// bar), and the button bar with the navigation commands and the exit confirmation; the page
// set-up shared by all pages. Owns g_run.context.frame_dialog, g_wizard.font, the bar and its
// brush.
#include "wizard/frame_dialog.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "paths/paths.h"
#include "wizard/layouts.h"
#include "wizard/links.h"
#include "wizard/main_window.h"
#include "wizard/page_text.h"
#include "wizard/pictures.h"
#include "wizard/wizard_state.h"

// Runs the wizard's outer dialog and its button bar. When the frame is created it is placed, the
// fonts are made and then the child dialogs, which share their handles, brushes and fonts through
// g_wizard. Button clicks, Enter, Esc and the close box become WM_COMMAND messages at the bar,
// which offers them to the current page first and otherwise writes the outcome to
// g_run.navigation_result. A page calls set_up_page to become the current page and to get its
// captions, texts and buttons. keep_focus returns the keyboard to a usable control when the wizard
// is active but none has it.
static const WORD kChildDialog = 112, kBandDialog = 132;
// Used by place_frame to work out how much caption and border to add around the client size.
static const DWORD kBackgroundFrameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
static const unsigned kExitQuestion = 14, kExitNote = 15, kTitleText = 0;
static const uint32_t kCaptionSize = 1024;

// Read in place from the current record; without one the result is 0, so a test for any flag
// fails.
uint32_t wizard_flags() {
  return g_current.record ? fmt::get_u32(g_current.record + fmt::DS_WIZARD_FLAGS) : 0;
}

static int header_int(uint32_t field) {
  return g_archive.header ? fmt::get_i32(g_archive.header + field) : 0;
}

static COLORREF bar_color() { return (COLORREF)header_int(fmt::HDR_BAR_COLOR); }

// ---- Frame dialog --------------------------------------------------------------------------

void frame_position(int half_width, int half_height, int main_width, int main_height, int w, int h, int* x,
                    int* y) {
  // With half_width 400, main_width 800 and w 500, left is 400 - 250 = 150. If main_width is 600,
  // the next line lowers it to 100.
  int left = half_width - w / 2, top = half_height - h / 2;
  // The right and bottom limits come before the limit at 0. A dialog larger than the main window
  // gets a negative value here (450 - 500 = -50) and then 0, so its top left corner stays in view.
  if (left > main_width - w) left = main_width - w;
  if (top > main_height - h) top = main_height - h;
  *x = left > 0 ? left : 0;
  *y = top > 0 ? top : 0;
}

static void place_frame(HWND dialog) {
  int width, height;
  frame_size(&width, &height);
  // Without a background window the frame has no offset and no added border: it takes exactly the
  // size that frame_size gives.
  if (!(header_flags() & fmt::HF_BACKGROUND)) {
    MoveWindow(dialog, 0, 0, width, height, FALSE);
    return;
  }
  RECT outer = {0, 0, width, height};
  // frame_size gives the client size for which the child dialogs are laid out. The caption and
  // borders are added outside it, so that they take nothing from the bar or the page.
  AdjustWindowRectEx(&outer, kBackgroundFrameStyle, FALSE, 0);
  int w = outer.right - outer.left, h = outer.bottom - outer.top;
  // Stays empty without a main window; frame_position then returns 0, 0.
  RECT main_rect = {0, 0, 0, 0};
  if (g_run.context.main_window) GetWindowRect(g_run.context.main_window, &main_rect);
  int x, y;
  frame_position(g_wizard.half_screen_width, g_wizard.half_screen_height, main_rect.right - main_rect.left,
                 main_rect.bottom - main_rect.top, w, h, &x, &y);
  MoveWindow(dialog, x, y, w, h, FALSE);
}

static void create_wizard_font() {
  // Makes the fonts once per frame: they are kept until WM_NCDESTROY clears the handles. Without a
  // header there is no font description and g_wizard.font stays 0, which create_controls allows
  // for.
  if (g_wizard.font || !g_archive.header) return;
  LOGFONTA font;
  memcpy(&font, g_archive.header + fmt::HDR_FONT, sizeof font);
  // The face name is copied from the archive as raw bytes, so its end is forced here before the
  // font is created.
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  font.lfHeight = scaled(font.lfHeight);  // MulDiv keeps the sign: cell or character height
  font.lfWidth = scaled(font.lfWidth);
  g_wizard.font = CreateFontIndirectA(&font);
  font.lfWeight = FW_BOLD;  // for measuring bold texts
  // Same face and scaled size as the normal font, only the weight differs, so widths measured with
  // it match bold runs.
  g_wizard.bold_font = CreateFontIndirectA(&font);
}

static INT_PTR on_frame_init(HWND dialog) {
  // Recorded before the children are made, so that code running during their creation already
  // finds the frame.
  g_run.context.frame_dialog = dialog;
  place_frame(dialog);
  // Must come before the button bar is created, because create_controls sends g_wizard.font to the
  // controls at the moment it makes them.
  create_wizard_font();
  HINSTANCE instance = g_run.context.instance;
  g_wizard.header_band = CreateDialogParamA(instance, MAKEINTRESOURCEA(kBandDialog), dialog, header_band_proc, 0);
  g_wizard.side_panel = CreateDialogParamA(instance, MAKEINTRESOURCEA(kBandDialog), dialog, side_panel_proc, 0);
  // The result is not stored here: on_bar_init records the handle itself, as it already needs it
  // while the dialog is being created.
  CreateDialogParamA(instance, MAKEINTRESOURCEA(kChildDialog), dialog, button_bar_proc, 0);
  PostMessageA(dialog, WM_NCACTIVATE, TRUE, 0);
  return TRUE;
}

/* The close box and Alt+F4: the same path as the Exit button. */
static void post_exit() {
  // IDCANCEL alone has a zero high word, which equals BN_CLICKED, so on_bar_command treats it as a
  // click on Exit. The page can therefore take it first, and a disabled Exit button blocks it.
  // Without a bar nothing is asked.
  if (g_wizard.button_bar) PostMessageA(g_wizard.button_bar, WM_COMMAND, IDCANCEL, 0);
  else g_run.navigation_result = NAV_EXIT;
}

static INT_PTR on_frame_sys_command(HWND dialog, WPARAM wparam) {
  // The system uses the low four bits of the command for itself, so they are masked off before
  // comparing.
  switch (wparam & 0xFFF0) {
    // The main window is minimised in place of the frame.
    case SC_MINIMIZE:
      if (g_run.context.main_window) ShowWindow(g_run.context.main_window, SW_MINIMIZE);
      return TRUE;
    case SC_CLOSE:
      post_exit();
      // Together with TRUE this ends the message here. Default handling would go on to send
      // WM_CLOSE, and the exit would be posted a second time.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK frame_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  INT_PTR result = FALSE;
  switch (message) {
    case WM_INITDIALOG: return on_frame_init(dialog);
    case WM_COMMAND:
      // Posted rather than sent, so the bar acts after this message has returned.
      if (g_wizard.button_bar) PostMessageA(g_wizard.button_bar, WM_COMMAND, wparam, lparam);
      result = TRUE;
      break;
    case WM_SYSCOMMAND: result = on_frame_sys_command(dialog, wparam); break;
    case WM_CLOSE:
      post_exit();
      result = TRUE;
      break;
    // The child windows are already destroyed when this message arrives, so no control of theirs
    // still uses the fonts. Clearing the handles lets create_wizard_font make new ones for a later
    // frame.
    case WM_NCDESTROY:
      if (g_wizard.font) DeleteObject(g_wizard.font);
      if (g_wizard.bold_font) DeleteObject(g_wizard.bold_font);
      g_wizard.font = g_wizard.bold_font = 0;
      // Compared first, so that the end of one frame does not wipe the handle of another.
      if (g_run.context.frame_dialog == dialog) g_run.context.frame_dialog = 0;
      break;
  }
  offer_rich_text_notification(dialog, message, wparam, lparam);
  return result;
}

// ---- Button bar ----------------------------------------------------------------------------

static HWND bar_button(int id) { return g_wizard.button_bar ? GetDlgItem(g_wizard.button_bar, id) : 0; }

void set_button_label(int code, unsigned number) {
  // Codes other than BTN_BACK and BTN_NEXT end up at the Exit button.
  int id = code == BTN_BACK ? CTL_BACK : code == BTN_NEXT ? CTL_NEXT : CTL_EXIT;
  set_text(bar_button(id), get_text(fmt::GRP_BUTTONS, number));
}

// A button that the bar does not have is skipped. The whole mask is kept, not just the three
// enabling bits, because on_exit_command later tests BTN_EXIT_UNASKED in it.
void set_buttons(uint32_t mask) {
  HWND back = bar_button(CTL_BACK);
  if (back) EnableWindow(back, (mask & BTN_BACK) != 0);
  if (g_wizard.next_button) EnableWindow(g_wizard.next_button, (mask & BTN_NEXT) != 0);
  if (g_wizard.exit_button) EnableWindow(g_wizard.exit_button, (mask & BTN_EXIT) != 0);
  g_wizard.button_mask = mask;
}

static INT_PTR on_bar_init(HWND dialog) {
  // Set first: set_button_label below finds its buttons through g_wizard.button_bar.
  g_wizard.button_bar = dialog;
  if (g_wizard.bar_brush) DeleteObject(g_wizard.bar_brush);
  g_wizard.bar_brush = make_brush(bar_color(), COLOR_BTNFACE);
  uint32_t count;
  const uint8_t* records = bar_controls(&count);
  create_controls(dialog, count, records, bar_color(), fmt::kNoColor);
  // Looked up once the controls exist. Either handle is 0 when the archive's bar has no such
  // button, and the users of these fields test for that.
  g_wizard.next_button = GetDlgItem(dialog, CTL_NEXT);
  g_wizard.exit_button = GetDlgItem(dialog, CTL_EXIT);
  set_button_label(BTN_BACK, 0);
  set_button_label(BTN_NEXT, 1);
  set_button_label(BTN_EXIT, 2);
  int width, height;
  frame_size(&width, &height);
  int bar = bar_height();
  // The bar sits along the bottom edge: in a frame 360 high with a bar of 46 its top is at 314.
  MoveWindow(dialog, 0, height - bar, width, bar, FALSE);
  return TRUE;
}

static void paint_bar(HWND dialog) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  // BeginPaint and EndPaint run even when no line is drawn, since they mark the window as painted;
  // otherwise WM_PAINT would keep coming.
  if (header_flags2() & fmt::HF2_BAR_ETCHED_LINE) {
    RECT client;
    GetClientRect(dialog, &client);
    client.bottom = client.top + 2;
    draw_picture_frame_line(dc, 0, 0, &client, bar_color(), 0);
  }
  EndPaint(dialog, &paint);
}

/* Exit: at once when the mask says so, else after the confirmation (7/14, then 7/15). */
static void on_exit_command() {
  // Leaving without the question does not set cancelled; only a confirmed exit does. Answering no
  // changes neither field.
  if (g_wizard.button_mask & BTN_EXIT_UNASKED) {
    g_run.navigation_result = NAV_EXIT;
  } else if (ask_yes_no(kExitQuestion, kExitNote)) {
    g_run.navigation_result = NAV_EXIT;
    g_run.cancelled = 1;
  }
}

static INT_PTR on_bar_command(WPARAM wparam, LPARAM lparam) {
  // The page has the first say. Its answer is non-zero when it returned through mark_handled, and
  // the bar then does nothing more.
  if (g_wizard.page && SendMessageA(g_wizard.page, WM_COMMAND, wparam, lparam)) return TRUE;
  if (HIWORD(wparam) != BN_CLICKED) return TRUE;
  int id = LOWORD(wparam);
  // Enter and Esc arrive as IDOK and IDCANCEL from the dialog manager even while the button
  // they stand for is disabled: a disabled button does nothing.
  HWND button = bar_button(id);
  // An id with no control on the bar gives a null handle and passes this test, but matches no case
  // below unless it is one of the three button ids.
  if (button && !IsWindowEnabled(button)) return TRUE;
  switch (id) {
    case CTL_NEXT: g_run.navigation_result = NAV_NEXT; break;
    case CTL_BACK: g_run.navigation_result = NAV_BACK; break;
    case CTL_EXIT: on_exit_command(); break;
  }
  return TRUE;
}

INT_PTR CALLBACK button_bar_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return on_bar_init(dialog);
    case WM_PAINT: paint_bar(dialog); return TRUE;
    case WM_COMMAND: return on_bar_command(wparam, lparam);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // No text colour is given, so the brush and background follow bar_color and the text colour
      // is left as it is.
      return color_answer((HDC)wparam, fmt::kNoColor, bar_color(), g_wizard.bar_brush);
    case WM_NCDESTROY:
      if (g_wizard.bar_brush) DeleteObject(g_wizard.bar_brush);
      g_wizard.bar_brush = 0;
      // With these handles cleared, set_buttons and bar_button find nothing to work on instead of
      // using destroyed windows.
      if (g_wizard.button_bar == dialog) {
        g_wizard.button_bar = 0;
        g_wizard.next_button = g_wizard.exit_button = 0;
      }
      return FALSE;
  }
  return offer_rich_text_notification(dialog, message, wparam, lparam);
}

// ---- Keyboard focus ------------------------------------------------------------------------

/* A control inside the frame (not the frame or one of its child dialogs). */
static int is_wizard_control(HWND window) {
  HWND frame = g_run.context.frame_dialog;
  // IsChild also accepts deeper descendants, such as a control on a page, and is false for the
  // frame itself. The container dialogs are excluded below because focus on one of them means that
  // no control has it.
  if (!window || !frame || !IsChild(frame, window)) return 0;
  return window != g_wizard.page && window != g_wizard.button_bar && window != g_wizard.header_band &&
         window != g_wizard.side_panel;
}

static int can_take_focus(HWND window) {
  // g_wizard.focus may name a control that went away with its page, so existence is tested before
  // the other conditions.
  return window && IsWindow(window) && is_wizard_control(window) && IsWindowVisible(window) &&
         IsWindowEnabled(window);
}

/* The bar's default push button (Next, or Exit on the end page), else whichever of the two is
   usable. */
static HWND default_button() {
  // Next is tried before Exit in both passes: first for the default style, then for mere
  // usability.
  HWND buttons[2] = {g_wizard.next_button, g_wizard.exit_button};
  for (int i = 0; i < 2; i++)
    if (can_take_focus(buttons[i]) && (GetWindowLongA(buttons[i], GWL_STYLE) & BS_DEFPUSHBUTTON)) return buttons[i];
  for (int i = 0; i < 2; i++)
    if (can_take_focus(buttons[i])) return buttons[i];
  return 0;
}

void keep_focus() {
  HWND frame = g_run.context.frame_dialog;
  if (!frame) return;
  HWND focus = GetFocus();
  if (is_wizard_control(focus)) {
    g_wizard.focus = focus;
    return;
  }
  // GetActiveWindow gives 0 when the active window belongs to another thread's queue, and a
  // message box differs from both handles. In either case the focus is left alone rather than
  // pulled away.
  HWND active = GetActiveWindow();
  if (!active || (active != frame && active != g_run.context.main_window)) return;
  HWND target = can_take_focus(g_wizard.focus) ? g_wizard.focus : default_button();
  if (target) SetFocus(target);
}

// ---- Page set-up ---------------------------------------------------------------------------

uint32_t effective_button_mask(uint32_t mask, int forced_page, int sequence_index) {
  // The two rules are independent. Mask 7 (Back, Next, Exit) becomes 6 on the first page, and a
  // forced page adds the unasked exit whatever its index.
  if (forced_page) mask |= BTN_EXIT_UNASKED;
  if (sequence_index == 0) mask &= ~(uint32_t)BTN_BACK;
  return mask;
}

INT_PTR mark_handled(HWND page) {
  // The dialog manager hands this value back as the result of the message because the page
  // procedure returns TRUE. on_bar_command sees it as non-zero and does not navigate as well.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
  return TRUE;
}

static void set_captions(int type) {
  const char* setup_title = get_text(fmt::GRP_GENERAL, kTitleText);
  HWND main_window = g_run.context.main_window;
  // Set on every page, so a page title appended earlier is gone even when the new page has none.
  if (main_window) SetWindowTextA(main_window, setup_title);
  const char* title = get_text(type, kTitleText);
  if (!*title) return;
  int in_caption = (wizard_flags() & fmt::WF_TITLE_IN_CAPTION) != 0;
  // With a background the frame has its own caption and takes one title or the other; without it
  // the main window shows both, as in "Setup - Licence".
  if (header_flags() & fmt::HF_BACKGROUND) {
    if (g_run.context.frame_dialog) SetWindowTextA(g_run.context.frame_dialog, in_caption ? title : setup_title);
  } else if (in_caption && main_window) {
    char caption[kCaptionSize];
    copy_bounded(caption, setup_title, kCaptionSize);
    append_bounded(caption, " - ", kCaptionSize);
    append_bounded(caption, title, kCaptionSize);
    SetWindowTextA(main_window, caption);
  }
}

void set_up_page(HWND page, uint32_t mask) {
  g_wizard.page = page;
  // Runs before the texts are set, because setting a formatted text registers its links anew.
  clear_link_lists();
  int type = g_wizard.page_type;
  set_captions(type);
  for (int i = 2; i <= 5; i++) {
    // Control 998 + i takes text i, so texts 2 to 5 go to controls 1000 to 1003. Controls the
    // layout lacks are skipped.
    HWND control = GetDlgItem(page, 998 + i);
    if (control) set_text(control, get_text(type, (unsigned)i));
  }
  // The labels are reset for each page, so a page that wants another label must set it after this
  // call.
  set_button_label(BTN_BACK, 0);
  set_button_label(BTN_NEXT, 1);
  set_button_label(BTN_EXIT, 2);
  set_buttons(effective_button_mask(mask, g_run.context.forced_page_set != 0, g_wizard.sequence_index));
}
