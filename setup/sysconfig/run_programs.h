// Running and opening the files of the file list that are marked for a moment of the run.
#pragma once

/* moment 1 to 4; kind_filter 0 programs and documents, 1 programs only, 2 documents only;
   pass 1 the normal run, 0 the after-restart run. */
void run_marked_files(int moment, int kind_filter, int pass);
