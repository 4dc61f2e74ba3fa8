// Printing a read setup: the text listing and the JSON document (one object; texts as
// single-byte strings, bytes above 127 read as Latin-1).
#include "inspect.h"

#include <cstdio>
#include <algorithm>
#include <sstream>
#include <vector>

#include "format/bytes.h"
#include "project.h"

namespace mkt {

namespace {

// What an uninstall entry value becomes at install time, as inspect shows it.
std::string uninstall_value_text(const UninstallValueEntry& e) {
  // Shared by both printers, so the JSON and the listing show an entry alike. A value that is
  // settled only at install time appears as a placeholder in parentheses, and a kind without a
  // case appears with its number instead of being dropped.
  switch (e.kind) {
    case fmt::UEK_TEXT: return e.text;
    case fmt::UEK_NUMBER: return std::to_string(e.number);
    case fmt::UEK_INSTALLED_SIZE: return "(installed size in KiB)";
    case fmt::UEK_INSTALL_FOLDER: return "(install folder)";
    case fmt::UEK_UNINSTALLER:
      // A text here follows the quoted path on the command line: for "/x" the result is
      // "(uninstaller path)" in double quotes, then a space and /x. Without a text the placeholder
      // stands alone and unquoted.
      return e.text.empty() ? "(uninstaller path)" : "\"(uninstaller path)\" " + e.text;
    default: return "(kind " + std::to_string(e.kind) + ")";
  }
}

}  // namespace

namespace {

// One row of a flag table. names() walks a table from top to bottom, so the row order is the order
// of the names in both outputs.
struct Bit {
  uint32_t mask;
  const char* name;
};

// A set bit that has no row here yields no name. Both printers therefore also show the flag word
// itself, where such a bit stays visible.
const Bit kHeaderBits[] = {
    {fmt::HF_REMOVE_PREVIOUS, "remove_previous"}, {fmt::HF_BACKGROUND, "background"},
    {fmt::HF_GRADIENT, "gradient"},               {fmt::HF_MAXIMIZED, "maximized"},
    {fmt::HF_OVERLAPPED, "overlapped"},           {fmt::HF_STRETCH, "stretch"},
    {fmt::HF_TILE, "tile"},                       {fmt::HF_CENTER_X, "picture_center_x"},
    {fmt::HF_RIGHT, "picture_right"},             {fmt::HF_CENTER_Y, "picture_center_y"},
    {fmt::HF_BOTTOM, "picture_bottom"},           {fmt::HF_SILENT, "silent"},
    {fmt::HF_RESTART_PROMPT_SILENT, "restart_prompt_when_silent"}};

// The run moment and the Windows versions live in the same flag word but have no rows here;
// kMoments and windows_names decode them.
const Bit kFileBits[] = {
    {fmt::FF_VERSION_CHECK, "check_version"},   {fmt::FF_LANGUAGE_CHECK, "check_language"},
    {fmt::FF_FILE_TIMES, "file_times"},         {fmt::FF_NO_RETURN, "no_return"},
    {fmt::FF_FROM_SETUP_FOLDER, "from_setup_folder"}, {fmt::FF_ONLY_IF_MISSING, "only_if_missing"},
    {fmt::FF_KEEP_ON_UNINSTALL, "keep_on_uninstall"}, {fmt::FF_BESIDE_SETUP, "beside_setup"},
    {fmt::FF_FOLDER, "folder"},                 {fmt::FF_SHARED, "shared"},
    {fmt::FF_SCREEN_SAVER, "screen_saver"},     {fmt::FF_REGISTER, "register"},
    {fmt::FF_DOWNLOAD, "download"},             {fmt::FF_SHORTCUT_OPTION_1, "menu_all_users"},
    {fmt::FF_SHORTCUT_OPTION_2, "desktop_all_users"}, {0x08000000, "run_document"},
    {0x10000000, "run_wait"},                   {0x20000000, "run_delete_after"},
    {0x40000000, "run_ask"},                    {fmt::FF_RUN_AFTER_RESTART, "run_after_restart"}};

// Only the single bits of the second flag word. Its bits 0 to 3 hold the two show values and a
// field starting at bit 16 holds the in-use choice, which are read through kShow and kInUse.
const Bit kFile2Bits[] = {{fmt::FF2_READ_ONLY, "read_only"},
                          {fmt::FF2_REGISTRY_FILE, "registry_file"},
                          {fmt::FF2_TYPE_LIBRARY, "type_library"}};

const Bit kDataSetBits[] = {
    {fmt::DSF_SPACE_IGNORES_EXISTING, "space_ignores_existing"},
    {fmt::DSF_FOLDER_CHANGEABLE, "folder_changeable"},
    {fmt::DSF_WRITE_FOLDER_REGISTRY, "write_folder_registry"},
    {fmt::DSF_WRITE_FOLDER_INI, "write_folder_ini"},
    {fmt::DSF_SHARED_UNINSTALLER, "shared_uninstaller"},
    {fmt::DSF_UNINSTALL_KEY, "uninstall_key"},
    {fmt::DSF_LAUNCH_BUTTON, "launch_button"},
    {fmt::DSF_RUN_CHECK_BOX, "run_check_box"},
    {fmt::DSF_APPEND_PRODUCT_NAME, "append_product_name"},
    {fmt::DSF_UNINSTALL_KEY_HKLM, "uninstall_key_hklm"}};

const Bit kWizardBits[] = {{fmt::WF_RUN_BEFORE_END_PAGE, "run_before_end_page"},
                           {fmt::WF_SKIP_END_PAGE, "skip_end_page"},
                           {fmt::WF_TITLE_IN_CAPTION, "title_in_caption"}};

// The index is the distance of the version's bit from fmt::WV_95, so the order must follow the
// bits. windows_names loops over exactly these seven.
const char* const kWindows[] = {"95", "98", "me", "nt4", "2000", "xp", "newer"};
// Indexed by the run moment after masking and shifting. The values 5 to 7 have no name and print
// as their digits, so an unexpected value is shown and not read past the end.
const char* const kMoments[] = {"never", "after_install", "end_page", "exit", "launch_option",
                                "5", "6", "7"};
// Indexed by a two-bit value, so all four entries are needed; 3 reads as "normal", the same as 0.
const char* const kShow[] = {"normal", "minimized", "maximized", "normal"};
const char* const kInUse[] = {"restart", "rename", "refuse", "3"};

// The table size comes from the array type, so adding a row needs no other change. A name is given
// only when all bits of its mask are set, which matters as soon as a mask has more than one bit.
template <size_t N>
std::vector<std::string> names(const Bit (&bits)[N], uint32_t v) {
  std::vector<std::string> out;
  for (const Bit& b : bits)
    if ((v & b.mask) == b.mask) out.push_back(b.name);
  return out;
}

// Names of the first flag word come before those of the second. With 0x30000000 the table yields
// run_wait and run_delete_after and the first is erased again; with 0x10000000 alone run_wait
// stays.
std::vector<std::string> file_names(uint32_t flags, uint32_t flags2) {
  std::vector<std::string> out = names(kFileBits, flags);
  // run_delete_after includes run_wait's bit; show it alone.
  if ((flags & 0x30000000) == 0x30000000)
    out.erase(std::remove(out.begin(), out.end(), "run_wait"), out.end());
  for (const std::string& s : names(kFile2Bits, flags2)) out.push_back(s);
  return out;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); i++) s += (i ? " " : "") + v[i];
  return s;
}

