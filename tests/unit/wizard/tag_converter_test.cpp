// The tag converter: texts with tags against their plain text, runs and links; buffers that are
// too small; positions in version 2 rich texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/tag_converter.h"

namespace {

// The fields of a TextRun that the tests compare, with the equality that vector comparison needs.
// Positions are offsets into the plain text, the end exclusive: "Welcome" at the start of a text
// is 0 to 7.
struct Run {
  int tag, start, end, size;
  bool operator==(const Run& o) const {
    return tag == o.tag && start == o.start && end == o.end && size == o.size;
  }
};
// A link target comes as a pointer and a length. Holding it as a string makes the comparison go by
// content, not by address.
struct Link {
  int start;
  std::string target;
  bool operator==(const Link& o) const { return start == o.start && target == o.target; }
};
// gtest finds these operators when a comparison fails and prints runs and links readably instead
// of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Run& r) {
  return os << "{" << r.tag << "," << r.start << "," << r.end << "," << r.size << "}";
}
std::ostream& operator<<(std::ostream& os, const Link& l) {
  return os << "{" << l.start << ",\"" << l.target << "\"}";
}

// Owns copies of the results, because the buffers the converter fills are local to convert and
// gone when it returns.
struct Converted {
  int result;
  std::string plain;
  std::vector<Run> runs;
  std::vector<Link> links;
};

// Converts with the buffer sizes that set_formatted_text gives (or smaller ones).
Converted convert(const char* text, int plain_size = -1, int run_capacity = -1, int link_capacity = -1) {
  // A negative argument asks for the default size, so 0 remains usable as a real size of nothing.
  // The count of tag starts bounds both runs and links.
  int tags = count_tag_starts(text);
  // Conversion only takes tags out, so the length of the source plus the terminator holds any
  // plain text.
  if (plain_size < 0) plain_size = (int)strlen(text) + 1;
  if (run_capacity < 0) run_capacity = tags;
  if (link_capacity < 0) link_capacity = tags;
  std::vector<char> plain(plain_size + 1, '#');  // one guard byte beyond the given size
  // The spare element gives data() a real address even at capacity 0. Its content is not checked;
  // the counts below are compared with the capacities instead.
  std::vector<TextRun> runs(run_capacity + 1);
  std::vector<TextLink> links(link_capacity + 1);
  ConvertedText out;
  out.plain = plain.data();
  out.plain_size = (uint32_t)plain_size;
  out.runs = runs.data();
  out.run_capacity = run_capacity;
  out.links = links.data();
  out.link_capacity = link_capacity;
  Converted c;
  c.result = convert_tags(text, &out);
  // Checked on each call, so every test that goes through convert also tests the bounds of the
  // plain buffer.
  EXPECT_EQ(plain[plain_size], '#') << "wrote past the plain buffer";
  EXPECT_LE(out.run_count, run_capacity);
  EXPECT_LE(out.link_count, link_capacity);
  // With size 0 there is no room even for a terminator. The vector then holds just the guard byte,
  // and strlen would read beyond it.
  if (plain_size > 0) {
    EXPECT_EQ(strlen(plain.data()), out.plain_length);
    c.plain = plain.data();
  }
  // Order is kept as the converter delivered it, so the expected runs must be listed in that order
  // too.
  for (int i = 0; i < out.run_count; ++i)
    c.runs.push_back({runs[i].tag, runs[i].start, runs[i].end, runs[i].size});
  for (int i = 0; i < out.link_count; ++i)
    c.links.push_back({links[i].start, std::string(links[i].target, links[i].target_length)});
  return c;
}

// One text with all that its conversion must give. The name appears in the failure message.
struct Case {
  const char* name;
  const char* text;
  const char* plain;
  std::vector<Run> runs;
  std::vector<Link> links;
};

