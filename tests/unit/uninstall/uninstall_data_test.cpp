// The uninstaller's pure parts: the end of its program image, the check of the uninstall data
// (whole, cut short, counts past their blocks, paths), the readers, texts, options and the
// script that deletes the program after it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/archive_format.h"
#include "format/bytes.h"
#include "sysconfig_records.h"
#include "uninstall/command_line.h"
#include "uninstall/removal.h"
#include "uninstall/self_delete.h"
#include "uninstall/texts.h"
#include "uninstall/uninstall_data.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Entries whose folder starts with "." are resolved against this folder, so the expected paths
// below begin with it.
const char kFolder[] = "C:\\Program Files\\App";

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

struct File {
  std::string folder, name;
  uint8_t flags;
};

// The default 0xFFFFFFFF means "write the true number of files". Another value is stored as given
// while the entries stay the same, which makes a block whose count and contents disagree.
Bytes file_block(const std::vector<File>& files, uint32_t count_override = 0xFFFFFFFF) {
  Bytes body;
  mks::put_u32(body, count_override != 0xFFFFFFFF ? count_override : (uint32_t)files.size());
  for (const File& f : files) {
    mks::put_uninstall_string(body, f.folder);
    mks::put_uninstall_string(body, f.name);
    // Each entry is two strings followed by one flag byte, with no padding, so a reader can only
    // reach entry n by walking over the ones before it.
    body.push_back(f.flags);
  }
  return mks::uninstall_record(fmt::UB_FILES, body);
}

// The count is fixed at 1. The depth byte comes before the three strings, the reverse of a file
// entry, where the flag byte comes last.
Bytes shortcut_block(uint8_t depth, const std::string& folder, const std::string& actual, const std::string& name) {
  Bytes body;
  mks::put_u32(body, 1);
  body.push_back(depth);
  mks::put_uninstall_string(body, folder);
  mks::put_uninstall_string(body, actual);
  mks::put_uninstall_string(body, name);
  return mks::uninstall_record(fmt::UB_SHORTCUTS, body);
}

// Same 8-byte shape as the head of a record: id, flags, then a body size, which is 0 here. Passing
// other flags gives an end head that does not vouch for uninstall data.
Bytes end_head(uint16_t flags = fmt::kEndHeadCarriesUninstallData) {
  Bytes b;
  mks::put_u16(b, fmt::BLK_END);
  mks::put_u16(b, flags);
  mks::put_u32(b, 0);
  return b;
}

// One installation as the setup writes it: files, a shortcut, the tool's records, end head.
Bytes installation(const std::string& product) {
  // The file block has to come first, because it marks where an installation begins. The three
  // entries cover the install folder itself, a folder below it and an absolute folder elsewhere.
  Bytes b = file_block({{".", "app.exe", 0}, {".\\Docs", "guide.txt", 0}, {"C:\\windows\\system32", "shared.dll", 1}});
  append(b, shortcut_block(0, "C:\\Start Menu\\Programs\\App", "", "App.lnk"));
  append(b, mks::uninstall_registry_keys({{0x80000002u, "Software\\App"}}));
  append(b, mks::uninstall_settings());
  // A text's number is its position in the list: the product is read back as UT_PRODUCT, and the
  // empty second text stands for one left to its default.
  append(b, mks::uninstall_texts({product, "", "Enlever %s"}));
  return b;
}

// Installations simply follow each other, and a single end head closes them all.
Bytes two_installations() {
  Bytes b = installation("First");
  append(b, installation("Second"));
  append(b, end_head());
  return b;
}

int check(const Bytes& b, uint32_t* n = nullptr) {
  return check_uninstall_data(b.data(), (uint32_t)b.size(), kFolder, n);
}

