// The list is a fixed table of path buffers guarded by a mutex for the build's threads; the
// signal handler only reads it and calls remove(), then ends the process with 130.
#include "temp_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace mkt {

namespace {

constexpr int kSlots = 256;
constexpr size_t kPathSize = 4096;
char g_paths[kSlots][kPathSize];
volatile std::sig_atomic_t g_used[kSlots];
std::mutex g_lock;

extern "C" void on_interrupt(int) {
  for (int i = 0; i < kSlots; i++)
    if (g_used[i]) std::remove(g_paths[i]);
  std::_Exit(130);
}

}  // namespace

void install_interrupt_cleanup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
}

void track_temp_file(const std::string& path) {
  if (path.size() >= kPathSize) return;
  std::lock_guard<std::mutex> g(g_lock);
  for (int i = 0; i < kSlots; i++)
    if (!g_used[i]) {
      std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
      g_used[i] = 1;
      return;
    }
}

void untrack_temp_file(const std::string& path) {
  std::lock_guard<std::mutex> g(g_lock);
  for (int i = 0; i < kSlots; i++)
    if (g_used[i] && path == g_paths[i]) {
      g_used[i] = 0;
      return;
    }
}

}  // namespace mkt
