// Page layouts and controls: layouts and control records read in place from the setup header
// (each checked against the header's end before use), the built-in plain layout and button bar
// for headers that lack them, control creation, the rich-text subclass, the common page
// procedure and the header band and side panel. Owns the page and edit brushes of the current
// page; the band and side brushes are made by the page loop for each page.
#include "wizard/layouts.h"

#include <richedit.h>

#include "archive/archive_state.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "wizard/main_window.h"
#include "wizard/page_text.h"
#include "wizard/pictures.h"
#include "wizard/wizard_state.h"

// ---- Layouts -------------------------------------------------------------------------------

static const uint32_t kBuiltinPageControls = 2, kBuiltinBandControls = 2, kBuiltinBarControls = 3;
// A layout followed by its four control records, in the form an archive stores them, so the same
// reading code serves both. Fields that build_builtins does not set stay 0, among them the side
// width.
static uint8_t g_builtin_layout[fmt::kPageLayoutSize + 4 * fmt::kControlRecordSize];
static uint8_t g_builtin_bar[kBuiltinBarControls * fmt::kControlRecordSize];

// Has no scrolling style, so set_formatted_text disables such a text when it has no links, and it
// acts as a label.
static const uint32_t kTextStyle = WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE;

// Takes edges, not sizes: create_controls derives width and height from them after scaling.
static void put_record(uint8_t* p, uint16_t class_code, uint16_t id, uint32_t style, int left, int top,
                       int right, int bottom) {
  fmt::set_u16(p + fmt::CR_CLASS, class_code);
  fmt::set_u16(p + fmt::CR_ID, id);
  fmt::set_u32(p + fmt::CR_STYLE, style);
  fmt::set_u32(p + fmt::CR_EX_STYLE, WS_EX_NOPARENTNOTIFY);
  fmt::set_u32(p + fmt::CR_FLAGS, 0);
  fmt::set_u32(p + fmt::CR_LEFT, (uint32_t)left);
  fmt::set_u32(p + fmt::CR_TOP, (uint32_t)top);
  fmt::set_u32(p + fmt::CR_RIGHT, (uint32_t)right);
  fmt::set_u32(p + fmt::CR_BOTTOM, (uint32_t)bottom);
}

static int header_i32(uint32_t field) {
  // The field must lie wholly inside the header that was read; a shorter or absent header counts
  // as 0.
  if (!g_archive.header || g_archive.header_length < field + 4) return 0;
  return fmt::get_i32(g_archive.header + field);
}

/* The built-in layout and bar, sized for the header's frame (made again at each use, since
   another archive may have been read meanwhile). */
