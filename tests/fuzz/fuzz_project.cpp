// Fuzzes the project-file parser: any text must end in a project or a located ProjectError,
// in bounded time and depth. The base folder does not exist, so no file is read.
#include <cstdint>
#include <string>

#include "project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    mkt::parse_project(text, "/nonexistent-fuzz-folder/setup.toml");
  } catch (const mkt::ProjectError&) {
  } catch (const mkt::InputError&) {
  }
  return 0;
}