TEST(UninstallData, WholeDataOfSeveralInstallationsPassesAndIsFoundAgain) {
  Bytes b = two_installations();
  uint32_t n = 0;
  // An assertion rather than an expectation, since the readers below walk data that this check has
  // accepted.
  ASSERT_EQ(check(b, &n), UD_OK);
  EXPECT_EQ(n, 2u);
  UninstallInstallation second;
  ASSERT_TRUE(find_installation(b.data(), (uint32_t)b.size(), 1, &second));
  EXPECT_STREQ(uninstall_text(second.texts, second.texts_size, fmt::UT_PRODUCT), "Second");
  EXPECT_EQ(entry_count(second.files, second.files_size), 3u);
  EXPECT_EQ(entry_count(second.shortcuts, second.shortcuts_size), 1u);
  // Installations are numbered from 0, so with two of them number 2 is the first that must not be
  // found.
  EXPECT_FALSE(find_installation(b.data(), (uint32_t)b.size(), 2, &second));

  // The records of the first installation stop where the second one's file block starts.
  UninstallInstallation first;
  ASSERT_TRUE(find_installation(b.data(), (uint32_t)b.size(), 0, &first));
  std::vector<uint16_t> ids;
  // The position starts at 0 and next_uninstall_record moves it on. The file block is not among
  // these records, as it is handed out separately in first.files.
  uint32_t at = 0, size;
  uint16_t id;
  const uint8_t* body;
  while (next_uninstall_record(first.records, first.records_size, &at, &id, &body, &size)) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{fmt::UB_SHORTCUTS, fmt::UB_REGISTRY_KEYS, fmt::UB_SETTINGS, fmt::UB_TEXTS}));

  // The entries read back with their full paths.
  uint32_t offset = fmt::kUninstallCountSize;
  // The offset begins just past the leading count, and each read advances it to the next entry
  // until the reader reports the end.
  UninstallFileEntry e;
  std::vector<std::string> paths;
  while (read_file_entry(first.files, first.files_size, &offset, kFolder, &e)) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\Program Files\\App\\app.exe", "C:\\Program Files\\App\\Docs\\guide.txt",
                                             "C:\\windows\\system32\\shared.dll"}));
  offset = fmt::kUninstallCountSize;
  UninstallShortcutEntry s;
  ASSERT_TRUE(read_shortcut_entry(first.shortcuts, first.shortcuts_size, &offset, &s));
  EXPECT_STREQ(s.path, "C:\\Start Menu\\Programs\\App\\App.lnk");
  EXPECT_STREQ(s.actual_path, "");
}

// Every cut of whole data is refused: the data ends only with its end head.
TEST(UninstallData, EveryCutIsRefused) {
  Bytes b = two_installations();
  // The cuts include the one 8 bytes before the end, where every record is whole and just the end
  // head is absent. The uncut length is left out, since it passes.
  for (size_t n = 0; n < b.size(); n++) {
    Bytes cut(b.begin(), b.begin() + n);
    EXPECT_NE(check(cut), UD_OK) << "cut at " << n;
  }
}

TEST(UninstallData, DamageIsNamed) {
  Bytes texts_first = mks::uninstall_texts({"App"});
  append(texts_first, file_block({{".", "a", 0}}));
  append(texts_first, end_head());
  // The count says 2 but the body holds one entry, so reading the second runs out of bytes inside
  // the block.
  Bytes past = file_block({{".", "a", 0}}, 2);  // a count past its block
  append(past, end_head());
  Bytes extra = file_block({{".", "a", 0}});
  // Bytes 4 to 7 of a record hold its body size. Raising it by one and adding one byte keeps the
  // end head where the size says it starts, so the leftover byte is the sole damage.
  fmt::set_u32(&extra[4], fmt::get_u32(&extra[4]) + 1);  // the body a byte longer than its entries
  extra.push_back(0x55);
  append(extra, end_head());
  Bytes unmarked = file_block({{".", "a", 0}});
  append(unmarked, end_head(0));
  Bytes trailing = file_block({{".", "a", 0}});
  append(trailing, end_head());
  trailing.push_back(0);
  Bytes only_end = end_head();
  Bytes huge = file_block({{".", "a", 0}});
  fmt::set_u32(&huge[4], 0xFFFFFFF0u);  // a body size past the end of the file
  append(huge, end_head());
  Bytes keys_past;
  {
    // Five keys are announced and one is written. The empty file block put in front meets the rule
    // that files come first, so the key block is what gets refused.
    Bytes body;
    mks::put_u32(body, 5);
    mks::put_u32(body, 0x80000002u);
    mks::put_uninstall_string(body, "Software\\App");
    keys_past = file_block({});
    append(keys_past, mks::uninstall_record(fmt::UB_REGISTRY_KEYS, body));
    append(keys_past, end_head());
  }
  struct Case {
    const char* what;
    Bytes data;
    int result;
  } cases[] = {
      {"nothing", {}, UD_NO_DATA},
      {"the end head alone", only_end, UD_NO_DATA},
      {"records before the file block", texts_first, UD_NO_FILE_BLOCK},
      {"a count past its block", past, UD_BAD_ENTRY},
      {"bytes after the entries", extra, UD_BAD_ENTRY},
      {"a key count past its block", keys_past, UD_BAD_ENTRY},
      {"an end head without flag 2", unmarked, UD_NO_END},
      {"bytes after the end head", trailing, UD_NO_END},
      {"a body past the end", huge, UD_CUT_SHORT},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.data), c.result) << c.what;
}

