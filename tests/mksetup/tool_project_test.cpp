// The project file's sections, checked by what the written setup holds when read back.
#include <cstring>

#include "format/bytes.h"
#include "file_scan.h"
#include "format/module_check.h"
#include "tool_support.h"

namespace tool_test {
namespace {

using Project = ToolTest;

const char kMinimal[] = R"(
title = "Tool Setup"
product = "Tool"
default_folder = "#Program Files#\\Tool"
source = "payload"
[[files]]
source = "."
)";

// The files are written out of order on purpose of the later check: the walk must sort them,
// whatever order the folder lists them in.
TEST_F(Project, MinimalGivesACompleteDataSetWithEveryGeneralTextAndButtonLabel) {
  write("payload/b.txt", "bee");
  write("payload/a.txt", "abc");
  write("payload/sub/c.txt", "sea");
  mkt::SetupInfo info = build(kMinimal);
  ASSERT_TRUE(info.complete);
  ASSERT_EQ(info.data_sets.size(), 1u);
  const mks::DataSetRecord& d = info.data_sets[0].record;
  EXPECT_EQ(d.product_name, "Tool");
  // The project gives no name for its data set, so the product's name is shown instead.
  EXPECT_EQ(d.display_name, "Tool");
  EXPECT_EQ(d.default_folder, "#Program Files#\\Tool");
  // The numbers are page types. Read with the named list in the data set test further down, 0 is
  // the welcome page, 3 the directory page, 5 the progress page and 6 the end page. The same
  // numbers index the text groups and the page layouts.
  EXPECT_EQ(d.page_sequence, (std::vector<uint8_t>{0, 3, 4, 5, 6}));
  const auto& general = d.groups[fmt::GRP_GENERAL];
  // This check is fatal because the loop below indexes the first 36 texts directly; a shorter list
  // would be read past its end.
  ASSERT_GE(general.size(), 36u);
  EXPECT_EQ(general[0], "Tool Setup");
  for (size_t n = 0; n < 36; n++) EXPECT_FALSE(general[n].empty()) << "7/" << n;
  EXPECT_EQ(general[31], "This file contains invalid data.");
  EXPECT_EQ(general[28], "Please insert disk number %d.");
  const auto& buttons = d.groups[fmt::GRP_BUTTONS];
  ASSERT_GE(buttons.size(), 7u);
  for (size_t n = 0; n < 7; n++) EXPECT_FALSE(buttons[n].empty()) << "8/" << n;
  EXPECT_EQ(buttons[3], "&Start");
  // Every page of the standard sequence has its title, subtitle and first text.
  for (int page : {0, 3, 4, 5, 6})
    for (int n = 0; n < 3; n++) EXPECT_FALSE(d.groups[page].at(n).empty()) << page << "/" << n;
  EXPECT_EQ(d.groups[4][3], "%s");
  // Sorted walk; contents verified (build() checks every size and checksum by decoding).
  EXPECT_EQ(stored_names(info), (std::vector<std::string>{"a.txt", "b.txt", "sub\\c.txt"}));
  const mks::FileRecord& a = record(info, "a.txt");
  EXPECT_EQ(a.file_size, 3u);
  EXPECT_EQ(a.checksum, 0x2ABu);
  EXPECT_EQ(a.flags, fmt::WV_ALL);
  EXPECT_EQ(a.base_data_set, 0);
  // A record that is not a patch names itself as its base: sub\c.txt is third in the sorted walk,
  // so its index is 2, and its data set is 0.
  EXPECT_EQ(record(info, "sub\\c.txt").base_index, 2);
  // The setup header of a minimal project: the standard 580 x 362 frame.
  EXPECT_EQ(info.header.frame_width, 580);
  EXPECT_EQ(info.header.frame_height, 362);
}

TEST_F(Project, HeaderSectionsReachEveryHeaderField) {
  write("p/x", "x");
  mkt::SetupInfo info = build(R"(
title = "T"
source = "p"
silent = true
remove_previous = true
restart_prompt_when_silent = true
required_file = "#Windows#\\needed.dll"
check_bytes = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]
[window]
background = true
gradient = true
color = "#102030"
gradient_color = 255
picture_x = "right"
picture_y = "center"
tile = true
[wizard]
width = 500
height = 380
etched_line = true
visual_styles = true
bar_color = "#FFFFFF"
bar_height = 40
[font]
face = "Tahoma"
height = -13
weight = 700
italic = true
charset = 1
[product_key]
root = "HKCU"
key = "Software\\Tool"
[[files]]
source = "x"
)");
  const mks::SetupHeader& h = info.header;
  // The whole word is compared, so a bit set by mistake fails the test just as a missing one does.
  EXPECT_EQ(h.flags, fmt::HF_SILENT | fmt::HF_REMOVE_PREVIOUS | fmt::HF_RESTART_PROMPT_SILENT |
                         fmt::HF_BACKGROUND | fmt::HF_GRADIENT | fmt::HF_RIGHT |
                         fmt::HF_CENTER_Y | fmt::HF_TILE);
  // The project writes colours as red, green, blue, while the header keeps red in the lowest byte:
  // #102030 becomes 0x00302010. A plain integer such as 255 is taken as the stored value, which
  // here means pure red.
  EXPECT_EQ(h.color1, 0x00302010u);  // COLORREF: blue, green, red
  EXPECT_EQ(h.color2, 255u);
  EXPECT_EQ(h.frame_width, 500);
  EXPECT_EQ(h.frame_height, 380);
  EXPECT_EQ(h.flags2, fmt::HF2_BAR_ETCHED_LINE | fmt::HF2_VISUAL_STYLES);
  EXPECT_EQ(h.bar_color, 0x00FFFFFFu);
  EXPECT_EQ(h.bar_height, 40);
  // The font is kept as raw bytes at fixed offsets, with a face name that ends in a zero byte. The
  // height is read as unsigned and cast back to recover -13.
  EXPECT_STREQ(reinterpret_cast<const char*>(&h.font[fmt::LF_FACE_NAME]), "Tahoma");
  EXPECT_EQ(static_cast<int32_t>(fmt::get_u32(&h.font[fmt::LF_HEIGHT])), -13);
  EXPECT_EQ(fmt::get_u32(&h.font[fmt::LF_WEIGHT]), 700u);
  EXPECT_EQ(h.font[fmt::LF_ITALIC], 1);
  EXPECT_EQ(h.font[fmt::LF_CHARSET], 1);
  // This is the value of the Windows constant HKEY_CURRENT_USER.
  EXPECT_EQ(h.autorun_root, 0x80000001u);
  EXPECT_EQ(h.autorun_key, "Software\\Tool");
  EXPECT_EQ(h.required_file, "#Windows#\\needed.dll");
  EXPECT_EQ(h.check_bytes[0], 1);
  EXPECT_EQ(h.check_bytes[9], 10);
}

