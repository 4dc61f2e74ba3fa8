// The program's entry point: limits the DLL search, hands the command line to the main flow and
// ends the process with its code. The program starts here rather than in the C runtime's
// start-up, which would also build an argument vector, set up thread-local storage, run
// constructors (the program has none: its records are plain data with constant initialisers)
// and install handlers the program has no use for. msvcrt.dll readies its heap and errno itself
// when it is loaded. Nor is imported data relocated at run time: the programs link with
// --disable-auto-import, so data taken from a DLL without its import declaration fails the link
// instead of leaving a relocation to run time.
#include <windows.h>
#include "frame/startup.h"
#include "base/system_library.h"

/* The linker asks for the run-time relocator whenever it links with the link-time pass, needed
   or not; with no run-time relocations (see above) it has nothing to do. */
extern "C" void _pei386_runtime_relocator(void) {}

/* The command line after the program name, as the C runtime would hand it to WinMain. */
static char* arguments_of(char* line) {
  if (*line == '"') {
    line++;
    while (*line && *line != '"') line++;
    if (*line == '"') line++;
  } else {
    while (*line && *line != ' ' && *line != '\t') line++;
  }
  while (*line == ' ' || *line == '\t') line++;
  return line;
}

extern "C" void setup_entry() {
  restrict_dll_search();  // before anything else: no DLL may come from beside the program
  STARTUPINFOA startup;
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  ExitProcess((UINT)run_setup(GetModuleHandleA(0), arguments_of(GetCommandLineA()), show));
}