// Runs stand in the order their tags close, followed by those still open at the end. In
// "<red>a<b>b<i>c</i>" italic closes first as 2 to 3, then bold 1 to 3 and red 0 to 3 are ended at
// the length of the text. A run also carries the last size read before it closed: bold around a
// fontsize=12 has size 12, although it opened earlier. An opening or closing tag that is
// recognised disappears from the plain text, while a closing tag with nothing to close stays in it
// and counts in later positions.
const std::vector<Case> kCases = {
    {"no tags", "Welcome to the setup.", "Welcome to the setup.", {}, {}},
    {"empty", "", "", {}, {}},
    {"bold with a size", "<b><fontsize=12>Welcome</font></b>.", "Welcome.",
     {{TAG_FONTSIZE, 0, 7, 12}, {TAG_BOLD, 0, 7, 12}}, {}},
    {"every simple tag", "<b>b</b><i>i</i><u>u</u><s>s</s>", "bius",
     {{TAG_BOLD, 0, 1, 0}, {TAG_ITALIC, 1, 2, 0}, {TAG_UNDERLINE, 2, 3, 0}, {TAG_STRIKE, 3, 4, 0}}, {}},
    {"every colour", "<black>k</black><white>w</white><red>r</red><green>g</green><blue>b</blue>", "kwrgb",
     {{TAG_BLACK, 0, 1, 0}, {TAG_WHITE, 1, 2, 0}, {TAG_RED, 2, 3, 0}, {TAG_GREEN, 3, 4, 0}, {TAG_BLUE, 4, 5, 0}},
     {}},
    {"tags ignore case", "<B>bold</B> <FontSize=8>x</FONT> <LINK=T>l</Link>", "bold x l",
     {{TAG_BOLD, 0, 4, 0}, {TAG_FONTSIZE, 5, 6, 8}, {TAG_LINK, 7, 8, 8}}, {{7, "T"}}},
    {"nesting closes inner first", "<b>a<i>b<u>c</u></i>d</b>", "abcd",
     {{TAG_UNDERLINE, 2, 3, 0}, {TAG_ITALIC, 1, 3, 0}, {TAG_BOLD, 0, 4, 0}}, {}},
    {"crossed tags", "<b>a<i>b</b>c</i>", "abc", {{TAG_BOLD, 0, 2, 0}, {TAG_ITALIC, 1, 3, 0}}, {}},
    {"repeated opening keeps the first start", "<b>a<b>b</b>c</b>", "abc</b>", {{TAG_BOLD, 0, 2, 0}}, {}},
    {"stray less-than", "a < b", "a < b", {}, {}},
    {"closing without opening", "x </b> y", "x </b> y", {}, {}},
    {"closing of another tag", "<i>x</b></i>", "x</b>", {{TAG_ITALIC, 0, 5, 0}}, {}},
    {"unknown tags stay text", "<p>x</p> <bold> <br> <font=3> <size=1>", "<p>x</p> <bold> <br> <font=3> <size=1>",
     {}, {}},
    {"entities stay text", "&lt;b&gt; &amp;", "&lt;b&gt; &amp;", {}, {}},
    {"less-than at the end", "abc<", "abc<", {}, {}},
    {"half a tag at the end", "abc</b", "abc</b", {}, {}},
    {"unclosed tag runs to the end", "A <red>warning", "A warning", {{TAG_RED, 2, 9, 0}}, {}},
    {"unclosed tags in table order after closed ones", "<red>a<b>b<i>c</i>", "abc",
     {{TAG_ITALIC, 2, 3, 0}, {TAG_BOLD, 1, 3, 0}, {TAG_RED, 0, 3, 0}}, {}},
    {"link", "<link=#InstallDir#readme.txt>Read me</link>", "Read me", {{TAG_LINK, 0, 7, 0}},
     {{0, "#InstallDir#readme.txt"}}},
    {"two links", "See <link=http://a.example/>A</link> or <link=b.htm>B</link>.", "See A or B.",
     {{TAG_LINK, 4, 5, 0}, {TAG_LINK, 9, 10, 0}}, {{4, "http://a.example/"}, {9, "b.htm"}}},
    {"link with an empty target registers none", "<link=>here</link>", "here", {{TAG_LINK, 0, 4, 0}}, {}},
    {"link target without its closing bracket", "<link=http://x.example", "", {{TAG_LINK, 0, 0, 0}}, {}},
    {"unclosed link registers no target", "<link=a.txt>open", "open", {{TAG_LINK, 0, 4, 0}}, {}},
    {"a second link tag replaces the target", "<link=a>x<link=b>y</link>", "xy", {{TAG_LINK, 0, 2, 0}},
     {{0, "b"}}},
    {"size digits only", "<fontsize=1x2>t</font>", "t", {{TAG_FONTSIZE, 0, 1, 12}}, {}},
    {"size without digits", "<fontsize=>t</font>", "t", {{TAG_FONTSIZE, 0, 1, 0}}, {}},
    {"size without its closing bracket", "<fontsize=14", "", {{TAG_FONTSIZE, 0, 0, 14}}, {}},
    {"size stays after its range", "<fontsize=9>a</font><b>b</b>", "ab",
     {{TAG_FONTSIZE, 0, 1, 9}, {TAG_BOLD, 1, 2, 9}}, {}},
    {"a new size tag resets the size", "<fontsize=20><fontsize=3>a</font>", "a", {{TAG_FONTSIZE, 0, 1, 3}}, {}},
    {"line breaks are plain text", "Line 1\r\n<b>Line 2</b>", "Line 1\r\nLine 2", {{TAG_BOLD, 8, 14, 0}}, {}},
};

// Result 0 means that nothing was cut or dropped. The checks are EXPECTs, so one wrong row shows
// all its differences and the remaining rows still run.
TEST(TagConverter, ConvertsTextsToPlainTextRunsAndLinks) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Converted got = convert(c.text);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.plain, c.plain);
    EXPECT_EQ(got.runs, c.runs);
    EXPECT_EQ(got.links, c.links);
  }
}

