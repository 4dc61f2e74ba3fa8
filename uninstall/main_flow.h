// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// The course of a run of the uninstaller: read the uninstall data from its own file, check it
// whole, ask (unless silent), remove, show the result, and leave the deletion of its own file
// for after it has ended (unless /X).
#pragma once
#include <windows.h>

/* Returns the exit code (UninstallExit). */
int run_uninstaller(HINSTANCE instance, const char* command_line);
