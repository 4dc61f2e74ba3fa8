// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// Running the wizard: the page walk over the current data set's page sequence.
#pragma once
#include <windows.h>

/* Walks the pages until they end or the user leaves (leaving early sets g_run.cancelled). */
void run_wizard();
/* Shows one page with proc until it produces a navigation result, running installation steps
   between message batches while an installation runs. Returns the result (2 when the page
   cannot be created). */
int show_page(DLGPROC proc);
/* Sets the current page's title (bold unless it starts with a tag) and subtitle on the header
   band's controls 1046 and 1047. */
void show_band_titles();
/* Applies a page's navigation result to the walk (sequence index, installation before the
   end page, end of the wizard). Returns 1 to show the next page, 0 when the wizard ends. */
int apply_navigation(int result);
/* The page type at index of the current page sequence (255 past its end or without one). */
int page_sequence_at(int index);
/* Ends the current page as if Next had been pressed, so the walk continues at the first page
   of page_type in the sequence (the finishing stage of an installation goes to the end page).
   Does nothing when the sequence has no such page. */
void go_to_page_type(int page_type);
/* Fills the wizard's seams (base/seams.h): the message pump of long operations, the buttons
   disabled while a program runs, the end page after an installation. */
void connect_wizard_seams();
