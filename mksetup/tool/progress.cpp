// The progress line: "files 120/20000  1.2 GiB of 3.4 GiB  85.1 MiB/s".
#include "progress.h"

#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace mkt {

namespace {

std::string amount(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int u = 0;
  while (bytes >= 1024 && u < 4) bytes /= 1024, u++;
  char b[32];
  std::snprintf(b, sizeof b, u ? "%.1f %s" : "%.0f %s", bytes, units[u]);
  return b;
}

}  // namespace

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void ProgressLine::update(const Progress& p) {
  if (!enabled_) return;
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  double done = static_cast<double>(p.bytes_done.load());
  std::string rate = secs > 0.05 ? amount(done / secs) + "/s" : "";
  std::fprintf(stream_, "\r  files %llu/%llu  %s of %s  %s\033[K",
               static_cast<unsigned long long>(p.files_done.load()),
               static_cast<unsigned long long>(p.files_total), amount(done).c_str(),
               amount(static_cast<double>(p.bytes_total)).c_str(), rate.c_str());
  std::fflush(stream_);
  shown_ = true;
}

void ProgressLine::finish() {
  if (shown_) std::fputc('\n', stream_);
  shown_ = false;
}

}  // namespace mkt