TEST_F(Project, DataSetsInheritTopLevelKeysAndCarryTheirOwnTexts) {
  write("en/readme.txt", "english");
  write("fr/lisezmoi.txt", "francais");
  write("licence.txt", "Licence text\n");
  write("info.txt", "What is new\n");
  mkt::SetupInfo info = build(R"(
title = "Tool Setup"
product = "Tool"
default_folder = "#Program Files#\\Tool"
pages = ["welcome", "version", "directory", "progress", "end"]
uninstall_key = true
[texts]
"7/14" = "Leave?"
"0/0" = "Hello"

[[data_set]]
name = "English"
languages = [0x409, 0x809]
source = "en"
[[data_set.files]]
source = "readme.txt"

[[data_set]]
name = "Francais"
languages = [0x40C]
licence_file = "licence.txt"
information_file = "info.txt"
source = "fr"
title = "Installation de Tool"
default_folder = "#Program Files#\\Outil"
folder_changeable = false
skip_end_page = true
folder_registry = { root = "HKLM_OR_HKCU", key = "Software\\Tool", value = "Path" }
folder_ini = { file = "#Windows#\\tool.ini", section = "Tool", key = "Dir" }
[data_set.texts]
"7/14" = "Quitter ?"
"7/40" = "D\u00e9j\u00e0 \u20ac"
"8/1" = "&Suivant >"
[[data_set.files]]
source = "lisezmoi.txt"
)");
  ASSERT_EQ(info.data_sets.size(), 2u);
  const mks::DataSetRecord& en = info.data_sets[0].record;
  const mks::DataSetRecord& fr = info.data_sets[1].record;
  // The language list is put in front of the name as a #Lang=...# mark, so the display name
  // carries both.
  EXPECT_EQ(en.display_name, "#Lang=0x409,0x809#English");
  EXPECT_EQ(fr.display_name, "#Lang=0x40C#Francais");
  EXPECT_EQ(en.product_name, "Tool");
  EXPECT_EQ(fr.product_name, "Tool");
  EXPECT_EQ(en.default_folder, "#Program Files#\\Tool");
  EXPECT_EQ(fr.default_folder, "#Program Files#\\Outil");
  EXPECT_EQ(en.page_sequence, (std::vector<uint8_t>{0, 10, 3, 5, 6}));
  EXPECT_EQ(fr.page_sequence, en.page_sequence);
  // The English set says nothing about its folder, so changeable is the default, and the French
  // set clears that bit with folder_changeable = false. Both inherit uninstall_key from the top
  // level.
  EXPECT_EQ(en.flags, fmt::DSF_FOLDER_CHANGEABLE | fmt::DSF_UNINSTALL_KEY);
  EXPECT_EQ(fr.flags, fmt::DSF_UNINSTALL_KEY);
  EXPECT_EQ(fr.wizard_flags, fmt::WF_SKIP_END_PAGE);
  EXPECT_EQ(fr.folder_root, 4u);
  EXPECT_EQ(fr.folder_key, "Software\\Tool");
  EXPECT_EQ(fr.folder_value, "Path");
  EXPECT_EQ(fr.folder_ini_file, "#Windows#\\tool.ini");
  EXPECT_EQ(fr.folder_ini_section, "Tool");
  EXPECT_EQ(fr.folder_ini_key, "Dir");
  EXPECT_EQ(en.groups[7][0], "Tool Setup");
  EXPECT_EQ(fr.groups[7][0], "Installation de Tool");
  EXPECT_EQ(en.groups[7][14], "Leave?");
  EXPECT_EQ(fr.groups[7][14], "Quitter ?");
  EXPECT_EQ(fr.groups[8][1], "&Suivant >");
  // The escapes in the project are Unicode, and each becomes one byte here: U+00E9 is E9, U+00E0
  // is E0 and the euro sign U+20AC is 80.
  EXPECT_EQ(fr.groups[7][40], "D\xe9j\xe0 \x80");  // the setup's texts are Windows-1252
  // Defaults in the data set's language fill what it leaves out.
  EXPECT_EQ(fr.groups[8][0], "< &Pr\xe9" "c\xe9" "dent");
  EXPECT_EQ(fr.groups[3][6], "Espace disque requis\xa0:");
  EXPECT_EQ(en.groups[3][8], "%d MB");
  EXPECT_EQ(en.groups[0][0], "Hello");
  EXPECT_EQ(fr.groups[0][0], "Hello");  // texts merge: the top level's under the data set's
  EXPECT_EQ(en.groups[0][1], "Welcome to the setup of Tool.");  // the rest keeps its defaults
  // The contents of the licence and information files become texts of their pages, stored in the
  // same groups as the texts from the project.
  EXPECT_EQ(fr.groups[2][3], "Licence text\n");
  EXPECT_EQ(fr.groups[1][4], "What is new\n") << "the information page's scrolling text";
  // Registered for removal without an uninstaller of the project's own: the bundled one first.
  EXPECT_EQ(stored_names(info, 0), (std::vector<std::string>{"uninstall.exe", "readme.txt"}));
  // Both data sets get a record for the bundled uninstaller, since both inherit the uninstall key.
  // It takes index 0 and moves the set's own files down by one.
  EXPECT_EQ(stored_names(info, 1), (std::vector<std::string>{"uninstall.exe", "lisezmoi.txt"}));
  // The base data set counts across the whole setup, so a file of the second set refers to 1.
  EXPECT_EQ(record(info, "lisezmoi.txt", 1).base_data_set, 1);
}

