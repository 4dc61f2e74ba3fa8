// The uninstaller's entry point. Like the setup program it starts here rather than in the C
// runtime's start-up (see setup/frame/winmain.cpp), and has no imported data to relocate at
// run time either.
#include <windows.h>

#include "base/system_library.h"
#include "uninstall/main_flow.h"

/* Asked for by the linker when it links with the link-time pass; nothing to do here. */
extern "C" void _pei386_runtime_relocator(void) {}

extern "C" void uninstall_entry() {
  restrict_dll_search();  // before anything else: no DLL may come from beside the program
  ExitProcess((UINT)run_uninstaller(GetModuleHandleA(0), GetCommandLineA()));
}
