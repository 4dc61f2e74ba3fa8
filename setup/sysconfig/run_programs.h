// Running and opening the files of the file list that are marked for a moment of the run, and
// starting programs (also the system programs of registration).
#pragma once
#include <windows.h>

/* moment 1 to 4; kind_filter 0 programs and documents, 1 programs only, 2 documents only;
   pass 1 the normal run, 0 the after-restart run. */
void run_marked_files(int moment, int kind_filter, int pass);
/* Starts path (quoted) with arguments (may be empty or 0) from the path's folder. Returns 1
   with the process handle in *process_out (the caller closes it), else 0. */
int start_process(const char* path, const char* arguments, HANDLE* process_out);
/* start_process; with wait, the wizard's buttons are disabled and window messages processed
   until the process has ended. Returns 1 when the process was started, else 0. */
int run_program(const char* path, const char* arguments, int wait);
