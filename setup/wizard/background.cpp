// Painting the main window's background in background mode, double-buffered: the palette of
// palette displays, the fill, the background picture and the title. Every GDI object is made
// and deleted within one paint; one that cannot be made is left out.
#include "wizard/background.h"
#include "wizard/main_window.h"

#include <string.h>

#include "archive/archive_state.h"
#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "base/wide_division.h"
#include "wizard/pictures.h"

// Paints the main window's background for one WM_PAINT from the colours, flags, picture and title
// held in g_archive. paint_background prepares a palette where the display needs one and an
// off-screen bitmap, then draw_all lays down fill, picture and title in that order, because each
// layer covers the one before. If the bitmap cannot be made, the same drawing goes straight to the
// window. Gradient colours depend on the row and the client height, not on the area being
// repainted, so a partial repaint matches what is already on screen.
static const uint8_t kDither[64] = {
    0, 3, 1, 4, 2, 5, 3, 6, 7, 4, 6, 3, 5, 2, 4, 1, 2, 5, 3, 6, 4, 7, 5, 0, 1, 6, 0, 5, 7, 4, 6, 3,
    4, 7, 5, 0, 6, 1, 7, 2, 3, 0, 2, 7, 1, 6, 0, 5, 6, 1, 7, 2, 0, 3, 1, 4, 5, 2, 4, 1, 3, 0, 2, 7};
static const int kBandRows = 8;
static const int kTitleMargin = 10, kShadowMargin = 14, kFarMargin = 14;

int dither_index(int p) { return kDither[p & 63]; }

// c1 + (c2 - c1) * y² / height², truncated toward zero. The magnitude is divided by height twice,
// which truncates the same as one division by height².
static int channel(int c1, int c2, int y, int height) {
  // The sign is taken off here and put back at the end, so a falling channel mirrors a rising one.
  // At row 100 of 200, 0 to 255 gives 2550000 / 200 / 200 = 63, and 255 to 0 gives 255 - 63 = 192.
  int d = c2 - c1;
  uint64_t x = (uint64_t)(d < 0 ? -d : d) * (uint64_t)((int64_t)y * y);
  // Two divisions keep the divisor within 32 bits, which height squared would exceed from 65536
  // rows on.
  uint32_t q = (uint32_t)divide_u64(divide_u64(x, (uint32_t)height, 0), (uint32_t)height, 0);
  return c1 + (d < 0 ? -(int)q : (int)q);
}

COLORREF gradient_row_color(COLORREF c1, COLORREF c2, int y, int height) {
  // Without this exit a height of 0 would become the divisor in channel.
  if (height <= 0) return c1;
  return RGB(channel(GetRValue(c1), GetRValue(c2), y, height), channel(GetGValue(c1), GetGValue(c2), y, height),
             channel(GetBValue(c1), GetBValue(c2), y, height));
}

void dither_band_colors(COLORREF c1, COLORREF c2, int band_top, int height, COLORREF colors[8]) {
  // A band is 8 rows high but samples its colours 8 rows apart, down to 56 rows below its top.
  // Neighbouring bands therefore share seven of their eight sampled rows, which blends one into
  // the next.
  for (int k = 0; k < 8; k++) {
    int row = band_top + kBandRows * k;
    // Clamping keeps the last bands from running past c2: with height 100 and band_top 80 the rows
    // are 80, 88, 96 and then 100 five times.
    colors[k] = gradient_row_color(c1, c2, row < height ? row : height, height);
  }
}

void picture_origin(uint32_t flags, const RECT* client, int w, int h, int* x, int* y) {
  *x = 0;
  *y = 0;
  // A later test overwrites an earlier one, so right beats centred and bottom beats centred. In a
  // client 800 wide starting at 0, a picture 200 wide gets x = 300 centred and 600 at the right.
  if (flags & fmt::HF_CENTER_X) *x = (client->right - w - client->left) / 2;
  if (flags & fmt::HF_RIGHT) *x = client->right - w;
  if (flags & fmt::HF_CENTER_Y) *y = (client->bottom - client->top - h) / 2;
  if (flags & fmt::HF_BOTTOM) *y = client->bottom - h;
}

static void fill_rect(HDC dc, const RECT* r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, r, brush);
  DeleteObject(brush);
}

