// Fuzzes the reader of `mksetup inspect`: the input is a setup archive (marker, blocks, end
// head, file data) placed where the reader looks for it; it is read, every file verified and
// the result printed in both forms.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "format/archive_format.h"
#include "inspect.h"
#include "project.h"
#include "setup_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("setup.exe", 0);
  static const std::vector<uint8_t> stub(fmt::kMarkerFirstOffset, 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (pwrite(fd, stub.data(), stub.size(), 0) != static_cast<ssize_t>(stub.size())) return 0;
  if (size && pwrite(fd, data, size, static_cast<off_t>(stub.size())) != static_cast<ssize_t>(size))
    return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    mkt::SetupInfo info = mkt::read_setup(path);
    mkt::verify_files(info);
    std::ostringstream out;
    mkt::print_text(info, out);
    mkt::print_json(info, out);
  } catch (const mkt::InputError&) {
  }
  return 0;
}
