// The project file: TOML read with toml11 and checked key by key into a Project. Every fault
// (syntax, unknown key, wrong type, value out of range) is a ProjectError located at the line
// and column of the value concerned. docs/project-file.md documents every key handled here.
#include <toml.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include "format/bytes.h"
#include "layouts.h"
#include "project.h"
#include "safe_names.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace mkt {

// Builds the text shown for the fault. A line of 0 means the error has no position in the file, as
// when load_project cannot open it, and gives "file: message". Otherwise the result is
// "file:line:column: message", such as "a.toml:12:9: unknown key 'x' in [font]".
std::string ProjectError::located() const {
  if (line <= 0) return file + ": " + what();
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what();
}

const char* folder_code_name(uint32_t code) {
  // The position in this array is the folder code, in the same order as kFolderNames below, which
  // parses the names back to codes. Add or move a name in both lists together, and keep the bound
  // of 11 equal to the number of names, or the lookup reads past the array.
  static const char* const names[] = {"install_tree", "windows", "system",   "fonts",
                                      "install",      "desktop", "common_desktop", "temp",
                                      "custom",       "documents", "app_data"};
  return code < 11 ? names[code] : "?";
}

// Splits the text at the first colon into a method and an optional level. The result is built in a
// local and copied to out on success, so a refused text leaves the caller's value as it was.
// "deflate:6" gives Deflate at level 6; plain "bzip2" gives level 9.
bool parse_compression(const std::string& text, mks::Compression& out) {
  std::string m = text, lv;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    m = text.substr(0, colon);
    lv = text.substr(colon + 1);
  }
  mks::Compression c;
  if (m == "stored") {
    // Stored data has no level to choose, so "stored:3" is refused rather than having its number
    // ignored.
    if (!lv.empty()) return false;
    c.method = mks::Method::Stored;
    c.level = 0;
    out = c;
    return true;
  }
  if (m == "deflate") c.method = mks::Method::Deflate;
  else if (m == "bzip2") c.method = mks::Method::Bzip2;
  else return false;
  c.level = 9;
  if (!lv.empty()) {
    // A level is exactly one digit, so "deflate:10" and "deflate:x" both fail here.
    if (lv.size() != 1 || lv[0] < '0' || lv[0] > '9') return false;
    c.level = lv[0] - '0';
  }
  // Level 0 passes the digit test and is valid for deflate, but bzip2 block sizes start at 1, so
  // "bzip2:0" is refused.
  if (c.method == mks::Method::Bzip2 && c.level < 1) return false;
  out = c;
  return true;
}

// The inverse of parse_compression: the level is written out even when it is the default, so
// "deflate" read and written again becomes "deflate:9", which parses to the same value.
std::string compression_text(mks::Compression c) {
  switch (c.method) {
    case mks::Method::Stored: return "stored";
    case mks::Method::Deflate: return "deflate:" + std::to_string(c.level);
    case mks::Method::Bzip2: return "bzip2:" + std::to_string(c.level);
  }
  return "?";
}

namespace {

using Value = toml::value;

struct Context {
  std::string file;
  std::vector<std::string> lines;  // the project's text, for the columns of keys
  // Turns the position toml11 keeps with a value into a ProjectError. It never returns, which lets
  // callers use the value right after a failed check without an else branch.
  [[noreturn]] void fail(const Value& v, const std::string& msg) const {
    auto loc = v.location();
    throw ProjectError(file, static_cast<int>(loc.line()), static_cast<int>(loc.column()), msg);
  }
  // A fault of the key `key` whose value is v: located at the key when its line shows it
  // before the value (values carry locations, keys do not).
  [[noreturn]] void fail_key(const Value& v, const std::string& key, const std::string& msg) const {
    // Searches backwards from where the value starts, so the nearest earlier occurrence of the key
    // is chosen. For "width = 5" the value is at column 9, the search starts at index 8, and
    // "width" is found at index 0, reported as column 1. When the key cannot be found on that
    // line, the error falls back to the value's own position.
    auto loc = v.location();
    size_t line = loc.line();
    if (line >= 1 && line <= lines.size()) {
      const std::string& text = lines[line - 1];
      size_t limit = std::min<size_t>(text.size(), loc.column() > 0 ? loc.column() - 1 : text.size());
      size_t at = text.rfind(key, limit);
      if (at == std::string::npos) at = text.find(key);  // a [table] header: the key follows
      if (at != std::string::npos)
        throw ProjectError(file, static_cast<int>(line), static_cast<int>(at + 1), msg);
    }
    fail(v, msg);
  }
  // A text of the setup: the string value in the setup's single-byte code page.
  std::string ansi(const Value& v) const {
    // The converter hands back the first character it cannot express, and the message shows it as
    // a code point, for instance U+4E2D, because the console may not be able to print the
    // character itself. The error points at the value as a whole, not at the character inside it.
    std::string out;
    uint32_t bad = 0;
    if (!utf8_to_ansi(v.as_string().str, out, &bad)) {
      char cp[16];
      std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(bad));
      fail(v, std::string("the character ") + cp +
                  " cannot be written in the setup's texts (code page 1252)");
    }
    return out;
  }
};

// A table of the project whose keys are taken one by one; finish() reports the first key (by
// position in the file) that nobody took.
class Table {
 public:
  // The table keeps references to the context and the value, so both must outlive it. Checking the
  // type here means the other methods can call as_table() without testing again.
  Table(const Context& ctx, const Value& v, std::string name) : ctx_(ctx), v_(v), name_(name) {
    if (!v.is_table()) ctx.fail(v, "'" + name + "' must be a table");
  }
  // Marks the key as taken, which is what finish() later relies on. Every getter goes through
  // here, and asking for the same key twice is harmless, so callers look a key up again just to
  // get the value for an error position. The pointer belongs to the parsed document.
  const Value* find(const std::string& key) {
    const auto& t = v_.as_table();
    auto it = t.find(key);
    if (it == t.end()) return nullptr;
    used_.insert(key);
    return &it->second;
  }
  // Does not mark the key as taken. A key that is tested here and read nowhere else is still
  // reported by finish().
  bool has(const std::string& key) const { return v_.as_table().count(key) != 0; }
  // Call this after the last key has been asked for, since a key looked up later would be reported
  // as unknown. It is not done in a destructor because it throws. Skipping the call means misspelt
  // keys in that table go unnoticed.
  void finish() const {
    const Value* first = nullptr;
    std::string first_key;
    for (const auto& kv : v_.as_table()) {
      if (used_.count(kv.first)) continue;
      auto a = kv.second.location();
      // The table's iteration order need not be the order of the file, so the positions are
      // compared to find the earliest unknown key. This keeps the message the same from run to run
      // when several keys are wrong.
      if (!first || a.line() < first->location().line() ||
          (a.line() == first->location().line() && a.column() < first->location().column())) {
        first = &kv.second;
        first_key = kv.first;
      }
    }
    if (first) ctx_.fail_key(*first, first_key, "unknown key '" + first_key + "' in " + name_);
  }
  const Context& ctx() const { return ctx_; }
  const std::string& name() const { return name_; }
  const Value& value() const { return v_; }

