// The restart prompt: not written yet, so the answer is always exit (no restart now).
#include "wizard/restart_prompt.h"

int show_restart_prompt() { return 2; }
