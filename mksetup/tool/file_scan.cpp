// Source files of a [[files]] entry. Directory walks sort names byte-wise in every folder, so
// the same tree always gives the same list whatever the file system's order.
#include "file_scan.h"

#include "text_encoding.h"

#include <algorithm>
#include <cstdint>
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

// Wildcard matching of a pattern of n tokens against a subject of m elements, where a star
// token matches any run of elements (also none) and any other token one element for which eq
// holds. Greedy, going back only to the last star: at most n * m calls of eq, so patterns of
// many stars cannot take exponential time.
template <typename IsStar, typename Eq>
bool wildcard_match(size_t n, size_t m, IsStar is_star, Eq eq) {
  size_t i = 0, j = 0, star = SIZE_MAX, mark = 0;
  while (j < m) {
    if (i < n && is_star(i)) {
      star = i++;
      mark = j;
    } else if (i < n && eq(i, j)) {
      i++;
      j++;
    } else if (star != SIZE_MAX) {
      i = star + 1;
      j = ++mark;
    } else {
      return false;
    }
  }
  while (i < n && is_star(i)) i++;
  return i == n;
}

// One path segment: '*' any run of characters, '?' one character.
bool segment_match(const std::string& p, const std::string& s) {
  return wildcard_match(
      p.size(), s.size(), [&](size_t i) { return p[i] == '*'; },
      [&](size_t i, size_t j) { return p[i] == '?' || p[i] == s[j]; });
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

// Links met in a walk: refused unless the entry follows them, and never followed into a folder
// that the walk is inside already (that would never end).
struct WalkGuard {
  bool follow_links = false;
  std::string where;                 // the entry, for messages
  std::vector<fs::path> open_folders;  // canonical paths of the folders being walked
};

// Regular files under dir (relative '/'-paths), sorted in every folder.
void walk(const fs::path& dir, const std::string& rel, bool recursive,
          std::vector<std::string>& out, WalkGuard& guard) {
  std::error_code ec;
  fs::path real = fs::canonical(dir, ec);
  if (ec) throw InputError(guard.where + ": cannot read the folder " + dir.string() + ": " + ec.message());
  for (const fs::path& open : guard.open_folders)
    if (open == real)
      throw InputError(guard.where + ": " + dir.string() +
                       " is a link back into a folder being walked (" + open.string() + ")");
  guard.open_folders.push_back(real);
  std::vector<std::pair<std::string, bool>> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_symlink(e2) && !guard.follow_links)
      throw InputError(guard.where + ": " + it->path().string() +
                       " is a symbolic link; links are not followed unless the entry sets "
                       "follow_links = true");
    bool is_dir = it->is_directory(e2);
    bool is_file = it->is_regular_file(e2);
    if (is_dir || is_file) entries.emplace_back(it->path().filename().string(), is_dir);
  }
  if (ec) throw InputError("cannot read the folder " + dir.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end());
  for (const auto& e : entries) {
    std::string r = rel.empty() ? e.first : rel + "/" + e.first;
    if (e.second) {
      if (recursive) walk(dir / e.first, r, recursive, out, guard);
    } else {
      out.push_back(r);
    }
  }
  guard.open_folders.pop_back();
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
  std::vector<std::string> p = split(pattern), s = split(path);
  return wildcard_match(
      p.size(), s.size(), [&](size_t i) { return p[i] == "**"; },
      [&](size_t i, size_t j) { return segment_match(p[i], s[j]); });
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
  WalkGuard guard;
  guard.follow_links = entry.follow_links;
  guard.where = where;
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
    walk(base, "", deep || entry.recursive, all, guard);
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
      walk(p, "", entry.recursive, all, guard);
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
