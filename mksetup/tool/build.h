// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// The build: a checked Project -> setup program (stub + archive) and its data volumes.
// File contents are compressed in parallel and streamed through spill files beside the
// output, so memory stays bounded whatever the payload; the setup and its volumes are written
// under temporary names and renamed into place only when all of them are complete.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content_store.h"
#include "project.h"

namespace mkt {

struct BuildOptions {
  std::string output;  // the setup program to write
  std::string stub;    // the setup program's runtime
  // The uninstaller of this system, bundled when the project names none (empty: uninstall.exe
  // beside the stub).
  std::string uninstaller;
  unsigned jobs = 0;   // compression threads; 0 = all cores
  // Signing of the setup program (the project's [signing], or the command line's settings),
  // by the signer at signing_tool (a full path). The output is renamed into place only after
  // the signer succeeded.
  std::optional<SigningSettings> signing;
  std::string signing_tool;
  // Called with the running counters while contents are compressed (progress display).
  std::function<void(const Progress&)> on_progress;
};

struct BuildResult {
  uint64_t files = 0;         // records with stored contents
  uint64_t input_bytes = 0;   // their sizes
  uint64_t data_bytes = 0;    // the file data area
  uint64_t setup_bytes = 0;   // the setup program's size
  std::vector<std::string> volumes;  // further data volume files written
  std::vector<std::string> warnings;  // said to the author, the build went on
};

// Throws InputError (the input's fault: missing or unreadable source, too large, a stub that
// does not fit ...) or std::runtime_error (write failures). Nothing is left at the output path
// on failure.
BuildResult build_setup(const Project& project, const BuildOptions& options);

}  // namespace mkt