// digits is a minimum width, not a limit: hex(0x1F, 4) gives 0x001F, while hex(0x12345, 4) still
// gives all five digits. At the widths used here the result fits the buffer with its NUL.
std::string hex(uint32_t v, int digits = 8) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*X", digits, v);
  return b;
}

// Each 32-bit half holds two 16-bit parts, the high one first: ms 0x00050001 with ls 0x0A280000
// gives 5.1.2600.0.
std::string version_text(uint32_t ms, uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
         std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF);
}

// Tests one bit per version from WV_95 upwards; if only WV_95 << 3 is set, the result is "nt4"
// alone.
std::vector<std::string> windows_names(uint32_t flags) {
  std::vector<std::string> out;
  for (int i = 0; i < 7; i++)
    if (flags & (fmt::WV_95 << i)) out.push_back(kWindows[i]);
  return out;
}

// The face name of a LOGFONTA, which need not hold its NUL.
std::string face_name(const uint8_t* logfont) {
  // Counts up to the NUL or the full field size, whichever comes first. The size test must stay
  // ahead of the read of p[n], since a name that fills the field has no NUL to stop at.
  const char* p = reinterpret_cast<const char*>(logfont + fmt::LF_FACE_NAME);
  size_t n = 0;
  while (n < fmt::kLogFontFaceSize && p[n]) n++;
  return std::string(p, n);
}

