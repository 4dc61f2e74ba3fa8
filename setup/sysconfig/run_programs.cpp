// Running marked files: not written yet, so no file is run or opened.
#include "sysconfig/run_programs.h"

void run_marked_files(int moment, int kind_filter, int pass) {}