// Twenty nines exceed even 64 bits. The exact size is left open; it only has to stay positive and
// below a million.
TEST(TagConverter, HugeSizeDoesNotOverflow) {
  Converted got = convert("<fontsize=99999999999999999999>x</font>");
  // An ASSERT, because the next lines index the first run.
  ASSERT_EQ(got.runs.size(), 1u);
  EXPECT_GT(got.runs[0].size, 0);
  EXPECT_LT(got.runs[0].size, 1000000);
}

// The buffer and the counts start with leftovers ("xyz" and 9), so the test fails if the null case
// returns without resetting them. The run and link arrays may be null here, as their capacities
// are 0.
TEST(TagConverter, NullTextIsEmpty) {
  char plain[4] = "xyz";
  ConvertedText out = {plain, sizeof plain, nullptr, 0, nullptr, 0, 9, 9, 9};
  EXPECT_EQ(convert_tags(nullptr, &out), 0);
  EXPECT_STREQ(plain, "");
  EXPECT_EQ(out.run_count, 0);
  EXPECT_EQ(out.plain_length, 0u);
}

// A full buffer limits only its own kind of output, and the result 1 reports the loss. Size 4
// leaves "abc" and the terminator, yet the bold run is still delivered; with room for one link,
// both link runs remain and one target is lost.
TEST(TagConverter, StaysInsideSmallBuffers) {
  // Sizes of -1 take the defaults of convert, so each row makes just one buffer too small. The
  // last two fields are the counts expected.
  struct Small {
    const char* name;
    const char* text;
    int plain_size, run_capacity, link_capacity;
    const char* plain;
    size_t runs, links;
  };
  const Small kSmall[] = {
      {"plain text cut", "<b>abcdef</b>", 4, -1, -1, "abc", 1, 0},
      {"no plain buffer at all", "abc", 0, -1, -1, "", 0, 0},
      {"runs dropped", "<b>a</b><i>b</i><u>c", -1, 1, -1, "abc", 1, 0},
      {"links dropped", "<link=x>a</link><link=y>b</link>", -1, -1, 1, "ab", 2, 1},
  };
  for (const Small& s : kSmall) {
    SCOPED_TRACE(s.name);
    Converted got = convert(s.text, s.plain_size, s.run_capacity, s.link_capacity);
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.plain, s.plain);
    EXPECT_EQ(got.runs.size(), s.runs);
    EXPECT_EQ(got.links.size(), s.links);
  }
}

TEST(TagConverter, OneEntryPerLessThanIsAlwaysEnough) {
  // Runs and links can never outnumber the "<" characters, so set_formatted_text's buffers lose
  // nothing, however the tags are mixed.
  for (const Case& c : kCases) EXPECT_EQ(convert(c.text).result, 0) << c.name;
  // Malformed mixtures: stray brackets, repeated openings, closings without an opening, and tags
  // inside a link target or a size. Only the result and the buffer checks in convert apply to
  // them.
  const char* kMixed[] = {"<<<b>>>", "<b><b><b>", "</b><b></b></b>", "<link=<b>>x</link></b>",
                          "<fontsize=<i>>a</i></font>", "<red><red></red></red><blue>"};
  for (const char* text : kMixed) EXPECT_EQ(convert(text).result, 0) << text;
}

// The values have red in the low byte and blue in the high one, as in a Windows COLORREF. Black is
// 0, so "no colour" has to be -1.
TEST(TagConverter, ColourOfEachTag) {
  EXPECT_EQ(tag_colour(TAG_BLACK), 0x000000);
  EXPECT_EQ(tag_colour(TAG_WHITE), 0xFFFFFF);
  EXPECT_EQ(tag_colour(TAG_RED), 0x0000FF);
  EXPECT_EQ(tag_colour(TAG_GREEN), 0x00FF00);
  EXPECT_EQ(tag_colour(TAG_BLUE), 0xFF0000);
  // The casts give the list a single element type, which the loop needs to deduce it. -1 and
  // TAG_COUNT lie just outside the valid tags.
  for (int tag : {(int)TAG_BOLD, (int)TAG_LINK, (int)TAG_FONTSIZE, -1, (int)TAG_COUNT}) EXPECT_EQ(tag_colour(tag), -1) << tag;
}

// A CR LF pair counts as one character, while a lone CR or LF counts as one as it is. In "a\r\nb"
// the b at 3 therefore moves to 2, but in "a\nb\rc" position 5 stays 5.
TEST(TagConverter, PositionsInVersion2RichTexts) {
  struct Position {
    const char* plain;
    int position, expected;
  };
  const Position kPositions[] = {
      {"abc", 2, 2},          {"a\r\nb", 1, 1},        {"a\r\nb", 3, 2},    {"a\r\nb", 4, 3},
      {"\r\n\r\nx", 4, 2},    {"\r\n\r\nx", 5, 3},      {"a\nb\rc", 5, 5},   {"x\r", 2, 2},
  };
  for (const Position& p : kPositions)
    EXPECT_EQ(rich_text_position(p.plain, p.position), p.expected) << p.plain << " at " << p.position;
}

}  // namespace
