// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// The version resource of a Windows program file (PE image), read portably: the fixed file
// version and the first translation's language. Used for the version block of file records
// that ask for version or language checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkt {

struct VersionInfo {
  uint32_t version_ms = 0, version_ls = 0;
  bool has_language = false;
  uint16_t language = 0, codepage = 0;
};

// From an image in memory; false when it is no PE image or carries no version resource.
bool parse_version_resource(const std::vector<uint8_t>& image, VersionInfo& out);
// From a file, reading only its headers and resource section.
bool read_version_resource(const std::string& path, VersionInfo& out);

}  // namespace mkt
