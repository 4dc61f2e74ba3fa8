// Text expansion: tokens inside texts, the bounds of the destination and of the work buffer,
// measuring without a destination, and expansion in place.
#include <string.h>

#include "paths_fixture.h"

using namespace paths_fixture;

TEST_F(PathsTest, TokensInsideTextsAreReplacedOnce) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool\\");
  const std::string windows = without_backslash(windows_folder());
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"Setup of #InstallDir#\\readme.txt", "Setup of C:\\Apps\\Tool\\readme.txt"},
      {"Track #5", "Track #5"},
      {"Price 5# and 6#", "Price 5"},
      {"#", "#"},
      {"", ""},
      {"##", ""},
      {"a#Nothing#b", "ab"},
      {"#WINDOWS#\\win.ini", windows + "\\win.ini"},
      {"#InstallDir##Windows#", "C:\\Apps\\Tool" + windows},
      {"#InstallDir# #", "C:\\Apps\\Tool #"},
      {"no macros at all", "no macros at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.expected) << c.text;

  // A value holding '#' is not expanded a second time.
  set_text(g_run.context.install_folder, "C:\\#Windows#");
  EXPECT_EQ(expand("#InstallDir#\\x"), "C:\\#Windows#\\x");

  // A token too long to be any name vanishes like an unknown one.
  EXPECT_EQ(expand("a#" + std::string(400, 'x') + "#b"), "ab");
}

TEST_F(PathsTest, DestinationSizeCutsTheTextButNotTheResult) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  const char* text = "#InstallDir#\\readme.txt";  // 23 characters expanded
  const std::string full = "C:\\Apps\\Tool\\readme.txt";
  ASSERT_EQ(full.size(), 23u);

  struct Case {
    uint32_t size;
    std::string stored;
  } cases[] = {
      {1, ""}, {2, "C"}, {10, full.substr(0, 9)}, {23, full.substr(0, 22)}, {24, full}, {200, full},
  };
  for (const Case& c : cases) {
    char buffer[256];
    memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(expand_text(buffer, text, c.size), full.size()) << c.size;
    EXPECT_EQ(std::string(buffer), c.stored) << c.size;
    if (c.size < sizeof buffer) EXPECT_EQ(buffer[c.size], 'Z') << "wrote past size " << c.size;
  }

  // Size 0 and a null destination only measure.
  char untouched[8] = "keep";
  EXPECT_EQ(expand_text(untouched, text, 0), full.size());
  EXPECT_STREQ(untouched, "keep");
  EXPECT_EQ(expand_text(nullptr, text, 65500), full.size());
  EXPECT_EQ(expand_text(nullptr, nullptr, 65500), 0u);
}

TEST_F(PathsTest, MeasureThenFillGivesTheWholeText) {
  std::string install(200, 'i');
  set_text(g_run.context.install_folder, install);
  std::string text;
  for (int i = 0; i < 50; i++) text += "[#InstallDir#]";
  uint32_t n = expand_text(nullptr, text.c_str(), 65500);
  ASSERT_EQ(n, 50u * 202u);
  std::vector<char> buffer(n + 1, 'Z');
  EXPECT_EQ(expand_text(buffer.data(), text.c_str(), n + 1), n);
  std::string expected;
  for (int i = 0; i < 50; i++) expected += "[" + install + "]";
  EXPECT_EQ(std::string(buffer.data()), expected);
}

TEST_F(PathsTest, ExpansionStopsAtTheWorkBuffer) {
  // A plain text longer than the work buffer, and one that only grows past it when expanded.
  std::string plain(70000, 'a');
  std::vector<char> out(80000, 'Z');
  EXPECT_EQ(expand_text(out.data(), plain.c_str(), (uint32_t)out.size()), 65499u);
  EXPECT_EQ(strlen(out.data()), 65499u);

  set_text(g_run.context.install_folder, std::string(250, 'f'));
  std::string growing;
  for (int i = 0; i < 1000; i++) growing += "#InstallDir#";
  EXPECT_EQ(expand_text(nullptr, growing.c_str(), 65500), 65499u);
  EXPECT_EQ(expand_text(out.data(), growing.c_str(), (uint32_t)out.size()), 65499u);
  EXPECT_EQ(std::string(out.data()), std::string(65499, 'f'));
}

TEST_F(PathsTest, ExpandsInPlace) {
  set_text(g_run.context.install_folder, "C:\\Apps\\Tool");
  char buffer[PATH_SIZE] = "#InstallDir#\\bin\\#InstallDir#";
  EXPECT_EQ(expand_text(buffer, buffer, sizeof buffer), 29u);
  EXPECT_STREQ(buffer, "C:\\Apps\\Tool\\bin\\C:\\Apps\\Tool");
}
