// sysconfig/ owns changes to the system: registry, INI, shortcuts, patches, programs.
// Running and opening the files of the file list that are marked for a moment of the run, and
// starting programs (also the system programs of registration).
#pragma once
#include <windows.h>

#include <stdint.h>

// Moments, kinds and passes of run_marked_files.
enum RunMoment { MOMENT_AFTER_INSTALL = 1, MOMENT_END_PAGE = 2, MOMENT_EXIT = 3, MOMENT_LAUNCH_OPTION = 4 };
enum RunKind { RUN_ALL_KINDS = 0, RUN_PROGRAMS_ONLY = 1, RUN_DOCUMENTS_ONLY = 2 };
enum RunPass { RUN_PASS_AFTER_RESTART = 0, RUN_PASS_NORMAL = 1 };

/* Runs or opens, in file-list order, the records of the current data set marked for moment
   (1 to 4); kind_filter 0 programs and documents, 1 programs only, 2 documents only; pass 1
   the normal run, 0 the after-restart run. Nothing with a forced page type. Programs run from
   the install folder, which stays the current folder. Failures are passed over. */
void run_marked_files(int moment, int kind_filter, int pass);
/* 1 when a record with flags is run at moment in pass: moments 1 and 2 hold records deferred
   to after a restart back in the normal pass when one is pending and run only those in the
   after-restart pass; moment 3 and the programs of moment 4 wait while a restart is pending in
   the normal pass; documents of moment 4 always go on. Pure. */
int moment_allows(uint32_t flags, int moment, int pass, int restart_pending);
/* text with its first "%s" replaced by name and "%%" by "%", into dst (size bytes, cut and
   terminated; dst may be 0 to measure). Returns the full length. Pure. */
uint32_t format_question(char* dst, uint32_t size, const char* text, const char* name);
/* msiexec's arguments for package: /i, the package in double quotes, then a space and the
   arguments when there are any. Returns 1 when they fit in size bytes. Pure. */
int msi_arguments(char* dst, uint32_t size, const char* package, const char* arguments);
/* Starts path (quoted) with arguments (may be empty or 0) from the path's folder. Returns 1
   with the process handle in *process_out (the caller closes it), else 0. */
int start_process(const char* path, const char* arguments, HANDLE* process_out);
/* start_process; with wait, the wizard's buttons are disabled and window messages processed
   until the process has ended. Returns 1 when the process was started, else 0. */
int run_program(const char* path, const char* arguments, int wait);
