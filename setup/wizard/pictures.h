// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The pictures the wizard draws: packed device-independent bitmaps of the picture list (block
// 0x1436) and the background picture, their palettes on palette displays, and the drawing of a
// picture with its sunken frame and an etched line. Also the solid-rectangle fill.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Checks a packed DIB of at most size bytes: a 40-byte header with positive width and height,
   1 plane, 1/4/8/16/24/32 bits per pixel, no compression, and a colour table and pixel rows
   that fit. Returns the offset of the pixel rows from the start, or 0 when it is not usable.
   Pure. */
uint32_t dib_bits_offset(const uint8_t* dib, uint32_t size);
/* Entries of a packed DIB's colour table (biClrUsed, else 2^bits for 8 bits or fewer). Pure. */
uint32_t dib_color_count(const uint8_t* dib);
/* Picture number (1..count) of the picture list, or 0 for 0, a number beyond the list, an
   absent entry, or a picture that is not a usable DIB (such a picture is simply not drawn).
   *size receives the bytes from its start to the end of the block. */
const uint8_t* picture_at(uint32_t number, uint32_t* size);
int dib_width(const uint8_t* dib);
int dib_height(const uint8_t* dib);
int dib_bit_count(const uint8_t* dib);

/* Copies a validated DIB to (x, y) at natural size, or stretched to width x height. */
void draw_dib(HDC dc, const uint8_t* dib, int x, int y);
void stretch_dib(HDC dc, const uint8_t* dib, int x, int y, int width, int height);

/* A 256-entry palette from the colour table of an 8-bit picture (static colours kept on 8-bit
   palette devices), or 0 for other pictures or when it cannot be made. */
HPALETTE make_picture_palette(HDC dc, const uint8_t* dib);
/* 1 when the display of dc has 8 bits per pixel or fewer (planes x bits). */
int palette_display(HDC dc);

/* Fills (left, top, width, height) with colour: sets it as background colour and draws an
   empty opaque text output over the rectangle. */
void fill_solid(HDC dc, int left, int top, int width, int height, COLORREF colour);

/* Shade colours of an etched line or sunken frame for colour (0xFFFFFFFF = the system's
   button shadow and highlight; else dark = each channel halved, light = white). */
void shade_colors(COLORREF colour, COLORREF* dark, COLORREF* light);

/* Draws picture (may be 0) at picture_rect's top-left corner (picture_rect may be 0), a sunken
   frame on picture_rect when frame is set, and an etched line in line_rect (may be 0; two
   pixels wide = vertical, else horizontal), in the shades of colour. */
void draw_picture_frame_line(HDC dc, const uint8_t* picture, const RECT* picture_rect,
                             const RECT* line_rect, COLORREF colour, int frame);
