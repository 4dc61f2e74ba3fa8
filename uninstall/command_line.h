// uninstall/ owns the uninstaller: uninstall data, removal, wizard, its own deletion.
// The uninstaller's command line. Pure.
#pragma once

struct UninstallOptions {
  int silent;     // /S: no wizard and no questions
  int keep_self;  // /X: silent, and the program file stays for the caller (a newer setup) to
                  // delete
};

/* Reads the options of a command line (the program name first, quoted or not). Options are
   "/S" and "/X" (also "-S", any letter case); anything else is passed over. */
UninstallOptions parse_uninstall_options(const char* command_line);