  // Typed getters: leave `out` alone when the key is absent.
  // A text of the setup (converted to its code page).
  bool get(const std::string& key, std::string& out) {
    const Value* v = find(key);
    if (!v) return false;
    if (!v->is_string()) ctx_.fail(*v, "'" + key + "' must be a string");
    out = ctx_.ansi(*v);
    return true;
  }
  // A path of this machine (kept as written).
  bool get_path(const std::string& key, std::string& out) {
    const Value* v = find(key);
    if (!v) return false;
    if (!v->is_string()) ctx_.fail(*v, "'" + key + "' must be a string");
    out = v->as_string().str;
    return true;
  }
  bool get(const std::string& key, bool& out) {
    const Value* v = find(key);
    if (!v) return false;
    if (!v->is_boolean()) ctx_.fail(*v, "'" + key + "' must be true or false");
    out = v->as_boolean();
    return true;
  }
  // The range test is done on the 64-bit value before anything is narrowed, and out is written
  // after all checks have passed. The bounds lo and hi are both allowed.
  bool get_int(const std::string& key, int64_t lo, int64_t hi, int64_t& out) {
    const Value* v = find(key);
    if (!v) return false;
    if (!v->is_integer()) ctx_.fail(*v, "'" + key + "' must be an integer");
    int64_t n = v->as_integer();
    if (n < lo || n > hi)
      ctx_.fail(*v, "'" + key + "' must lie between " + std::to_string(lo) + " and " +
                        std::to_string(hi));
    out = n;
    return true;
  }
  template <typename T>
  bool get_num(const std::string& key, int64_t lo, int64_t hi, T& out) {
    // The caller must pass bounds that fit T, because the cast does no check of its own. With a
    // uint16_t and a range of 0 to 65535 a value of 70000 fails in get_int instead of wrapping to
    // 4464.
    int64_t n;
    if (!get_int(key, lo, hi, n)) return false;
    out = static_cast<T>(n);
    return true;
  }
  // A flag bit set or cleared by a boolean key.
  template <typename T>
  void flag(const std::string& key, T& word, T mask) {
    // An absent key leaves the bit as it was, so a default set earlier survives, while an explicit
    // false clears it. Other bits of the word are untouched.
    bool b;
    if (get(key, b)) word = b ? static_cast<T>(word | mask) : static_cast<T>(word & ~mask);
  }
  // One of several names (or, with allow_int, an integer in 0..max_int).
  int choice(const std::string& key, const std::vector<std::string>& names, int absent,
             bool allow_int = false, int max_int = 0) {
    // Returns the index of the name, so the order of the list given by the caller is the meaning
    // of the result. With allow_int an integer up to max_int is accepted even when no name exists
    // for it: 'moment' has five names but takes 0 to 7. The value for an absent key is returned
    // unchecked, so it may lie outside the list, such as -1.
    const Value* v = find(key);
    if (!v) return absent;
    if (allow_int && v->is_integer()) {
      int64_t n = v->as_integer();
      if (n < 0 || n > max_int)
        ctx_.fail(*v, "'" + key + "' must lie between 0 and " + std::to_string(max_int));
      return static_cast<int>(n);
    }
    std::string all;
    for (size_t i = 0; i < names.size(); i++) all += (i ? ", " : "") + names[i];
    if (!v->is_string()) ctx_.fail(*v, "'" + key + "' must be one of " + all);
    const std::string& s = v->as_string().str;
    for (size_t i = 0; i < names.size(); i++)
      if (names[i] == s) return static_cast<int>(i);
    ctx_.fail(*v, "'" + key + "' must be one of " + all + ", not '" + s + "'");
  }
  // Accepts three spellings of a colour. Integers are stored as they are, already in COLORREF
  // order, while "#RRGGBB" is converted. An integer of -1 becomes 0xFFFFFFFF, the same value that
  // "system" gives.
  bool get_color(const std::string& key, uint32_t& out) {
    const Value* v = find(key);
    if (!v) return false;
    if (v->is_integer()) {
      int64_t n = v->as_integer();
      if (n < -1 || n > 0xFFFFFFFFLL) ctx_.fail(*v, "'" + key + "' is not a colour");
      out = static_cast<uint32_t>(n);
      return true;
    }
    if (v->is_string()) {
      const std::string& s = v->as_string().str;
      if (s == "system") {
        out = 0xFFFFFFFF;
        return true;
      }
      // The length and digit checks come first so that std::stoul below sees exactly six hex
      // digits and cannot throw.
      if (s.size() == 7 && s[0] == '#' &&
          std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit((unsigned char)c); })) {
        uint32_t rgb = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
        // Swaps the red and blue bytes and keeps green in place: "#102030" is read as 0x102030 and
        // stored as 0x00302010.
        out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);  // COLORREF is BGR
        return true;
      }
    }
    ctx_.fail(*v, "'" + key + "' must be a colour: \"#RRGGBB\", \"system\" or an integer");
  }

 private:
  const Context& ctx_;
  const Value& v_;
  std::string name_;
  std::set<std::string> used_;
};

// A string or a list of strings: texts of the setup, or (paths) patterns of this machine.
std::vector<std::string> string_list(Table& t, const std::string& key, bool* present = nullptr,
                                     bool paths = false) {
  // An absent key and an empty list both return an empty vector; the present flag tells them
  // apart. A single string becomes a list of one, and a wrong element is reported at its own
  // position in the list.
  std::vector<std::string> out;
  const Value* v = t.find(key);
  if (present) *present = v != nullptr;
  if (!v) return out;
  // Calls as_string() without a check, so the element must be known to be a string first; both
  // uses below are guarded by is_string(). Paths stay as UTF-8 because they name files on this
  // machine, while other texts go to the setup's code page.
  auto one = [&](const Value& e) { return paths ? e.as_string().str : t.ctx().ansi(e); };
  if (v->is_string()) return {one(*v)};
  if (!v->is_array()) t.ctx().fail(*v, "'" + key + "' must be a string or a list of strings");
  for (const Value& e : v->as_array()) {
    if (!e.is_string()) t.ctx().fail(e, "'" + key + "' must hold strings");
    out.push_back(one(e));
  }
  return out;
}

std::string to_backslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// A decimal number of at most `max` at p (digits only, no sign or blanks), checked before it
// could wrap; p moves past the digits. False when there are none or the number is larger.
bool decimal(const char*& p, uint32_t max, uint32_t& out) {
  // With 64 bits and a maximum that fits 32, the product and sum cannot overflow before the
  // comparison. "65535" with a maximum of 65535 passes and "65536" stops at its last digit. On
  // failure p may already have moved, so a caller must give up and not try again from there.
  uint64_t v = 0;
  const char* start = p;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    if (v > max) return false;
  }
  out = static_cast<uint32_t>(v);
  return p != start;
}

// Days from 1601-01-01 to a date of the proleptic Gregorian calendar (month 1..12).
int64_t days_since_1601(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, which puts the leap day at the end of the year, so January and
  // February belong to the year before. For 1970-01-01 this makes y 1969, era 4, yoe 369, doy 306
  // and doe 135080; 4 * 146097 + 135080 - 584694 is 134774 days.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 584694;  // 584694: days from 0000-03-01 to 1601-01-01
}

// FILETIME (100 ns since 1601) of a TOML date-time (local ones count as UTC), computed from
// its fields: the system clock's nanoseconds cannot hold years far from 1970.
uint64_t filetime_of(const Context& ctx, const Value& v) {
  toml::local_date date;
  toml::local_time time;
  int64_t offset_minutes = 0;
  if (v.is_offset_datetime()) {
    const auto& o = v.as_offset_datetime();
    date = o.date;
    time = o.time;
    offset_minutes = o.offset.hour * 60 + o.offset.minute;
  } else if (v.is_local_datetime()) {
    date = v.as_local_datetime().date;
    time = v.as_local_datetime().time;
  } else {
    ctx.fail(v, "'file_times' must be true, false or a date-time");
  }
  if (date.year > 9999) ctx.fail(v, "'file_times' lies after the year 9999");
  // The library counts months from 0, hence the added 1. The offset is subtracted to reach UTC:
  // 12:00 at +02:00 becomes 10:00. One second after the start of 1601 gives 10000000 units.
  int64_t seconds = days_since_1601(date.year, date.month + 1, date.day) * 86400 +
                    time.hour * 3600 + time.minute * 60 + time.second - offset_minutes * 60;
  int64_t ft = seconds * 10000000 + time.millisecond * 10000 + time.microsecond * 10 +
               time.nanosecond / 100;
  // The sum is kept signed up to this point so that an early date shows as negative; cast first,
  // it would become a huge time in the future.
  if (ft < 0) ctx.fail(v, "'file_times' lies before 1601");
  return static_cast<uint64_t>(ft);
}

// The index of a name in this list and in the ones below is stored as the number in the setup, or
// turned into a bit or a page type. Their order is therefore part of the format: new names go at
// the end, and a name must not be moved.
const std::vector<std::string> kFolderNames = {
    "install_tree", "windows", "system", "fonts", "install", "desktop",
    "common_desktop", "temp", "custom", "documents", "app_data"};
const std::vector<std::string> kWindowsNames = {"95", "98", "me", "nt4", "2000", "xp", "newer"};
const std::vector<std::string> kShowNames = {"normal", "minimized", "maximized"};
const std::vector<std::string> kMoments = {"never", "after_install", "end_page", "exit",
                                           "launch_option"};
const std::vector<std::string> kRootIndexNames = {"HKCR", "HKCU", "HKLM", "HKU", "HKLM_OR_HKCU"};

// Page names by type; empty names are page types without a page.
const std::vector<std::string> kPageNames = {
    "welcome", "information", "licence", "directory", "confirmation", "progress", "end",
    "", "", "", "version", "", "", "language", "blank"};

// Leaves out alone both when the key is absent and when it is wrong, because parse_compression
// writes on success alone. The return value lets a caller tell "not given" from "given", which a
// file entry needs to fall back to the project's setting.
bool parse_compression_value(Table& t, const std::string& key, mks::Compression& out) {
  std::string s;
  if (!t.get(key, s)) return false;
  if (!parse_compression(s, out))
    t.ctx().fail(*t.find(key), "'" + key + "' must be \"stored\", \"deflate[:0-9]\" or "
                                           "\"bzip2[:1-9]\", not '" + s + "'");
  return true;
}

uint32_t root_handle(Table& t, const std::string& key) {
  static const std::vector<std::string> names = {"HKCR", "HKCU", "HKLM", "HKU"};
  int i = t.choice(key, names, 2);
  // The predefined registry roots are consecutive handles starting at 0x80000000 for HKCR, so the
  // index in the list is simply added. An absent key gives index 2, which is HKLM, 0x80000002.
  return 0x80000000u + static_cast<uint32_t>(i);
}

// A stored name or shortcut text that would lead out of its folder is refused at its value,
// unless the entry allows it (allow_outside_folder).
void check_inside(const Context& ctx, const Value& v, const std::string& key,
                  const std::string& text, bool allowed) {
  if (allowed) return;
  // path_escape_reason returns null for a text that stays inside, and otherwise a phrase that
  // completes the sentence of the message. The error is placed at v, so list elements can be
  // reported one by one.
  if (const char* why = path_escape_reason(text))
    ctx.fail(v, "'" + key + "' " + why + " (" + text +
                    "): it would be written outside its folder; set allow_outside_folder = true "
                    "if that is meant");
}