static void build_builtins() {
  int width, height;
  archive_frame_size(&width, &height);  // records hold 96-DPI pixels, scaled when created
  int bar = header_i32(fmt::HDR_BAR_HEIGHT);
  // A negative height would make the page taller than the frame allows.
  if (bar < 0) bar = 0;
  const int band = 58;
  // With a frame 360 high and a bar of 46, the page gets 360 - 46 - 58 = 256, and the second text
  // ends at 248.
  int page_height = height - bar - band;
  uint8_t* l = g_builtin_layout;
  fmt::set_u32(l + fmt::PL_FLAGS, fmt::PLF_BAND_LINE);
  // kNoColor is replaced by a system colour when the brushes are made, so the plain layout follows
  // the user's colour scheme.
  fmt::set_u32(l + fmt::PL_PAGE_COLOR, fmt::kNoColor);
  fmt::set_u32(l + fmt::PL_TEXT_COLOR, fmt::kNoColor);
  fmt::set_u32(l + fmt::PL_EDIT_COLOR, fmt::kNoColor);
  fmt::set_u32(l + fmt::PL_SIDE_COLOR, fmt::kNoColor);
  fmt::set_u32(l + fmt::PL_BAND_HEIGHT, band);
  fmt::set_u32(l + fmt::PL_BAND_COLOR, RGB(255, 255, 255));
  fmt::set_u32(l + fmt::PL_BAND_TEXT_COLOR, fmt::kNoColor);
  fmt::set_u16(l + fmt::PL_PAGE_CONTROL_COUNT, kBuiltinPageControls);
  fmt::set_u16(l + fmt::PL_BAND_CONTROL_COUNT, kBuiltinBandControls);
  // Record offsets count from the start of the layout. The band records follow the two page
  // records, so this offset and kBuiltinPageControls must change together.
  fmt::set_u32(l + fmt::PL_PAGE_CONTROLS, fmt::kPageLayoutSize);
  fmt::set_u32(l + fmt::PL_BAND_CONTROLS, fmt::kPageLayoutSize + 2 * fmt::kControlRecordSize);
  uint8_t* r = l + fmt::kPageLayoutSize;
  put_record(r, fmt::CC_RICH_TEXT, CTL_TEXT_1, kTextStyle, 16, 12, width - 16, 52);
  // Records are written 32 bytes apart while create_controls steps by kControlRecordSize, so the
  // two must agree. Page records count from the top of the page, band records from the top of the
  // band.
  put_record(r + 32, fmt::CC_RICH_TEXT, CTL_TEXT_2, kTextStyle, 16, 58, width - 16, page_height - 8);
  put_record(r + 64, fmt::CC_RICH_TEXT, CTL_TITLE, kTextStyle, 12, 8, width - 12, 26);
  put_record(r + 96, fmt::CC_RICH_TEXT, CTL_SUBTITLE, kTextStyle, 24, 28, width - 12, 52);
  // Back, Next, Exit at the right of the bar, vertically centred.
  int top = (bar - 23) / 2, right = width - 10;
  // For a width of 500 and a bar of 46, right is 490 and top 11. Back then spans 247 to 322, Next
  // 331 to 406 and Exit 415 to 490: each 75 wide with gaps of 9.
  uint32_t button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  put_record(g_builtin_bar, fmt::CC_PUSH_BUTTON, CTL_BACK, button, right - 243, top, right - 168, top + 23);
  // The default style on Next is what default_button looks for when the focus has to be given
  // back.
  put_record(g_builtin_bar + 32, fmt::CC_PUSH_BUTTON, CTL_NEXT, button | BS_DEFPUSHBUTTON, right - 159, top,
             right - 84, top + 23);
  put_record(g_builtin_bar + 64, fmt::CC_PUSH_BUTTON, CTL_EXIT, button, right - 75, top, right, top + 23);
}

/* 1 when the count records at offset from base lie inside [base, end). */
static int records_fit(const uint8_t* base, const uint8_t* end, uint32_t offset, uint32_t count) {
  // With no records nothing will be read, so the offset does not matter.
  if (count == 0) return 1;
  if (base > end) return 0;
  // Added in 64 bits: in 32 bits an offset near the upper limit plus the size of the records would
  // wrap to a small number and seem to fit.
  uint64_t last = (uint64_t)offset + (uint64_t)count * fmt::kControlRecordSize;
  return last <= (uint64_t)(end - base);
}

// Gives the archive's layout only when the layout and both of its record tables lie inside the
// header, else 0. Later readers such as layout_controls rely on this and check nothing themselves.
static const uint8_t* own_layout(int page_type) {
  if (!g_archive.header || page_type < 0 || page_type >= fmt::kPageTypes) return 0;
  const uint8_t* layout =
      (const uint8_t*)(uintptr_t)fmt::get_u32(g_archive.header + fmt::HDR_PAGE_LAYOUTS + 4 * page_type);
  const uint8_t* end = g_archive.header + g_archive.header_length;
  // The address is tested against both ends first, so the difference cannot be negative when it is
  // turned into an unsigned size.
  if (!layout || layout < g_archive.header || layout > end || (uint32_t)(end - layout) < fmt::kPageLayoutSize)
    return 0;
  if (!records_fit(layout, end, fmt::get_u32(layout + fmt::PL_PAGE_CONTROLS),
                   fmt::get_u16(layout + fmt::PL_PAGE_CONTROL_COUNT)))
    return 0;
  if (!records_fit(layout, end, fmt::get_u32(layout + fmt::PL_BAND_CONTROLS),
                   fmt::get_u16(layout + fmt::PL_BAND_CONTROL_COUNT)))
    return 0;
  return layout;
}

// Lets a caller tell an archive layout from the built-in one, which layout_for would return
// without a sign.
int has_own_layout(int page_type) { return own_layout(page_type) != 0; }

// Never returns null. The result points into the header or into the shared static buffer, so the
// caller must not free it, nor keep it once another archive is read.
const uint8_t* layout_for(int page_type) {
  const uint8_t* layout = own_layout(page_type);
  if (layout) return layout;
  build_builtins();
  return g_builtin_layout;
}

