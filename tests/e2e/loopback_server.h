// A server on 127.0.0.1 for the download tests: a python3 program on a free port, run for at
// most two minutes in a process group of its own, stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct LoopbackServer {
  pid_t pid = -1;
  int port = -1;
  /* Runs python3 with arguments ("{port}" in one stands for the port), its output and errors in
     log_path. Returns true once the port accepts connections. */
  bool start(const std::vector<std::string>& arguments, const std::string& log_path);
  ~LoopbackServer();
};

}  // namespace e2e
