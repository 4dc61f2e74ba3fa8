// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The background of the main window in background mode: solid or quadratic-gradient fill (row
// by row on palette displays and Windows NT 4.0, in dithered 8-row bands otherwise), the
// background picture (tiled, stretched or aligned) and the title with its shadow.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Colour of row y of a gradient from c1 (row 0) to c2 (row height): per channel
   c1 + (c2 - c1) * y^2 / height^2, truncated toward zero; c1 for a height of 0 or less. Pure. */
COLORREF gradient_row_color(COLORREF c1, COLORREF c2, int y, int height);
/* The eight colours of the dithered band starting at row band_top: colour k is the row colour
   of row min(height, band_top + 8k). Pure. */
void dither_band_colors(COLORREF c1, COLORREF c2, int band_top, int height, COLORREF colors[8]);
/* The colour number (0..7) of pixel p (0..63, stored order) of a dithered band's pattern. */
int dither_index(int p);
/* Where a background picture of w x h lies in client at natural size under the header flags
   (centre and right/bottom alignment). Pure. */
void picture_origin(uint32_t flags, const RECT* client, int w, int h, int* x, int* y);

/* Paints the main window's background (WM_PAINT in background mode). */
void paint_background(HWND window);