static void fill_lines(HDC dc, const RECT* paint, COLORREF c1, COLORREF c2, int height) {
  HBRUSH brush = 0;
  COLORREF last = 0;
  for (int y = paint->top; y <= paint->bottom; y++) {
    COLORREF colour = gradient_row_color(c1, c2, y, height);
    // One brush serves a run of rows of equal colour. A brush that could not be made leaves brush
    // at 0, so the next row tries again even if its colour is the same.
    if (!brush || colour != last) {
      if (brush) DeleteObject(brush);
      brush = CreateSolidBrush(colour);
      last = colour;
    }
    RECT strip = {paint->left, y, paint->right, y + 1};
    if (brush) FillRect(dc, &strip, brush);
  }
  if (brush) DeleteObject(brush);
}

static void fill_dithered(HDC dc, int width, COLORREF c1, COLORREF c2, int height) {
  // A packed bitmap, as CreateDIBPatternBrushPt expects: the pixels follow the header directly
  // because 24-bit images need no colour table. A row of 8 pixels takes 24 bytes, already a
  // multiple of 4, so there is no padding.
  struct {
    BITMAPINFOHEADER header;
    uint8_t pixels[8 * 8 * 3];
  } pattern;
  memset(&pattern, 0, sizeof pattern);
  pattern.header.biSize = sizeof(BITMAPINFOHEADER);
  pattern.header.biWidth = 8;
  pattern.header.biHeight = 8;
  pattern.header.biPlanes = 1;
  pattern.header.biBitCount = 24;
  pattern.header.biSizeImage = sizeof pattern.pixels;
  for (int band = 0; band < height; band += kBandRows) {
    COLORREF colors[8];
    dither_band_colors(c1, c2, band, height, colors);
    for (int p = 0; p < 64; p++) {
      COLORREF c = colors[kDither[p]];
      // 24-bit bitmap pixels are stored blue, green, red, the reverse of COLORREF's byte order.
      pattern.pixels[3 * p] = GetBValue(c);
      pattern.pixels[3 * p + 1] = GetGValue(c);
      pattern.pixels[3 * p + 2] = GetRValue(c);
    }
    HBRUSH brush = CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
    // A failed brush costs only its own band; the remaining bands are still filled.
    if (!brush) continue;
    RECT r = {0, band, width, band + kBandRows};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
}

static void draw_background_picture(HDC dc, const uint8_t* dib, const RECT* client, uint32_t flags) {
  int w = dib_width(dib), h = dib_height(dib);
  // Tiling is tested first and wins if both flags are set; the alignment flags count only when
  // neither is.
  if (flags & fmt::HF_TILE) {
    for (int y = client->top; y < client->bottom; y += h)
      for (int x = client->left; x < client->right; x += w) draw_dib(dc, dib, x, y);
  } else if (flags & fmt::HF_STRETCH) {
    int cw = client->right - client->left, ch = client->bottom - client->top;
    if (cw != w || ch != h) {
      int previous = SetStretchBltMode(dc, HALFTONE);
      // HALFTONE stretching uses a brush, so its origin has to be set again after the mode is
      // selected.
      SetBrushOrgEx(dc, 0, 0, 0);
      stretch_dib(dc, dib, client->left, client->top, cw, ch);
      SetStretchBltMode(dc, previous);
      SetBrushOrgEx(dc, 0, 0, 0);
    } else {
      draw_dib(dc, dib, client->left, client->top);
    }
  } else {
    int x, y;
    picture_origin(flags, client, w, h, &x, &y);
    draw_dib(dc, dib, x, y);
  }
}

static void draw_title(HDC dc) {
  const char* title = g_archive.title_text;
  const uint8_t* style = g_archive.title_style;
  if (!title || !style || g_archive.title_style_length < fmt::kTitleStyleSize) return;
  // DrawTextA is given -1 and reads up to the terminator, so one must exist within the stored
  // length.
  if (!memchr(title, 0, g_archive.title_text_length) || !title[0]) return;
  LOGFONTA logfont;
  // The font description is copied out of the archive bytes so that it can be terminated and
  // scaled without changing them.
  memcpy(&logfont, style + fmt::TS_FONT, sizeof logfont);
  logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  logfont.lfHeight = scaled(logfont.lfHeight);
  logfont.lfWidth = scaled(logfont.lfWidth);
  HFONT font = CreateFontIndirectA(&logfont);
  // Without a font the title is still drawn, in the font the device context already has; previous
  // is then not needed.
  HGDIOBJ previous = font ? SelectObject(dc, font) : 0;
  SetBkMode(dc, TRANSPARENT);
  UINT format = DT_NOPREFIX | DT_NOCLIP;
  if (fmt::get_u32(style + fmt::TS_RIGHT_ALIGNED)) format |= DT_RIGHT;
  const int shadow_margin = scaled(kShadowMargin), title_margin = scaled(kTitleMargin), far_margin = scaled(kFarMargin);
  // The shadow goes first so that the text lies over it. Its top left corner is 14 units in
  // against 10 for the text, before scaling. Both rectangles are measured from the screen size,
  // not the client area.
  RECT shadow = {shadow_margin, shadow_margin, g_run.screen_width - far_margin, g_run.screen_height - far_margin};
  SetTextColor(dc, fmt::get_u32(style + fmt::TS_SHADOW_COLOR));
  DrawTextA(dc, title, -1, &shadow, format);
  RECT text = {title_margin, title_margin, g_run.screen_width - far_margin, g_run.screen_height - far_margin};
  SetTextColor(dc, fmt::get_u32(style + fmt::TS_TEXT_COLOR));
  DrawTextA(dc, title, -1, &text, format);
  if (font) {
    SelectObject(dc, previous);
    DeleteObject(font);
  }
}

/* The background picture when it is a usable bitmap file image. */
static const uint8_t* background_picture() {
  const uint8_t* image = g_archive.background;
  uint32_t length = g_archive.background_length;
  // The length must exceed the file header, or the unsigned subtraction below would wrap to a huge
  // size.
  if (!image || length <= fmt::kBitmapFileHeaderSize) return 0;
  const uint8_t* dib = image + fmt::kBitmapFileHeaderSize;
  return dib_bits_offset(dib, length - fmt::kBitmapFileHeaderSize) ? dib : 0;
}

static void draw_all(HDC dc, const RECT* client, const RECT* paint, const uint8_t* picture, int line_mode) {
  const uint8_t* h = g_archive.header;
  uint32_t flags = header_flags();
  COLORREF c1 = fmt::get_u32(h + fmt::HDR_COLOR1), c2 = fmt::get_u32(h + fmt::HDR_COLOR2);
  if (!(flags & fmt::HF_GRADIENT)) fill_rect(dc, paint, c1);
  else if (line_mode) fill_lines(dc, paint, c1, c2, client->bottom);
  else fill_dithered(dc, client->right, c1, c2, client->bottom);
  if (picture) draw_background_picture(dc, picture, client, flags);
  draw_title(dc);
}

void paint_background(HWND window) {
  if (!g_archive.header) return;
  RECT client;
  GetClientRect(window, &client);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  const uint8_t* picture = background_picture();
  int palette_mode = palette_display(dc);
  HPALETTE palette = 0, previous = 0;
  if (palette_mode) {
    // A picture's own palette is tried only at 8 bits per pixel; in the other cases, or when that
    // fails, the halftone palette stands in.
    if (picture && dib_bit_count(picture) == 8) palette = make_picture_palette(dc, picture);
    if (!palette) palette = CreateHalftonePalette(dc);
    if (palette) {
      previous = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
  }
  int line_mode = palette_mode || g_run.nt4;
  HDC memory = CreateCompatibleDC(dc);
  // The bitmap is made compatible with the window's context, since a new memory context holds a
  // monochrome bitmap. It covers the whole client area, so the same coordinates serve both
  // contexts.
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : 0;
  if (memory && bitmap) {
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
    HPALETTE memory_palette = palette ? SelectPalette(memory, palette, FALSE) : 0;
    if (palette) RealizePalette(memory);
    draw_all(memory, &client, &ps.rcPaint, picture, line_mode);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    if (palette) SelectPalette(memory, memory_palette, TRUE);
    // An object still selected into a context cannot be deleted properly, so the old bitmap goes
    // back before the clean-up below.
    SelectObject(memory, old_bitmap);
  } else {
    draw_all(dc, &client, &ps.rcPaint, picture, line_mode);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  if (palette) {
    // The window's context must let go of the palette before it is deleted, and both must happen
    // before EndPaint releases the context.
    SelectPalette(dc, previous, TRUE);
    DeleteObject(palette);
  }
  EndPaint(window, &ps);
}
