// The uninstaller's English texts and their formatting.
#include "uninstall/texts.h"

#include "format/archive_format.h"
#include "uninstall/uninstall_data.h"

// Supplies each uninstaller text by number and puts the product name into it. kDefaults is indexed
// by the fmt::UT_* numbers, so its order must follow theirs.
static const char* const kDefaults[fmt::UT_COUNT] = {
    "",
    "%s Uninstall",
    "Remove %s",
    "The program and its files will be removed from your computer.",
    "Click Remove to remove %s from your computer. Files that you added to its folder stay "
    "there.",
    "Removing %s",
    "Please wait while %s is removed from your computer.",
    "Removal Complete",
    "%s was removed from your computer.",
    "%s was removed. Some of its files were in use: they are deleted when Windows restarts.",
    "&Restart Windows now",
    "The file %s is in use.\n\nClose the program that uses it and click Retry, or click Cancel "
    "to delete the file when Windows restarts.",
    "The uninstall data of this program is damaged. Nothing was removed.",
    "&Remove",
    "Cancel",
    "&Finish"};

const char* default_uninstaller_text(int n) {
  return n >= 0 && n < fmt::UT_COUNT ? kDefaults[n] : "";
}

const char* uninstaller_text(const uint8_t* texts, uint32_t size, int n) {
  // A negative n would become a huge index in the cast. uninstall_text also returns null for an
  // empty text, so an empty one falls back to the default.
  const char* own = n >= 0 ? uninstall_text(texts, size, (uint32_t)n) : 0;
  return own ? own : default_uninstaller_text(n);
}

void format_uninstaller_text(char* out, uint32_t out_size, const char* pattern, const char* arg) {
  uint32_t n = 0;
  for (const char* p = pattern; *p && n + 1 < out_size; p++) {
    // The inserted characters are not scanned again, so a "%s" inside arg stays as it is. "Remove
    // %s" with "Abc" and out_size 10 gives "Remove Ab".
    if (p[0] == '%' && p[1] == 's') {
      for (const char* a = arg; *a && n + 1 < out_size; a++) out[n++] = *a;
      p++;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = 0;
}
