// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// Page layouts and controls: the layout of each page type and the button bar's control records
// (read from the setup header, checked against its end), the controls built from control
// records, the rich-text subclass, the common page procedure and the header band and side
// panel procedures with their pictures, frames and etched lines.
#pragma once
#include <windows.h>
#include <stdint.h>

/* The page layout of page_type when the header has one that fits inside it with its control
   records; otherwise the built-in plain layout (white header band with title and subtitle,
   texts 1000 and 1001 on the page), so a page is never shown without controls. Never 0. */
const uint8_t* layout_for(int page_type);
/* layout_for(g_wizard.page_type). */
const uint8_t* current_layout();
/* 1 when the header's own layout of page_type is used (0: none or not usable). */
int has_own_layout(int page_type);
/* Fields of a layout returned by layout_for (fmt::PL_* offsets). */
uint32_t layout_u32(const uint8_t* layout, uint32_t field);
/* A length field of a layout (side width, band height) on this screen (scaled, main_window.h). */
int layout_pixels(const uint8_t* layout, uint32_t field);
/* The button bar's height on this screen. */
int bar_height();
/* The page (band = 0) or header band (band = 1) control records of a layout, *count of them. */
const uint8_t* layout_controls(const uint8_t* layout, int band, uint32_t* count);
/* The button bar's control records; the built-in Back, Next and Exit when the header has none
   or they do not fit. */
const uint8_t* bar_controls(uint32_t* count);

/* The window class of a class code, or 0 when the code has none. */
const char* control_class(uint16_t class_code);
/* Creates the controls of count records (32 bytes each) in parent, in order; rich texts get the
   subclass, their background (background or edit colour; 0xFFFFFFFF rules as documented) and
   their event mask. */
void create_controls(HWND parent, uint32_t count, const uint8_t* records, COLORREF background,
                     COLORREF edit);
/* Destroys every child window of window. */
void destroy_children(HWND window);
/* Widens a push button whose label does not fit (keeping its left edge, and as much margin at
   the right of its dialog as at the left). */
void fit_button_to_text(HWND button);

/* The colour answer of a WM_CTLCOLOR message: sets text (unless 0xFFFFFFFF) and background
   (unless 0xFFFFFFFF) on dc and returns brush; 0 (default handling) when both are 0xFFFFFFFF. */
INT_PTR color_answer(HDC dc, COLORREF text, COLORREF background, HBRUSH brush);
/* A solid brush of colour, or of the system colour system_index for 0xFFFFFFFF. */
HBRUSH make_brush(COLORREF colour, int system_index);

/* Every page procedure hands it WM_INITDIALOG first and what it does not handle itself. */
INT_PTR common_page_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK header_band_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK side_panel_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

/* Picture rectangle of a header band picture (w x h) in a client of width x height under the
   layout flags. Pure. */
RECT band_picture_rect(uint32_t flags, int width, int height, int w, int h);
/* Picture rectangle of a side panel picture. Pure. */
RECT side_picture_rect(uint32_t flags, int width, int height, int w, int h);
