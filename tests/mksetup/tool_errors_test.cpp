// Faults of the input: located messages, exit codes, and nothing written at the output path.
#include <fstream>

#include "tool_support.h"

namespace tool_test {
namespace {

using Errors = ToolTest;

// Nothing at the output path, and no temporary or spill file left beside it.
void expect_nothing_written(const ToolTest& t) {
  EXPECT_FALSE(fs::exists(t.path("out/setup.exe")));
  // The iterator throws if the folder does not exist, so the fixture must have made out
  // beforehand. Each entry found raises its own failure with its path, and a leftover setup.exe is
  // reported by the check above as well as here.
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(t.path("out"))) left++, ADD_FAILURE() << e.path();
  EXPECT_EQ(left, 0u);
}

TEST_F(Errors, ProjectFaultsAreLocated) {
  write("p/a.txt", "a");
  std::string ds17;
  for (int i = 0; i < 17; i++) ds17 += "[[data_set]]\nname = \"D" + std::to_string(i) + "\"\n";
  struct Case {
    std::string toml;
    std::string where;    // "line:column"
    std::string message;  // part of the message
  };
  // An unknown key is located at the key, a bad value at the value. Columns count from 1 and
  // include indentation: "product = " takes ten characters, so its missing value is reported at
  // 2:11, and the indented widht at 3:3. An entry that lacks its 'source' is located at its table
  // header.
  const Case cases[] = {
      {"title = \"x\"\nproduct = \n", "2:11", "value"},
      {"title = \"unterminated\n", "1:", ""},
      {"title = \"x\"\ncolour = 3\n", "2:1", "unknown key 'colour'"},
      {"title = \"x\"\n[wizard]\n  widht = 400\n", "3:3", "unknown key 'widht' in [wizard]"},
      {"source = \"p\"\n[[files]]\nsource = \"a.txt\"\nflag = true\n", "4:1",
       "unknown key 'flag' in files[0]"},
      {"[[files]]\nsource = \"a\"\nshortcut = { menu_name = \"x\", menu_nam = \"y\" }\n", "3:31",
       "unknown key 'menu_nam' in files[0].shortcut"},
      {"[unknown_table]\nx = 1\n", "1:2", "unknown key 'unknown_table'"},
      {"title = 3\n", "1:9", "'title' must be a string"},
      {"silent = \"yes\"\n", "1:10", "'silent' must be true or false"},
      {"[wizard]\nwidth = \"wide\"\n", "2:9", "'width' must be an integer"},
      {"[[files]]\nsource = \"a\"\nfolder = \"attic\"\n", "3:10", "'folder' must be one of"},
      {"pages = [\"welcome\", \"lobby\"]\n", "1:21", "a page is one of"},
      {"[texts]\n\"7-1\" = \"x\"\n", "2:9", "group/number"},
      {"compression = \"zip\"\n", "1:15", "'compression' must be"},
      {"[window]\ncolor = \"red\"\n", "2:9", "must be a colour"},
      {ds17, "33:1", "at most 16"},
      {"[[files]]\nrecursive = true\n", "1:1", "needs a 'source'"},
      {"title = \"\xe6\xbc\xa2\"\n", "1:9", "the character U+6F22 cannot be written"},
  };
  for (const Case& c : cases) {
    std::string proj = project(c.toml);
    CliResult r = cli({proj, "-o", path("out/setup.exe")});
    EXPECT_EQ(r.code, mkt::kExitInput) << c.toml;
    // With position 0, rfind can match at the start alone, so the error must begin with path and
    // place. The place is itself a prefix: "1:" leaves the column open for the unterminated
    // string, whose empty message the next check accepts as well.
    EXPECT_EQ(r.err.rfind(proj + ":" + c.where, 0), 0u) << c.toml << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.toml << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
    expect_nothing_written(*this);
  }
}

TEST_F(Errors, InputFaultsNameTheFile) {
  write("p/a.txt", "a");
  struct Case {
    std::string toml;
    std::string message;
  };
  // These cases check the name in the message, not a line and column. The first path is joined by
  // fs::path to get the platform's own separator. In the last case both entries yield the stored
  // name a.txt and collide.
  const Case cases[] = {
      {"source = \"p\"\n[[files]]\nsource = \"missing.txt\"\n",
       "source file not found: " + (fs::path(path("p")) / "missing.txt").string()},
      {"source = \"p\"\n[[files]]\nsource = \"*.dll\"\n", "the pattern '*.dll' matches no file"},
      {"source = \"p\"\n[module]\nfile = \"nomodule.dll\"\n[[files]]\nsource = \"a.txt\"\n",
       "nomodule.dll"},
      {"source = \"p\"\n[[files]]\nsource = \"a.txt\"\ncheck_version = true\n",
       "has no version resource"},
      {"source = \"p\"\n[[files]]\nsource = \"a.txt\"\n[[files]]\nsource = \"a.txt\"\n",
       "stored name a.txt"},
  };
  for (const Case& c : cases) {
    CliResult r = cli({project(c.toml), "-o", path("out/setup.exe")});
    EXPECT_EQ(r.code, mkt::kExitInput) << c.toml;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    expect_nothing_written(*this);
  }
  // The stub must leave room for the archive's marker.
  write("huge-stub.exe", std::string(300000, 'S'));
  CliResult r = cli({project("source = \"p\"\n[[files]]\nsource = \"a.txt\"\n"), "-o",
                     path("out/setup.exe"), "--stub", path("huge-stub.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.err.find("larger than the marker offset"), std::string::npos) << r.err;
  expect_nothing_written(*this);
}

TEST_F(Errors, FilesOf4GiBAreRefused) {
  write("p/a.txt", "a");
  {
    // The inner scope closes the stream, so an empty file is on disk before resize_file, which
    // needs an existing one.
    std::ofstream big(path("p/huge.bin"), std::ios::binary);
  }
  // 0x100000000 is 4,294,967,296, the first size that no longer fits in 32 bits.
  fs::resize_file(path("p/huge.bin"), 0x100000000ull);  // sparse: nothing is written
  CliResult r = cli({project("source = \"p\"\n[[files]]\nsource = \".\"\n"), "-o",
                     path("out/setup.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.err.find("huge.bin"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("4 GiB"), std::string::npos) << r.err;
  expect_nothing_written(*this);
  // The checks above are non-fatal, so the huge file is removed even when one of them fails.
  fs::remove(path("p/huge.bin"));
}

TEST_F(Errors, UsageAndExitCodes) {
  std::string proj = project("source = \".\"\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;  // in the output or the error stream
  };
  // A command line that cannot be understood gives the usage code; a well-formed one naming a file
  // that is absent or of the wrong kind gives the input code. Zero is refused as a number of jobs,
  // and the bare braces are an empty argument list.
  const Case cases[] = {
      {{"--help"}, mkt::kExitOk, "usage: mksetup"},
      {{"--version"}, mkt::kExitOk, "mksetup "},
      {{}, mkt::kExitUsage, "no project file"},
      {{proj, "--frobnicate"}, mkt::kExitUsage, "unknown option --frobnicate"},
      {{proj, "--stub", stub(), "-o"}, mkt::kExitUsage, "-o needs a file name"},
      {{proj, "--jobs", "0"}, mkt::kExitUsage, "--jobs needs a number"},
      {{proj, "other.toml"}, mkt::kExitUsage, "one project file at a time"},
      {{"inspect"}, mkt::kExitUsage, "inspect needs a setup file"},
      {{"inspect", path("nothing.exe")}, mkt::kExitInput, "cannot open"},
      {{"inspect", proj}, mkt::kExitInput, "no setup archive"},
      {{path("absent.toml")}, mkt::kExitInput, "cannot open the project file"},
  };
  for (const Case& c : cases) {
    CliResult r = cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
}

TEST_F(Errors, InspectFindsDamagedContents) {
  std::string data(5000, 'x');
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 31 % 251);
  write("p/data.bin", data);
  build("source = \"p\"\ncompression = \"deflate:0\"\n[[files]]\nsource = \"data.bin\"\n");
  // Flip one byte in the middle of the stored contents (deflate level 0 keeps them literal).
  std::string setup = read_all(path("out/setup.exe"));
  // An exclusive or with a non-zero value changes the byte whatever it was. The position is
  // counted back from the end, so the size of the stub in front does not matter.
  setup[setup.size() - 2500] ^= 0x55;
  write("out/setup.exe", setup);
  CliResult r = cli({"inspect", "--json", path("out/setup.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  // The report still goes to the output stream although verification fails; the error stream gets
  // the count of bad files.
  EXPECT_NE(r.out.find("\"verified\": false"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 file(s) failed verification"), std::string::npos) << r.err;
  // A truncated setup is reported incomplete.
  write("out/setup.exe", setup.substr(0, setup.size() - 100));
  r = cli({"inspect", path("out/setup.exe")});
  EXPECT_EQ(r.code, mkt::kExitInput);
  EXPECT_NE(r.out.find("INCOMPLETE"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tool_test
