// UTF-8 to Windows-1252: code points below 0x80 and from 0xA0 to 0xFF are the same byte; the
// page's 0x80..0x9F range holds 27 further characters (euro sign, curly quotes, dashes ...).
#include "text_encoding.h"

namespace mkt {

namespace {

// Code points of the bytes 0x80..0x9F (0 = unused byte).
constexpr uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

bool utf8_to_ansi(const std::string& s, std::string& out, uint32_t* bad) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
    else n = 0, cp = 0;
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; k++) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      if (bad) *bad = 0xFFFD;
      return false;
    }
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    int byte = -1;
    for (int k = 0; k < 32; k++)
      if (kHigh[k] && kHigh[k] == cp) byte = 0x80 + k;
    if (byte < 0) {
      if (bad) *bad = cp;
      return false;
    }
    out += static_cast<char>(byte);
  }
  return true;
}

}  // namespace mkt
