// base/ owns what every layer uses: run state, files, texts, records, system, seams.
// Where the program takes DLLs from: the DLL search limited to the system folder at start, and
// system DLLs loaded at run time from the system folder, never by a bare name that a DLL beside
// the setup program (or in the current folder) could answer.
#pragma once
#include <windows.h>

/* Limits the DLL search of this process to the system folder: SetDefaultDllDirectories where
   the system has it, else SetDllDirectoryA("") (which takes the current folder out of the
   search), else nothing. Both are looked up at run time. The entry calls it before anything
   else is loaded. */
void restrict_dll_search();

/* LoadLibraryA of the system folder + "\\" + name. Returns the module, or 0 when the folder is
   unknown, the path would not fit in 260 characters or the DLL cannot be loaded. */
HMODULE load_system_library(const char* name);

/* The common-controls library, which the system does not protect by name: by its bare name when
   the search is limited to the system folder or the manifest redirects that name into the
   side-by-side store (so version 6 is used), else from the system folder. 0 when it cannot be
   loaded. It stays loaded for the rest of the process: its window classes live in it. */
HMODULE load_common_controls();

/* Loads a component at path (a full path) so that the DLLs it needs are found in its own folder
   and the system folder. Returns the module or 0. */
HMODULE load_component(const char* path);
