// Placeholder until the main flow lands.
#include "frame/startup.h"
RunState g_run;
int run_setup(HINSTANCE, const char*, int) { return 0; }
