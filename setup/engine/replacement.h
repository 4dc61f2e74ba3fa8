// Replacing files at the next start of Windows.
#pragma once

/* Schedules source to replace target at the next start of Windows, or to be deleted there when
   target is 0. Returns 1 on success, 0 otherwise. */
int replace_at_restart(const char* target, const char* source);
