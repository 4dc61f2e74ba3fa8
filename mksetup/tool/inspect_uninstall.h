// `mksetup inspect-uninstall`: what an installed uninstaller carries after its program image:
// the uninstall data of each installation (files, shortcuts, registry keys, texts, settings),
// read with bounds checks; damage is reported, not guessed around.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mkt {

struct UninstallRecordInfo {
  uint16_t id = 0;
  std::vector<std::string> lines;  // one per entry, as shown
};

struct InstalledUninstallerInfo {
  uint64_t file_size = 0, image_size = 0;
  std::vector<std::vector<UninstallRecordInfo>> installations;
  std::vector<std::string> problems;
};

// The end of the PE image in the bytes (sections, or a signature after them); 0 when they do
// not hold a whole PE32 image.
uint64_t pe_image_end(const std::vector<uint8_t>& file);
// Reads the uninstall data of the file's bytes.
InstalledUninstallerInfo read_installed_uninstaller(const std::vector<uint8_t>& file);
void print_installed_uninstaller(const InstalledUninstallerInfo& info, std::ostream& out);

}  // namespace mkt