// Every record key of [[files]] and the bits or fields it gives.
TEST_F(Project, FileKeysGiveTheirRecordFlags) {
  struct Case {
    const char* keys;
    uint32_t flags, flags2;
  };
  // The moment of a run is a number in the top byte, not a bit of its own: after_install is 1,
  // end_page 2, exit 3 and launch_option 4. The other run keys add higher bits, and the case with
  // delete_after and after_restart expects the bit of wait, 0x10000000, as well. A raw flags value
  // is passed through unchanged.
  const Case cases[] = {
      {"no_return = true", fmt::FF_NO_RETURN, 0},
      {"from_setup_folder = true", fmt::FF_FROM_SETUP_FOLDER, 0},
      {"only_if_missing = true", fmt::FF_ONLY_IF_MISSING, 0},
      {"keep_on_uninstall = true", fmt::FF_KEEP_ON_UNINSTALL, 0},
      {"beside_setup = true", fmt::FF_BESIDE_SETUP, 0},
      {"shared = true", fmt::FF_SHARED, 0},
      {"screen_saver = true", fmt::FF_SCREEN_SAVER, 0},
      {"register = \"component\"", fmt::FF_REGISTER, 0},
      {"register = \"registry_file\"", fmt::FF_REGISTER, fmt::FF2_REGISTRY_FILE},
      {"register = \"type_library\"", fmt::FF_REGISTER, fmt::FF2_TYPE_LIBRARY},
      {"read_only = true", 0, fmt::FF2_READ_ONLY},
      {"in_use = \"rename\"", 0, fmt::FF2_IN_USE_RENAME},
      {"in_use = \"refuse\"", 0, fmt::FF2_IN_USE_REFUSE},
      {"windows = [\"95\", \"xp\"]", 0, 0},
      {"run = { moment = \"after_install\", wait = true }", 0x01000000 | 0x10000000, 0},
      {"run = { moment = \"exit\", document = true, ask = true }",
       0x03000000 | 0x08000000 | 0x40000000, 0},
      {"run = { moment = \"end_page\", delete_after = true, after_restart = true }",
       0x02000000 | 0x30000000 | 0x80000000, 0},
      {"run = { moment = \"launch_option\" }", 0x04000000, 0},
      {"flags = 0x100000", 0x100000, 0},
  };
  // One build holds the whole table. File f0 belongs to the first case, f1 to the second and so
  // on, and their contents differ so that no two share stored data.
  std::string toml = "source = \"p\"\n";
  for (size_t i = 0; i < std::size(cases); i++) {
    write("p/f" + std::to_string(i), "contents " + std::to_string(i));
    toml += "[[files]]\nsource = \"f" + std::to_string(i) + "\"\n" + cases[i].keys + "\n";
  }
  mkt::SetupInfo info = build(toml);
  for (size_t i = 0; i < std::size(cases); i++) {
    const mks::FileRecord& r = record(info, "f" + std::to_string(i));
    // Apart from the windows case, a record is valid for each Windows version by default. These
    // bits share the flags word with the others, so they are added to the expected value.
    uint32_t windows = std::strncmp(cases[i].keys, "windows", 7) == 0 ? fmt::WV_95 | fmt::WV_XP
                                                                       : fmt::WV_ALL;
    EXPECT_EQ(r.flags, cases[i].flags | windows) << cases[i].keys;
    EXPECT_EQ(r.flags2, cases[i].flags2) << cases[i].keys;
    // Contents stay in the archive unless the file is taken from beside the setup program.
    bool outside = cases[i].flags & (fmt::FF_BESIDE_SETUP | fmt::FF_FROM_SETUP_FOLDER);
    // Both sides are truth values: the stored size must be zero exactly when the file stays
    // outside the archive. The real size is recorded either way, as the next check shows.
    EXPECT_EQ(r.stored_size == 0, outside) << cases[i].keys;
    EXPECT_EQ(r.file_size, ("contents " + std::to_string(i)).size());
  }
}

TEST_F(Project, ShortcutsRunArgumentsAndFolders) {
  write("p/tool.exe", "MZ");
  write("p/fonts/a.ttf", "font");
  mkt::SetupInfo info = build(R"(
source = "p"
[[files]]
source = "tool.exe"
folder = "install"
[files.shortcut]
menu_folders = ["#Start Menu#\\Tool", "#Startup#"]
menu_name = "Tool.lnk"
menu_arguments = "/menu"
menu_icon = "icons/tool.ico"
desktop_name = "Tool on the desktop.lnk"
desktop_arguments = "/desk"
desktop_icon = "tool.ico"
icon_index = 3
menu_show = "minimized"
desktop_show = "maximized"
menu_all_users = true
desktop_all_users = true
[files.run]
moment = "after_install"
arguments = "/first-run"
[[files]]
source = "fonts/*.ttf"
folder = "fonts"
[[files]]
source = "fonts/a.ttf"
name = "b.ttf"
custom_folder = "#Windows#\\Custom"
[[files]]
kind = "folder"
name = "Logs"
)");
  const mks::FileRecord& t = record(info, "tool.exe");
  EXPECT_EQ(t.folder_code, fmt::FC_INSTALL);
  // The list of strings reaches just as far as the last one in use. Run arguments are in slot 8,
  // so this record has nine, while b.ttf below uses slot 9 for its custom folder and has ten.
  ASSERT_EQ(t.strings.size(), 9u);
  // Several menu folders are joined into one string with semicolons.
  EXPECT_EQ(t.strings[1], "#Start Menu#\\Tool;#Startup#");
  EXPECT_EQ(t.strings[2], "Tool.lnk");
  EXPECT_EQ(t.strings[3], "/menu");
  // The project wrote this path with a forward slash; it is stored with a backslash.
  EXPECT_EQ(t.strings[4], "icons\\tool.ico");
  EXPECT_EQ(t.strings[5], "Tool on the desktop.lnk");
  EXPECT_EQ(t.strings[6], "/desk");
  EXPECT_EQ(t.strings[7], "tool.ico");
  EXPECT_EQ(t.strings[8], "/first-run");
  EXPECT_EQ(t.icon_index, 3);
  // Both show commands share one field: the menu's value 1, minimized, is in the lowest bits, and
  // the desktop's value 2, maximized, is two bits higher, which gives 1 + 8 = 9.
  EXPECT_EQ(t.flags2 & fmt::FF2_SHOW_COMMAND_MASK, 1u | (2u << 2));
  EXPECT_TRUE(t.flags & fmt::FF_SHORTCUT_OPTION_1);
  EXPECT_TRUE(t.flags & fmt::FF_SHORTCUT_OPTION_2);
  EXPECT_EQ(record(info, "a.ttf").folder_code, fmt::FC_FONTS);
  const mks::FileRecord& b = record(info, "b.ttf");
  EXPECT_EQ(b.folder_code, fmt::FC_CUSTOM);
  ASSERT_EQ(b.strings.size(), 10u);
  EXPECT_EQ(b.strings[9], "#Windows#\\Custom");
  const mks::FileRecord& logs = record(info, "Logs");
  EXPECT_TRUE(logs.flags & fmt::FF_FOLDER);
  // A folder entry has no source file, so it brings no contents into the archive.
  EXPECT_EQ(logs.stored_size, 0u);
}