std::string font_face(const mks::SetupHeader& h) { return face_name(h.font.data()); }

// The uninstaller bit is tested first and wins if the patch bit is set too. Any other value, also
// a nonzero one, is called "file".
std::string kind_name(uint16_t kind) {
  if (kind & fmt::FK_UNINSTALLER) return "uninstaller";
  if (kind & fmt::FK_PATCH) return "patch";
  return "file";
}

// A small streaming JSON writer with two-space indentation.
class Json {
 public:
  // Holds a reference to the stream, which must outlive the writer. Output is written at once, so
  // the order of the calls is the order of the document and nothing can be taken back.
  explicit Json(std::ostream& o) : o_(o) {}
  // item() has to run before the push: the comma, line break and key belong to the enclosing
  // level, and only then does the new level begin as empty. A null key is for list elements and
  // the outermost object.
  void begin(const char* key, char bracket) {
    item(key);
    o_ << bracket;
    first_.push_back(true);
  }
  // Needs a matching begin(), as it reads the innermost level without a test; the caller must also
  // pass the right closing bracket. The level is popped before the line break so that the bracket
  // is indented like its parent. An empty level closes on the same line, as [] or {}.
  void end(char bracket) {
    bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    o_ << bracket;
  }
  void str(const char* key, const std::string& s) {
    item(key);
    quote(s);
  }
  // Taking uint64_t makes byte-sized values print as numbers; streamed directly, a uint8_t would
  // come out as a character.
  void num(const char* key, uint64_t v) {
    item(key);
    o_ << v;
  }
  // For values that may be negative. Through num() a -12 would be converted to unsigned and print
  // as 18446744073709551604.
  void inum(const char* key, int64_t v) {
    item(key);
    o_ << v;
  }
  void boolean(const char* key, bool v) {
    item(key);
    o_ << (v ? "true" : "false");
  }
  void strings(const char* key, const std::vector<std::string>& v) {
    begin(key, '[');
    for (const std::string& s : v) str(nullptr, s);
    end(']');
  }
  void done() { o_ << "\n"; }

 private:
  // The depth is the number of open levels, two spaces for each.
  void newline() {
    o_ << "\n";
    for (size_t i = 0; i < first_.size(); i++) o_ << "  ";
  }
  // Runs before every value and puts the comma in front of an item instead of after it, so the
  // last one never leaves a trailing comma. In an object with a and b, a finds the flag true and
  // clears it without a comma; b finds it false and writes one. The outermost value has no level
  // open and gets neither comma nor line break.
  void item(const char* key) {
    if (!first_.empty()) {
      if (!first_.back()) o_ << ",";
      first_.back() = false;
      newline();
    }
    if (key) {
      quote(key);
      o_ << ": ";
    }
  }
  void quote(const std::string& s) {
    o_ << '"';
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') o_ << '\\' << c;
      else if (c == '\n') o_ << "\\n";
      else if (c == '\r') o_ << "\\r";
      else if (c == '\t') o_ << "\\t";
      else if (c < 0x20 || c >= 0x7F) {
        char b[8];
        std::snprintf(b, sizeof b, "\\u%04x", c);
        o_ << b;
      } else {
        o_ << c;
      }
    }
    o_ << '"';
  }
  std::ostream& o_;
  // One flag for each open bracket, innermost last: true until that level gets its first item. Its
  // size doubles as the indentation depth.
  std::vector<bool> first_;
};

// Indexed by VolumeDigest::state. Both readers turn a value of 4 or more into 0, so it shows as
// "not checked" instead of reading past the table.
const char* const kDigestStates[] = {"not checked", "matches", "DIFFERS", "UNREADABLE"};

std::string hex_bytes(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  // The comma operator makes the append part of the loop body. Every byte gives two lowercase
  // digits, so 0x0A becomes 0a and a digest keeps its fixed length.
  for (size_t i = 0; i < n; i++) std::snprintf(b, sizeof b, "%02x", p[i]), s += b;
  return s;
}

// What the digest block says of volume n.
std::string volume_digest_state(const SetupInfo& info, size_t n) {
  // The first entry for the volume decides. "MISSING" means that the digest list has no entry with
  // this number, which is different from an entry that was not checked.
  for (const VolumeDigest& vd : info.volume_digests)
    if (vd.volume == n) return kDigestStates[vd.state < 4 ? vd.state : 0];
  return "MISSING";
}

