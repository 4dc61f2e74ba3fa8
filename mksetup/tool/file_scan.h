// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Expansion of a [[files]] entry into the files it names: one file, a folder walked (sorted,
// so builds are reproducible) or a glob pattern ("*", "?", "**"), minus the exclusions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "project.h"

namespace mkt {

struct ScannedFile {
  std::string path;         // absolute source path ("" for a folder record)
  std::string stored_name;  // backslash-separated, relative to the target folder
  uint64_t size = 0;
};

// Throws InputError when the source does not exist, a glob matches nothing, or a file is
// 4 GiB or larger. `where` names the entry in messages ("setup.toml:12:1").
std::vector<ScannedFile> scan_files(const FileEntry& entry, const std::string& source_root,
                                    const std::string& where);

// Glob matching on '/'-separated relative paths: '*' and '?' stay within one path segment,
// "**" matches any number of segments. Exposed for tests.
bool glob_match(const std::string& pattern, const std::string& path);

}  // namespace mkt
