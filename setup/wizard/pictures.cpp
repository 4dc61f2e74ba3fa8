// Pictures of the wizard: checking packed DIBs before GDI sees them, the picture list, the
// palette rule of palette displays, solid fills and the picture/frame/etched-line drawing.
#include "wizard/pictures.h"

#include "archive/archive_state.h"
#include "format/archive_format.h"
#include "format/bytes.h"

// Everything here reads a packed DIB: header, colour table and pixel rows in one run of bytes,
// with these constants as byte offsets into the header. picture_at looks a picture up in the
// loaded archive and hands it out only after dib_bits_offset has accepted it. The drawing
// functions then take the header and colour table at their word, so a DIB from any other source
// has to pass dib_bits_offset first. draw_picture_frame_line joins the parts: it selects a palette
// if needed, draws picture, frame and line in that order, and releases the palette.
static const uint32_t kBiWidth = 4, kBiHeight = 8, kBiPlanes = 12, kBiBitCount = 14,
                      kBiCompression = 16, kBiClrUsed = 32;

int dib_width(const uint8_t* dib) { return fmt::get_i32(dib + kBiWidth); }
int dib_height(const uint8_t* dib) { return fmt::get_i32(dib + kBiHeight); }
int dib_bit_count(const uint8_t* dib) { return fmt::get_u16(dib + kBiBitCount); }

// Takes biClrUsed as it stands, without a limit; dib_bits_offset is what caps it at 256. With
// biClrUsed 0, an 8-bit picture has 256 entries and a 24-bit one none.
uint32_t dib_color_count(const uint8_t* dib) {
  uint32_t used = fmt::get_u32(dib + kBiClrUsed);
  if (used) return used;
  int bits = dib_bit_count(dib);
  return bits <= 8 ? (1u << bits) : 0;
}

uint32_t dib_bits_offset(const uint8_t* dib, uint32_t size) {
  if (!dib || size < fmt::kBitmapInfoHeaderSize) return 0;
  if (fmt::get_u32(dib) != fmt::kBitmapInfoHeaderSize) return 0;
  int32_t w = dib_width(dib), h = dib_height(dib);
  int bits = dib_bit_count(dib);
  // A negative height, which marks a top-down DIB, is refused as well, so the drawing code only
  // meets bottom-up rows.
  if (w <= 0 || h <= 0 || w > 0x4000 || h > 0x4000 || fmt::get_u16(dib + kBiPlanes) != 1) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  if (fmt::get_u32(dib + kBiCompression) != BI_RGB) return 0;
  uint32_t colors = dib_color_count(dib);
  if (colors > 256) return 0;
  // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
  // units, so 32 bytes for 30 bytes of colour.
  uint64_t row = (((uint64_t)w * bits + 31) / 32) * 4;
  uint64_t offset = fmt::kBitmapInfoHeaderSize + 4ull * colors;
  if (offset + row * (uint64_t)h > size) return 0;
  return (uint32_t)offset;
}

const uint8_t* picture_at(uint32_t number, uint32_t* size) {
  const uint8_t* list = g_archive.pictures;
  uint32_t length = g_archive.pictures_length;
  if (size) *size = 0;
  if (!list || number == 0 || length < fmt::kPictureListCountSize) return 0;
  uint32_t count = fmt::get_u32(list);
  // The count takes the first 4 bytes, so the entry of picture n starts at byte 4 * n: number 3
  // needs a list of at least 16 bytes. The 64-bit sum keeps a huge number from wrapping round and
  // passing.
  if (number > count || (uint64_t)4 + 4ull * number > length) return 0;
  uint32_t offset = fmt::get_u32(list + 4 * number);
  // Offsets count from the start of the list, and 0 marks an absent entry. The test against length
  // also keeps the subtraction below from going negative.
  if (offset == 0 || offset >= length) return 0;
  if (!dib_bits_offset(list + offset, length - offset)) return 0;
  if (size) *size = length - offset;
  return list + offset;
}

void stretch_dib(HDC dc, const uint8_t* dib, int x, int y, int width, int height) {
  const uint8_t* bits = dib + fmt::kBitmapInfoHeaderSize + 4 * dib_color_count(dib);
  StretchDIBits(dc, x, y, width, height, 0, 0, dib_width(dib), dib_height(dib), bits,
                (const BITMAPINFO*)dib, DIB_RGB_COLORS, SRCCOPY);
}

void draw_dib(HDC dc, const uint8_t* dib, int x, int y) {
  stretch_dib(dc, dib, x, y, dib_width(dib), dib_height(dib));
}

// Planes and bits are multiplied because a planar display spreads a pixel's bits over several
// planes: 4 planes of 1 bit give 4.
int palette_display(HDC dc) {
  return GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL) <= 8;
}