// Looked up afresh at each call, so it follows g_wizard.page_type as the pages change.
const uint8_t* current_layout() { return layout_for(g_wizard.page_type); }

uint32_t layout_u32(const uint8_t* layout, uint32_t field) { return fmt::get_u32(layout + field); }

// For fields that hold lengths in 96-DPI pixels; colours, flags and offsets go through layout_u32
// unscaled.
int layout_pixels(const uint8_t* layout, uint32_t field) { return scaled((int)fmt::get_u32(layout + field)); }

int bar_height() { return scaled(header_i32(fmt::HDR_BAR_HEIGHT)); }

// The layout must come from layout_for, which has checked that the records fit.
const uint8_t* layout_controls(const uint8_t* layout, int band, uint32_t* count) {
  *count = fmt::get_u16(layout + (band ? fmt::PL_BAND_CONTROL_COUNT : fmt::PL_PAGE_CONTROL_COUNT));
  return layout + fmt::get_u32(layout + (band ? fmt::PL_BAND_CONTROLS : fmt::PL_PAGE_CONTROLS));
}

const uint8_t* bar_controls(uint32_t* count) {
  const uint8_t* h = g_archive.header;
  if (h) {
    uint32_t n = fmt::get_u32(h + fmt::HDR_BAR_CONTROL_COUNT);
    uint32_t offset = fmt::get_u32(h + fmt::HDR_BAR_CONTROLS);
    // The offset counts from the start of the header and must lie beyond its fixed part, so that
    // fixed fields are not read as controls. An empty, oversized or misplaced table leads to the
    // built-in bar.
    if (n > 0 && n < 0x10000 && offset >= fmt::kHeaderFixedSize &&
        records_fit(h, h + g_archive.header_length, offset, n)) {
      *count = n;
      return h + offset;
    }
  }
  build_builtins();
  *count = kBuiltinBarControls;
  return g_builtin_bar;
}

// ---- Controls ------------------------------------------------------------------------------

const char* control_class(uint16_t class_code) {
  switch (class_code) {
    case fmt::CC_STATIC: return "STATIC";
    case fmt::CC_EDIT: return "EDIT";
    case fmt::CC_PUSH_BUTTON:
    case fmt::CC_CHECK_BOX:
    case fmt::CC_RADIO_BUTTON:
    case fmt::CC_GROUP_BOX: return "BUTTON";
    case fmt::CC_PROGRESS: return "msctls_progress32";
    // The class must belong to the rich text library in use. set_formatted_text recognises these
    // same two names when it decides how to format.
    case fmt::CC_RICH_TEXT: return g_run.rich_text_2 ? "RichEdit20A" : "RICHEDIT";
  }
  // An unknown code gives 0, and create_controls leaves that record out.
  return 0;
}