// Fills a shortcut from its table and closes the table itself with finish(). The names and menu
// folders are checked against leaving their folder; arguments are free text and are taken
// unchecked.
void parse_shortcut(Table& t, ShortcutEntry& s, bool allow_outside) {
  bool present;
  std::vector<std::string> folders = string_list(t, "menu_folders", &present);
  for (size_t i = 0; i < folders.size(); i++) {
    // A single string and a list give the same vector, so the value to blame is chosen here: the
    // element for a list, the whole value for a string.
    const Value& v = *t.find("menu_folders");
    const Value& at = v.is_array() ? v.as_array()[i] : v;
    // A menu folder text may start with a folder macro (#Start Menu#\Sub): the rest must
    // stay inside it.
    std::string rest = folders[i];
    if (!rest.empty() && rest[0] == '#') {
      size_t close = rest.find('#', 1);
      // Drops the macro and one separator after it for the check alone: "#Start Menu#\Sub" is
      // checked as "Sub" and "#Start Menu#\..\X" as "..\X". Without a closing '#' the whole text
      // is checked. The text that is stored keeps its macro.
      rest = close == std::string::npos ? rest : rest.substr(close + 1);
      if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest = rest.substr(1);
    }
    check_inside(t.ctx(), at, "menu_folders", rest, allow_outside);
    // Several folders are joined with semicolons into one text, so ["A", "B"] becomes "A;B".
    s.menu_folders += (i ? ";" : "") + folders[i];
  }
  t.get("menu_name", s.menu_name);
  if (t.find("menu_name")) check_inside(t.ctx(), *t.find("menu_name"), "menu_name", s.menu_name, allow_outside);
  t.get("menu_arguments", s.menu_arguments);
  if (t.get("menu_icon", s.menu_icon)) s.menu_icon = to_backslashes(s.menu_icon);
  t.get("desktop_name", s.desktop_name);
  if (t.find("desktop_name"))
    check_inside(t.ctx(), *t.find("desktop_name"), "desktop_name", s.desktop_name, allow_outside);
  t.get("desktop_arguments", s.desktop_arguments);
  if (t.get("desktop_icon", s.desktop_icon)) s.desktop_icon = to_backslashes(s.desktop_icon);
  t.get_num("icon_index", 0, 65535, s.icon_index);
  s.menu_show = static_cast<uint32_t>(t.choice("menu_show", kShowNames, 0));
  s.desktop_show = static_cast<uint32_t>(t.choice("desktop_show", kShowNames, 0));
  t.get("menu_all_users", s.menu_all_users);
  t.get("desktop_all_users", s.desktop_all_users);
  t.finish();
}

void parse_run(Table& t, RunEntry& r) {
  // Without a 'moment' the file runs after the install, number 1, and not "never", since having a
  // run table at all says that it should run.
  r.moment = static_cast<uint32_t>(t.choice("moment", kMoments, 1, true, 7));
  t.get("document", r.document);
  t.get("wait", r.wait);
  t.get("delete_after", r.delete_after);
  t.get("ask", r.ask);
  t.get("after_restart", r.after_restart);
  t.get("arguments", r.arguments);
  t.finish();
}

// Reads one files entry into a FileEntry without touching the disk: the source is neither opened
// nor expanded here. The index is used in messages, and the entry's own position is kept so that
// later stages can still point at it.
FileEntry parse_file(const Context& ctx, const Value& v, size_t index) {
  Table t(ctx, v, "files[" + std::to_string(index) + "]");
  FileEntry f;
  f.line = static_cast<int>(v.location().line());
  f.column = static_cast<int>(v.location().column());
  int kind = t.choice("kind", {"file", "folder"}, 0);
  f.folder_record = kind == 1;
  bool has_source = t.get_path("source", f.source);
  t.get("recursive", f.recursive);
  t.get("follow_links", f.follow_links);
  t.get("allow_outside_folder", f.allow_outside_folder);
  f.exclude = string_list(t, "exclude", nullptr, true);
  // Slashes are unified and trailing ones removed before the check and before joining, so
  // "lib/x64/" becomes "lib\x64" and a joined name gets one separator. A target of "/" alone ends
  // up empty.
  if (t.get("target", f.target)) {
    f.target = to_backslashes(f.target);
    while (!f.target.empty() && f.target.back() == '\\') f.target.pop_back();
    check_inside(ctx, *t.find("target"), "target", f.target, f.allow_outside_folder);
  }
  if (t.get("name", f.name)) {
    f.name = to_backslashes(f.name);
    // The name is judged as the path it will form together with the target, so target "lib" and
    // name "a.dll" are checked as "lib\a.dll".
    check_inside(ctx, *t.find("name"), "name", f.target.empty() ? f.name : f.target + "\\" + f.name,
                 f.allow_outside_folder);
  }
  // The two kinds exclude each other's needs: a folder record takes its path from 'name' and must
  // have no source, while a file must have one and may leave the name out.
  if (f.folder_record) {
    if (has_source) ctx.fail(*t.find("source"), "a folder record has no 'source'");
    if (f.name.empty()) ctx.fail(v, "a folder record needs a 'name'");
  } else if (!has_source) {
    ctx.fail(v, "files[" + std::to_string(index) + "] needs a 'source'");
  }
  f.folder_code = static_cast<uint32_t>(t.choice("folder", kFolderNames, 0, true, 10));
  if (t.get("custom_folder", f.custom_folder)) {
    // Giving 'custom_folder' alone is enough to select the custom folder code. has() is used to
    // see whether 'folder' was written, because after choice() an absent key and "install_tree"
    // both look like 0.
    if (!t.has("folder")) f.folder_code = fmt::FC_CUSTOM;
    else if (f.folder_code != fmt::FC_CUSTOM)
      ctx.fail(*t.find("custom_folder"), "'custom_folder' needs folder = \"custom\"");
  }
  if (const Value* w = t.find("windows")) {
    if (!w->is_array()) ctx.fail(*w, "'windows' must be a list of Windows versions");
    // The default of all versions is dropped as soon as the key is present, and the list then
    // builds the mask from nothing.
    f.windows = 0;
    for (const Value& e : w->as_array()) {
      auto it = e.is_string() ? std::find(kWindowsNames.begin(), kWindowsNames.end(),
                                          e.as_string().str)
                              : kWindowsNames.end();
      if (it == kWindowsNames.end())
        ctx.fail(e, "a Windows version is one of 95, 98, me, nt4, 2000, xp, newer");
      // Names and bits run in the same order, so the position in the list is the shift: "95" sets
      // WV_95 itself and "nt4", at index 3, the bit three places higher.
      f.windows |= fmt::WV_95 << (it - kWindowsNames.begin());
    }
  }
  t.get("check_version", f.check_version);
  t.get("check_language", f.check_language);
  std::string version;
  if (t.get("version", version)) {
    uint32_t a, b, c, d;
    const char* at = version.c_str();
    bool ok = decimal(at, 65535, a) && *at++ == '.' && decimal(at, 65535, b) && *at++ == '.' &&
              decimal(at, 65535, c) && *at++ == '.' && decimal(at, 65535, d) && *at == 0;
    if (!ok)
      ctx.fail(*t.find("version"), "'version' must be four numbers a.b.c.d of 0 to 65535");
    f.version = std::make_pair((a << 16) | b, (c << 16) | d);
  }
  uint32_t lang;
  if (t.get_num("language", 0, 65535, lang)) f.language = lang;
  // A date-time turns the stored time on and fixes it in one go. With true, fixed_time stays
  // empty, which tells the build to use the file's own time.
  if (const Value* ft = t.find("file_times")) {
    if (ft->is_boolean()) {
      f.file_times = ft->as_boolean();
    } else {
      f.file_times = true;
      f.fixed_time = filetime_of(ctx, *ft);
    }
  }
  t.flag("no_return", f.flags, fmt::FF_NO_RETURN);
  t.flag("from_setup_folder", f.flags, fmt::FF_FROM_SETUP_FOLDER);
  t.flag("only_if_missing", f.flags, fmt::FF_ONLY_IF_MISSING);
  t.flag("keep_on_uninstall", f.flags, fmt::FF_KEEP_ON_UNINSTALL);
  t.flag("beside_setup", f.flags, fmt::FF_BESIDE_SETUP);
  t.flag("shared", f.flags, fmt::FF_SHARED);
  t.flag("screen_saver", f.flags, fmt::FF_SCREEN_SAVER);
  t.flag("download", f.flags, fmt::FF_DOWNLOAD);
  t.flag("read_only", f.flags2, fmt::FF2_READ_ONLY);
  int reg = t.choice("register", {"no", "component", "registry_file", "type_library"}, 0);
  // The second and third registering kinds are refinements: they set a bit in flags2 in addition
  // to FF_REGISTER, so code that tests FF_REGISTER sees all three.
  if (reg) f.flags |= fmt::FF_REGISTER;
  if (reg == 2) f.flags2 |= fmt::FF2_REGISTRY_FILE;
  if (reg == 3) f.flags2 |= fmt::FF2_TYPE_LIBRARY;
  // Must stay in the order of the names given to choice() on the next statement. An absent key
  // takes index 0, replacing the file at restart.
  static const uint32_t in_use[] = {fmt::FF2_IN_USE_REPLACE_AT_RESTART, fmt::FF2_IN_USE_RENAME,
                                    fmt::FF2_IN_USE_REFUSE};
  f.flags2 |= in_use[t.choice("in_use", {"restart", "rename", "refuse"}, 0)];
  if (const Value* s = t.find("shortcut")) {
    Table st(ctx, *s, "files[" + std::to_string(index) + "].shortcut");
    ShortcutEntry sc;
    parse_shortcut(st, sc, f.allow_outside_folder);
    f.shortcut = sc;
  }
  if (const Value* r = t.find("run")) {
    Table rt(ctx, *r, "files[" + std::to_string(index) + "].run");
    RunEntry rs;
    parse_run(rt, rs);
    f.run = rs;
  }
  mks::Compression c;
  if (parse_compression_value(t, "compression", c)) f.compression = c;
  if (const Value* pb = t.find("patch_from")) {
    Table pt(ctx, *pb, "files[" + std::to_string(index) + "].patch_from");
    // Setting 0 here marks the entry as a patch, since -1 means it is none, and doubles as the
    // default when 'data_set' is left out.
    f.patch_base_data_set = 0;
    pt.get_num("data_set", 0, fmt::kMaxDataSets - 1, f.patch_base_data_set);
    if (!pt.get("name", f.patch_base)) ctx.fail(*pb, "'patch_from' needs the 'name' of the base file");
    f.patch_base = to_backslashes(f.patch_base);
    pt.finish();
    if (f.folder_record) ctx.fail(*pb, "a folder record cannot be a patch");
  }
  // Raw flags are added after the named keys and can set bits but not clear them: 'shared' = false
  // together with a raw value holding that bit leaves it set.
  uint32_t raw = 0;
  if (t.get_num("flags", 0, 0xFFFFFFFFLL, raw)) f.flags |= raw;
  raw = 0;
  if (t.get_num("flags2", 0, 0xFFFFFFFFLL, raw)) f.flags2 |= raw;
  t.finish();
  return f;
}

