// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// The progress line of a long build on a terminal: files done, bytes read, rate. It rewrites
// one line of the error stream; off when that stream is no terminal or with --quiet.
#pragma once
#include <chrono>
#include <cstdio>

#include "content_store.h"

namespace mkt {

class ProgressLine {
 public:
  ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}
  ~ProgressLine() { finish(); }
  void update(const Progress& p);
  void finish();  // ends the line once something was shown

 private:
  std::FILE* stream_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Whether the stream is a terminal.
bool is_terminal(std::FILE* stream);

}  // namespace mkt
