// Loading system DLLs at run time, always from the system folder and never by bare name, so
// that a DLL of the same name beside the setup program (or in the current folder) is not used.
#pragma once
#include <windows.h>

/* LoadLibraryA of the system folder + "\\" + name. Returns the module, or 0 when the folder is
   unknown, the path would not fit in 260 characters or the DLL cannot be loaded. */
HMODULE load_system_library(const char* name);
