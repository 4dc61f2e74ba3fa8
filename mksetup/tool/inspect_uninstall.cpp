// The reader of `mksetup inspect-uninstall`.
#include "inspect_uninstall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "format/archive_format.h"
#include "format/bytes.h"

namespace mkt {

namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
  const uint8_t* p;
  size_t size, at = 0;
  bool ok = true;
  bool need(size_t n) {
    if (!ok || n > size - at) ok = false;
    return ok;
  }
  uint8_t u8() { return need(1) ? p[at++] : 0; }
  uint32_t u32() {
    if (!need(4)) return 0;
    at += 4;
    return fmt::get_u32(p + at - 4);
  }
  std::string str() {
    if (!need(2)) return "";
    size_t n = fmt::get_u16(p + at);
    at += 2;
    if (!need(n)) return "";
    at += n;
    return std::string(reinterpret_cast<const char*>(p + at - n), n);
  }
};

std::string root_name(uint32_t root) {
  switch (root) {
    case 0x80000000u: return "HKCR";
    case 0x80000001u: return "HKCU";
    case 0x80000002u: return "HKLM";
    case 0x80000003u: return "HKU";
    default: return "root " + std::to_string(root);
  }
}

std::string file_flag_text(uint8_t flags) {
  std::string s;
  auto add = [&](uint8_t bit, const char* name) {
    if (flags & bit) s += (s.empty() ? "" : ", ") + std::string(name);
  };
  add(fmt::UFE_SHARED, "shared");
  add(fmt::UFE_FONT, "font");
  add(fmt::UFE_REGISTERED, "component");
  add(fmt::UFE_NOT_IN_USE, "not in use");
  return s.empty() ? "" : "  (" + s + ")";
}

const char* record_name(uint16_t id) {
  switch (id) {
    case fmt::UB_FILES: return "file";
    case fmt::UB_SHORTCUTS: return "shortcut";
    case fmt::UB_REGISTRY_KEYS: return "key";
    case fmt::UB_TEXTS: return "text";
    case fmt::UB_SETTINGS: return "settings";
    default: return "record";
  }
}

// The entries of one record as lines; false when they do not fill its body exactly.
bool record_lines(uint16_t id, const uint8_t* body, size_t size, std::vector<std::string>& lines) {
  Reader r{body, size};
  if (id == fmt::UB_TEXTS) {
    if (!r.need(2)) return false;
    uint32_t count = fmt::get_u16(body);
    r.at = 2;
    for (uint32_t i = 0; i < count; i++) {
      const void* end = r.at < size ? std::memchr(body + r.at, 0, size - r.at) : nullptr;
      if (!end) return false;
      size_t n = static_cast<const uint8_t*>(end) - (body + r.at);
      lines.push_back(std::to_string(i) + " \"" + std::string(reinterpret_cast<const char*>(body + r.at), n) + "\"");
      r.at += n + 1;
    }
    return true;
  }
  if (id == fmt::UB_SETTINGS) {
    std::string s;
    while (r.at + 4 <= size) s += (s.empty() ? "" : " ") + std::to_string(r.u32());
    lines.push_back(s);
    return r.at == size;
  }
  if (id != fmt::UB_FILES && id != fmt::UB_SHORTCUTS && id != fmt::UB_REGISTRY_KEYS) {
    lines.push_back(std::to_string(size) + " bytes, id 0x" + [&] {
      char b[8];
      std::snprintf(b, sizeof b, "%04X", id);
      return std::string(b);
    }());
    return true;
  }
  uint32_t count = r.u32();
  for (uint32_t i = 0; r.ok && i < count; i++) {
    if (r.at >= size) return false;  // a count past its block
    if (id == fmt::UB_FILES) {
      std::string folder = r.str(), name = r.str();
      uint8_t flags = r.u8();
      lines.push_back(folder + (name.empty() ? "" : "\\" + name) + file_flag_text(flags));
    } else if (id == fmt::UB_SHORTCUTS) {
      uint8_t depth = r.u8();
      std::string folder = r.str(), actual = r.str(), name = r.str();
      lines.push_back(folder + "\\" + name + "  (depth " + std::to_string(depth) + ")" +
                      (actual.empty() ? "" : ", saved in " + actual));
    } else {
      uint32_t root = r.u32();
      std::string key = r.str();
      lines.push_back(root_name(root) + "\\" + key);
    }
  }
  return r.ok && r.at == size;
}

}  // namespace

