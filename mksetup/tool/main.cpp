// mksetup: turns a project file into a setup program; `mksetup inspect` shows what one holds.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli.h"

#ifdef BZ_NO_STDIO
// The bzip2 library built without stdio (the Windows build) leaves internal errors to its user.
extern "C" void bz_internal_error(int code) {
  std::fprintf(stderr, "mksetup: bzip2 internal error %d\n", code);
  std::abort();
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return mkt::run_cli(args, argc > 0 ? argv[0] : "mksetup", std::cout, std::cerr);
}
