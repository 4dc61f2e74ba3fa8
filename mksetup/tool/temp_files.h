// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Temporary files of a build (spill files, outputs under temporary names) that an interrupted
// build (Ctrl-C, SIGTERM) removes before it ends, so nothing half-written stays behind.
#pragma once
#include <string>

namespace mkt {

// Starts removing the tracked files on SIGINT and SIGTERM (once per process).
void install_interrupt_cleanup();
// Adds or removes a path of the list (at most 256 at a time; further ones are not tracked).
void track_temp_file(const std::string& path);
void untrack_temp_file(const std::string& path);

}  // namespace mkt
