// The relaunch copy: a copy of the setup program without its file data, started from the
// temporary folder at once (removable media) or at the next start of Windows.
#pragma once

/* Returns 1 when the copy was started (immediate) or scheduled (after_restart), 0 otherwise. */
int relaunch_from_copy(int show_command, int after_restart);
