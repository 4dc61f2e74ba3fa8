// Replacement at the next start of Windows: not written yet, so nothing is scheduled.
#include "engine/replacement.h"

int replace_at_restart(const char* target, const char* source) { return 0; }