// The order of the tests matters: a signature that was never checked also has verified unset, and
// must not be reported as one that fails.
std::string signature_summary(const SignatureInfo& sig) {
  if (!sig.present) return "none (the setup program is not signed)";
  std::string s = "present";
  if (!sig.checked) return s + ", not checked";
  if (sig.verified) return s + ", verified";
  return s + ", DOES NOT VERIFY: " + sig.failure;
}

// The names of a data set's flag bits and then of its wizard flag bits.
std::vector<std::string> data_set_names(uint16_t flags, uint32_t wizard_flags) {
  std::vector<std::string> v = names(kDataSetBits, flags);
  for (const std::string& s : names(kWizardBits, wizard_flags)) v.push_back(s);
  return v;
}

}  // namespace

// The exported functions return the names joined by spaces for text output; print_json takes the
// lists themselves to write arrays.
std::string header_flag_names(uint32_t flags) { return join(names(kHeaderBits, flags)); }
std::string file_flag_names(uint32_t flags, uint32_t flags2) {
  return join(file_names(flags, flags2));
}
std::string data_set_flag_names(uint16_t flags, uint32_t wizard_flags) {
  return join(data_set_names(flags, wizard_flags));
}

namespace {

// A JSON list of objects, one an item, whose members fields writes.
template <typename T, typename Fields>
void object_list(Json& j, const char* name, const std::vector<T>& items, Fields fields) {
  // fields writes through the same Json object, which the callers capture, and must close every
  // level it opens. An empty vector still writes its key with [].
  j.begin(name, '[');
  for (const T& item : items) {
    j.begin(nullptr, '{');
    fields(item);
    j.end('}');
  }
  j.end(']');
}

}  // namespace

