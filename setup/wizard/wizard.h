// Running the wizard: the page loop of the frame dialog.
#pragma once

/* Walks the pages until they end or the user leaves (leaving sets g_run.cancelled). */
void run_wizard();
/* Ends the current page as if Next had been pressed, so the walk continues at the first page
   of page_type in the sequence (the finishing stage of an installation goes to the end page). */
void go_to_page_type(int page_type);
