// engine/ owns the installation: checks, file loop, extraction, replacement, finishing.
// The install driver: preparation, the step-wise file loop, the one-call installation and the
// abort; the per-file result codes (engine/install_state.h).
#pragma once
#include <windows.h>
#include <stdint.h>

/* Prepares an installation of the current data set: required file, install folder and target
   scan (unless the directory page accepted them), removal of earlier installations, the
   download list, operation 3 of the extension module and the archive handle. Returns non-zero
   when the file loop may run, 0 otherwise (with the error state set, or 0 when the extension
   module declined). */
int prepare_installation();
/* Handles at most one download or one file. Returns 1 when it is to be called again, 0 when
   nothing is left, the installation failed (error state set) or the user cancelled. */
int install_next();
/* Preparation, the whole file loop with message pumping between the steps, and the finishing
   stage. The outcome is the error state. */
void run_installation();
/* Ends a running installation early (the user cancelled or gave up a disk request): closes the
   archive handle, tells the extension module, closes the internet handle and rolls the pending
   files back. */
void abort_installation();

/* Percentage after the record at position (-1 before the first) of count records:
   100 * (position + 1) / count in unsigned arithmetic without overflow; 0 for no records. Pure. */
uint32_t file_step_percentage(int32_t position, uint32_t count);
/* done * 100 / total in double precision, truncated toward zero; 0 when total is 0. Pure. */
uint32_t download_percentage(uint32_t done, uint32_t total);

/* Frees the per-file state of the last installation (its pending files are deleted). */
void release_installation();