// The caller owns the returned palette and must delete it once it is no longer selected.
HPALETTE make_picture_palette(HDC dc, const uint8_t* dib) {
  if (!dib || dib_bit_count(dib) != 8) return 0;
  // Laid out like LOGPALETTE, whose own array is declared with a single entry; hence the cast at
  // the end.
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } palette;
  palette.version = 0x300;
  palette.count = 256;
  uint32_t colors = dib_color_count(dib);
  const uint8_t* table = dib + fmt::kBitmapInfoHeaderSize;
  for (int i = 0; i < 256; i++) {
    // The table is read as 256 entries; entries the picture lacks stay black.
    uint8_t blue = 0, green = 0, red = 0;
    if ((uint32_t)i < colors) {
      // Colour table entries are 4 bytes in the order blue, green, red, reserved.
      blue = table[4 * i];
      green = table[4 * i + 1];
      red = table[4 * i + 2];
    }
    palette.entries[i].peRed = red;
    palette.entries[i].peGreen = green;
    palette.entries[i].peBlue = blue;
    palette.entries[i].peFlags = (i < 10 || i >= 246) ? PC_NOCOLLAPSE : 0;
  }
  // Indexes 0 to 9 and 246 to 255 hold the system's static colours, so there the display's own
  // entries replace those of the picture.
  if (GetDeviceCaps(dc, BITSPIXEL) == 8 && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
    GetSystemPaletteEntries(dc, 0, 10, palette.entries);
    GetSystemPaletteEntries(dc, 246, 10, palette.entries + 246);
  }
  return CreatePalette((LOGPALETTE*)&palette);
}

void fill_solid(HDC dc, int left, int top, int width, int height, COLORREF colour) {
  RECT r = {left, top, left + width, top + height};
  SetBkColor(dc, colour);
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, 0);
}

// The system colours are used only for kNoColor. RGB(200, 100, 51) gives the dark shade RGB(100,
// 50, 25).
void shade_colors(COLORREF colour, COLORREF* dark, COLORREF* light) {
  if (colour == fmt::kNoColor) {
    *dark = GetSysColor(COLOR_BTNSHADOW);
    *light = GetSysColor(COLOR_BTNHIGHLIGHT);
    return;
  }
  *dark = RGB(GetRValue(colour) / 2, GetGValue(colour) / 2, GetBValue(colour) / 2);
  *light = RGB(255, 255, 255);
}

void draw_picture_frame_line(HDC dc, const uint8_t* picture, const RECT* picture_rect,
                             const RECT* line_rect, COLORREF colour, int frame) {
  COLORREF dark, light;
  shade_colors(colour, &dark, &light);
  HPALETTE palette = 0, previous = 0;
  if (picture && picture_rect) {
    if (dib_bit_count(picture) <= 8 && palette_display(dc)) {
      // Pictures of 1 or 4 bits, and 8-bit ones whose palette could not be made, fall back to the
      // halftone palette.
      palette = dib_bit_count(picture) == 8 ? make_picture_palette(dc, picture) : 0;
      if (!palette) palette = CreateHalftonePalette(dc);
      if (palette) {
        // The palette has to be selected and realized before the picture is drawn, or its colours
        // would be matched against the old one.
        previous = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
      }
    }
    int w = picture_rect->right - picture_rect->left, h = picture_rect->bottom - picture_rect->top;
    if (w == dib_width(picture) && h == dib_height(picture)) {
      draw_dib(dc, picture, picture_rect->left, picture_rect->top);
    } else {  // a picture scaled with the DPI: stretched smoothly
      // HALFTONE stretching needs the brush origin set again after the mode is chosen. Both
      // settings are put back so that later drawing on dc is not affected.
      int mode = SetStretchBltMode(dc, HALFTONE);
      POINT origin;
      SetBrushOrgEx(dc, 0, 0, &origin);
      stretch_dib(dc, picture, picture_rect->left, picture_rect->top, w, h);
      SetStretchBltMode(dc, mode);
      SetBrushOrgEx(dc, origin.x, origin.y, 0);
    }
  }
  if (frame && picture_rect) {
    int x = picture_rect->left, y = picture_rect->top;
    int w = picture_rect->right - x, h = picture_rect->bottom - y;
    // The dark lines stop one pixel short, leaving the top-right and bottom-left corners to the
    // light ones. On a frame 100 wide at x 0, the dark top covers 0 to 98 and the light right side
    // is column 99.
    fill_solid(dc, x, y, w - 1, 1, dark);
    fill_solid(dc, x, y, 1, h - 1, dark);
    fill_solid(dc, x, y + h - 1, w, 1, light);
    fill_solid(dc, x + w - 1, y, 1, h, light);
  }
  if (line_rect) {
    int width = line_rect->right - line_rect->left, height = line_rect->bottom - line_rect->top;
    if (width == 2) {
      fill_solid(dc, line_rect->left, line_rect->top, 1, height, dark);
      fill_solid(dc, line_rect->right - 1, line_rect->top, 1, height, light);
    } else {
      fill_solid(dc, line_rect->left, line_rect->top, width, 1, dark);
      fill_solid(dc, line_rect->left, line_rect->bottom - 1, width, 1, light);
    }
  }
  // A palette must not be deleted while it is selected into a DC, so the previous one goes back
  // first.
  if (palette) {
    SelectPalette(dc, previous, TRUE);
    DeleteObject(palette);
  }
}