TEST_F(Project, FoldersGlobsExclusionsAndTargets) {
  // Each file holds its own path as text. No two have equal contents, so the shared data position
  // checked at the end must come from using the same source twice.
  for (const char* f : {"bin/a.dll", "bin/b.dll", "bin/c.exe", "bin/deep/d.dll", "doc/x.txt",
                        "doc/y.bak", "doc/sub/z.txt"})
    write(std::string("p/") + f, f);
  mkt::SetupInfo info = build(R"(
source = "p"
[[files]]
source = "bin/*.dll"
target = "Program"
[[files]]
source = "bin/**/*.dll"
target = "All"
[[files]]
source = "doc"
exclude = ["*.bak"]
target = "Docs/Text"
[[files]]
source = "doc"
recursive = false
target = "Flat"
)");
  // The groups follow the order of the [[files]] entries and are sorted within each. The fixed
  // part of a pattern, bin/, is dropped from the name, while folders matched by ** are kept, as in
  // All\deep\d.dll. Without recursion the last entry leaves out doc/sub, and without exclude it
  // keeps y.bak.
  EXPECT_EQ(stored_names(info),
            (std::vector<std::string>{"Program\\a.dll", "Program\\b.dll", "All\\a.dll",
                                      "All\\b.dll", "All\\deep\\d.dll", "Docs\\Text\\sub\\z.txt",
                                      "Docs\\Text\\x.txt", "Flat\\x.txt", "Flat\\y.bak"}));
  // The same source file used twice is stored once.
  EXPECT_EQ(record(info, "Program\\a.dll").data_position,
            record(info, "All\\a.dll").data_position);
}

