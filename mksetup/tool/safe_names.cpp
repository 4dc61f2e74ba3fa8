// Stored names and registry keys are checked as the setup program will read them: names are
// appended to a folder, so a ".." component, a drive or a leading backslash takes the file
// elsewhere; a whole-key deletion removes everything below the key.
#include "safe_names.h"

#include <cctype>
#include <vector>

namespace mkt {

namespace {

std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> out;
  std::string part;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  out.push_back(part);
  return out;
}

}  // namespace

const char* path_escape_reason(const std::string& text) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() >= 2 && sep(text[0]) && sep(text[1])) return "is a UNC path";
  if (!text.empty() && sep(text[0])) return "is an absolute path";
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':')
    return "is an absolute path";
  for (const std::string& c : components(text)) {
    // Windows trims trailing dots and spaces of names, so a component of dots and spaces
    // with two dots or more (".. ", "...") may act as "..": all of them are refused.
    size_t end = c.find_last_not_of(". ");
    if (end == std::string::npos && c.find("..") != std::string::npos) return "has a '..' component";
  }
  return nullptr;
}

bool is_root_or_top_level_key(const std::string& key) {
  size_t named = 0;
  for (const std::string& c : components(key))
    if (!c.empty()) named++;
  return named <= 1;
}

bool find_excess_nesting(const std::string& text, int max_depth, int& line, int& column) {
  int depth = 0, ln = 1;
  size_t line_start = 0, i = 0, n = text.size();
  auto newline = [&](size_t at) {
    ln++;
    line_start = at + 1;
  };
  while (i < n) {
    char c = text[i];
    if (c == '\n') {
      newline(i);
      i++;
    } else if (c == '#') {
      while (i < n && text[i] != '\n') i++;
    } else if (c == '"' || c == '\'') {
      bool multi = text.compare(i, 3, std::string(3, c)) == 0;
      i += multi ? 3 : 1;
      while (i < n) {
        if (c == '"' && text[i] == '\\' && i + 1 < n) {
          if (text[i + 1] == '\n') newline(i + 1);
          i += 2;
          continue;
        }
        if (text[i] == '\n') {
          newline(i);
          if (!multi) break;  // an unterminated string: the parser reports it
        }
        if (text[i] == c && (!multi || text.compare(i, 3, std::string(3, c)) == 0)) {
          i += multi ? 3 : 1;
          // A multi-line string may end with up to two more quotes of its own.
          while (multi && i < n && text[i] == c) i++;
          break;
        }
        i++;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        line = ln;
        column = static_cast<int>(i - line_start) + 1;
        return true;
      }
      i++;
    } else if (c == ']' || c == '}') {
      if (depth > 0) depth--;
      i++;
    } else {
      i++;
    }
  }
  return false;
}

bool find_invalid_utf8(const std::string& text, int& line, int& column) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), line_start = 0;
  int ln = 1;
  for (size_t i = 0; i < n;) {
    unsigned c = p[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= n;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; ok && k < len; k++) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      line = ln;
      column = static_cast<int>(i - line_start) + 1;
      return true;
    }
    if (c == '\n') {
      ln++;
      line_start = i + 1;
    }
    i += len;
  }
  return false;
}

}  // namespace mkt
