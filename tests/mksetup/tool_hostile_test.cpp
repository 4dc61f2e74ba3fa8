// Hostile and careless projects: names and keys that would reach outside the installation,
// texts that crash or stall a parser, links that loop, outputs that are inputs. Each must end
// with exit code 1, a message that says where, and nothing at the output.
#include <fstream>

#include "safe_names.h"
#include "tool_support.h"

namespace tool_test {
namespace {

using Hostile = ToolTest;

// Folders are passed over because one test plants a folder under the name of a data volume. Other
// entries fail the test with their path.
void expect_nothing_at(const ToolTest& t, const std::string& folder) {
  for (const auto& e : fs::directory_iterator(t.path(folder)))
    if (!fs::is_directory(e.path())) ADD_FAILURE() << "left behind: " << e.path();
}

TEST(SafeNames, PathsThatLeaveTheirFolder) {
  struct Case {
    const char* text;
    const char* reason;  // null: stays inside
  };
  // A '..' counts when it is a whole component, with either slash: a..b is an ordinary name, while
  // '..' followed by a space is still refused. Where the path ends up does not matter, so a\.. is
  // refused although it leads back to its start.
  const Case cases[] = {
      {"bin\\tool.exe", nullptr},        {"a..b\\c", nullptr},
      {".\\x", nullptr},                 {"#Start Menu#", nullptr},
      {"..\\x", "'..'"},                 {"a\\..\\..\\x", "'..'"},
      {"a\\..", "'..'"},                 {"a\\.. \\x", "'..'"},
      {"a/../x", "'..'"},                {"C:\\x", "absolute"},
      {"c:x", "absolute"},               {"\\windows\\x", "absolute"},
      {"\\\\server\\share\\x", "UNC"},   {"//server/x", "UNC"},
  };
  for (const Case& c : cases) {
    const char* why = mkt::path_escape_reason(c.text);
    // In the second branch the null test comes before the string is built, since a std::string
    // must not be made from a null pointer. A reason that is missing then becomes npos and fails
    // the check.
    if (!c.reason) EXPECT_EQ(why, nullptr) << c.text << ": " << why;
    else EXPECT_NE(why ? std::string(why).find(c.reason) : std::string::npos, std::string::npos) << c.text;
  }
  for (const char* key : {"", "\\", "Software", "\\SYSTEM\\", "\\\\Software"})
    EXPECT_TRUE(mkt::is_root_or_top_level_key(key)) << key;
  for (const char* key : {"Software\\Tool", "\\Software\\Vendor\\"})
    EXPECT_FALSE(mkt::is_root_or_top_level_key(key)) << key;
}

TEST(SafeNames, InvalidUtf8IsFound) {
  struct Case {
    const char* text;
    int column;  // 0: valid
  };
  // The column is that of the first byte of the bad sequence, counted from 1: a character cut
  // short after \xe6\xbc is reported at its lead byte, and the stray \x80 after one letter at 2.
  // The surrogate would decode to U+D800 and the last four-byte case to U+110000.
  const Case cases[] = {
      {"plain", 0},          {"caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80", 0},
      {"ab\xe9", 3},          {"\xc0\xaf", 1},  // overlong '/'
      {"x\xed\xa0\x80", 2},   {"\xf4\x90\x80\x80", 1},  // a surrogate, past U+10FFFF
      {"\xe6\xbc", 1},         {"a\x80", 2},
  };
  for (const Case& c : cases) {
    int line = 0, column = 0;
    EXPECT_EQ(mkt::find_invalid_utf8(c.text, line, column), c.column != 0) << c.text;
    if (c.column) EXPECT_EQ(column, c.column) << c.text;
  }
}

TEST(SafeNames, NestingIsFoundOutsideStringsAndComments) {
  int line = 0, column = 0;
  // The limit is the deepest level still allowed. The inner [2] sits at level 3, within the outer
  // array and the inline table, because the closed [1] has given its level back.
  EXPECT_FALSE(mkt::find_excess_nesting("a = [[1], {b = [2]}]\n[[files]]\n", 3, line, column));
  // One more bracket opens level 4, and that bracket, at column 17, is the place reported.
  EXPECT_TRUE(mkt::find_excess_nesting("a = [[1], {b = [[2]]}]\n", 3, line, column));
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 17);
  // Brackets inside strings and comments are text.
  EXPECT_FALSE(mkt::find_excess_nesting("a = \"[[[[\" # [[[[\nb = '''\n[[[[\n'''\nc = \"\\\"[[[[\"\n",
                                        3, line, column));
  EXPECT_TRUE(mkt::find_excess_nesting("a = \"x\"\nb = [[[[1]]]]\n", 3, line, column));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 8);
}

