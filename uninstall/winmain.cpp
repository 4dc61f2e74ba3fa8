// The uninstaller's entry point. Like the setup program it starts here rather than in the C
// runtime's start-up (see setup/frame/winmain.cpp): only the run-time relocation of imported
// data is kept.
#include <windows.h>

#include "base/system_library.h"
#include "uninstall/main_flow.h"

extern "C" void _pei386_runtime_relocator(void);

extern "C" void uninstall_entry() {
  _pei386_runtime_relocator();
  restrict_dll_search();  // before anything else: no DLL may come from beside the program
  ExitProcess((UINT)run_uninstaller(GetModuleHandleA(0), GetCommandLineA()));
}
