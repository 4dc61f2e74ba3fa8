// Relaunch from a temporary copy: not written yet, so the setup always goes on in this process.
#include "frame/relaunch.h"

int relaunch_from_copy(int show_command, int after_restart) { return 0; }
