// The uninstaller's entry point.
#include <windows.h>

#include "uninstall/main_flow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return run_uninstaller(instance, GetCommandLineA());
}
