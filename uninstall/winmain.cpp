// The uninstaller's entry point.
#include <windows.h>

#include "base/system_library.h"
#include "uninstall/main_flow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  restrict_dll_search();  // first: no DLL may come from beside the program
  return run_uninstaller(instance, GetCommandLineA());
}
