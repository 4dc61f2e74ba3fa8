// The program's entry point: hands the command line to the main flow and returns its code.
#include <windows.h>
#include "frame/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show_command) {
  return run_setup(instance, command_line, show_command);
}
