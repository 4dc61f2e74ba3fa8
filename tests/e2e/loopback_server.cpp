// The loopback server of the download tests.
#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace e2e {
namespace {

// Asks the kernel for an unused port, forks a child that becomes the server, then polls by
// connecting until something answers. The destructor later ends that child through the pid start()
// stored.
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  return a;
}

// Binding to port 0 makes the kernel choose a port, which getsockname reads back; -1 if either
// call fails.
int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  socklen_t n = sizeof a;
  int port = -1;
  if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &n) == 0) port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(port);
  bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

bool LoopbackServer::start(const std::vector<std::string>& arguments, const std::string& log_path) {
  port = free_port();
  if (port <= 0) return false;
  std::vector<std::string> command = {"timeout", "120", "python3"};
  for (const std::string& a : arguments) command.push_back(a == "{port}" ? std::to_string(port) : a);
  std::vector<char*> argv;
  // These pointers lead into command's strings, so command must not change before execvp.
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid = fork();
  if (pid == 0) {
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 2);
    dup2(log, 1);
    setpgid(0, 0);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // 100 tries with 50 ms pauses: about 5 seconds.
  for (int i = 0; i < 100; i++) {
    if (accepts(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

LoopbackServer::~LoopbackServer() {
  if (pid > 0) {
    // The negative pid signals the whole group, so python3 stops along with timeout.
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace e2e