static LRESULT CALLBACK rich_text_subclass(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  // The replaced procedure is kept in the control's user data, which is therefore not free for
  // other use. It is still 0 for a message that arrives before set_up_rich_text has stored it.
  WNDPROC previous = (WNDPROC)GetWindowLongPtrA(control, GWLP_USERDATA);
  if (!previous) return 0;
  switch (message) {
    case WM_SETFOCUS:
      // set_up_rich_text gives ENM_SELCHANGE to texts that are not edit-like, so the bit marks
      // them here. Swallowing WM_SETFOCUS keeps the caret out of them.
      if (CallWindowProcA(previous, control, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE) return 0;
      break;
    case WM_PAINT:
    case WM_ERASEBKGND:
      if (!IsWindowEnabled(control)) {
        // Painted as if enabled, so a label without links is not greyed.
        EnableWindow(control, TRUE);
        LRESULT result = CallWindowProcA(previous, control, message, wparam, lparam);
        EnableWindow(control, FALSE);
        // Switching the control on and off can mark it for repainting again. Without this each
        // WM_PAINT could bring on the next.
        if (message == WM_PAINT) ValidateRect(control, 0);
        return result;
      }
      break;
  }
  return CallWindowProcA(previous, control, message, wparam, lparam);
}

static void set_up_rich_text(HWND control, uint32_t flags, COLORREF background, COLORREF edit) {
  LONG_PTR previous = SetWindowLongPtrA(control, GWLP_WNDPROC, (LONG_PTR)rich_text_subclass);
  // Stored right after the procedure is replaced, since the subclass passes nothing on until it
  // finds this value.
  SetWindowLongPtrA(control, GWLP_USERDATA, previous);
  int edit_like = (flags & fmt::CRF_EDIT_LIKE) != 0;
  // A label blends into its dialog, with the button face colour when the layout names none. An
  // edit-like text takes the edit colour, or keeps the control's own background without one.
  if (!edit_like)
    SendMessageA(control, EM_SETBKGNDCOLOR, 0,
                 background == fmt::kNoColor ? GetSysColor(COLOR_BTNFACE) : background);
  else if (edit != fmt::kNoColor)
    SendMessageA(control, EM_SETBKGNDCOLOR, 0, edit);
  LPARAM mask = 0;
  // Link detection and link notifications are requested only with the newer rich text control.
  if (g_run.rich_text_2) {
    SendMessageA(control, EM_AUTOURLDETECT, TRUE, 0);
    mask |= ENM_LINK;
  }
  // Besides asking for selection notices, this bit is what rich_text_subclass tests to refuse the
  // focus.
  if (!edit_like) mask |= ENM_SELCHANGE;
  SendMessageA(control, EM_SETEVENTMASK, 0, mask);
}

// count and records must come from layout_controls or bar_controls, which give tables that fit. A
// record of unknown class, or one whose window cannot be created, is skipped and the rest are
// still made.
void create_controls(HWND parent, uint32_t count, const uint8_t* records, COLORREF background, COLORREF edit) {
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* r = records + i * fmt::kControlRecordSize;
    uint16_t code = fmt::get_u16(r + fmt::CR_CLASS);
    const char* window_class = control_class(code);
    if (!window_class) continue;
    // The edges are scaled, not the width and height, so controls that share an edge still meet
    // after rounding.
    int left = scaled(fmt::get_i32(r + fmt::CR_LEFT)), top = scaled(fmt::get_i32(r + fmt::CR_TOP));
    int right = scaled(fmt::get_i32(r + fmt::CR_RIGHT)), bottom = scaled(fmt::get_i32(r + fmt::CR_BOTTOM));
    HWND control = CreateWindowExA(fmt::get_u32(r + fmt::CR_EX_STYLE), window_class, "",
                                   fmt::get_u32(r + fmt::CR_STYLE), left, top, right - left, bottom - top,
                                   parent, (HMENU)(uintptr_t)fmt::get_u16(r + fmt::CR_ID),
                                   g_run.context.instance, 0);
    if (!control) continue;
    // Without a wizard font the control keeps its default one.
    if (g_wizard.font) SendMessageA(control, WM_SETFONT, (WPARAM)g_wizard.font, FALSE);
    // Comes after the font, once the window exists, and only for the rich text class; other
    // controls get their colours through the WM_CTLCOLOR messages of their parent.
    if (code == fmt::CC_RICH_TEXT) set_up_rich_text(control, fmt::get_u32(r + fmt::CR_FLAGS), background, edit);
  }
}

