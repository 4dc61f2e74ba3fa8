// Source files of a [[files]] entry. Directory walks sort names byte-wise in every folder, so
// the same tree always gives the same list whatever the file system's order.
#include "file_scan.h"

#include "text_encoding.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace mkt {

namespace {

constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // sizes are 32-bit in the file record

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string backslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

bool segment_match(const char* p, const char* pe, const char* s, const char* se) {
  while (p < pe) {
    if (*p == '*') {
      for (const char* k = se; k >= s; k--)
        if (segment_match(p + 1, pe, k, se)) return true;
      return false;
    }
    if (s == se) return false;
    if (*p != '?' && *p != *s) return false;
    p++;
    s++;
  }
  return s == se;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    size_t slash = s.find('/', at);
    out.push_back(s.substr(at, slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return out;
}

bool match_parts(const std::vector<std::string>& p, size_t i, const std::vector<std::string>& s,
                 size_t j) {
  if (i == p.size()) return j == s.size();
  if (p[i] == "**") {
    for (size_t k = j; k <= s.size(); k++)
      if (match_parts(p, i + 1, s, k)) return true;
    return false;
  }
  if (j == s.size()) return false;
  const std::string& a = p[i];
  const std::string& b = s[j];
  return segment_match(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()) &&
         match_parts(p, i + 1, s, j + 1);
}

// Regular files under dir (relative '/'-paths), sorted in every folder.
void walk(const fs::path& dir, const std::string& rel, bool recursive,
          std::vector<std::string>& out) {
  std::vector<std::pair<std::string, bool>> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    bool is_dir = it->is_directory(e2);
    bool is_file = it->is_regular_file(e2);
    if (is_dir || is_file) entries.emplace_back(it->path().filename().string(), is_dir);
  }
  if (ec) throw InputError("cannot read the folder " + dir.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end());
  for (const auto& e : entries) {
    std::string r = rel.empty() ? e.first : rel + "/" + e.first;
    if (e.second) {
      if (recursive) walk(dir / e.first, r, recursive, out);
    } else {
      out.push_back(r);
    }
  }
}

bool excluded(const std::vector<std::string>& patterns, const std::string& rel) {
  std::string name = rel.substr(rel.find_last_of('/') + 1);
  for (const std::string& p : patterns) {
    std::string q = slashes(p);
    if (glob_match(q, rel)) return true;
    if (q.find('/') == std::string::npos && glob_match(q, name)) return true;
  }
  return false;
}

}  // namespace

bool glob_match(const std::string& pattern, const std::string& path) {
  return match_parts(split(pattern), 0, split(path), 0);
}

std::vector<ScannedFile> scan_files(const FileEntry& entry, const std::string& source_root,
                                    const std::string& where) {
  std::vector<ScannedFile> out;
  auto stored = [&](const std::string& rel) {
    std::string s = backslashes(rel);
    return entry.target.empty() ? s : entry.target + "\\" + s;
  };
  if (entry.folder_record) {
    ScannedFile f;
    f.stored_name = entry.target.empty() ? entry.name : entry.target + "\\" + entry.name;
    out.push_back(f);
    return out;
  }
  std::string src = slashes(entry.source);
  fs::path root(source_root);
  std::vector<std::pair<fs::path, std::string>> found;  // absolute path, relative name
  if (has_wildcard(src)) {
    std::vector<std::string> parts = split(src);
    size_t fixed = 0;
    while (fixed < parts.size() && !has_wildcard(parts[fixed])) fixed++;
    fs::path base = fs::path(src).is_absolute() ? fs::path("/") : root;
    std::string pattern;
    for (size_t i = 0; i < parts.size(); i++) {
      if (i < fixed) {
        if (!parts[i].empty()) base /= parts[i];
      } else {
        pattern += (pattern.empty() ? "" : "/") + parts[i];
      }
    }
    std::error_code ec;
    if (!fs::is_directory(base, ec))
      throw InputError(where + ": the folder of the pattern '" + entry.source +
                       "' does not exist: " + base.string());
    std::vector<std::string> all;
    bool deep = pattern.find('/') != std::string::npos || pattern.find("**") != std::string::npos;
    walk(base, "", deep || entry.recursive, all);
    for (const std::string& rel : all)
      if (glob_match(pattern, rel) && !excluded(entry.exclude, rel))
        found.emplace_back(base / rel, rel);
    if (found.empty())
      throw InputError(where + ": the pattern '" + entry.source + "' matches no file");
  } else {
    fs::path p = fs::path(src).is_absolute() ? fs::path(src) : root / src;
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<std::string> all;
      walk(p, "", entry.recursive, all);
      for (const std::string& rel : all)
        if (!excluded(entry.exclude, rel)) found.emplace_back(p / rel, rel);
    } else if (fs::is_regular_file(p, ec)) {
      found.emplace_back(p, entry.name.empty() ? p.filename().string() : entry.name);
    } else {
      throw InputError(where + ": source file not found: " + p.lexically_normal().string());
    }
  }
  if (!entry.name.empty() && found.size() != 1)
    throw InputError(where + ": 'name' needs a source that is one file");
  for (const auto& f : found) {
    ScannedFile s;
    s.path = f.first.lexically_normal().string();
    std::string name;
    if (!utf8_to_ansi(f.second, name))
      throw InputError(s.path + ": the file name cannot be written in the setup's texts "
                                "(code page 1252)");
    s.stored_name = stored(name);
    std::error_code ec;
    s.size = fs::file_size(f.first, ec);
    if (ec) throw InputError("cannot read the size of " + s.path + ": " + ec.message());
    if (s.size > kMaxFileSize)
      throw InputError(s.path + ": the file is " + std::to_string(s.size) +
                       " bytes; files of 4 GiB or more cannot be put into a setup (sizes are "
                       "32-bit)");
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace mkt