TEST_F(Hostile, ProjectsEndWithALocatedErrorAndNothingWritten) {
  write("p/a.txt", "a");
  write("p/b.txt", "b");
  // With a limit of 64 the sixty-fifth opening bracket is the fault. In the arrays it stands at
  // column 4 + 64 + 1 = 69, after "x = ". In the tables each level takes the three characters {a=,
  // which gives 4 + 64 * 3 + 1 = 197.
  std::string deep_arrays = "x = " + std::string(7000, '[') + std::string(7000, ']') + "\n";
  std::string deep_tables;
  for (int i = 0; i < 7000; i++) deep_tables += "{a=";
  deep_tables = "x = " + deep_tables + "1" + std::string(7000, '}') + "\n";
  const std::string files = "source = \"p\"\n[[files]]\nsource = \"a.txt\"\n";
  struct Case {
    std::string toml;
    std::string where;    // "line:column" after the project's path
    std::string message;  // part of the message
  };
  // Backslashes are escaped twice, for C++ and for TOML, so four in a row here are one in the
  // value. The large numbers are 2^32 and 2^32 + 1, which would become 0 and 1 if cut to 32 bits.
  // In a list the faulty element is located, as with the second menu folder at 5:25.
  const Case cases[] = {
      {deep_arrays, "1:69", "nested more than 64 deep"},
      {deep_tables, "1:197", "nested more than 64 deep"},
      {"source = \"p\"\n[[files]]\nsource = \"a.txt\"\ntarget = \"..\\\\..\\\\windows\"\n", "4:10",
       "'target' has a '..' component"},
      {"source = \"p\"\n[[files]]\nsource = \"a.txt\"\nname = \"C:\\\\boot.ini\"\n", "4:8",
       "'name' is an absolute path"},
      {"source = \"p\"\n[[files]]\nsource = \"a.txt\"\nname = \"\\\\\\\\server\\\\x\"\n", "4:8",
       "'name' is a UNC path"},
      {"source = \"p\"\n[[files]]\nkind = \"folder\"\nname = \"..\"\n", "4:8", "'..' component"},
      {files + "[files.shortcut]\nmenu_folders = [\"Tool\", \"#Start Menu#\\\\..\\\\..\\\\x\"]\n",
       "5:25", "'menu_folders' has a '..' component"},
      {files + "shortcut = { menu_name = \"..\\\\evil.lnk\" }\n", "4:26", "'menu_name'"},
      {files + "shortcut = { desktop_name = \"\\\\evil.lnk\" }\n", "4:29", "'desktop_name'"},
      {files + "[uninstaller]\nimage = \"p/a.txt\"\nname = \"..\\\\u.exe\"\n", "6:8", "'name'"},
      {files + "[[registry]]\nroot = \"HKCR\"\nkey = \"\\\\\"\ndelete = true\n", "6:7",
       "would delete a whole root"},
      {files + "[[registry]]\nroot = \"HKLM\"\nkey = \"Software\"\ndelete = true\n", "6:7",
       "top-level keys"},
      {files + "[uninstall]\nremove_keys = [{ root = \"HKCU\", key = \"Software\\\\\" }]\n", "5:39",
       "top-level keys"},
      {files + "[texts]\n\"7/4294967296\" = \"x\"\n", "5:18", "group/number"},
      {files + "[texts]\n\"7/-1\" = \"x\"\n", "5:10", "group/number"},
      {files + "version = \"4294967297.0.0.0\"\n", "4:11", "'version' must be four numbers"},
      // Years far from 1970 overflowed the system clock's nanoseconds on the way to FILETIME.
      {files + "file_times = 1012-01-01T00:00:00Z\n", "4:14", "lies before 1601"},
      // Not UTF-8 (a Latin-1 e-acute in a literal string read past its buffer in the parser).
      {"title = 'caf\xe9'\n", "1:13", "not valid UTF-8"},
      {"# ok\ntitle = \"\xc0\xaf\"\n", "2:10", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    std::string proj = project(c.toml);
    CliResult r = cli({proj, "-o", path("out/setup.exe")});
    EXPECT_EQ(r.code, mkt::kExitInput) << c.toml.substr(0, 200);
    // The colon and space after the place make it exact, so a longer column number does not match.
    EXPECT_EQ(r.err.rfind(proj + ":" + c.where + ": ", 0), 0u) << c.toml.substr(0, 200) << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.toml.substr(0, 200) << "\n" << r.err;
    expect_nothing_at(*this, "out");
  }
}

TEST_F(Hostile, SourcesOnDiskEndWithAnErrorNamingTheEntry) {
  write("p/a.txt", "a");
  write("loop/x.txt", "x");
  // Each link leads back to the folder that holds it. With two of them, following links blindly
  // would double the number of paths at every level.
  fs::create_directory_symlink(".", path("loop/l1"));
  fs::create_directory_symlink(".", path("loop/l2"));
  // The backslash is an ordinary character here, so this is one file inside names. In stored names
  // it separates folders, and the same text would climb two levels.
  write("names/..\\..\\evil.txt", "planted");  // a valid name on this system
  write("stars/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.txt", "a");
  struct Case {
    std::string toml;
    std::string message;
  };
  // The file's name holds no b, so the pattern cannot match, and 30 stars would give a
  // backtracking matcher an enormous number of splits to try before it gave up.
  std::string stars = std::string(30, '*') + "b";
  const Case cases[] = {
      {"source = \"loop\"\n[[files]]\nsource = \".\"\n", "is a symbolic link"},
      {"source = \"loop\"\n[[files]]\nsource = \".\"\nfollow_links = true\n",
       "is a link back into a folder being walked"},
      {"source = \"loop\"\n[[files]]\nsource = \"**/*.txt\"\nfollow_links = true\n",
       "is a link back into a folder being walked"},
      {"source = \"names\"\n[[files]]\nsource = \".\"\n", "has a '..' component"},
      // Many stars that almost match: answered in linear time, not by trying every split.
      {"source = \"stars\"\n[[files]]\nsource = \"" + stars + "\"\n", "matches no file"},
      {"source = \"stars\"\n[[files]]\nsource = \"**/**/**/**/**/**/**/**/**/**/" + stars + "\"\n",
       "matches no file"},
      {"source = \"stars\"\n[[files]]\nsource = \".\"\nexclude = [\"" + stars + "\", \"" + stars +
           "c\"]\nname = \"x\"\n[[files]]\nsource = \"" + stars + "\"\n",
       "matches no file"},
  };
  for (const Case& c : cases) {
    std::string proj = project(c.toml);
    CliResult r = cli({proj, "-o", path("out/setup.exe")});
    EXPECT_EQ(r.code, mkt::kExitInput) << c.toml;
    EXPECT_EQ(r.err.rfind("mksetup: " + proj + ":", 0), 0u) << c.toml << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.toml << "\n" << r.err;
    expect_nothing_at(*this, "out");
  }
}

TEST_F(Hostile, OutputsThatAreInputsOrFoldersAreRefused) {
  write("p/a.txt", "a");
  write("p/licence.txt", "terms");
  const std::string toml = "source = \"p\"\nlicence_file = \"p/licence.txt\"\n[[files]]\nsource = \"a.txt\"\n";
  const std::string proj = project(toml);
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {proj, "would overwrite the project file"},
      {path("p/a.txt"), "would overwrite the source of a.txt"},
      {path("p/licence.txt"), "would overwrite a text file of the project"},
      {stub(), "would overwrite the stub"},
      {path("p"), "it is a folder"},
  };
  for (const Case& c : cases) {
    std::string before = read_all(proj);
    CliResult r = cli({proj, "-o", c.output});
    EXPECT_EQ(r.code, mkt::kExitInput) << c.output;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_all(proj), before);
    EXPECT_EQ(read_all(path("p/a.txt")), "a");
  }
  // A data volume whose name is taken by a folder: no setup program without its volume.
  std::string big(5000, 0);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7919 % 251);
  write("p/big.bin", big);
  // The first two volumes take 1,000 and 2,000 bytes, which leaves some of the 5,000 stored bytes
  // over. The build therefore needs a volume named setup.D02 and meets this folder.
  fs::create_directories(path("out/setup.D02"));
  std::string vol = project("source = \"p\"\ncompression = \"stored\"\n[volumes]\nfirst_size = 1000\n"
                            "size = 2000\n[[files]]\nsource = \"big.bin\"\n");
  CliResult r = cli({vol, "-o", path("out/setup.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.err.find("setup.D02: the data volume cannot be written there: it is a folder"),
            std::string::npos) << r.err;
  expect_nothing_at(*this, "out");
  // A folder named like a stale volume of an earlier build is not removed.
  fs::remove(path("out/setup.D02"));
  // The same build writes volumes up to setup.D03, so this name lies just past its last one.
  fs::create_directories(path("out/setup.D04"));
  r = cli({vol, "-o", path("out/setup.exe"), "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(path("out/setup.D03")));
  EXPECT_TRUE(fs::is_directory(path("out/setup.D04")));
}

TEST_F(Hostile, FileTimesFarFrom1970AreExact) {
  write("p/a.txt", "a");
  struct Case {
    const char* when;
    uint64_t filetime;
  };
  // FILETIME counts steps of 100 ns from the start of 1601 in UTC, so the first date is 0. The
  // second is midnight UTC once its offset is taken off: 145,731 days of 864,000,000,000 steps.
  // Seven decimals resolve a single step, so the last value must come out without rounding.
  const Case cases[] = {
      {"1601-01-01T00:00:00Z", 0},
      {"2000-01-01T01:00:00+01:00", 125911584000000000ull},
      {"9999-12-31T23:59:59.9999999Z", 2650467743999999999ull},
  };
  for (const Case& c : cases) {
    mkt::SetupInfo info = build(std::string("source = \"p\"\n[[files]]\nsource = \"a.txt\"\nfile_times = ") +
                                c.when + "\n");
    for (uint64_t t : record(info, "a.txt").times) EXPECT_EQ(t, c.filetime) << c.when;
  }
}

TEST_F(Hostile, WhatIsMeantStillBuilds) {
  write("p/a.txt", "a");
  write("p/sub/b.txt", "b");
  write("other/c.txt", "c");
  fs::create_directory_symlink(fs::path(path("other")), path("p/linked"));
  // These entries are the permitted neighbours of refused ones. The first entry's
  // allow_outside_folder admits its absolute name and the '..' in its shortcut, and deleting a
  // named value under Software is accepted where deleting the key itself is not.
  mkt::SetupInfo info = build(
      "source = \"p\"\n"
      "[[files]]\nsource = \"a.txt\"\nname = \"C:\\\\Tools\\\\a.txt\"\nallow_outside_folder = true\n"
      "shortcut = { menu_folders = \"#Start Menu#\\\\Tool\", desktop_name = \"..\\\\a.lnk\" }\n"
      "[[files]]\nsource = \".\"\nexclude = [\"a.txt\"]\nfollow_links = true\n"
      "[[registry]]\nroot = \"HKLM\"\nkey = \"Software\\\\Tool\"\ndelete = true\n"
      "[[registry]]\nroot = \"HKLM\"\nkey = \"Software\"\nname = \"ToolValue\"\ndelete = true\n"
      "[texts]\n\"13/65534\" = \"last\"\n");
  // Entries keep their order in the project, and the walk of the second one is sorted. Its exclude
  // leaves a.txt out, so that file appears once, under its absolute name.
  EXPECT_EQ(stored_names(info), (std::vector<std::string>{"C:\\Tools\\a.txt", "linked\\c.txt", "sub\\b.txt"}));
  EXPECT_EQ(record(info, "C:\\Tools\\a.txt").strings.at(5), "..\\a.lnk");
  ASSERT_EQ(info.data_sets[0].registry.size(), 2u);
  EXPECT_EQ(info.data_sets[0].record.groups[13].at(65534), "last");
}

}  // namespace
}  // namespace tool_test
