// Start-up and shut-down of the run state, the single-instance test and theming.
#pragma once
#include "frame/run_state.h"

/* Returns 1 to go on, 0 when another instance of the same program was brought to the front. */
int startup(HINSTANCE instance);
/* Releases the run state; once per process, after release_archive. */
void shutdown();
/* Allows visual styles on window frames only, when the theme library offers it. */
void restrict_theming();
/* The entry's main flow; returns the exit code. */
int run_setup(HINSTANCE instance, const char* command_line, int show_command);
