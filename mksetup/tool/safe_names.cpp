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

}  // namespace mkt
