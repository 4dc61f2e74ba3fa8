// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// The restart of Windows that the setup program and the uninstaller offer.
#pragma once

/* Restarts Windows; on the NT line (g_run.nt_line) only when the shutdown privilege could be
   enabled. */
void restart_windows();