// A leading "." is replaced by the install folder, and an empty name yields the folder itself. Any
// later "." or ".." part is refused, even where it would resolve to a valid place, as are a name
// holding a separator and a folder without a drive or share.
TEST(UninstallData, PathsAreWholeAbsoluteAndPlain) {
  struct Case {
    const char *folder, *name, *path;  // path "" = refused
  } cases[] = {
      {".", "app.exe", "C:\\Program Files\\App\\app.exe"},
      {".\\Docs\\Old", "a.txt", "C:\\Program Files\\App\\Docs\\Old\\a.txt"},
      {".", "", "C:\\Program Files\\App"},
      {".\\Data", "", "C:\\Program Files\\App\\Data"},
      {"C:\\windows\\system32", "x.dll", "C:\\windows\\system32\\x.dll"},
      {"\\\\server\\share\\app", "x", "\\\\server\\share\\app\\x"},
      {"C:", "boot.txt", "C:\\boot.txt"},
      {".\\..", "x", ""},
      {".\\Docs\\..\\..", "x", ""},
      {"C:\\windows\\.", "x", ""},
      {"C:\\windows", "..", ""},
      {"C:\\windows/../temp", "x", ""},
      {"relative\\folder", "x", ""},
      {"\\no-drive", "x", ""},
      {".", "sub\\x", ""},
      {".x", "y", ""},
  };
  for (const Case& c : cases) {
    char out[UNINSTALL_PATH_SIZE];
    int ok = entry_path(kFolder, c.folder, c.name, out);
    // The result is compared with a bool, so success must be exactly 1. A refusal must also leave
    // the output empty, which the next line checks.
    EXPECT_EQ(ok, c.path[0] != 0) << c.folder << " | " << c.name;
    EXPECT_STREQ(out, c.path) << c.folder << " | " << c.name;
  }
  // A path that does not fit into 260 characters is refused, and so is the data holding it.
  std::string long_name(250, 'n');
  char out[UNINSTALL_PATH_SIZE];
  // The name fits by itself, but with the folder the path is 20 + 1 + 250 = 271 characters.
  EXPECT_FALSE(entry_path(kFolder, ".", long_name.c_str(), out));
  Bytes b = file_block({{".", long_name, 0}});
  append(b, end_head());
  EXPECT_EQ(check(b), UD_BAD_PATH);
  // Every record here is well formed. The check fails on the path alone, as it would climb out of
  // the install folder.
  b = file_block({{".\\..\\..\\windows", "win.ini", 0}});
  append(b, end_head());
  EXPECT_EQ(check(b), UD_BAD_PATH);
}