// Works only from what info already holds. Optional parts are left out when absent, not written as
// null, so a reader of the JSON has to test for a key first.
void print_json(const SetupInfo& info, std::ostream& out) {
  Json j(out);
  j.begin(nullptr, '{');
  j.str("file", info.path);
  j.num("size", info.file_size);
  j.num("marker_offset", info.marker_offset);
  j.boolean("complete", info.complete);
  object_list(j, "blocks", info.blocks, [&](const BlockInfo& b) {
    j.str("id", hex(b.id, 4));
    j.str("name", block_name(b.id));
    j.num("offset", b.offset);
    j.num("stored_size", b.stored_size);
    // Any method other than the two named compressions is reported as "stored", in the listing as
    // well.
    j.str("method", b.method == fmt::kMethodDeflate ? "deflate"
                    : b.method == fmt::kMethodBzip2  ? "bzip2"
                                                     : "stored");
    j.num("size", b.payload.size());
    if (!b.error.empty()) j.str("error", b.error);
  });
  if (info.has_header) {
    const mks::SetupHeader& h = info.header;
    j.begin("header", '{');
    j.num("flags", h.flags);
    j.strings("flag_names", names(kHeaderBits, h.flags));
    j.num("color1", h.color1);
    j.num("color2", h.color2);
    j.inum("frame_width", h.frame_width);
    j.inum("frame_height", h.frame_height);
    j.num("flags2", h.flags2);
    j.begin("font", '{');
    j.str("face", font_face(h));
    // A LOGFONT height is signed and often negative, so the 32 bits are reinterpreted before
    // printing: 0xFFFFFFF4 becomes -12, not 4294967284.
    j.inum("height", static_cast<int32_t>(fmt::get_u32(&h.font[fmt::LF_HEIGHT])));
    j.num("weight", fmt::get_u32(&h.font[fmt::LF_WEIGHT]));
    j.boolean("italic", h.font[fmt::LF_ITALIC] != 0);
    j.num("charset", h.font[fmt::LF_CHARSET]);
    j.end('}');
    j.num("bar_color", h.bar_color);
    j.inum("bar_height", h.bar_height);
    j.num("bar_controls", h.bar_controls.size());
    if (h.autorun_root != 0) {
      j.begin("product_key", '{');
      j.str("root", hex(h.autorun_root));
      j.str("key", h.autorun_key);
      j.end('}');
    }
    j.str("required_file", h.required_file);
    j.str("download_base", h.download_base);
    j.begin("check_bytes", '[');
    for (uint8_t c : h.check_bytes) j.num(nullptr, c);
    j.end(']');
    j.begin("page_layouts", '[');
    // Empty layouts are skipped, which also keeps the count reads below off an empty buffer. List
    // positions therefore do not match page types, and each object carries its own page_type.
    for (int k = 0; k < fmt::kPageTypes; k++)
      if (!h.page_layouts[k].empty()) {
        j.begin(nullptr, '{');
        j.num("page_type", static_cast<uint64_t>(k));
        j.num("size", h.page_layouts[k].size());
        j.num("page_controls", fmt::get_u16(&h.page_layouts[k][fmt::PL_PAGE_CONTROL_COUNT]));
        j.num("band_controls", fmt::get_u16(&h.page_layouts[k][fmt::PL_BAND_CONTROL_COUNT]));
        j.end('}');
      }
    j.end(']');
    j.end('}');
  }
  if (!info.title_text.empty()) j.str("title_text", info.title_text);
  j.num("pictures", info.picture_count);
  object_list(j, "backgrounds", info.resolutions, [&](const std::pair<int32_t, int32_t>& r) {
    j.inum("width", r.first);
    j.inum("height", r.second);
  });
  if (info.has_title_style) {
    const uint8_t* t = info.title_style.data();
    j.begin("title_style", '{');
    j.num("shadow_color", fmt::get_u32(t + fmt::TS_SHADOW_COLOR));
    j.num("text_color", fmt::get_u32(t + fmt::TS_TEXT_COLOR));
    j.boolean("right_aligned", fmt::get_u32(t + fmt::TS_RIGHT_ALIGNED) != 0);
    j.str("font", face_name(t + fmt::TS_FONT));
    j.end('}');
  }
  if (info.has_forced_page) {
    j.begin("forced_page", '{');
    j.num("page", info.forced_page);
    j.num("data_set", info.forced_data_set);
    j.end('}');
  }
  if (info.has_module) {
    j.begin("module", '{');
    j.num("size", info.module_size);
    j.boolean("check_word_ok", info.module_check_ok);
    j.end('}');
  }
  if (info.has_module_data) j.num("module_data_size", info.module_data_size);
  if (info.has_uninstaller) j.num("uninstaller_size", info.uninstaller_size);
  j.begin("data_sets", '[');
  for (const DataSetInfo& d : info.data_sets) {
    const mks::DataSetRecord& r = d.record;
    j.begin(nullptr, '{');
    j.num("flags", r.flags);
    j.num("wizard_flags", r.wizard_flags);
    j.strings("flag_names", data_set_names(r.flags, r.wizard_flags));
    j.str("product", r.product_name);
    j.str("display_name", r.display_name);
    j.str("default_folder", r.default_folder);
    j.begin("folder_registry", '{');
    j.num("root", r.folder_root);
    j.str("key", r.folder_key);
    j.str("value", r.folder_value);
    j.end('}');
    j.begin("folder_ini", '{');
    j.str("file", r.folder_ini_file);
    j.str("section", r.folder_ini_section);
    j.str("key", r.folder_ini_key);
    j.end('}');
    j.begin("pages", '[');
    for (uint8_t p : r.page_sequence) j.num(nullptr, p);
    j.end(']');
    j.begin("texts", '{');
    // Keyed by group number because empty groups are left out. Empty texts inside a group are
    // kept, so the position in a list is still the text number.
    for (int g = 0; g < fmt::kStringGroups; g++)
      if (!r.groups[g].empty()) j.strings(std::to_string(g).c_str(), r.groups[g]);
    j.end('}');
    j.begin("files", '[');
    for (size_t i = 0; i < d.files.size(); i++) {
      const mks::FileRecord& f = d.files[i];
      j.begin(nullptr, '{');
      j.str("kind", kind_name(f.kind));
      j.str("stored_name", f.strings.empty() ? "" : f.strings[0]);
      j.str("folder", folder_code_name(f.folder_code));
      j.num("folder_code", f.folder_code);
      j.num("flags", f.flags);
      j.num("flags2", f.flags2);
      j.strings("flag_names", file_names(f.flags, f.flags2));
      j.strings("windows", windows_names(f.flags));
      j.str("run_moment", kMoments[(f.flags & fmt::FF_RUN_MOMENT_MASK) >> fmt::FF_RUN_MOMENT_SHIFT]);
      j.str("in_use", kInUse[(f.flags2 & fmt::FF2_IN_USE_MASK) >> 16]);
      // The menu value is in bits 0 and 1, the desktop value in bits 2 and 3: flags2 of 6 gives
      // "maximized" for the menu (6 & 3 = 2) and "minimized" for the desktop (6 >> 2 = 1).
      j.str("menu_show", kShow[f.flags2 & 3]);
      j.str("desktop_show", kShow[(f.flags2 >> 2) & 3]);
      j.num("icon_index", f.icon_index);
      j.inum("data_position", f.data_position);
      j.num("stored_size", f.stored_size);
      j.num("file_size", f.file_size);
      j.num("checksum", f.checksum);
      j.num("base_data_set", f.base_data_set);
      j.inum("base_index", f.base_index);
      // Either check flag brings out both version and language; without one the stored values are
      // not shown.
      if (f.flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK)) {
        j.str("version", version_text(f.version_ms, f.version_ls));
        j.num("language", f.language);
      }
      if (f.flags & fmt::FF_FILE_TIMES) {
        j.begin("times", '[');
        for (uint64_t t : f.times) j.num(nullptr, t);
        j.end(']');
      }
      j.strings("strings", f.strings);
      // checks runs parallel to files but may be shorter, so the size is tested before the index
      // is used. A file without "verified" was not checked, which is not the same as false.
      if (i < d.checks.size() && d.checks[i].checked) {
        j.boolean("verified", d.checks[i].ok);
        if (!d.checks[i].ok) j.str("error", d.checks[i].error);
      }
      j.end('}');
    }
    j.end(']');
    // The has_ flag separates a missing list, which gets no key, from one that is present but
    // empty, which gives [].
    if (d.has_ini)
      object_list(j, "ini", d.ini, [&](const IniEntry& e) {
        j.num("flags", e.flags);
        j.str("file", e.file);
        j.str("section", e.section);
        j.str("key", e.key);
        j.str("value", e.value);
      });
    if (d.has_registry)
      object_list(j, "registry", d.registry, [&](const RegistryEntry& e) {
        j.num("root", e.root);
        j.num("flags", e.flags);
        j.str("key", e.key);
        j.str("name", e.name);
        j.str("data", e.data);
      });
    if (d.has_patches)
      object_list(j, "file_patches", d.patches, [&](const FilePatchEntry& e) {
        j.inum("position", e.position);
        j.num("flags", e.flags);
        j.str("file", e.file);
        j.str("text", e.text);
        // As a string the pattern passes through quote(), so its unprintable bytes appear as
        // escapes.
        j.str("pattern", std::string(e.pattern.begin(), e.pattern.end()));
      });
    if (!d.entries_error.empty()) j.str("entries_error", d.entries_error);
    if (d.has_uninstall_data) j.num("uninstall_data_size", d.uninstall_data_size);
    if (d.has_uninstall_values)
      object_list(j, "uninstall_values", d.uninstall_values, [&](const UninstallValueEntry& e) {
        j.str("name", e.name);
        j.str("value", uninstall_value_text(e));
      });
    j.end('}');
  }
  j.end(']');
  j.num("data_area_size", info.data_area_size);
  object_list(j, "volumes", info.volumes, [&](const VolumeInfo& v) {
    j.str("path", v.path);
    j.num("size", v.size);
  });
  if (info.has_volume_digests)
    object_list(j, "volume_digests", info.volume_digests, [&](const VolumeDigest& vd) {
      j.num("volume", vd.volume);
      j.str("sha256", hex_bytes(vd.digest.data(), vd.digest.size()));
      j.str("state", kDigestStates[vd.state < 4 ? vd.state : 0]);
    });
  {
    const SignatureInfo& sig = info.signature;
    j.begin("signature", '{');
    j.boolean("signed", sig.present);
    if (sig.present) {
      j.boolean("at_end", sig.at_end);
      j.boolean("checked", sig.checked);
      j.boolean("verified", sig.verified);
      j.boolean("digest_ok", sig.digest_ok);
      j.str("signer", sig.signer);
      j.str("issuer", sig.issuer);
      // Also written when the signature was not checked, so "failure" has to be read together with
      // "checked".
      if (!sig.verified) j.str("failure", sig.failure);
    }
    j.end('}');
  }
  // Written even when empty, so a script can rely on the key and test for an empty list.
  j.strings("problems", info.problems);
  j.end('}');
  j.done();
}

