// The program's entry point: limits the DLL search, hands the command line to the main flow and
// returns its code.
#include <windows.h>
#include "frame/startup.h"
#include "base/system_library.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show_command) {
  restrict_dll_search();  // first: no DLL may come from beside the program
  return run_setup(instance, command_line, show_command);
}