// A minimal PE32 image: headers of 0x200 bytes and two sections.
Bytes pe_image(uint32_t certificate_at = 0, uint32_t certificate_size = 0) {
  // The size is the sum of the parts: headers to 0x200, the first section's 0x400 bytes to 0x600,
  // the second's 0x200 bytes to 0x800.
  Bytes b(0x800, 0);
  b[0] = 'M', b[1] = 'Z';
  fmt::set_u32(&b[0x3C], 0x40);
  memcpy(&b[0x40], "PE\0\0", 4);
  uint8_t* coff = &b[0x44];
  fmt::set_u16(coff + 2, 2);      // sections
  fmt::set_u16(coff + 16, 224);   // optional header size
  // The optional header follows the 4-byte signature at 0x40 and the 20-byte COFF header: 0x44 +
  // 20 = 0x58.
  uint8_t* opt = &b[0x58];
  fmt::set_u16(opt, 0x10B);
  fmt::set_u32(opt + 60, 0x200);  // size of headers
  fmt::set_u32(opt + 92, 16);     // directories
  // Directory 4 is the certificate table. Unlike the other directories, its address is a file
  // offset, so it can be compared with the section ends directly.
  fmt::set_u32(opt + 96 + 4 * 8, certificate_at);
  fmt::set_u32(opt + 96 + 4 * 8 + 4, certificate_size);
  uint8_t* sections = opt + 224;
  // Section headers are 40 bytes each, with the raw data size at 16 and its file offset at 20.
  fmt::set_u32(sections + 16, 0x400), fmt::set_u32(sections + 20, 0x200);
  fmt::set_u32(sections + 40 + 16, 0x200), fmt::set_u32(sections + 40 + 20, 0x600);
  return b;
}

TEST(UninstallData, ProgramImageEndsAfterItsSectionsOrItsSignature) {
  Bytes image = pe_image();
  Bytes with_data = image;
  append(with_data, two_installations());
  EXPECT_EQ(program_image_end(with_data.data(), (uint32_t)with_data.size()), 0x800u);
  Bytes signed_image = pe_image(0x800, 0x100);
  // The 64 bytes past the signature stand for appended data: the image must end at 0x800 + 0x100 =
  // 0x900, not at the end of the file.
  signed_image.resize(0x900 + 64);
  EXPECT_EQ(program_image_end(signed_image.data(), (uint32_t)signed_image.size()), 0x900u);
  // Not an image, or one whose parts lie outside the file.
  Bytes not_mz = image;
  not_mz[0] = 'X';
  EXPECT_EQ(program_image_end(not_mz.data(), (uint32_t)not_mz.size()), 0u);
  // One byte short of the second section's end. The next length, 0x100, already stops before the
  // section table at 0x138.
  EXPECT_EQ(program_image_end(image.data(), 0x7FF), 0u);
  EXPECT_EQ(program_image_end(image.data(), 0x100), 0u);
  Bytes far_header = image;
  // An offset this close to 2^32 wraps if a header size is added in 32 bits: 0xFFFFFFF0 + 24 gives
  // 8, which would look like a place inside the file.
  fmt::set_u32(&far_header[0x3C], 0xFFFFFFF0u);
  EXPECT_EQ(program_image_end(far_header.data(), (uint32_t)far_header.size()), 0u);
  Bytes many_sections = image;
  // 0x46 is the section count. 65535 headers of 40 bytes need about 2.6 MB, far past this 2 KB
  // image.
  fmt::set_u16(&many_sections[0x46], 0xFFFF);
  EXPECT_EQ(program_image_end(many_sections.data(), (uint32_t)many_sections.size()), 0u);
}

TEST(UninstallTexts, OwnTextsOverDefaultsAndTheProductInEveryPlace) {
  Bytes record = mks::uninstall_texts({"Outil", "", "Enlever %s"});
  // The text readers take the body alone, so the 8-byte record head is skipped and taken off the
  // size.
  const uint8_t* body = record.data() + 8;
  uint32_t size = (uint32_t)record.size() - 8;
  EXPECT_STREQ(uninstaller_text(body, size, fmt::UT_ASK_TITLE), "Enlever %s");
  EXPECT_STREQ(uninstaller_text(body, size, fmt::UT_CAPTION), "%s Uninstall");  // empty: default
  EXPECT_STREQ(uninstaller_text(body, size, fmt::UT_BUTTON_FINISH), "&Finish");  // missing: default
  EXPECT_STREQ(uninstaller_text(0, 0, 99), "");
  struct Case {
    const char *pattern, *arg, *out;
    uint32_t size;
  } cases[] = {
      {"Remove %s", "Tool", "Remove Tool", 64},
      {"%s and %s", "A", "A and A", 64},
      {"100% sure, %d %n", "x", "100% sure, %d %n", 64},
      {"Remove %s", "Tool", "Remov", 6},
      {"%s", "Toolbox", "Too", 4},
  };
  for (const Case& c : cases) {
    char out[64];
    // The limit counts the closing zero: size 6 leaves "Remov", and size 4 cuts inside the
    // inserted argument. Just %s is replaced, so other percent signs come through unchanged.
    format_uninstaller_text(out, c.size, c.pattern, c.arg);
    EXPECT_STREQ(out, c.out) << c.pattern;
  }
}

