// Running a helper program (the code signer) by its full path, with its arguments handed over
// as a list (no shell ever parses them), a text fed to its standard input, chosen variables
// taken out of the environment it inherits, and its output collected for messages.
#pragma once
#include <string>
#include <vector>

namespace mkt {

struct ChildRun {
  bool started = false;  // false: the program could not be started (see output)
  int exit_code = -1;    // its exit code; -1 when it ended by a signal
  std::string output;    // standard output and error, in the order written
};

// Runs program (a full path) with args (without the program name). `input` is written to its
// standard input, which is then closed; the variables named in `hidden_env` are left out of
// its environment.
ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input, const std::vector<std::string>& hidden_env);

}  // namespace mkt