// Only ever widens the button; its height and left edge stay, and a text that already fits changes
// nothing.
void fit_button_to_text(HWND button) {
  if (!button) return;
  char text[512];
  GetWindowTextA(button, text, sizeof text);
  HDC dc = GetDC(button);
  if (!dc) return;
  // Measured in the button's own font, since a fresh device context has another one selected.
  HFONT font = (HFONT)SendMessageA(button, WM_GETFONT, 0, 0);
  HGDIOBJ previous = font ? SelectObject(dc, font) : 0;
  RECT need = {0, 0, 0, 0};
  DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
  TEXTMETRICA metrics;
  // An average character on each side and 8 pixels more, or 16 in all when the font cannot be
  // measured.
  int padding = GetTextMetricsA(dc, &metrics) ? 2 * metrics.tmAveCharWidth + 8 : 16;
  if (previous) SelectObject(dc, previous);
  ReleaseDC(button, dc);
  RECT r, parent;
  GetWindowRect(button, &r);
  HWND owner = GetParent(button);
  if (!owner) return;
  // Turns the screen rectangle into the owner's client coordinates, treating its corners as two
  // points, so that it can be compared with the owner's width.
  MapWindowPoints(0, owner, (POINT*)&r, 2);
  GetClientRect(owner, &parent);
  int width = need.right + padding;
  // With an owner 300 wide and the button at 100, the width stops at 300 - 200 = 100, even if the
  // text needs 130.
  if (width > parent.right - 2 * r.left) width = parent.right - 2 * r.left;  // the same margin at the right
  if (width > r.right - r.left)
    SetWindowPos(button, 0, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void destroy_children(HWND window) {
  // The first child is asked for again after each destruction, because stepping on from a
  // destroyed window would use a dead handle.
  HWND child;
  while (window && (child = GetWindow(window, GW_CHILD)) != 0) DestroyWindow(child);
}

INT_PTR color_answer(HDC dc, COLORREF text, COLORREF background, HBRUSH brush) {
  // With neither colour given, 0 leaves the control to the default handling. With just one, the
  // brush is still returned, so it must exist; make_brush sees to that by using a system colour.
  if (text == fmt::kNoColor && background == fmt::kNoColor) return 0;
  if (text != fmt::kNoColor) SetTextColor(dc, text);
  if (background != fmt::kNoColor) SetBkColor(dc, background);
  return (INT_PTR)brush;
}

// The caller owns the brush and must delete it.
HBRUSH make_brush(COLORREF colour, int system_index) {
  return CreateSolidBrush(colour == fmt::kNoColor ? GetSysColor(system_index) : colour);
}

// The handle is cleared as well, so a second call, as when a page is set up after another was
// destroyed, does nothing.
static void delete_brush(HBRUSH* brush) {
  if (*brush) DeleteObject(*brush);
  *brush = 0;
}

// ---- Common page procedure -----------------------------------------------------------------

static INT_PTR on_page_init(HWND dialog) {
  const uint8_t* l = current_layout();
  // Brushes of an earlier page are released before new ones take their place, and both new ones
  // exist before the controls are created.
  delete_brush(&g_wizard.page_brush);
  delete_brush(&g_wizard.edit_brush);
  g_wizard.page_brush = make_brush(layout_u32(l, fmt::PL_PAGE_COLOR), COLOR_BTNFACE);
  g_wizard.edit_brush = make_brush(layout_u32(l, fmt::PL_EDIT_COLOR), COLOR_WINDOW);
  g_wizard.page = dialog;
  uint32_t count;
  const uint8_t* records = layout_controls(l, 0, &count);
  create_controls(dialog, count, records, layout_u32(l, fmt::PL_PAGE_COLOR), layout_u32(l, fmt::PL_EDIT_COLOR));
  int width, height;
  frame_size(&width, &height);
  int side = layout_pixels(l, fmt::PL_SIDE_WIDTH), band = layout_pixels(l, fmt::PL_BAND_HEIGHT);
  // The page takes what the side panel, band and bar leave. In a frame of 500 by 360 with side
  // 120, band 58 and bar 46, it lies at 120, 58 and measures 380 by 256.
  MoveWindow(dialog, side, band, width - side, height - bar_height() - band, FALSE);
  return TRUE;
}

INT_PTR common_page_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const uint8_t* l = current_layout();
  switch (message) {
    case WM_INITDIALOG: return on_page_init(dialog);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // Read-only and disabled edit fields also ask through WM_CTLCOLORSTATIC, so they take the
      // page colour; those that can be typed in get the edit colour below.
      return color_answer((HDC)wparam, layout_u32(l, fmt::PL_TEXT_COLOR), layout_u32(l, fmt::PL_PAGE_COLOR),
                          g_wizard.page_brush);
    case WM_CTLCOLOREDIT:
      return color_answer((HDC)wparam, layout_u32(l, fmt::PL_TEXT_COLOR), layout_u32(l, fmt::PL_EDIT_COLOR),
                          g_wizard.edit_brush);
    case WM_NCDESTROY:
      delete_brush(&g_wizard.page_brush);
      delete_brush(&g_wizard.edit_brush);
      // Compared first, as another page may already be recorded.
      if (g_wizard.page == dialog) g_wizard.page = 0;
      return FALSE;
  }
  return offer_rich_text_notification(dialog, message, wparam, lparam);
}

// ---- Header band and side panel ------------------------------------------------------------

RECT band_picture_rect(uint32_t flags, int width, int height, int w, int h) {
  int y = (flags & fmt::PLF_BAND_CENTER_Y) ? (height - h) / 2 : 0;
  // The side margin equals the top margin. A picture of 32 by 32 in a band of 500 by 58 lies at
  // 13, 13, or at 500 - 32 - 13 = 455 on the right. A picture higher than the band gets a negative
  // y, but x stays 0.
  int x = (flags & fmt::PLF_BAND_CENTER_Y) ? (y > 0 ? y : 0) : 0;
  if (flags & fmt::PLF_BAND_RIGHT) x = width - w - x;
  RECT r = {x, y, x + w, y + h};
  return r;
}

RECT side_picture_rect(uint32_t flags, int width, int height, int w, int h) {
  if (flags & fmt::PLF_SIDE_CENTER) {
    // The centred rectangle keeps the picture's size, so a larger picture reaches over the panel
    // equally on opposite sides: 164 wide in 120 gives dx -22. Without centring, the rectangle
    // starts at the top left corner and is limited to the panel.
    int dx = (width - w) / 2, dy = (height - h) / 2;
    RECT r = {dx, dy, dx + w, dy + h};
    return r;
  }
  RECT r = {0, 0, w < width ? w : width, h < height ? h : height};
  return r;
}

// Paints both dialogs: side selects the picture, colour and flags of the side panel, else those of
// the band.
static void paint_band(HWND dialog, int side) {
  const uint8_t* l = current_layout();
  uint32_t flags = layout_u32(l, fmt::PL_FLAGS);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  RECT client;
  GetClientRect(dialog, &client);
  // picture_rect is filled in only when there is a picture, and its address is passed on only
  // then.
  RECT line = client, picture_rect;
  const RECT* line_rect = 0;
  const uint8_t* picture = picture_at(layout_u32(l, side ? fmt::PL_SIDE_PICTURE : fmt::PL_BAND_PICTURE), 0);
  if (side) {
    if (flags & fmt::PLF_SIDE_LINE) {
      // The dividing line is two pixels wide: at the right edge of the side panel, at the bottom
      // edge of the band.
      line.left = client.right - 2;
      line_rect = &line;
    }
    if (picture)
      picture_rect =
          side_picture_rect(flags, client.right, client.bottom, scaled(dib_width(picture)), scaled(dib_height(picture)));
  } else {
    if (flags & fmt::PLF_BAND_LINE) {
      line.top = client.bottom - 2;
      line_rect = &line;
    }
    if (picture)
      picture_rect =
          band_picture_rect(flags, client.right, client.bottom, scaled(dib_width(picture)), scaled(dib_height(picture)));
  }
  int frame = (flags & (side ? fmt::PLF_SIDE_FRAME : fmt::PLF_BAND_FRAME)) != 0;
  // With neither picture nor line there is nothing to draw over the background, but EndPaint must
  // still follow.
  if (picture || line_rect)
    draw_picture_frame_line(dc, picture, picture ? &picture_rect : 0, line_rect,
                            layout_u32(l, side ? fmt::PL_SIDE_COLOR : fmt::PL_BAND_COLOR), picture && frame);
  EndPaint(dialog, &paint);
}

INT_PTR CALLBACK header_band_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Read at each message, so the same dialog takes on the colours and picture of whatever page
  // type is current.
  const uint8_t* l = current_layout();
  switch (message) {
    case WM_INITDIALOG:
      // The frame creates this dialog before there is a page, so it starts out hidden.
      ShowWindow(dialog, SW_HIDE);
      return TRUE;
    case WM_PAINT: paint_band(dialog, 0); return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return color_answer((HDC)wparam, layout_u32(l, fmt::PL_BAND_TEXT_COLOR), layout_u32(l, fmt::PL_BAND_COLOR),
                          g_wizard.band_brush);
    case WM_NCDESTROY:
      delete_brush(&g_wizard.band_brush);
      if (g_wizard.header_band == dialog) g_wizard.header_band = 0;
      return FALSE;
  }
  return offer_rich_text_notification(dialog, message, wparam, lparam);
}

INT_PTR CALLBACK side_panel_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  const uint8_t* l = current_layout();
  switch (message) {
    case WM_INITDIALOG:
      ShowWindow(dialog, SW_HIDE);
      return TRUE;
    case WM_PAINT: paint_band(dialog, 1); return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // The layout has a colour for the panel but none is passed for its text, which keeps the one
      // already set.
      return color_answer((HDC)wparam, fmt::kNoColor, layout_u32(l, fmt::PL_SIDE_COLOR), g_wizard.side_brush);
    case WM_NCDESTROY:
      delete_brush(&g_wizard.side_brush);
      // Cleared only if it still names this dialog, as for the band.
      if (g_wizard.side_panel == dialog) g_wizard.side_panel = 0;
      return FALSE;
  }
  return offer_rich_text_notification(dialog, message, wparam, lparam);
}
