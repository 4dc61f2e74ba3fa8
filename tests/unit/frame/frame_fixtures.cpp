// Helpers of the frame tests.
#include "frame_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string tools_path(const char* name) {
  // With TEST_TOOLS_DIR as /build/tools, recorder.dll becomes Z:\build\tools\recorder.dll.
  std::string path = std::string("Z:") + TEST_TOOLS_DIR + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// An empty file gives the same result as one that cannot be opened; file_exists tells the two
// apart.
std::vector<uint8_t> read_file_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// The bytes are taken without newline translation, so a carriage return in the file stays in the
// text.
std::string read_text_file(const std::string& path) {
  std::vector<uint8_t> bytes = read_file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A folder counts as existing too, because only the attributes are queried.
bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> temp_files(const char* pattern) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns the folder with a trailing backslash, so the pattern can follow directly.
  // The names returned do not include the folder.
  std::string search = std::string(folder) + pattern;
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(search.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

int run_child(const std::string& command_line, std::string* output) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  // The pipe was created with both ends inheritable. The child should get only the write end, so
  // the read end is taken out.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup_info = {};
  startup_info.cb = sizeof startup_info;
  startup_info.dwFlags = STARTF_USESTDHANDLES;
  startup_info.hStdOutput = write_end;
  startup_info.hStdError = write_end;
  startup_info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process;
  // CreateProcessA takes a non-const command line, hence the writable copy with its own
  // terminating zero.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back(0);
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup_info, &process);
  // The parent's write end must be closed before the reading below. ReadFile reports the end of
  // the pipe only when no write handle is left, so the loop would otherwise wait forever.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return -1;
  }
  // Wait for the child while answering messages it may send to this thread's windows.
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    // The queue is emptied completely, because the wait above wakes only for input that has
    // arrived since the queue was last checked. The 30 seconds start anew after each round of
    // messages.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  DWORD code = (DWORD)-1;
  GetExitCodeProcess(process.hProcess, &code);
  char buffer[512];
  DWORD got;
  if (output) output->clear();
  // ReadFile fails once the pipe is drained and its write end is closed, which ends the loop. The
  // pipe is drained even when the caller passes no output string.
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
    if (output) output->append(buffer, got);
  CloseHandle(read_end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)code;
}

void write_setup_file(const std::string& path, const mks::ArchiveWriter& writer) {
  // The stub is 4096 zero bytes, enough to put the archive at a nonzero offset but not a program
  // that can run.
  const mks::Bytes stub(4096, 0);
  mks::write_setup(path, stub, writer);
}