// The program's name is skipped first, quoted or not. Switches match as whole words in either
// case, after / or -, and /X turns on silent as well as keep_self.
TEST(UninstallOptions, SilentAndForANewerSetup) {
  struct Case {
    const char* line;
    int silent, keep_self;
  } cases[] = {
      {"uninstall.exe", 0, 0},
      {"\"C:\\Program Files\\App\\uninstall.exe\" /S", 1, 0},
      {"\"C:\\A /X\\uninstall.exe\"", 0, 0},  // inside the program's name
      {"uninstall.exe /x", 1, 1},
      {"uninstall.exe -s", 1, 0},
      {"uninstall.exe /SX /Silent", 0, 0},
      {"  uninstall.exe\t/S  /X ", 1, 1},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    UninstallOptions o = parse_uninstall_options(c.line);
    EXPECT_EQ(o.silent, c.silent) << c.line;
    EXPECT_EQ(o.keep_self, c.keep_self) << c.line;
  }
}

TEST(UninstallFolders, AFileBelowTheFolderLeavesItsFoldersUpToIt) {
  std::vector<std::string> got;
  // The lambda captures nothing so that it can be passed as a plain function pointer; the vector
  // travels through the context argument.
  auto add = [](void* context, const char* folder) { static_cast<std::vector<std::string>*>(context)->push_back(folder); };
  folders_below(kFolder, "C:\\Program Files\\App\\Docs\\Old\\a.txt", add, &got);
  // The deepest folder comes first, the order in which emptied folders can be removed, and the
  // install folder itself is not reported.
  EXPECT_EQ(got, (std::vector<std::string>{"C:\\Program Files\\App\\Docs\\Old", "C:\\Program Files\\App\\Docs"}));
  got.clear();
  folders_below(kFolder, "C:\\Program Files\\App\\a.txt", add, &got);
  // "Apple" begins with the same letters as "App" but is a different folder, so comparing the bare
  // prefix would be wrong.
  folders_below(kFolder, "C:\\Program Files\\Apple\\x\\a.txt", add, &got);
  folders_below(kFolder, "C:\\windows\\system32\\a.dll", add, &got);
  EXPECT_TRUE(got.empty());
}

TEST(SelfDelete, ScriptTakesThePathsAsTheyStand) {
  char out[2048];
  uint32_t n = self_delete_script(out, sizeof out, "C:\\100% App\\uninstall.exe", "C:\\100% App",
                                  "C:\\Temp\\uninst1.bat");
  ASSERT_GT(n, 0u);
  std::string s(out, n);
  // In a batch file a single % starts a variable, so a literal one has to be written twice.
  EXPECT_NE(s.find("del \"C:\\100%% App\\uninstall.exe\""), std::string::npos) << s;
  EXPECT_NE(s.find("rmdir \"C:\\100%% App\""), std::string::npos) << s;
  EXPECT_NE(s.find("del \"C:\\Temp\\uninst1.bat\""), std::string::npos) << s;
  EXPECT_EQ(s.find("/s"), std::string::npos) << "never a whole tree: " << s;
  // A quote inside a path would end the quoted argument early, so no script is made and the length
  // is 0.
  EXPECT_EQ(self_delete_script(out, sizeof out, "C:\\a\"b\\u.exe", "C:\\a", "C:\\t.bat"), 0u);
  // The del and rmdir commands for these paths take 26 + 14 = 40 characters before any line ends.
  // A script that does not fit gives 0 instead of a cut one.
  EXPECT_EQ(self_delete_script(out, 40, "C:\\App\\uninstall.exe", "C:\\App", "C:\\t.bat"), 0u);
}

}  // namespace
