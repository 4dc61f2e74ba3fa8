// frame/ owns the entry: start-up, main flow, options, extension module, relaunch, seams.
// Start-up and shut-down of the run state, the single-instance test, the system version and
// theming; the entry's main flow.
#pragma once
#include "base/run_state.h"

/* Returns 1 to go on, 0 when another instance of the same program was brought to the front. */
int startup(HINSTANCE instance);
/* Releases the run state; once per process, after release_archive. */
void shutdown();
/* Allows visual styles on window frames only, when the theme library offers it. */
void restrict_theming();
/* Sets the system version bit and the NT-line, NT-4 and newer-NT flags from GetVersionExA. */
void detect_system_version();
/* Windows version bit of a GetVersionExA answer (ok = the call succeeded). */
uint32_t version_bit(int ok, DWORD platform, DWORD major, DWORD minor);
/* Fills the seams through which the layers below reach the engine, the paths and the extension
   module (base/seams.h); startup() does it first. */
void connect_seams();
/* 1 when every buffer of the run state was allocated, else 0. */
int run_state_ready();
/* The entry's main flow; returns the exit code: 0, -1 (archive or window failed), -2 (a restart
   is needed) or the error state. */
int run_setup(HINSTANCE instance, const char* command_line, int show_command);
