// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The frame dialog and its button bar: the wizard's window, the Back/Next/Exit buttons, the
// exit confirmation and the set-up every page performs (captions, texts, labels, buttons).
#pragma once
#include <windows.h>
#include <stdint.h>

/* Dialog procedure of the frame dialog (resource 112 in windowed mode, 113 in background). */
INT_PTR CALLBACK frame_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
/* Dialog procedure of the button bar (resource 112, child of the frame). */
INT_PTR CALLBACK button_bar_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

/* Sets up page dialog page with button mask (BTN_*): remembers the page, clears the link lists,
   sets the captions, the page texts 1000..1003, the button labels and the buttons. */
void set_up_page(HWND page, uint32_t mask);
/* Enables Back, Next and Exit by the mask's bits 0..2 and remembers the mask. */
void set_buttons(uint32_t mask);
/* Labels button code (1 Back, 2 Next, 4 Exit) with text 8/number. */
void set_button_label(int code, unsigned number);
/* Marks a command as handled by the page (the button bar then does not act on it); returns
   TRUE for the page procedure to return. */
INT_PTR mark_handled(HWND page);

/* The mask that is applied for mask: bit 8 added with a forced page, bit 0 removed on the
   first page of the sequence. Pure. */
uint32_t effective_button_mask(uint32_t mask, int forced_page, int sequence_index);
/* Place of the frame dialog in background mode: outer size w x h centred on the screen halves
   and kept inside the main window (main_w x main_h), never above or left of it. Pure. */
void frame_position(int half_width, int half_height, int main_width, int main_height, int w, int h,
                    int* x, int* y);
/* Keeps the keyboard in the wizard: remembers the control that has the focus and, when the
   wizard's window is active but no control has it (after a message box, the folder browser or
   a click on the background), gives it back to that control, else to the default button. Called
   by the message pumps after the messages they process. */
void keep_focus();
/* The wizard flags of the current data set (0 without one). */
uint32_t wizard_flags();
