// Helper programs started without a shell: posix_spawn on POSIX systems, CreateProcess with a
// command line quoted by the rules of the C run time on Windows. The input goes through a
// pipe, never through the command line, so it does not show in the process list.
#include "child_process.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

namespace mkt {

namespace {

// Matches whole names only: hidden "KEY" drops "KEY=1" but keeps "KEYS=1", because the byte after
// the name must be '='. Reading that byte stays in bounds, since the strncmp match proves the
// entry is at least as long as the name.
bool is_hidden(const char* entry, const std::vector<std::string>& hidden) {
  for (const std::string& name : hidden)
    if (!name.empty() && std::strncmp(entry, name.c_str(), name.size()) == 0 &&
        entry[name.size()] == '=')
      return true;
  return false;
}

}  // namespace

#ifdef _WIN32

namespace {

// One argument quoted so that the child's C run time reads it back unchanged.
std::string quote_argument(const std::string& a) {
  // An empty argument needs quotes too, or it would vanish from the command line. Backslashes
  // alone need none, as they are literal unless a quote follows.
  if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string q = "\"";
  // Backslashes are held back and counted until the next character shows whether they must be
  // doubled.
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      slashes++;
      continue;
    }
    // A run before a quote is doubled, plus one to escape the quote itself: a\"b comes out as
    // a\\\"b inside the quotes.
    if (c == '"') q.append(slashes * 2 + 1, '\\');
    else q.append(slashes, '\\');
    slashes = 0;
    q += c;
  }
  q.append(slashes * 2, '\\');
  q += '"';
  return q;
}

}  // namespace

ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input, const std::vector<std::string>& hidden_env) {
  ChildRun r;
  std::string line = quote_argument(program);
  for (const std::string& a : args) line += " " + quote_argument(a);
  std::string env;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* e = block; *e; e += std::strlen(e) + 1)
      if (!is_hidden(e, hidden_env)) env.append(e, std::strlen(e) + 1);
    FreeEnvironmentStringsA(block);
  }
  // The block is a row of NUL-terminated entries, and this extra NUL marks its end.
  env += '\0';
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  if (!CreatePipe(&in_read, &in_write, &sa, 0) || !CreatePipe(&out_read, &out_write, &sa, 0)) {
    r.output = "cannot make a pipe";
    return r;
  }
  // The parent's ends must not be inherited: a child holding the write end of its own input would
  // never see end of file.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = out_write;
  PROCESS_INFORMATION pi = {};
  std::string mutable_line = line;
  BOOL ok = CreateProcessA(program.c_str(), &mutable_line[0], nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, &env[0], nullptr, &si, &pi);
  // The child has its own copies now. While the parent kept out_write open, the read loop below
  // would never reach the end.
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!ok) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    r.output = "cannot start " + program;
    return r;
  }
  r.started = true;
  DWORD n = 0;
  if (!input.empty()) WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
  CloseHandle(in_write);
  char buf[4096];
  while (ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) r.output.append(buf, n);
  CloseHandle(out_read);
  // Waiting comes after the output is drained, because a child blocked on a full pipe would never
  // exit.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  r.exit_code = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return r;
}

#else

// On failure before the start, started is left unset and output carries the error message instead
// of the child's text.
ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                   const std::string& input, const std::vector<std::string>& hidden_env) {
  ChildRun r;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; e && *e; e++)
    if (!is_hidden(*e, hidden_env)) envp.push_back(*e);
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes on 0, 1 and
  // 2 lack the flag and survive.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    r.output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return r;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    r.output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
  pid_t pid = -1;
  // The result is an error number, not -1 with errno, hence strerror(rc) below. No PATH search
  // takes place.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    r.output = "cannot start " + program + ": " + std::strerror(rc);
    return r;
  }
  r.started = true;
  // A signer that ends without reading its input must not end this program with SIGPIPE.
  struct sigaction ignore = {}, previous = {};
  // Set after the spawn, since an ignored signal would stay ignored in the child. A write to a
  // closed pipe now fails with EPIPE, the loop ends, and output and exit code are still collected.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  for (size_t done = 0; done < input.size();) {
    ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Closing the write end gives the child end of file on its input.
  close(in_pipe[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  char buf[4096];
  for (;;) {
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.output.append(buf, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code and reports -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

#endif

}  // namespace mkt