void print_text(const SetupInfo& info, std::ostream& o) {
  o << info.path << ": " << info.file_size << " bytes, archive at " << hex(static_cast<uint32_t>(info.marker_offset))
    << (info.complete ? ", complete" : ", INCOMPLETE") << "\n\nBlocks:\n";
  for (const BlockInfo& b : info.blocks) {
    char line[160];
    std::snprintf(line, sizeof line, "  %s %-20s %10u stored  %10zu bytes  %s\n",
                  hex(b.id, 4).c_str(), block_name(b.id), b.stored_size, b.payload.size(),
                  b.method == fmt::kMethodDeflate ? "deflate"
                  : b.method == fmt::kMethodBzip2  ? "bzip2"
                                                   : "stored");
    o << line;
  }
  if (info.has_header) {
    const mks::SetupHeader& h = info.header;
    o << "\nSetup header:\n"
      << "  flags        " << hex(h.flags) << "  " << header_flag_names(h.flags) << "\n"
      << "  colours      " << hex(h.color1) << " " << hex(h.color2) << "\n"
      << "  frame        " << h.frame_width << " x " << h.frame_height << ", flags2 " << hex(h.flags2) << "\n"
      << "  font         \"" << font_face(h) << "\" height "
      << static_cast<int32_t>(fmt::get_u32(&h.font[fmt::LF_HEIGHT])) << " weight "
      << fmt::get_u32(&h.font[fmt::LF_WEIGHT]) << "\n"
      << "  button bar   colour " << hex(h.bar_color) << ", height " << h.bar_height << ", "
      << h.bar_controls.size() << " controls\n";
    if (h.autorun_root) o << "  product key  " << hex(h.autorun_root) << " \\ " << h.autorun_key << "\n";
    if (!h.required_file.empty()) o << "  required     " << h.required_file << "\n";
    if (!h.download_base.empty()) o << "  download     " << h.download_base << "\n";
    o << "  page layouts";
    bool any = false;
    // The comma operator sets any together with the output, so the line ends in "none" only when
    // no layout was listed.
    for (int k = 0; k < fmt::kPageTypes; k++)
      if (!h.page_layouts[k].empty()) o << " " << k, any = true;
    o << (any ? "\n" : " none\n");
  }
  if (!info.title_text.empty()) o << "  title text   " << info.title_text << "\n";
  if (info.picture_count) o << "  pictures     " << info.picture_count << "\n";
  for (const auto& r : info.resolutions)
    o << "  background   for " << r.first << " x " << r.second << "\n";
  if (info.has_title_style)
    o << "  title style  text " << hex(fmt::get_u32(&info.title_style[fmt::TS_TEXT_COLOR]))
      << ", shadow " << hex(fmt::get_u32(&info.title_style[fmt::TS_SHADOW_COLOR])) << "\n";
  if (info.has_forced_page)
    o << "  forced page  " << info.forced_page << ", data set " << info.forced_data_set << "\n";
  if (info.has_module)
    o << "  module       " << info.module_size << " bytes, check word "
      << (info.module_check_ok ? "ok" : "WRONG") << "\n";
  if (info.has_module_data) o << "  module data  " << info.module_data_size << " bytes\n";
  if (info.has_uninstaller) o << "  uninstaller  " << info.uninstaller_size << " bytes\n";
  for (size_t n = 0; n < info.data_sets.size(); n++) {
    const DataSetInfo& d = info.data_sets[n];
    const mks::DataSetRecord& r = d.record;
    o << "\nData set " << n << ": " << r.display_name << "\n"
      << "  product      " << r.product_name << "\n"
      << "  folder       " << r.default_folder << "\n"
      << "  flags        " << hex(r.flags, 4) << " " << hex(r.wizard_flags) << "  "
      << data_set_flag_names(r.flags, r.wizard_flags) << "\n";
    if (!r.folder_key.empty())
      o << "  folder reg   root " << r.folder_root << " " << r.folder_key << " : " << r.folder_value << "\n";
    if (!r.folder_ini_file.empty())
      o << "  folder ini   " << r.folder_ini_file << " [" << r.folder_ini_section << "] "
        << r.folder_ini_key << "\n";
    o << "  pages       ";
    // The cast makes the page number print as a number; a raw uint8_t would go out as a character.
    for (uint8_t p : r.page_sequence) o << " " << static_cast<int>(p);
    o << "\n  texts\n";
    for (int g = 0; g < fmt::kStringGroups; g++)
      for (size_t i = 0; i < r.groups[g].size(); i++) {
        // Skipping leaves i untouched, so the printed group/index pair is the real text number and
        // gaps mark empty texts.
        if (r.groups[g][i].empty()) continue;
        std::string t = r.groups[g][i];
        // Each line feed becomes a backslash and an n so that a text stays on one line. The search
        // starts over every time, but ends because the replacement contains no line feed.
        for (size_t p; (p = t.find('\n')) != std::string::npos;) t.replace(p, 1, "\\n");
        o << "    " << g << "/" << i << "\t" << t << "\n";
      }
    o << "  files (" << d.files.size() << ")\n";
    for (size_t i = 0; i < d.files.size(); i++) {
      const mks::FileRecord& f = d.files[i];
      o << "    " << i << "  " << (f.strings.empty() ? "" : f.strings[0]) << "  ["
        << folder_code_name(f.folder_code) << "]  " << f.file_size << " bytes, stored "
        << f.stored_size << " at " << f.data_position << ", checksum " << hex(f.checksum);
      if (f.kind) o << ", " << kind_name(f.kind);
      o << "\n      flags " << hex(f.flags) << " " << hex(f.flags2) << "  "
        << file_flag_names(f.flags, f.flags2);
      // The version list appears only for a file limited to some Windows versions; no list means
      // that all bits of WV_ALL are set.
      if ((f.flags & fmt::WV_ALL) != fmt::WV_ALL) o << "  windows " << join(windows_names(f.flags));
      uint32_t moment = (f.flags & fmt::FF_RUN_MOMENT_MASK) >> fmt::FF_RUN_MOMENT_SHIFT;
      // Moment 0, "never", is left out here, while the JSON always writes it.
      if (moment) o << "  run " << kMoments[moment];
      if (f.flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK))
        o << "  version " << version_text(f.version_ms, f.version_ls) << " language " << hex(f.language, 4);
      // Starts at 1 because string 0 is the stored name in the file's first line. The printed
      // number is the index in the record.
      for (size_t s = 1; s < f.strings.size(); s++)
        if (!f.strings[s].empty()) o << "\n      string " << s << ": " << f.strings[s];
      if (i < d.checks.size() && d.checks[i].checked)
        o << "\n      " << (d.checks[i].ok ? "verified" : "FAILED: " + d.checks[i].error);
      o << "\n";
    }
    for (const IniEntry& e : d.ini)
      o << "  ini       " << e.file << " [" << e.section << "] " << e.key << "=" << e.value
        << (e.flags ? " (only if missing)" : "") << "\n";
    for (const RegistryEntry& e : d.registry)
      o << "  registry  root " << e.root << " " << e.key << " : " << e.name << " = " << e.data
        << " flags " << static_cast<int>(e.flags) << "\n";
    for (const FilePatchEntry& e : d.patches)
      o << "  patch     " << e.file << " at " << e.position << " flags " << static_cast<int>(e.flags)
        << ": " << e.text << "\n";
    if (!d.entries_error.empty()) o << "  " << d.entries_error << "\n";
    if (d.has_uninstall_data) o << "  uninstall data " << d.uninstall_data_size << " bytes\n";
    for (const UninstallValueEntry& e : d.uninstall_values)
      o << "  entry     " << e.name << " = " << uninstall_value_text(e) << "\n";
  }
  o << "\nFile data: " << info.data_area_size << " bytes in " << info.volumes.size() << " volume(s)\n";
  for (size_t n = 0; n < info.volumes.size(); n++) {
    const VolumeInfo& v = info.volumes[n];
    o << "  " << v.path << "  " << v.size << " bytes";
    // Volume 0 gets no digest note. For the others the note depends on the digest list being
    // present at all, otherwise each would read "MISSING".
    if (n > 0 && info.has_volume_digests) o << ", digest " << volume_digest_state(info, n);
    o << "\n";
  }
  o << "\nSignature: " << signature_summary(info.signature) << "\n";
  const SignatureInfo& sig = info.signature;
  // Signer and issuer are printed whenever they are known, even if the signature does not verify;
  // only the summary line above tells its state.
  if (!sig.signer.empty()) o << "  signer       " << sig.signer << "\n";
  if (!sig.issuer.empty()) o << "  issued by    " << sig.issuer << "\n";
  for (const std::string& p : info.problems) o << "PROBLEM: " << p << "\n";
}

}  // namespace mkt
