// Running the wizard: the page loop of the frame dialog.
#pragma once

/* Walks the pages until they end or the user leaves (leaving sets g_run.cancelled). */
void run_wizard();