uint64_t pe_image_end(const Bytes& f) {
  if (f.size() < 0x40 || f[0] != 'M' || f[1] != 'Z') return 0;
  uint64_t pe = fmt::get_u32(&f[0x3C]);
  if (pe + 24 + 96 > f.size() || std::memcmp(&f[pe], "PE\0\0", 4) != 0) return 0;
  uint32_t sections = fmt::get_u16(&f[pe + 6]), optional_size = fmt::get_u16(&f[pe + 20]);
  uint64_t optional = pe + 24;
  if (optional_size < 96 || fmt::get_u16(&f[optional]) != 0x10B) return 0;
  uint64_t table = optional + optional_size;
  if (table + uint64_t{sections} * 40 > f.size()) return 0;
  uint64_t end = fmt::get_u32(&f[optional + 60]);
  for (uint32_t i = 0; i < sections; i++) {
    uint64_t raw_size = fmt::get_u32(&f[table + i * 40 + 16]), raw_at = fmt::get_u32(&f[table + i * 40 + 20]);
    if (raw_size) end = std::max(end, raw_at + raw_size);
  }
  uint64_t certificate = optional + 96 + 4 * 8;
  if (fmt::get_u32(&f[optional + 92]) > 4 && certificate + 8 <= optional + optional_size) {
    uint64_t at = fmt::get_u32(&f[certificate]), length = fmt::get_u32(&f[certificate + 4]);
    if (at && length) end = std::max(end, at + length);
  }
  return end <= f.size() ? end : 0;
}

InstalledUninstallerInfo read_installed_uninstaller(const Bytes& f) {
  InstalledUninstallerInfo info;
  info.file_size = f.size();
  info.image_size = pe_image_end(f);
  if (!info.image_size) {
    info.problems.push_back("not a whole 32-bit Windows program");
    return info;
  }
  size_t at = info.image_size;
  bool ended = false;
  while (at < f.size()) {
    if (f.size() - at < fmt::kBlockHeadSize) {
      info.problems.push_back("cut short: a block head at " + std::to_string(at) + " is not whole");
      break;
    }
    uint16_t id = fmt::get_u16(&f[at]), flags = fmt::get_u16(&f[at + 2]);
    uint32_t size = fmt::get_u32(&f[at + 4]);
    if (id == fmt::BLK_END) {
      ended = true;
      if (!(flags & fmt::kEndHeadCarriesUninstallData)) info.problems.push_back("the end head lacks flag 2");
      if (at + fmt::kBlockHeadSize != f.size()) info.problems.push_back("bytes after the end head");
      break;
    }
    if (size > f.size() - at - fmt::kBlockHeadSize) {
      info.problems.push_back("cut short: block 0x" + std::to_string(id) + " at " + std::to_string(at) +
                              " runs past the end of the file");
      break;
    }
    if (id == fmt::UB_FILES) info.installations.emplace_back();
    if (info.installations.empty()) {
      info.problems.push_back("a record before the first file block");
      break;
    }
    UninstallRecordInfo r;
    r.id = id;
    if (!record_lines(id, &f[at + fmt::kBlockHeadSize], size, r.lines))
      info.problems.push_back(std::string("installation ") + std::to_string(info.installations.size()) + ": " +
                              record_name(id) + " entries do not fit their block");
    info.installations.back().push_back(r);
    at += fmt::kBlockHeadSize + size;
  }
  if (!ended && info.problems.empty()) info.problems.push_back("no end head");
  if (info.installations.empty() && info.problems.empty()) info.problems.push_back("no uninstall data");
  return info;
}

void print_installed_uninstaller(const InstalledUninstallerInfo& info, std::ostream& o) {
  o << "Program image: " << info.image_size << " bytes; uninstall data: " << info.file_size - info.image_size
    << " bytes, " << info.installations.size() << " installation(s)\n";
  for (size_t i = 0; i < info.installations.size(); i++) {
    o << "\nInstallation " << i + 1 << (i + 1 == info.installations.size() ? " (removed first)" : "") << "\n";
    for (const UninstallRecordInfo& r : info.installations[i])
      for (const std::string& line : r.lines) {
        std::string name = record_name(r.id);
        o << "  " << name << std::string(name.size() < 9 ? 9 - name.size() : 1, ' ') << line << "\n";
      }
  }
  for (const std::string& p : info.problems) o << "PROBLEM: " << p << "\n";
}

}  // namespace mkt
