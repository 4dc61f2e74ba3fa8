// frame/ owns the entry: start-up, main flow, options, extension module, relaunch, seams.
// The one-letter options of the command line.
#pragma once
#include "base/run_options.h"

/* Reads the options of text (after the program name; none or empty: no options) into options,
   the launch-at-exit flag and, for option S, source_path (260 bytes). Pure: touches nothing else. */
void parse_options(const char* text, CommandOptions* options, uint32_t* launch_at_exit, char* source_path);
/* parse_options on the run state (main_flow.cpp, beside its caller). */
void parse_command_line(const char* text);