// Keys of a data set; they may stand at the top level (defaults of every data set) or in a
// [[data_set]] table.
const char* const kDataSetKeys[] = {
    "product", "name", "languages", "default_folder", "source", "pages", "texts", "files",
    "title", "space_ignores_existing", "folder_changeable", "write_folder_registry",
    "write_folder_ini", "shared_uninstaller", "uninstall_key", "launch_button", "run_check_box",
    "append_product_name", "uninstall_key_hklm", "run_before_end_page", "skip_end_page",
    "title_in_caption", "folder_registry", "folder_ini", "ini", "registry", "file_patches",
    "uninstall", "licence_file", "information_file", "version", "publisher", "url",
    "uninstaller_texts"};

// Names of the uninstaller's texts in 'uninstaller_texts', by number (fmt::UT_*); the product
// name (number 0) comes from 'product'.
const char* const kUninstallerTextNames[fmt::UT_COUNT] = {
    "", "caption", "ask_title", "ask_subtitle", "ask_text", "progress_title",
    "progress_subtitle", "done_title", "done_text", "restart_text", "restart_now", "in_use",
    "damaged", "remove_button", "cancel_button", "finish_button"};

// The value of a data-set key: the data set's own, else the top level's.
struct Layered {
  Table& own;
  Table* top;  // null when the data set is the top level itself
  const Value* find(const std::string& key) {
    // The data set's own value hides the top level's entirely; lists such as 'files' are not
    // joined. When the own value is found, the top level's key is not marked as taken, which is
    // why parse_value marks those keys itself at the end.
    if (const Value* v = own.find(key)) return v;
    return top ? top->find(key) : nullptr;
  }
};

// Adds texts to whatever the data set already holds, replacing those with the same group and
// number, so the order of calls decides which one wins. The key "2/3" is stored under group 2,
// number 3.
void parse_texts(const Context& ctx, const Value& v, DataSetEntry& d) {
  Table t(ctx, v, "texts");
  for (const auto& kv : v.as_table()) {
    uint32_t g = 0, n = 0;
    const char* at = kv.first.c_str();
    if (!decimal(at, fmt::kStringGroups - 1, g) || *at++ != '/' || !decimal(at, 65534, n) || *at)
      ctx.fail(kv.second, "a text key is \"group/number\" (group 0 to 13), not '" + kv.first + "'");
    if (!kv.second.is_string()) ctx.fail(kv.second, "text " + kv.first + " must be a string");
    t.find(kv.first);
    d.texts[{static_cast<int>(g), static_cast<int>(n)}] = ctx.ansi(kv.second);
  }
}

}  // namespace