TEST(GlobMatch, SegmentsAndDoubleStars) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"*.dll", "a.dll", true},          {"*.dll", "sub/a.dll", false},
      {"**/*.dll", "a.dll", true},       {"**/*.dll", "x/y/a.dll", true},
      {"a?c", "abc", true},              {"a?c", "a/c", false},
      {"x/**", "x/y/z", true},           {"x/**/z", "x/z", true},
      {"*", "", true},                   {"*.txt", "a.txt.bak", false},
      {"a*b*c", "axxbyyc", true},        {"a*b*c", "axxbyyb", false},
      {"*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"**/a/**/b", "x/a/y/z/b", true},  {"**/a/**/b", "x/a/y/z/c", false},
      {"**/**/*.c", "m.c", true},        {"x/*/**", "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mkt::glob_match(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

// A PE image with a version resource (file version 1.2.3.4, language 0x407).
std::string pe_with_version() {
  // The image has two halves of 0x200 bytes: headers first, then the one section with the
  // resources. It starts zeroed, so fields that are not set below read as 0.
  std::vector<uint8_t> b(0x400, 0);
  // Both helpers write little-endian at an absolute offset and do not grow the vector, so each
  // offset used below must lie under 0x400.
  auto u16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF; };
  auto u32 = [&](size_t at, uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
  u16(0, 0x5A4D);
  // Offset 60 of the DOS header tells where the PE signature is. The 20-byte file header follows
  // the four signature bytes, so its section count is at 0x46, its optional header size at 0x54,
  // and the optional header begins at 0x58.
  u32(60, 0x40);
  u32(0x40, 0x00004550);
  u16(0x46, 1);      // one section
  u16(0x54, 0xE0);   // optional header size
  size_t opt = 0x58;
  u16(opt, 0x10B);   // PE32
  u32(opt + 92, 16);  // data directories
  // The data directories start at offset 96 in a PE32 optional header and take 8 bytes each.
  // Resources have index 2, hence 96 + 16 for the address and 96 + 20 for the size.
  u32(opt + 96 + 16, 0x1000);  // resource directory RVA
  u32(opt + 96 + 20, 0x200);
  // The section table follows the optional header, at 0x58 + 0xE0 = 0x138. The four values below
  // are virtual size, virtual address, raw size and raw offset, so address 0x1000 in memory is
  // offset 0x200 in the file.
  size_t sec = opt + 0xE0;
  std::memcpy(&b[sec], ".rsrc", 5);
  u32(sec + 8, 0x200);
  u32(sec + 12, 0x1000);
  u32(sec + 16, 0x200);
  u32(sec + 20, 0x200);
  size_t r = 0x200;  // resource tree: type 16 -> id 1 -> language 0x407 -> data
  // A resource directory is 16 bytes with its count of numbered entries at 14, and one entry adds
  // 8 bytes, so the levels lie at 0, 0x18 and 0x30 and the data entry at 0x48. The high bit in an
  // entry's offset marks another directory; the last level leaves it clear.
  u16(r + 14, 1), u32(r + 16, 16), u32(r + 20, 0x80000018);
  u16(r + 0x18 + 14, 1), u32(r + 0x18 + 16, 1), u32(r + 0x18 + 20, 0x80000030);
  u16(r + 0x30 + 14, 1), u32(r + 0x30 + 16, 0x407), u32(r + 0x30 + 20, 0x48);
  // The data entry holds an address in memory, not an offset in the tree: 0x1058 is offset 0x258
  // in the file. The size at 0x4C can be set only once the block is complete.
  u32(r + 0x48, 0x1000 + 0x58);  // data RVA
  size_t v = r + 0x58;
  std::vector<uint8_t> info;
  // Keys are UTF-16 and end in a zero character. That zero is already in the cleared buffer, so it
  // is skipped rather than written, and the offset after it is returned.
  auto key = [&](size_t at, const char* k) {
    for (size_t i = 0; k[i]; i++) u16(at + 2 * i, static_cast<uint8_t>(k[i]));
    return at + 2 * (std::strlen(k) + 1);
  };
  // VS_VERSIONINFO: header, key, padding, VS_FIXEDFILEINFO, then VarFileInfo\Translation.
  size_t at = key(v + 6, "VS_VERSION_INFO");
  // Values in a version block are aligned to four bytes. The key ends at 0x27E, so the fixed part
  // begins at 0x280; its length, 52, goes into the header's second word.
  at = (at + 3) & ~size_t(3);
  u16(v + 2, 52);
  u32(at, 0xFEEF04BD);
  // The file version is two 32-bit halves of two numbers each, the first number in the upper 16
  // bits: 1.2 here and 3.4 in the next line.
  u32(at + 8, (1 << 16) | 2);
  u32(at + 12, (3 << 16) | 4);
  at += 52;
  size_t var = at;
  size_t k = key(var + 6, "VarFileInfo");
  k = (k + 3) & ~size_t(3);
  size_t tr = k;
  size_t tv = key(tr + 6, "Translation");
  tv = (tv + 3) & ~size_t(3);
  u16(tr + 2, 4);
  u16(tv, 0x407);
  u16(tv + 2, 1252);
  // Lengths include the children, so they are filled in from the inside out once the end, tv + 4,
  // is known: 36 bytes for Translation, 68 for VarFileInfo and 160 for the whole block.
  u16(tr, static_cast<uint32_t>(tv + 4 - tr));
  u16(var, static_cast<uint32_t>(tv + 4 - var));
  u16(v, static_cast<uint32_t>(tv + 4 - v));
  u32(r + 0x4C, static_cast<uint32_t>(tv + 4 - v));  // data size
  return std::string(b.begin(), b.end());
}

TEST_F(Project, VersionBlocksComeFromTheFilesVersionResource) {
  write("p/lib.dll", pe_with_version());
  write("p/plain.txt", "no version here");
  mkt::SetupInfo info = build(R"(
source = "p"
[[files]]
source = "lib.dll"
check_version = true
check_language = true
[[files]]
source = "plain.txt"
check_version = true
version = "5.6.7.8"
language = 0x409
)");
  const mks::FileRecord& lib = record(info, "lib.dll");
  EXPECT_EQ(lib.flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK),
            fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK);
  EXPECT_EQ(lib.version_ms, 0x00010002u);
  EXPECT_EQ(lib.version_ls, 0x00030004u);
  EXPECT_EQ(lib.language, 0x407u);
  const mks::FileRecord& plain = record(info, "plain.txt");
  // This file has no version resource, so the numbers and the language come from the keys in the
  // project. With check_version alone such a file is refused.
  EXPECT_EQ(plain.version_ms, 0x00050006u);
  EXPECT_EQ(plain.version_ls, 0x00070008u);
  EXPECT_EQ(plain.language, 0x409u);
}

TEST_F(Project, FileTimesOnlyWhenAsked) {
  write("p/a", "a");
  write("p/b", "b");
  mkt::SetupInfo info = build(R"(
source = "p"
[[files]]
source = "a"
file_times = 2000-01-01T00:00:00Z
[[files]]
source = "b"
)");
  const mks::FileRecord& a = record(info, "a");
  EXPECT_TRUE(a.flags & fmt::FF_FILE_TIMES);
  // The value is midnight on that date in UTC, counted in steps of 100 ns from 1601, and it goes
  // into each time the record holds.
  for (uint64_t t : a.times) EXPECT_EQ(t, 125911584000000000ull);
  EXPECT_FALSE(record(info, "b").flags & fmt::FF_FILE_TIMES);
}

TEST_F(Project, ModuleUninstallerForcedPageTitleAndVolumes) {
  write("module.dll", std::string(3000, 'M'));
  write("module.dat", "settings");
  write("uninst.exe", std::string(5000, 'U'));
  std::string big;
  // The product stays below 1,583,800,000, so it fits in an int, and the shift varies the low byte
  // that the cast keeps.
  for (int i = 0; i < 200000; i++) big += static_cast<char>((i * 7919) >> 3);
  write("p/big.bin", big);
  write("p/small.txt", "small");
  mkt::SetupInfo info = build(R"(
source = "p"
title_text = "Big Title"
check_bytes = [9, 8, 7, 6, 5, 4, 3, 2, 1, 0]
compression = { blocks = "bzip2:9", files = "deflate:1" }
[module]
file = "module.dll"
data = "module.dat"
[uninstaller]
image = "uninst.exe"
name = "uninstall.exe"
[forced_page]
page = "directory"
data_set = 0
[volumes]
first_size = 1000
size = 60000
[[files]]
source = "big.bin"
compression = "stored"
[[files]]
source = "small.txt"
)");
  EXPECT_TRUE(info.has_module);
  EXPECT_EQ(info.module_size, 3000u);
  EXPECT_TRUE(info.module_check_ok);
  EXPECT_EQ(info.module_data_size, 8u);
  EXPECT_EQ(info.uninstaller_size, 5000u);
  EXPECT_EQ(info.title_text, "Big Title");
  ASSERT_TRUE(info.has_forced_page);
  // The page is named in the project but stored by its type, and the directory page is 3.
  EXPECT_EQ(info.forced_page, 3);
  EXPECT_EQ(info.forced_data_set, 0);
  // The key blocks sets the method for the setup's own data, apart from the block of the forced
  // page, which this check leaves out. The key files sets it for contents and can be overridden by
  // an entry, as big.bin does.
  for (const mkt::BlockInfo& b : info.blocks)
    if (b.id != fmt::BLK_FORCED_PAGE) EXPECT_EQ(b.method, fmt::kMethodBzip2) << b.id;
  // The uninstaller record comes first, in the install folder.
  const mks::FileRecord& u = info.data_sets[0].files.at(0);
  EXPECT_EQ(u.kind, fmt::FK_UNINSTALLER);
  EXPECT_EQ(u.strings.at(0), "uninstall.exe");
  EXPECT_EQ(u.folder_code, fmt::FC_INSTALL);
  // 200,000 bytes stored without compression need several 60,000-byte volumes.
  ASSERT_GE(info.volumes.size(), 5u);
  EXPECT_EQ(info.volumes[0].size, 1000u);
  EXPECT_EQ(info.volumes[1].size, 60000u);
  // Even uncompressed contents take slightly more room than the file, so the stored size exceeds
  // the 200,000 bytes of the original.
  EXPECT_GT(record(info, "big.bin").stored_size, 200000u);
  EXPECT_EQ(record(info, "big.bin").file_size, 200000u);
  // A rebuild that needs fewer volumes removes the old ones it no longer has.
  write("p/big.bin", "now small");
  build(R"(
source = "p"
[[files]]
source = "big.bin"
)");
  // The second project has no [volumes] section and writes to the same output, so the volumes of
  // the first build are stale.
  EXPECT_FALSE(fs::exists(path("out/setup.D01")));
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

TEST_F(Project, DefaultWizardLayoutsUnlessTurnedOff) {
  write("p/a", "a");
  mkt::SetupInfo info = build("source = \"p\"\n[[files]]\nsource = \"a\"\n");
  EXPECT_FALSE(info.header.bar_controls.empty());
  // These are the page types of the standard sequence, and each must have a layout without the
  // project asking for one.
  for (int type : {0, 3, 4, 5, 6}) EXPECT_FALSE(info.header.page_layouts[type].empty()) << type;
  info = build("source = \"p\"\n[wizard]\nlayouts = false\n[[files]]\nsource = \"a\"\n");
  EXPECT_TRUE(info.header.bar_controls.empty());
  // With layouts turned off, the list of page layouts is still there, but its entries are empty.
  for (const auto& l : info.header.page_layouts) EXPECT_TRUE(l.empty());
}

TEST_F(Project, RegistryIniFilePatchesAndUninstallData) {
  write("p/tool.ini", "[x]\n");
  write("uninst.exe", "MZ uninstaller");
  mkt::SetupInfo info = build(R"(
source = "p"
product = "Tool"
uninstall_key = true
[uninstaller]
image = "uninst.exe"
name = "uninstall.exe"
[[files]]
source = "tool.ini"
[[registry]]
root = "HKLM"
key = "Software\\Tool"
name = "Path"
data = "#InstallDir#"
[[registry]]
key = "Software\\Tool"
name = "Runs"
number = 3
only_if_missing = true
[[registry]]
root = "HKCU"
key = "Software\\Old Tool"
delete = true
[[ini]]
file = "tool.ini"
section = "Paths"
key = "Home"
value = "#InstallDir#"
only_if_empty = true
[[file_patches]]
file = "#Windows#/win.ini"
text = "line"
append = true
new_line = true
[[file_patches]]
file = "tool.ini"
text = "X"
position = 7
pattern = "[x]"
)");
  const mkt::DataSetInfo& d = info.data_sets.at(0);
  ASSERT_EQ(d.registry.size(), 3u);
  EXPECT_EQ(d.registry[0].root, fmt::RR_LOCAL_MACHINE);
  EXPECT_EQ(d.registry[0].key, "Software\\Tool");
  EXPECT_EQ(d.registry[0].name, "Path");
  EXPECT_EQ(d.registry[0].data, "#InstallDir#");
  EXPECT_EQ(d.registry[0].flags, 0);
  // This entry names no root, so the current user's is the default.
  EXPECT_EQ(d.registry[1].root, fmt::RR_CURRENT_USER);
  // A number is stored as decimal text, and the flag checked next tells it apart from a string.
  EXPECT_EQ(d.registry[1].data, "3");
  EXPECT_EQ(d.registry[1].flags, fmt::REF_NUMBER | fmt::REF_ONLY_IF_MISSING);
  EXPECT_EQ(d.registry[2].flags, fmt::REF_DELETE);
  ASSERT_EQ(d.ini.size(), 1u);
  EXPECT_EQ(d.ini[0].file, "tool.ini");
  EXPECT_EQ(d.ini[0].section, "Paths");
  EXPECT_EQ(d.ini[0].key, "Home");
  EXPECT_EQ(d.ini[0].value, "#InstallDir#");
  EXPECT_EQ(d.ini[0].flags, fmt::IEF_ONLY_IF_EMPTY);
  ASSERT_EQ(d.patches.size(), 2u);
  EXPECT_EQ(d.patches[0].file, "#Windows#\\win.ini");
  EXPECT_EQ(d.patches[0].flags, fmt::FPF_APPEND | fmt::FPF_NEW_LINE);
  // An appended patch has no position, so a reserved value stands in the field instead of an
  // offset that could be mistaken for a real one.
  EXPECT_EQ(d.patches[0].position, fmt::kNoPatchPosition);
  EXPECT_EQ(d.patches[1].position, 7);
  // The pattern is kept as bytes, since it may hold anything, and is turned into a string here for
  // the comparison.
  EXPECT_EQ(std::string(d.patches[1].pattern.begin(), d.patches[1].pattern.end()), "[x]");
  // Uninstall data by default: the product's uninstall key under both roots, then settings.
  ASSERT_TRUE(d.has_uninstall_data);
  // The pointer stays null when no such block exists, which the fatal check below catches before
  // the payload is read.
  const mkt::BlockInfo* block = nullptr;
  for (const mkt::BlockInfo& b : info.blocks)
    if (b.id == fmt::BLK_UNINSTALL_DATA) block = &b;
  ASSERT_NE(block, nullptr);
  // The string is built from a range, so zero bytes in the payload do not cut it short and the
  // search below covers the whole block.
  std::string bytes(block->payload.begin(), block->payload.end());
  EXPECT_EQ(fmt::get_u16(&block->payload[0]), fmt::UB_REGISTRY_KEYS);
  // The count of keys is 2 because the product's key is listed once for each root.
  EXPECT_EQ(fmt::get_u32(&block->payload[8]), 2u);
  EXPECT_NE(bytes.find("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool"),
            std::string::npos);
}

TEST_F(Project, PatchRecordsAndDownloads) {
  std::string v1(20000, 'a'), v2;
  for (int i = 0; i < 20000; i++) v1[i] = static_cast<char>('a' + i * 7 % 23);
  // The second version is the first with 16 characters inserted at 9,000, which shifts the rest. A
  // patch has to recognise the shifted part to stay under the limit of 1,000 bytes checked below.
  v2 = v1.substr(0, 9000) + "a changed middle" + v1.substr(9000);
  write("v1/app.bin", v1);
  write("v2/app.bin", v2);
  write("v1/big.dat", std::string(3000, 'd'));
  mkt::SetupInfo info = build(R"(
download_base = "http://example.invalid/pkg/data_"
download_folder = "served"
[[data_set]]
name = "Version 1"
source = "v1"
[[data_set.files]]
source = "app.bin"
[[data_set.files]]
source = "big.dat"
download = true
[[data_set]]
name = "Version 2"
source = "v2"
[[data_set.files]]
source = "app.bin"
patch_from = { data_set = 0, name = "app.bin" }
)");
  const mks::FileRecord& patch = record(info, "app.bin", 1);
  EXPECT_EQ(patch.kind, fmt::FK_PATCH);
  // For a patch the base names the older file it is applied to: data set 0, index 0. Its file size
  // is that of the finished new file, while the stored size is that of the patch.
  EXPECT_EQ(patch.base_data_set, 0);
  EXPECT_EQ(patch.base_index, 0);
  EXPECT_EQ(patch.file_size, v2.size());
  EXPECT_LT(patch.stored_size, 1000u);  // a patch, not the whole file
  const mks::FileRecord& big = record(info, "big.dat", 0);
  EXPECT_TRUE(big.flags & fmt::FF_DOWNLOAD);
  // For a download this is the number in the name of the served file, not an offset in the
  // archive: 1 gives data_1.bin, with the part before it taken from the end of download_base.
  EXPECT_EQ(big.data_position, 1);
  EXPECT_EQ(info.header.download_base, "http://example.invalid/pkg/data_");
  std::string served = read_all(path("served/data_1.bin"));
  EXPECT_EQ(served.size(), big.stored_size);
  // Downloaded contents are not in the data area: only app.bin of version 1 and the patch.
  EXPECT_EQ(info.data_area_size, record(info, "app.bin", 0).stored_size + patch.stored_size);
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

// A bitmap file: width x height at `bits` per pixel (8: 256-colour table), `gap` bytes between
// the colour table and the rows.
std::string bmp(int width, int height, int bits, uint32_t gap = 0, uint32_t compression = 0) {
  // A colour table has 2^bits entries of 4 bytes, so 8 bits give 1,024 bytes. Above 8 bits there
  // is none.
  uint32_t table = bits <= 8 ? (4u << bits) : 0;
  // Rows are padded to four bytes: 57 pixels at 24 bits are 171 bytes and become 172, while 140
  // pixels at 8 bits fit exactly.
  uint32_t stride = ((width * bits + 31) / 32) * 4;
  uint32_t rows = stride * height;
  uint32_t off = 14 + 40 + table + gap;
  mks::Bytes b;
  b.push_back('B'), b.push_back('M');
  mks::put_u32(b, off + rows);
  mks::put_u32(b, 0);
  // The offset of the pixels includes the gap, and it is the one field that lets a reader find the
  // rows behind it.
  mks::put_u32(b, off);
  mks::put_u32(b, 40);
  mks::put_u32(b, width);
  mks::put_u32(b, height);
  mks::put_u16(b, 1);
  mks::put_u16(b, bits);
  mks::put_u32(b, compression);
  // The five fields left in the info header are zero; for the number of colours, zero means a full
  // table.
  for (int i = 0; i < 5; i++) mks::put_u32(b, 0);
  for (uint32_t i = 0; i < table + gap; i++) b.push_back(static_cast<uint8_t>(i));
  for (uint32_t i = 0; i < rows; i++) b.push_back(static_cast<uint8_t>(i * 13));
  return std::string(b.begin(), b.end());
}

TEST_F(Project, PicturesBackgroundsTitleStyleAndLayoutLooks) {
  write("side.bmp", bmp(140, 316, 8, 6));
  write("band.bmp", bmp(57, 57, 24));
  write("bg1.bmp", bmp(64, 48, 24));
  write("bg2.bmp", bmp(80, 60, 8));
  write("p/a", "a");
  mkt::SetupInfo info = build(R"(
source = "p"
pictures = ["side.bmp", "band.bmp"]
[window]
background = true
backgrounds = [{ file = "bg1.bmp", width = 1024, height = 768 },
               { file = "bg2.bmp", width = 1280, height = 1024 }]
[title_style]
shadow_color = "#000000"
text_color = "#FFFF00"
right_aligned = true
font = { face = "Times New Roman", height = -30 }
[layout.welcome]
side_width = 140
side_picture = 1
side_color = "#FFFFFF"
band_picture = 1
[layout.all]
band_picture = 2
[[files]]
source = "a"
)");
  EXPECT_EQ(info.picture_count, 2u);
  const mkt::BlockInfo* pictures = nullptr;
  for (const mkt::BlockInfo& b : info.blocks)
    if (b.id == fmt::BLK_PICTURES) pictures = &b;
  ASSERT_NE(pictures, nullptr);
  // Packed bitmaps: the 8-bit one without the file's gap, so its rows follow its colour table.
  uint32_t first = fmt::get_u32(&pictures->payload[4]), second = fmt::get_u32(&pictures->payload[8]);
  // The block begins with 4 bytes and two offsets of 4 bytes each, so the first bitmap starts at
  // 12.
  EXPECT_EQ(first, 12u);
  // The size is that of header, table and rows alone; the 6 bytes of gap would make it larger. The
  // file header of 14 bytes is gone as well.
  EXPECT_EQ(second - first, 40u + 1024u + 140u * 316u);
  EXPECT_EQ(fmt::get_u32(&pictures->payload[first + 4]), 140u);
  EXPECT_EQ(pictures->payload.size() - second, 40u + 172u * 57u);
  EXPECT_EQ(info.resolutions,
            (std::vector<std::pair<int32_t, int32_t>>{{1024, 768}, {1280, 1024}}));
  EXPECT_EQ(info.background_count, 2u);
  ASSERT_TRUE(info.has_title_style);
  // Yellow is #FFFF00 in the project and 0x0000FFFF once red is in the lowest byte.
  EXPECT_EQ(fmt::get_u32(&info.title_style[fmt::TS_TEXT_COLOR]), 0x0000FFFFu);
  EXPECT_EQ(fmt::get_u32(&info.title_style[fmt::TS_RIGHT_ALIGNED]), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&info.title_style[fmt::TS_FONT + fmt::LF_FACE_NAME]),
               "Times New Roman");
  const mks::Bytes& welcome = info.header.page_layouts[0];
  EXPECT_EQ(fmt::get_u32(&welcome[16]), 140u);
  EXPECT_EQ(fmt::get_u32(&welcome[24]), 1u);
  EXPECT_EQ(fmt::get_u32(&welcome[20]), 0x00FFFFFFu);
  EXPECT_EQ(fmt::get_u32(&welcome[40]), 1u);  // the page's own table wins over [layout.all]
  // These pages have no table of their own, so they take the band picture from [layout.all].
  for (int type : {3, 4, 6}) EXPECT_EQ(fmt::get_u32(&info.header.page_layouts[type][40]), 2u) << type;
}

TEST_F(Project, BadPicturesAreRefusedByName) {
  write("p/a", "a");
  struct Case {
    std::string file, message;
  };
  // The third bitmap has 54 bytes of headers and 10 rows of 32 bytes, 374 in all, so cutting it to
  // 200 leaves the headers whole and the rows incomplete.
  const Case cases[] = {
      {"PNG", "not a bitmap"},
      {bmp(10, 10, 8, 0, 1), "the bitmap must be uncompressed"},
      {bmp(10, 10, 24).substr(0, 200), "the pixel rows run off"},
      {bmp(10, 10, 3), "unsupported bits per pixel"},
  };
  for (const Case& c : cases) {
    write("pic.bmp", c.file);
    CliResult r = cli({project("source = \"p\"\npictures = [\"pic.bmp\"]\n[[files]]\nsource = \"a\"\n"),
                       "-o", path("out/setup.exe")});
    EXPECT_EQ(r.code, mkt::kExitInput);
    // The file's name must stand directly before the reason, so the user can tell which picture is
    // meant.
    EXPECT_NE(r.err.find("pic.bmp: " + c.message), std::string::npos) << r.err;
  }
  // A layout that shows a picture the project does not have.
  write("pic.bmp", bmp(4, 4, 24));
  // This picture is valid, so the fault lies in the layout alone. Pictures count from 1, and with
  // one in the project, number 2 does not exist.
  CliResult r = cli({project("source = \"p\"\npictures = [\"pic.bmp\"]\n[layout.end]\nside_picture = 2\n"
                             "[[files]]\nsource = \"a\"\n"),
                     "-o", path("out/setup.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.err.find("shows picture 2, but the project has 1"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

const mks::ControlRecord* control(const mks::Bytes& layout, bool band, size_t i) {
  uint32_t n = fmt::get_u16(&layout[band ? fmt::PL_BAND_CONTROL_COUNT : fmt::PL_PAGE_CONTROL_COUNT]);
  // The offset counts from the start of the layout, and the controls of the page and of the band
  // are two separate arrays of records of fixed size.
  uint32_t at = fmt::get_u32(&layout[band ? fmt::PL_BAND_CONTROLS : fmt::PL_PAGE_CONTROLS]);
  if (i >= n) return nullptr;
  // The record is static so that the pointer stays valid after the return, but each call
  // overwrites it. A caller must finish with one control before it asks for the next.
  static mks::ControlRecord c;
  std::memcpy(c.bytes.data(), &layout[at + i * fmt::kControlRecordSize], fmt::kControlRecordSize);
  return &c;
}

TEST_F(Project, LayoutControlsAreAddedOrReplaced) {
  write("p/a", "a");
  std::string base = "source = \"p\"\n[[files]]\nsource = \"a\"\n";
  mkt::SetupInfo plain = build(base);
  // The number of default controls is measured from a build without a [layout], so the test does
  // not depend on how many there are.
  uint32_t welcome_controls = fmt::get_u16(&plain.header.page_layouts[0][fmt::PL_PAGE_CONTROL_COUNT]);
  mkt::SetupInfo info = build(base + R"(
[layout.welcome]
controls = [{ kind = "check_box", id = 1015, rect = [20, 200, 300, 220] },
            { kind = "label", id = 1060, rect = [60, 10, 400, 30], band = true }]
[layout.end]
replace_controls = true
controls = [{ kind = "button", id = 1014, rect = [1, 2, 3, 4], style = 0x50010000 }]
)");
  const mks::Bytes& welcome = info.header.page_layouts[0];
  ASSERT_EQ(fmt::get_u16(&welcome[fmt::PL_PAGE_CONTROL_COUNT]), welcome_controls + 1);
  // Controls are added after the defaults, so the index of the new one equals the old count.
  const mks::ControlRecord* box = control(welcome, false, welcome_controls);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(fmt::get_u16(&box->bytes[fmt::CR_CLASS]), fmt::CC_CHECK_BOX);
  EXPECT_EQ(fmt::get_u16(&box->bytes[fmt::CR_ID]), 1015);
  // A rect lists left, top, right and bottom: 200 is the second number here, and the right edge of
  // the button below, 3, is the third.
  EXPECT_EQ(fmt::get_u32(&box->bytes[fmt::CR_TOP]), 200u);
  uint32_t band = fmt::get_u16(&welcome[fmt::PL_BAND_CONTROL_COUNT]);
  EXPECT_EQ(fmt::get_u16(&control(welcome, true, band - 1)->bytes[fmt::CR_ID]), 1060);
  const mks::Bytes& end = info.header.page_layouts[6];
  EXPECT_EQ(fmt::get_u16(&end[fmt::PL_PAGE_CONTROL_COUNT]), 1);
  // Replacing also clears the band's default controls, although the new list has none for the
  // band.
  EXPECT_EQ(fmt::get_u16(&end[fmt::PL_BAND_CONTROL_COUNT]), 0);
  const mks::ControlRecord* button = control(end, false, 0);
  EXPECT_EQ(fmt::get_u16(&button->bytes[fmt::CR_CLASS]), fmt::CC_PUSH_BUTTON);
  EXPECT_EQ(fmt::get_u32(&button->bytes[fmt::CR_STYLE]), 0x50010000u);
  EXPECT_EQ(fmt::get_u32(&button->bytes[fmt::CR_RIGHT]), 3u);
}

}  // namespace
}  // namespace tool_test
