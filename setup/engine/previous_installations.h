// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// Removal of what the other data sets of the same setup installed earlier.
#pragma once

/* Runs and deletes the registered uninstaller of every other data set that ships one. */
void remove_previous_installations();