bool valid_variable_name(const std::string& name) {
  // The casts to unsigned char are needed because the ctype functions are undefined for negative
  // values, which a char above 127 can be.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

namespace {

// Works on the text of the path alone: the file need not exist and links are not followed. With
// base "/work/app", "../img/a.bmp" becomes "/work/img/a.bmp"; an absolute path ignores the base.
std::string resolve(const std::string& base, const std::string& p) {
  fs::path path(p);
  if (path.is_absolute()) return path.lexically_normal().string();
  return (fs::path(base) / path).lexically_normal().string();
}

// Builds one data set from its own keys and the defaults behind them. It needs the project's title
// and base folder to be set already, and it also adds to the project's list of text files. The
// caller still has to call finish() on the tables, since other keys may be read from them.
DataSetEntry parse_data_set(const Context& ctx, Layered L, Project& p) {
  DataSetEntry d;
  auto str = [&](const char* key, std::string& out) {
    if (const Value* v = L.find(key)) {
      if (!v->is_string()) ctx.fail(*v, std::string("'") + key + "' must be a string");
      // The source is a folder on this machine and keeps its UTF-8 form; the other texts read this
      // way end up in the setup and are converted.
      out = std::strcmp(key, "source") == 0 ? v->as_string().str : ctx.ansi(*v);
    }
  };
  str("product", d.product_name);
  str("version", d.version);
  str("publisher", d.publisher);
  str("url", d.url);
  if (const Value* v = L.find("uninstaller_texts")) {
    Table t(ctx, *v, "uninstaller_texts");
    for (int n = 1; n < fmt::UT_COUNT; n++) {
      std::string text;
      if (t.get(kUninstallerTextNames[n], text)) d.uninstaller_texts[n] = text;
    }
    t.finish();
  }
  std::string name;
  str("name", name);
  // An empty name falls back to the product as well, so a name of "" cannot be used to blank the
  // display name.
  if (name.empty()) name = d.product_name;
  std::string langs;
  if (const Value* v = L.find("languages")) {
    if (!v->is_array()) ctx.fail(*v, "'languages' must be a list of language identifiers");
    for (const Value& e : v->as_array()) {
      if (!e.is_integer() || e.as_integer() < 1 || e.as_integer() > 0xFFFF)
        ctx.fail(e, "a language identifier is an integer such as 0x409");
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(e.as_integer()));
      langs += (langs.empty() ? "" : ",") + std::string(buf);
    }
    if (v->as_array().empty()) ctx.fail(*v, "'languages' must not be empty");
  }
  // The language list is put in front of the name as a tag: languages 0x409 and 0x407 with the
  // name "Demo" give "#Lang=0x409,0x407#Demo".
  d.display_name = langs.empty() ? name : "#Lang=" + langs + "#" + name;
  str("default_folder", d.default_folder);
  std::string source = ".";
  str("source", source);
  d.source_root = resolve(p.base_dir, source);
  std::string title = p.title;
  str("title", title);
  // Stored before the texts tables are read, so a text given there for the same group and number
  // replaces the title.
  d.texts[{fmt::GRP_GENERAL, 0}] = title;

  // True/false keys that set or clear a bit of the data set's flags or of its wizard flags.
  static const struct {
    const char* key;
    uint32_t mask;
    bool wizard;
  } kFlagKeys[] = {
      {"space_ignores_existing", fmt::DSF_SPACE_IGNORES_EXISTING, false},
      {"folder_changeable", fmt::DSF_FOLDER_CHANGEABLE, false},
      {"write_folder_registry", fmt::DSF_WRITE_FOLDER_REGISTRY, false},
      {"write_folder_ini", fmt::DSF_WRITE_FOLDER_INI, false},
      {"shared_uninstaller", fmt::DSF_SHARED_UNINSTALLER, false},
      {"uninstall_key", fmt::DSF_UNINSTALL_KEY, false},
      {"launch_button", fmt::DSF_LAUNCH_BUTTON, false},
      {"run_check_box", fmt::DSF_RUN_CHECK_BOX, false},
      {"append_product_name", fmt::DSF_APPEND_PRODUCT_NAME, false},
      {"uninstall_key_hklm", fmt::DSF_UNINSTALL_KEY_HKLM, false},
      {"run_before_end_page", fmt::WF_RUN_BEFORE_END_PAGE, true},
      {"skip_end_page", fmt::WF_SKIP_END_PAGE, true},
      {"title_in_caption", fmt::WF_TITLE_IN_CAPTION, true},
  };
  // Starts from the entry's defaults, where DSF_FOLDER_CHANGEABLE is already on, so that flag
  // needs an explicit false to go away. The wizard column selects which of the two words the mask
  // belongs to.
  for (const auto& f : kFlagKeys) {
    const Value* v = L.find(f.key);
    if (!v) continue;
    if (!v->is_boolean()) ctx.fail(*v, std::string("'") + f.key + "' must be true or false");
    if (f.wizard)
      d.wizard_flags = v->as_boolean() ? (d.wizard_flags | f.mask) : (d.wizard_flags & ~f.mask);
    else
      d.flags = static_cast<uint16_t>(v->as_boolean() ? (d.flags | f.mask) : (d.flags & ~f.mask));
  }

  if (const Value* v = L.find("folder_registry")) {
    Table t(ctx, *v, "folder_registry");
    d.folder_root = static_cast<uint32_t>(t.choice("root", kRootIndexNames, 2, true, 4));
    t.get("key", d.folder_key);
    t.get("value", d.folder_value);
    t.finish();
  }
  if (const Value* v = L.find("folder_ini")) {
    Table t(ctx, *v, "folder_ini");
    t.get("file", d.folder_ini_file);
    t.get("section", d.folder_ini_section);
    t.get("key", d.folder_ini_key);
    t.finish();
  }
  // The default sequence is welcome, directory, confirmation, progress and end. A 'pages' list
  // replaces it as a whole.
  d.pages = {0, 3, 4, 5, 6};
  if (const Value* v = L.find("pages")) {
    if (!v->is_array()) ctx.fail(*v, "'pages' must be a list of page names");
    d.pages.clear();
    for (const Value& e : v->as_array()) {
      int type = -1;
      if (e.is_integer() && e.as_integer() >= 0 && e.as_integer() <= 254) {
        type = static_cast<int>(e.as_integer());
      } else if (e.is_string()) {
        auto it = std::find(kPageNames.begin(), kPageNames.end(), e.as_string().str);
        // The empty entries of kPageNames keep the later page numbers in place; they must not
        // match, or an empty string would select page type 7. "version" gives 10.
        if (it != kPageNames.end() && !it->empty()) type = static_cast<int>(it - kPageNames.begin());
      }
      if (type < 0)
        ctx.fail(e, "a page is one of welcome, information, licence, directory, confirmation, "
                    "progress, end, version, language, blank (or a page type number)");
      d.pages.push_back(static_cast<uint8_t>(type));
    }
    if (d.pages.size() > fmt::kPageSequenceSize) ctx.fail(*v, "at most 16 pages");
  }
  // Texts are merged: the top level's, then the data set's own over them.
  if (L.top)
    if (const Value* v = L.top->find("texts")) parse_texts(ctx, *v, d);
  // Comes after the top level's texts so that the data set's own win on a shared key. When the
  // data set is the top level itself, L.top is null and the texts are read once, here.
  if (const Value* v = L.own.find("texts")) parse_texts(ctx, *v, d);
  // Long page texts from files: the licence (2/3) and the information page's text (1/2).
  auto text_file = [&](const char* key, int group, int number) {
    const Value* v = L.find(key);
    if (!v) return;
    if (!v->is_string()) ctx.fail(*v, std::string("'") + key + "' must be a string");
    // These files are found relative to the project file's folder, not to 'source'. Each is
    // recorded in text_files before it is opened.
    std::string file = resolve(p.base_dir, v->as_string().str);
    p.text_files.push_back(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) ctx.fail(*v, "cannot read " + file);
    std::ostringstream text;
    text << in.rdbuf();
    std::string t = text.str(), converted;
    // A zero byte is taken as a sign of a binary file or UTF-16 text, neither of which can be used
    // as a page text.
    if (t.find('\0') != std::string::npos) ctx.fail(*v, file + " is not a text file");
    if (utf8_to_ansi(t, converted)) t = converted;  // else taken as single-byte text already
    // A text written in the project wins over the one from the file, so this must run after the
    // texts tables have been merged. The file is still read and checked in that case.
    if (!d.texts.count({group, number})) d.texts[{group, number}] = t;
  };
  text_file("licence_file", 2, 3);
  text_file("information_file", 1, 4);
  // Shared loop for the lists of tables. It calls finish() after the callback, so a callback just
  // takes its keys and must not leave reading them for later. The index in the table's name counts
  // from 0, as in "registry[0]".
  auto tables = [&](const char* key, const std::function<void(Table&)>& each) {
    const Value* v = L.find(key);
    if (!v) return;
    if (!v->is_array()) ctx.fail(*v, std::string("'") + key + "' must be a list of tables ([[" + key + "]])");
    size_t i = 0;
    for (const Value& e : v->as_array()) {
      Table t(ctx, e, std::string(key) + "[" + std::to_string(i++) + "]");
      each(t);
      t.finish();
    }
  };
  tables("registry", [&](Table& t) {
    mks::RegistryEntryRecord r;
    r.root_index = static_cast<uint32_t>(t.choice("root", kRootIndexNames, 1, true, 255));
    if (!t.get("key", r.key)) ctx.fail(t.value(), "a registry entry needs a 'key'");
    t.get("name", r.name);
    bool text = t.get("data", r.data);
    int64_t number;
    // A number travels in the same text field as ordinary data, as decimal digits, and the flag
    // tells the two apart: number = 5 is stored as "5" with REF_NUMBER set.
    if (t.get_int("number", 0, 0xFFFFFFFFLL, number)) {
      if (text) ctx.fail(*t.find("number"), "a registry entry has 'data' or 'number', not both");
      r.data = std::to_string(number);
      r.flags |= fmt::REF_NUMBER;
    }
    t.flag("only_if_missing", r.flags, fmt::REF_ONLY_IF_MISSING);
    t.flag("delete", r.flags, fmt::REF_DELETE);
    // A deletion without a value name concerns the key itself. For a root or a key directly below
    // one that would take far more than the product's own data, so it stops the build. The test
    // comes after the flags are read because it depends on REF_DELETE.
    if ((r.flags & fmt::REF_DELETE) && r.name.empty() && is_root_or_top_level_key(r.key))
      ctx.fail(*t.find("key"), "a registry deletion of the key '" + r.key +
                                   "' would delete a whole root or one of its top-level keys");
    d.registry.push_back(r);
  });
  tables("ini", [&](Table& t) {
    mks::IniEntryRecord r;
    if (!t.get("file", r.file) || !t.get("section", r.section) || !t.get("key", r.key))
      ctx.fail(t.value(), "an INI entry needs 'file', 'section' and 'key'");
    r.file = to_backslashes(r.file);
    t.get("value", r.value);
    t.flag("only_if_empty", r.flags, fmt::IEF_ONLY_IF_EMPTY);
    d.ini.push_back(r);
  });
  tables("file_patches", [&](Table& t) {
    mks::FilePatchRecord r;
    if (!t.get("file", r.file)) ctx.fail(t.value(), "a file patch needs a 'file'");
    r.file = to_backslashes(r.file);
    t.get("text", r.text);
    t.get_num("position", -1, 0x7FFFFFFF, r.position);
    t.flag("append", r.flags, fmt::FPF_APPEND);
    t.flag("new_line", r.flags, fmt::FPF_NEW_LINE);
    std::string pattern;
    // The pattern is copied byte by byte after conversion to the setup's code page, so it matches
    // single-byte text in the file.
    if (t.get("pattern", pattern)) r.pattern.assign(pattern.begin(), pattern.end());
    d.file_patches.push_back(r);
  });
  if (const Value* v = L.find("uninstall")) {
    // The key has two forms: false switches the uninstall data off and true keeps the default,
    // while a table replaces the default with its own keys and settings.
    if (v->is_boolean()) {
      d.uninstall_off = !v->as_boolean();
    } else {
      Table t(ctx, *v, "uninstall");
      UninstallEntry u;
      if (const Value* k = t.find("remove_keys")) {
        if (!k->is_array()) ctx.fail(*k, "'remove_keys' must be a list of { root, key } tables");
        for (const Value& e : k->as_array()) {
          Table kt(ctx, e, "remove_keys");
          mks::UninstallKey key;
          key.root = root_handle(kt, "root");
          if (!kt.get("key", key.key)) ctx.fail(e, "a key to remove needs a 'key'");
          // Checked here like the registry deletions, since removing a key on uninstall is just as
          // final.
          if (is_root_or_top_level_key(key.key))
            ctx.fail(*kt.find("key"), "removing the key '" + key.key +
                                          "' would delete a whole root or one of its top-level keys");
          kt.finish();
          u.remove_keys.push_back(key);
        }
      }
      if (const Value* s = t.find("settings")) {
        if (!s->is_array() || s->as_array().size() != 3)
          ctx.fail(*s, "'settings' must be a list of three numbers");
        // All three numbers have to be given together; without 'settings' the entry keeps its 2,
        // 0, 0.
        for (size_t i = 0; i < 3; i++) {
          const Value& e = s->as_array()[i];
          if (!e.is_integer() || e.as_integer() < 0 || e.as_integer() > 0xFFFFFFFFLL)
            ctx.fail(e, "a setting is a number of 0 to 4294967295");
          u.settings[i] = static_cast<uint32_t>(e.as_integer());
        }
      }
      t.finish();
      d.uninstall = u;
    }
  }
  if (const Value* v = L.find("files")) {
    if (!v->is_array()) ctx.fail(*v, "'files' must be a list of tables ([[files]])");
    size_t i = 0;
    for (const Value& e : v->as_array()) d.files.push_back(parse_file(ctx, e, i++));
  }
  return d;
}

// A LOGFONTA from a [font]-like table: face, height, weight, italic, charset.
void parse_font(Table& t, uint8_t* font) {
  std::string face;
  if (t.get("face", face)) {
    // The field has to keep room for a closing zero, so a face as long as the field is refused as
    // well.
    if (face.size() >= fmt::kLogFontFaceSize)
      t.ctx().fail(*t.find("face"), "a font face has at most 31 characters");
    // Clears the whole field first, otherwise the tail of a longer earlier name would remain
    // behind a shorter new one.
    std::memset(font + fmt::LF_FACE_NAME, 0, fmt::kLogFontFaceSize);
    std::memcpy(font + fmt::LF_FACE_NAME, face.data(), face.size());
  }
  int32_t height;
  // The signed height is stored through its 32-bit pattern. In a LOGFONT a negative height asks
  // for the height of the characters and a positive one for that of the cell, so both signs must
  // be kept.
  if (t.get_num("height", -1000, 1000, height)) fmt::set_u32(font + fmt::LF_HEIGHT, static_cast<uint32_t>(height));
  uint32_t weight;
  if (t.get_num("weight", 0, 1000, weight)) fmt::set_u32(font + fmt::LF_WEIGHT, weight);
  uint8_t charset;
  if (t.get_num("charset", 0, 255, charset)) font[fmt::LF_CHARSET] = charset;
  bool italic;
  if (t.get("italic", italic)) font[fmt::LF_ITALIC] = italic ? 1 : 0;
  t.finish();
}

// A layout record back into its parts (fields and control records), to be rebuilt.
mks::PageLayout split_layout(const mks::Bytes& l) {
  mks::PageLayout out;
  auto u32 = [&](uint32_t at) { return fmt::get_u32(&l[at]); };
  out.flags = u32(fmt::PL_FLAGS);
  out.page_color = u32(fmt::PL_PAGE_COLOR);
  out.text_color = u32(fmt::PL_TEXT_COLOR);
  out.edit_color = u32(fmt::PL_EDIT_COLOR);
  out.side_width = static_cast<int32_t>(u32(fmt::PL_SIDE_WIDTH));
  out.side_color = u32(fmt::PL_SIDE_COLOR);
  out.side_picture = u32(fmt::PL_SIDE_PICTURE);
  out.band_height = static_cast<int32_t>(u32(fmt::PL_BAND_HEIGHT));
  out.band_color = u32(fmt::PL_BAND_COLOR);
  out.band_text_color = u32(fmt::PL_BAND_TEXT_COLOR);
  out.band_picture = u32(fmt::PL_BAND_PICTURE);
  auto controls = [&](uint32_t count_at, uint32_t offset_at, std::vector<mks::ControlRecord>& v) {
    uint32_t n = fmt::get_u16(&l[count_at]), at = u32(offset_at);
    // The count and offset come from the record itself, so each control is checked to end inside
    // the record before it is copied. Controls that would run past the end are left out.
    for (uint32_t i = 0; i < n && at + (i + 1) * fmt::kControlRecordSize <= l.size(); i++) {
      mks::ControlRecord c;
      std::memcpy(c.bytes.data(), &l[at + i * fmt::kControlRecordSize], fmt::kControlRecordSize);
      v.push_back(c);
    }
  };
  controls(fmt::PL_PAGE_CONTROL_COUNT, fmt::PL_PAGE_CONTROLS, out.page_controls);
  controls(fmt::PL_BAND_CONTROL_COUNT, fmt::PL_BAND_CONTROLS, out.band_controls);
  return out;
}

// One control of a [layout.PAGE] table: { kind, id, rect = [left, top, right, bottom], band,
// style, ex_style, flags }.
mks::ControlRecord parse_control(const Context& ctx, const Value& v, bool& band) {
  Table t(ctx, v, "controls");
  static const std::vector<std::string> kinds = {
      "label", "scrolling_text", "button", "default_button", "check_box", "radio",
      "first_radio", "edit", "progress", "group_box", "static"};
  // An absent kind gives -1, which no name yields, and is reported separately so that the message
  // says the key is needed. The index drives the switch below, so the names and the case numbers
  // must be changed together.
  int kind = t.choice("kind", kinds, -1);
  if (kind < 0) ctx.fail(v, "a control needs its 'kind'");
  uint16_t id = 0;
  t.get_num("id", 0, 65535, id);
  const Value* rv = t.find("rect");
  if (!rv || !rv->is_array() || rv->as_array().size() != 4)
    ctx.fail(rv ? *rv : v, "a control needs 'rect' = [left, top, right, bottom]");
  // Each edge is limited to 100000 pixels either way, so it fits the 32-bit cast and a width or
  // height computed from two edges, at most 200000, cannot overflow.
  int32_t r[4];
  for (int i = 0; i < 4; i++) {
    const Value& e = rv->as_array()[i];
    if (!e.is_integer() || e.as_integer() < -100000 || e.as_integer() > 100000)
      ctx.fail(e, "a rectangle holds four pixel positions");
    r[i] = static_cast<int32_t>(e.as_integer());
  }
  mks::Rect rect{r[0], r[1], r[2], r[3]};
  mks::ControlRecord c;
  switch (kind) {
    case 0: c = mks::label_text(id, rect); break;
    case 1: c = mks::scrolling_text(id, rect); break;
    case 2: c = mks::push_button(id, rect); break;
    case 3: c = mks::push_button(id, rect, true); break;
    case 4: c = mks::check_box(id, rect); break;
    case 5: c = mks::radio_button(id, rect); break;
    case 6: c = mks::radio_button(id, rect, true); break;
    case 7: c = mks::edit_field(id, rect); break;
    case 8: c = mks::progress_bar(id, rect); break;
    // Group boxes and static controls have no helper of their own and are built from a class and
    // window styles directly.
    case 9:
      c = mks::control_record(fmt::CC_GROUP_BOX, id,
                              mks::win::kChild | mks::win::kVisible | mks::win::kGroupBox, 0, 0, rect);
      break;
    default:
      c = mks::control_record(fmt::CC_STATIC, id, mks::win::kChild | mks::win::kVisible, 0, 0, rect);
  }
  uint32_t raw;
  // Raw values replace what the helper chose instead of being combined with it, so a given style
  // has to include the child and visible bits if it wants them.
  if (t.get_num("style", 0, 0xFFFFFFFFLL, raw)) fmt::set_u32(&c.bytes[fmt::CR_STYLE], raw);
  if (t.get_num("ex_style", 0, 0xFFFFFFFFLL, raw)) fmt::set_u32(&c.bytes[fmt::CR_EX_STYLE], raw);
  if (t.get_num("flags", 0, 0xFFFFFFFFLL, raw)) fmt::set_u32(&c.bytes[fmt::CR_FLAGS], raw);
  // The getter leaves its target alone when the key is absent, so the control belongs to the page
  // unless the project says otherwise.
  band = false;
  t.get("band", band);
  t.finish();
  return c;
}

// The look of page layouts: colours, side panel and header band written over the fields of
// the layout record, and controls added to (or, with replace_controls, put in place of) its
// page or band controls.
void parse_layout_fields(Table& t, mks::Bytes& layout) {
  struct Field {
    const char* key;
    uint32_t offset;
    bool colour;
  };
  static const Field fields[] = {
      {"flags", fmt::PL_FLAGS, false},          {"page_color", fmt::PL_PAGE_COLOR, true},
      {"text_color", fmt::PL_TEXT_COLOR, true}, {"edit_color", fmt::PL_EDIT_COLOR, true},
      {"side_width", fmt::PL_SIDE_WIDTH, false}, {"side_color", fmt::PL_SIDE_COLOR, true},
      {"side_picture", fmt::PL_SIDE_PICTURE, false}, {"band_height", fmt::PL_BAND_HEIGHT, false},
      {"band_color", fmt::PL_BAND_COLOR, true}, {"band_text_color", fmt::PL_BAND_TEXT_COLOR, true},
      {"band_picture", fmt::PL_BAND_PICTURE, false}};
  // The plain fields are written straight into the record first, because split_layout below reads
  // them back from there; done afterwards, they would be written to a record that may have been
  // laid out anew.
  for (const Field& f : fields) {
    uint32_t v;
    bool given = f.colour ? t.get_color(f.key, v) : t.get_num(f.key, 0, 0xFFFFFFFFLL, v);
    if (given) fmt::set_u32(&layout[f.offset], v);
  }
  bool replace = false;
  t.get("replace_controls", replace);
  const Value* cv = t.find("controls");
  // Without changes to the controls the record keeps its size and its existing controls, and
  // nothing is rebuilt.
  if (!cv && !replace) return;
  mks::PageLayout parts = split_layout(layout);
  // replace_controls without any 'controls' is allowed and leaves the page with none.
  if (replace) {
    parts.page_controls.clear();
    parts.band_controls.clear();
  }
  if (cv) {
    if (!cv->is_array()) t.ctx().fail(*cv, "'controls' must be a list of control tables");
    for (const Value& e : cv->as_array()) {
      bool band;
      mks::ControlRecord c = parse_control(t.ctx(), e, band);
      (band ? parts.band_controls : parts.page_controls).push_back(c);
    }
  }
  layout = mks::build_page_layout(parts);
}

// Turns the parsed document into a Project. The order matters: the title comes before the data
// sets that inherit it, the default layouts before the tables that change them, the data sets
// before the forced page that refers to them, and the check for unknown keys last.
Project parse_value(const Value& root, const std::string& path, const std::string& text) {
  Context ctx{path, {}};
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) ctx.lines.push_back(l);
  Project p;
  p.path = path;
  p.base_dir = fs::absolute(fs::path(path)).parent_path().lexically_normal().string();
  p.header.font = mks::default_font();
  Table top(ctx, root, "the project");

  top.get("title", p.title);
  // A title written as an empty string is respected; the fallback is for a missing key. With
  // product "Demo" it is "Demo Setup". A product that is not a string is passed over here, because
  // the check with its message is in parse_data_set.
  if (p.title.empty() && !top.has("title")) {
    std::string product;
    if (const Value* v = top.find("product"); v && v->is_string()) product = ctx.ansi(*v);
    p.title = product.empty() ? "Setup" : product + " Setup";
  }
  mks::SetupHeader& h = p.header;
  top.flag("silent", h.flags, fmt::HF_SILENT);
  top.flag("restart_prompt_when_silent", h.flags, fmt::HF_RESTART_PROMPT_SILENT);
  top.flag("remove_previous", h.flags, fmt::HF_REMOVE_PREVIOUS);
  top.get("required_file", h.required_file);
  top.get("download_base", h.download_base);
  top.get("title_text", p.title_text);
  if (top.get_path("download_folder", p.download_folder)) p.download_folder = resolve(p.base_dir, p.download_folder);
  // The default wizard look (header band, button bar, every page's controls), with a version
  // button for each data set; [wizard] may change its frame and bar afterwards.
  {
    // The layouts need the number of data sets before the data sets are parsed, so the list is
    // peeked at directly. The count is capped at 16 here; a longer list is refused when the tables
    // are read.
    int sets = 1;
    if (top.has("data_set") && root.as_table().at("data_set").is_array())
      sets = static_cast<int>(std::min<size_t>(16, root.as_table().at("data_set").as_array().size()));
    bool layouts = true;
    // Looks at the raw value to learn early whether layouts are wanted. A value of the wrong type
    // is ignored at this point and reported when the [wizard] table is read below.
    if (const Value* w = root.as_table().count("wizard") ? &root.as_table().at("wizard") : nullptr)
      if (w->is_table() && w->as_table().count("layouts") && w->as_table().at("layouts").is_boolean())
        layouts = w->as_table().at("layouts").as_boolean();
    if (layouts) mks::apply_default_layouts(h, sets);
    p.default_pictures = layouts && !top.has("pictures");
  }
  top.get_num("marker_offset", 1020, 199994, p.marker_offset);
  if (const Value* v = top.find("check_bytes")) {
    if (!v->is_array() || v->as_array().size() != fmt::kHeaderCheckBytes)
      ctx.fail(*v, "'check_bytes' must be a list of 10 bytes");
    for (size_t i = 0; i < fmt::kHeaderCheckBytes; i++) {
      const Value& e = v->as_array()[i];
      if (!e.is_integer() || e.as_integer() < 0 || e.as_integer() > 255)
        ctx.fail(e, "a check byte is an integer 0 to 255");
      h.check_bytes[i] = static_cast<uint8_t>(e.as_integer());
    }
  }
  if (const Value* v = top.find("compression")) {
    // The short form sets both compressions alike. The table form sets each one separately, and
    // the one left out stays at deflate level 9.
    if (v->is_string()) {
      std::string s = v->as_string().str;
      if (!parse_compression(s, p.file_compression))
        ctx.fail(*v, "'compression' must be \"stored\", \"deflate[:0-9]\" or \"bzip2[:1-9]\"");
      p.block_compression = p.file_compression;
    } else {
      Table t(ctx, *v, "compression");
      parse_compression_value(t, "blocks", p.block_compression);
      parse_compression_value(t, "files", p.file_compression);
      t.finish();
    }
  }
  if (const Value* v = top.find("window")) {
    Table t(ctx, *v, "[window]");
    t.flag("background", h.flags, fmt::HF_BACKGROUND);
    t.flag("gradient", h.flags, fmt::HF_GRADIENT);
    t.flag("maximized", h.flags, fmt::HF_MAXIMIZED);
    t.flag("overlapped", h.flags, fmt::HF_OVERLAPPED);
    t.flag("stretch", h.flags, fmt::HF_STRETCH);
    t.flag("tile", h.flags, fmt::HF_TILE);
    int ha = t.choice("picture_x", {"left", "center", "right"}, 0);
    // Index 0, left or top, is expressed by setting no bit, so it also serves as the default.
    if (ha == 1) h.flags |= fmt::HF_CENTER_X;
    if (ha == 2) h.flags |= fmt::HF_RIGHT;
    int va = t.choice("picture_y", {"top", "center", "bottom"}, 0);
    if (va == 1) h.flags |= fmt::HF_CENTER_Y;
    if (va == 2) h.flags |= fmt::HF_BOTTOM;
    t.get_color("color", h.color1);
    t.get_color("gradient_color", h.color2);
    uint32_t raw = 0;
    if (t.get_num("flags", 0, 0xFFFFFFFFLL, raw)) h.flags |= raw;
    if (const Value* b = t.find("backgrounds")) {
      if (!b->is_array()) ctx.fail(*b, "'backgrounds' must be a list of { file, width, height }");
      for (const Value& e : b->as_array()) {
        Table bt(ctx, e, "backgrounds");
        Project::Background bg;
        std::string file;
        if (!bt.get_path("file", file)) ctx.fail(e, "a background needs its 'file'");
        bg.path = resolve(p.base_dir, file);
        if (!bt.get_num("width", 1, 100000, bg.width) || !bt.get_num("height", 1, 100000, bg.height))
          ctx.fail(e, "a background needs the 'width' and 'height' of the screen it is for");
        bt.finish();
        p.backgrounds.push_back(bg);
      }
    }
    t.finish();
  }
  if (const Value* v = top.find("wizard")) {
    Table t(ctx, *v, "[wizard]");
    bool layouts;
    // Reads the value again to check its type and to mark the key as taken; the result is not
    // used.
    t.get("layouts", layouts);  // taken above
    t.get_num("width", 1, 10000, h.frame_width);
    t.get_num("height", 1, 10000, h.frame_height);
    t.flag("etched_line", h.flags2, fmt::HF2_BAR_ETCHED_LINE);
    t.flag("visual_styles", h.flags2, fmt::HF2_VISUAL_STYLES);
    t.get_color("bar_color", h.bar_color);
    t.get_num("bar_height", 0, 10000, h.bar_height);
    t.finish();
  }
  if (const Value* v = top.find("font")) {
    Table t(ctx, *v, "[font]");
    parse_font(t, h.font.data());
  }
  if (const Value* v = top.find("pictures")) {
    if (!v->is_array()) ctx.fail(*v, "'pictures' must be a list of .bmp files");
    for (const Value& e : v->as_array()) {
      if (!e.is_string()) ctx.fail(e, "a picture is the path of a .bmp file");
      p.pictures.push_back(resolve(p.base_dir, e.as_string().str));
    }
  }
  if (const Value* v = top.find("title_style")) {
    Table t(ctx, *v, "[title_style]");
    uint8_t* ts = p.title_style.data();
    // The colours start as a black shadow and white text and are written even when the table is
    // empty, so a [title_style] table on its own gives a complete style.
    uint32_t shadow = 0, text = 0x00FFFFFF;
    t.get_color("shadow_color", shadow);
    t.get_color("text_color", text);
    bool right = false;
    t.get("right_aligned", right);
    fmt::set_u32(ts + fmt::TS_SHADOW_COLOR, shadow);
    fmt::set_u32(ts + fmt::TS_TEXT_COLOR, text);
    fmt::set_u32(ts + fmt::TS_RIGHT_ALIGNED, right ? 1 : 0);
    // Starts from the default font, makes it 24 high and bold, and then lets [title_style.font]
    // change single fields. The finished font is copied into the style in one piece.
    std::array<uint8_t, fmt::kLogFontSize> font = mks::default_font();
    fmt::set_u32(&font[fmt::LF_HEIGHT], static_cast<uint32_t>(-24));
    fmt::set_u32(&font[fmt::LF_WEIGHT], 700);
    if (const Value* f = t.find("font")) {
      Table ft(ctx, *f, "[title_style.font]");
      parse_font(ft, font.data());
    }
    std::memcpy(ts + fmt::TS_FONT, font.data(), fmt::kLogFontSize);
    p.has_title_style = true;
    t.finish();
  }
  if (const Value* v = top.find("layout")) {
    Table t(ctx, *v, "[layout]");
    // [layout.all] first, so that a page's own table wins over it.
    std::vector<std::pair<std::string, const Value*>> order;
    for (const auto& kv : v->as_table()) order.emplace_back(kv.first, &kv.second);
    // Compares first on whether the name is "all", where false sorts before true, and then by
    // name. The order is thus the same for each run and does not depend on how the table is
    // stored.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return (a.first != "all") < (b.first != "all") ||
             ((a.first != "all") == (b.first != "all") && a.first < b.first);
    });
    for (const auto& entry : order) {
      const std::pair<const std::string&, const Value&> kv{entry.first, *entry.second};
      const std::string& page = kv.first;
      auto it = std::find(kPageNames.begin(), kPageNames.end(), page);
      bool all = page == "all";
      if (!all && (it == kPageNames.end() || it->empty() || page == "blank"))
        ctx.fail(kv.second, "[layout." + page + "]: not a page name (or \"all\")");
      t.find(page);
      Table lt(ctx, kv.second, "[layout." + page + "]");
      // A named page runs the body once, "all" once for each page type. Looking keys up does not
      // use them up, so the same table can be applied many times, and finish() is called once
      // after the loop.
      for (int type = 0; type < fmt::kPageTypes; type++) {
        if (!all && type != it - kPageNames.begin()) continue;
        mks::Bytes& l = h.page_layouts[type];
        if (l.empty()) {
          // For "all", pages that have no layout are passed over; for a page named in the project
          // the same case is an error, because its settings would have no effect.
          if (all) continue;
          ctx.fail(kv.second, "the page " + page + " has no layout (set [wizard] layouts = true)");
        }
        parse_layout_fields(lt, l);
      }
      lt.finish();
    }
    t.finish();
  }
  if (const Value* v = top.find("product_key")) {
    Table t(ctx, *v, "[product_key]");
    h.autorun_root = root_handle(t, "root");
    if (!t.get("key", h.autorun_key)) ctx.fail(*v, "[product_key] needs a 'key'");
    t.finish();
  }
  if (const Value* v = top.find("module")) {
    Table t(ctx, *v, "[module]");
    std::string file, data;
    if (!t.get_path("file", file)) ctx.fail(*v, "[module] needs a 'file'");
    p.module_path = resolve(p.base_dir, file);
    if (t.get_path("data", data)) p.module_data_path = resolve(p.base_dir, data);
    t.finish();
  }
  if (const Value* v = top.find("uninstaller")) {
    Table t(ctx, *v, "[uninstaller]");
    std::string image;
    if (!t.get_path("image", image)) ctx.fail(*v, "[uninstaller] needs an 'image'");
    p.uninstaller_path = resolve(p.base_dir, image);
    if (t.get("name", p.uninstaller_name)) {
      p.uninstaller_name = to_backslashes(p.uninstaller_name);
      // There is no allow_outside_folder for the uninstaller, so a name leading out of its folder
      // is refused in each case.
      check_inside(ctx, *t.find("name"), "name", p.uninstaller_name, false);
    }
    p.uninstaller_folder = static_cast<uint32_t>(t.choice("folder", kFolderNames, 4, true, 10));
    t.finish();
  }
  if (const Value* v = top.find("signing")) {
    Table t(ctx, *v, "[signing]");
    SigningSettings sg;
    sg.file = path;
    sg.line = static_cast<int>(v->location().line());
    sg.column = static_cast<int>(v->location().column());
    // Looked for first, so that a project with a password in it gets this explanation and not the
    // general message about unknown keys.
    if (const Value* pw = t.find("password"))
      ctx.fail_key(*pw, "password",
                   "the password does not belong in the project: name the environment variable "
                   "that holds it in 'password_env'");
    std::string file;
    if (!t.get_path("pkcs12", file)) ctx.fail(*v, "[signing] needs a 'pkcs12' (certificate and key file)");
    sg.pkcs12 = resolve(p.base_dir, file);
    // The variable may be left out, which means no password, but a name that is given must be
    // usable; an empty string is refused too.
    if (t.get_path("password_env", sg.password_env) && !valid_variable_name(sg.password_env))
      ctx.fail(*t.find("password_env"),
               "'password_env' is the name of an environment variable (letters, digits, '_')");
    t.get_path("description", sg.description);
    t.get_path("url", sg.url);
    t.get_path("timestamp", sg.timestamp);
    t.finish();
    p.signing = sg;
  }
  if (const Value* v = top.find("volumes")) {
    Table t(ctx, *v, "[volumes]");
    t.get_num("first_size", 1, 0x7FFFFFFF, p.first_volume_size);
    t.get_num("size", 1, 0x7FFFFFFF, p.volume_size);
    t.finish();
  }

  // Data sets: the top level is the only one, or the defaults of the [[data_set]] tables.
  bool named_uninstaller = !p.uninstaller_path.empty();
  if (const Value* v = top.find("data_set")) {
    if (!v->is_array() || v->as_array().empty())
      ctx.fail(*v, "'data_set' must be a list of tables ([[data_set]])");
    size_t i = 0;
    for (const Value& e : v->as_array()) {
      if (i == static_cast<size_t>(fmt::kMaxDataSets))
        ctx.fail(e, "too many data sets: a setup holds at most 16");
      Table own(ctx, e, "data_set[" + std::to_string(i) + "]");
      // Each data set gets its own table in front and shares the top level as defaults. Position
      // and finish() are handled here, because parse_data_set does not know whether its table is
      // an entry of a list or the project itself.
      DataSetEntry d = parse_data_set(ctx, Layered{own, &top}, p);
      d.line = static_cast<int>(e.location().line());
      d.column = static_cast<int>(e.location().column());
      own.finish();
      p.data_sets.push_back(std::move(d));
      i++;
    }
  } else {
    p.data_sets.push_back(parse_data_set(ctx, Layered{top, nullptr}, p));
  }
  if (const Value* v = top.find("forced_page")) {
    Table t(ctx, *v, "[forced_page]");
    int page = 0xFFFF;
    if (const Value* pv = t.find("page")) {
      // Replaces the default of 0xFFFF, which stays when no page is given, with a value that marks
      // a failed lookup.
      page = -1;
      if (pv->is_integer() && pv->as_integer() >= 0 && pv->as_integer() <= 254)
        page = static_cast<int>(pv->as_integer());
      if (pv->is_string()) {
        auto it = std::find(kPageNames.begin(), kPageNames.end(), pv->as_string().str);
        if (it != kPageNames.end() && !it->empty()) page = static_cast<int>(it - kPageNames.begin());
      }
      if (page < 0) ctx.fail(*pv, "'page' is a page name or a page type number");
    }
    uint16_t ds = 0;
    // The range test allows any number a setup could hold; this second test compares it with the
    // data sets really defined, which is why the table is read after them.
    if (t.get_num("data_set", 0, fmt::kMaxDataSets - 1, ds) && ds >= p.data_sets.size())
      ctx.fail(*t.find("data_set"), "there is no data set " + std::to_string(ds));
    p.forced_page = std::make_pair(static_cast<uint16_t>(page), ds);
    t.finish();
  }
  // A data set that registers the product for removal, without an uninstaller of the
  // project's own, gets the uninstaller of this system (found beside the stub at build time).
  if (!named_uninstaller)
    for (const DataSetEntry& d : p.data_sets)
      if ((d.flags & fmt::DSF_UNINSTALL_KEY) && !d.product_name.empty()) {
        p.bundled_uninstaller = true;
        p.uninstaller_name = "uninstall.exe";
        p.uninstaller_folder = fmt::FC_INSTALL;
      }
  // Keys of data sets at the top level were taken by parse_data_set (as defaults).
  for (const char* k : kDataSetKeys) top.find(k);
  top.finish();
  return p;
}

