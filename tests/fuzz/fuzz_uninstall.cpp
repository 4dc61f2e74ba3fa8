// Fuzzes the uninstaller's reading of its uninstall data, built natively: the input is the data
// after the program image. Data that passes the check is walked as the removal walks it (every
// installation, entry and record, the texts); the tool's inspect-uninstall reader gets the same
// bytes behind a minimal program image.
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/archive_format.h"
#include "inspect_uninstall.h"
#include "uninstall/texts.h"
#include "uninstall/uninstall_data.h"

namespace {

const char kFolder[] = "C:\\Program Files\\App";

void walk(const uint8_t* data, uint32_t size, uint32_t installations) {
  for (uint32_t i = 0; i < installations; i++) {
    UninstallInstallation in;
    if (!find_installation(data, size, i, &in)) __builtin_trap();  // the check counted it
    uint32_t offset = fmt::kUninstallCountSize;
    UninstallFileEntry f;
    for (uint32_t n = entry_count(in.files, in.files_size); n > 0; n--)
      if (!read_file_entry(in.files, in.files_size, &offset, kFolder, &f)) __builtin_trap();
    offset = fmt::kUninstallCountSize;
    UninstallShortcutEntry s;
    for (uint32_t n = entry_count(in.shortcuts, in.shortcuts_size); n > 0; n--)
      if (!read_shortcut_entry(in.shortcuts, in.shortcuts_size, &offset, &s)) __builtin_trap();
    uint32_t at = 0, body_size;
    uint16_t id;
    const uint8_t* body;
    while (next_uninstall_record(in.records, in.records_size, &at, &id, &body, &body_size)) {
      if (id != fmt::UB_REGISTRY_KEYS) continue;
      uint32_t key_offset = fmt::kUninstallCountSize;
      UninstallKeyEntry k;
      for (uint32_t n = entry_count(body, body_size); n > 0; n--)
        if (!read_key_entry(body, body_size, &key_offset, &k)) __builtin_trap();
    }
    for (int n = 0; n <= fmt::UT_COUNT; n++) {
      char out[64];
      format_uninstaller_text(out, sizeof out, uninstaller_text(in.texts, in.texts_size, n), "x");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFF) return 0;
  // Copied, so a read past the end is seen by the sanitizer.
  std::vector<uint8_t> bytes(data, data + size);
  uint32_t installations = 0;
  if (check_uninstall_data(bytes.data(), static_cast<uint32_t>(size), kFolder, &installations) == UD_OK)
    walk(bytes.data(), static_cast<uint32_t>(size), installations);
  program_image_end(bytes.data(), static_cast<uint32_t>(size));
  mkt::read_installed_uninstaller(bytes);
  return 0;
}
