// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// The command line of mksetup: building a setup from a project file, and `inspect`.
// Exit codes: 0 success, 1 bad input (project, sources, setup file), 2 usage.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace mkt {

constexpr int kExitOk = 0, kExitInput = 1, kExitUsage = 2;

// Runs mksetup with its arguments (without the program name). `self` is the path of the
// program itself (for the default stub beside it).
int run_cli(const std::vector<std::string>& args, const std::string& self, std::ostream& out,
            std::ostream& err);

// The folder of the running program.
std::string program_folder(const std::string& argv0);

}  // namespace mkt