// The column toml11 puts under its caret for the given line, when its message shows one.
int caret_column(const std::string& what, int line) {
  std::istringstream in(what);
  std::string l, prev;
  int col = 0;
  while (std::getline(in, l)) {
    size_t bar = l.find(" | ");
    size_t caret = l.find('^');
    if (caret != std::string::npos && bar != std::string::npos && caret > bar) {
      size_t pbar = prev.find(" | ");
      // The number in front of the bar must match the reported line, so a caret drawn under
      // another line of the message is not mistaken for this one.
      if (pbar != std::string::npos && std::atoi(prev.c_str()) == line)
        col = static_cast<int>(caret - (bar + 3)) + 1;
    }
    prev = l;
  }
  return col;
}

// The common path of both entry points. The whole input is read into one text because it is used
// several times: for the UTF-8 check, the nesting check, the parser, and the search for key
// columns.
Project parse_stream(std::istream& source, const std::string& path) {
  std::ostringstream all;
  all << source.rdbuf();
  const std::string text = all.str();
  // TOML is UTF-8: other bytes are refused here, before the parser, which mishandles some.
  int bad_line = 0, bad_column = 0;
  if (find_invalid_utf8(text, bad_line, bad_column))
    throw ProjectError(path, bad_line, bad_column, "the project file is not valid UTF-8 here");
  // The parser descends once per nested array or table: refuse deep nesting before it runs.
  int deep_line = 0, deep_column = 0;
  if (find_excess_nesting(text, kMaxProjectNesting, deep_line, deep_column))
    throw ProjectError(path, deep_line, deep_column,
                       "arrays and tables nested more than " + std::to_string(kMaxProjectNesting) +
                           " deep");
  std::istringstream in(text);
  Value root;
  try {
    root = toml::parse(in, path);
  } catch (const toml::exception& e) {
    auto loc = e.location();
    std::string what = e.what();
    // The first line of the message, without toml11's "[error] toml::func: " prefix.
    std::string msg = what.substr(0, what.find('\n'));
    if (msg.rfind("[error] ", 0) == 0) msg = msg.substr(8);
    if (msg.rfind("toml::", 0) == 0 && msg.find(": ") != std::string::npos)
      msg = msg.substr(msg.find(": ") + 2);
    int line = static_cast<int>(loc.line());
    int col = caret_column(what, line);
    // The caret is preferred, and the column of the exception is the fallback when the message
    // shows no caret for that line.
    if (col == 0) col = static_cast<int>(loc.column());
    throw ProjectError(path, line, col, msg);
  }
  try {
    // The ProjectErrors thrown in here already carry a position and are not toml exceptions, so
    // they pass the handler below unchanged.
    return parse_value(root, path, text);
  } catch (const toml::exception& e) {
    // A toml11 accessor used on a wrong type: still located.
    auto loc = e.location();
    throw ProjectError(path, static_cast<int>(loc.line()), static_cast<int>(loc.column()),
                       "wrong type");
  }
}

}  // namespace

Project parse_project(const std::string& text, const std::string& path) {
  std::istringstream in(text);
  return parse_stream(in, path);
}

Project load_project(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Without an open file there is no line to name, so 0 is given and located() prints just the
  // path and the message.
  if (!in) throw ProjectError(path, 0, 0, "cannot open the project file");
  return parse_stream(in, path);
}

}  // namespace mkt
