// File patches: parsing, the window search across its slide, the line-break rule of appends,
// fixed positions past the end, and whole blocks applied to files in the temporary folder.
#include <gtest/gtest.h>

#include <cstring>

#include "base/file_io.h"
#include "format/bytes.h"
#include "sysconfig/file_patches.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

// Checks file patches at three levels: read_file_patch on built blocks, the window search and the
// line-break rule on plain memory, and find_pattern and apply_file_patches on real files. patch()
// makes the records, set_patches installs them as the data set's block, and apply_file_patches
// then changes files whose whole content is compared. A position of -1 leaves the place to the
// pattern, and the text goes right behind the match. FilePatchesTest makes its own folder the
// install folder, and file() deletes any leftover, so it must be called before the content is
// written.
mks::FilePatchRecord patch(uint8_t flags, const std::string& file, const std::string& text,
                           int32_t position = -1, const std::string& pattern = "") {
  mks::FilePatchRecord p;
  p.flags = flags;
  p.file = file;
  p.text = text;
  p.position = position;
  p.pattern.assign(pattern.begin(), pattern.end());
  return p;
}

void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

class FilePatchesTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    folder_ = temp_path("qv_patch_test");
    // The result is ignored because a folder left by an earlier run serves as well.
    CreateDirectoryA(folder_.c_str(), 0);
    set_install_folder(folder_);
  }
  std::string file(const std::string& name) {
    std::string path = folder_ + "\\" + name;
    DeleteFileA(path.c_str());
    return path;
  }
  std::string folder_;
};

}  // namespace

TEST(FilePatchParseTest, PatchesCarryTheirPatternAndCutPatchesAreRefused) {
  mks::Bytes plain = mks::build_file_patches({patch(fmt::FPF_APPEND, "f", "t", 7, "pat"), patch(0, "g", "u")});
  // Reading starts behind the entry count, and each successful read moves offset to the next
  // patch.
  uint32_t offset = fmt::kEntryCountSize;
  FilePatch p;
  ASSERT_EQ(read_file_patch(plain.data(), (uint32_t)plain.size(), &offset, &p), 1);
  EXPECT_EQ(p.position, 7);
  EXPECT_EQ(p.pattern_length, 3u);
  EXPECT_EQ(p.flags, fmt::FPF_APPEND);
  EXPECT_STREQ(p.file, "f");
  EXPECT_STREQ(p.text, "t");
  EXPECT_EQ(memcmp(p.pattern, "pat", 3), 0);
  uint32_t second = offset;
  ASSERT_EQ(read_file_patch(plain.data(), (uint32_t)plain.size(), &offset, &p), 1);
  EXPECT_EQ(p.position, -1);
  EXPECT_EQ(p.pattern_length, 0u);
  // After the last patch the offset stands exactly at the end of the block.
  EXPECT_EQ(offset, plain.size());
  // Every length below the end of the first patch cuts that patch somewhere, in its fixed fields,
  // strings or pattern. Only the length passed in shrinks; the bytes stay in memory.
  for (uint32_t cut = 2; cut < second; cut++) {
    offset = fmt::kEntryCountSize;
    EXPECT_EQ(read_file_patch(plain.data(), cut, &offset, &p), 0) << cut;
  }
  // A pattern length that reaches past the block.
  mks::Bytes huge = mks::build_file_patches({patch(0, "f", "t", -1, "ab")});
  // Added to a 32-bit offset this length wraps round: 20 + 0xFFFFFFF0 gives 4. A bounds check that
  // simply adds the two would let it through.
  fmt::set_u32(huge.data() + 2 + fmt::FP_PATTERN_LENGTH, 0xFFFFFFF0u);
  offset = fmt::kEntryCountSize;
  EXPECT_EQ(read_file_patch(huge.data(), (uint32_t)huge.size(), &offset, &p), 0);
}

TEST(FilePatchSearchTest, WindowTriesHalfItsStartsWhileMoreFollows) {
  std::vector<uint8_t> window(32768, '.');
  // While more data follows, only the starts 0 to 16383 of the 32768 bytes are tried, so this is
  // the last one that counts.
  memcpy(&window[16383], "XYZ", 3);
  EXPECT_EQ(find_in_window(window.data(), 32768, 1, (const uint8_t*)"XYZ", 3), 16383);
  std::fill(window.begin(), window.end(), '.');
  memcpy(&window[16384], "XYZ", 3);
  // Start 16384 is left to the next window, where the slide of half a window brings it to 0.
  EXPECT_EQ(find_in_window(window.data(), 32768, 1, (const uint8_t*)"XYZ", 3), -1);  // after the slide
  EXPECT_EQ(find_in_window(window.data(), 32768, 0, (const uint8_t*)"XYZ", 3), 16384);
  // Never compared past the end of what was read.
  std::vector<uint8_t> tail = {'a', 'b', 'X', 'Y'};
  // Only two of the three pattern bytes were read, so there is no match.
  EXPECT_EQ(find_in_window(tail.data(), 4, 0, (const uint8_t*)"XYZ", 3), -1);
  EXPECT_EQ(find_in_window(tail.data(), 4, 0, (const uint8_t*)"XY", 2), 2);
  // A window shorter than the pattern has no valid start, and the count of starts must not wrap
  // below zero.
  EXPECT_EQ(find_in_window(tail.data(), 1, 0, (const uint8_t*)"ab", 2), -1);
}

TEST(FilePatchSearchTest, LineBreakIsNeededUnlessTheFileEndsInCrLfOrLfCr) {
  struct Case {
    const char* last;
    int needed;
  } cases[] = {{"\r\n", 0}, {"\n\r", 0}, {"a\n", 1}, {"\ra", 1}, {"ab", 1}, {"\n\n", 1}};
  // Both bytes count, and they must be one CR and one LF in either order; a lone LF or two LFs
  // still need a break.
  for (const auto& c : cases) EXPECT_EQ(needs_line_break((const uint8_t*)c.last), c.needed) << c.last;
}

TEST_F(FilePatchesTest, PatternFoundOnlyAfterTheWindowSlides) {
  std::string path = file("big.txt");
  std::string content(40000, '-');
  // Start 20000 lies beyond the first window's 16384 starts; after one slide it is at 3616.
  content.replace(20000, 6, "MARKER");
  write_text(path, content);
  HANDLE h = file_open(path.c_str(), FILE_READ);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  uint32_t position = 0;
  EXPECT_EQ(find_pattern(h, (const uint8_t*)"MARKER", 6, &position), 1);
  // The position reported is the end of the match, 20000 + 6, which is where a patch writes its
  // text.
  EXPECT_EQ(position, 20006u);
  // A pattern that straddles the first window's end, and one in the last partial window.
  file_close(h);
  content.assign(70000, '-');
  // Three bytes of this pattern lie in the first window and three behind it. After the slide it
  // starts at 16381 and is whole.
  content.replace(32765, 6, "SPLITS");
  content.replace(69990, 4, "LAST");
  write_text(path, content);
  h = file_open(path.c_str(), FILE_READ);
  EXPECT_EQ(find_pattern(h, (const uint8_t*)"SPLITS", 6, &position), 1);
  EXPECT_EQ(position, 32771u);
  EXPECT_EQ(find_pattern(h, (const uint8_t*)"LAST", 4, &position), 1);
  EXPECT_EQ(position, 69994u);
  EXPECT_EQ(find_pattern(h, (const uint8_t*)"ABSENT", 6, &position), 0);
  file_close(h);

  set_patches({patch(0, path, "new!", -1, "MARKER")});
  content.assign(40000, '-');
  content.replace(20000, 6, "MARKER");
  write_text(path, content);
  apply_file_patches();
  std::string after = read_file_text(path);
  ASSERT_EQ(after.size(), 40000u);
  // The 14 characters are two dashes, the six of the pattern, the four new ones and two dashes,
  // and the file keeps its size.
  EXPECT_EQ(after.substr(19998, 14), "--MARKERnew!--");  // the text overwrites what follows
}

TEST_F(FilePatchesTest, AppendsFollowTheLineBreakRules) {
  // A break is added only when the file has at least two bytes to judge by. "x=0" followed by a
  // lone LF gets a full CR LF as well, while the single byte "x" gets none.
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    uint8_t flags;
    std::string after;
  } cases[] = {
      {"no_break.txt", "x=0", fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "x=0\r\npath=1"},
      {"crlf.txt", "x=0\r\n", fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "x=0\r\npath=1"},
      {"lfcr.txt", "x=0\n\r", fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "x=0\n\rpath=1"},
      {"lf.txt", "x=0\n", fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "x=0\n\r\npath=1"},
      {"empty.txt", "", fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "path=1"},
      {"one.txt", "x", fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "xpath=1"},
      {"plain.txt", "x=0", fmt::FPF_APPEND, "x=0path=1"},
      {"created.txt", nullptr, fmt::FPF_APPEND | fmt::FPF_NEW_LINE, "path=1"},
  };
  std::vector<mks::FilePatchRecord> patches;
  for (const auto& c : cases) {
    std::string path = file(c.name);
    if (c.before) write_text(path, c.before);
    // The file name goes in as a macro, so this also checks that patch file names are expanded.
    patches.push_back(patch(c.flags, "#InstallDir#\\" + std::string(c.name), "path=1"));
  }
  set_patches(patches);
  apply_file_patches();
  for (const auto& c : cases) EXPECT_EQ(read_file_text(folder_ + "\\" + c.name), c.after) << c.name;
}

TEST_F(FilePatchesTest, FixedPositionsOverwriteAndExtend) {
  std::string small = file("small.txt"), inside = file("inside.txt"), missing = file("missing.txt");
  write_text(small, "abcd");
  write_text(inside, "0123456789");
  set_patches({
      patch(0, small, "XY", 10),
      patch(0, inside, "AB", 3),
      patch(0, missing, "never", 0),  // without the append flag nothing is created
      patch(0, inside, "#NoSuchMacro#", 0),  // expands to nothing: untouched
      patch(0, inside, "neg", -7),
      patch(0, inside, "nothing"),  // no position, no pattern
  });
  apply_file_patches();
  // Position 10 lies 6 bytes past the end of "abcd", and the gap is filled with zeros. The
  // explicit length 12 keeps the string from ending at the first of them.
  EXPECT_EQ(read_file_text(small), std::string("abcd\0\0\0\0\0\0XY", 12));
  // Only the patch at position 3 takes effect, replacing "34"; the expanded-away text, position -7
  // and the patch without a place change nothing.
  EXPECT_EQ(read_file_text(inside), "012AB56789");
  EXPECT_FALSE(file_present(missing));
}

TEST_F(FilePatchesTest, LaterPatchesSeeEarlierOnesAndCutBlocksStop) {
  std::string path = file("chain.txt");
  write_text(path, "key=");
  // The second patch finds the "1;" that the first one wrote, which gives "key=1;2". The third
  // would put a "3" over the "k", so an unchanged start shows that it did not run.
  mks::Bytes plain = mks::build_file_patches({patch(0, path, "1;", -1, "key="), patch(0, path, "2", -1, "1;"),
                                              patch(0, path, "3", 0)});
  // The count promises more patches than the block holds, so reading has to stop at the cut patch
  // and not rely on the count.
  fmt::set_u16(plain.data(), 7);
  plain.pop_back();  // the third patch's text loses its terminator... and the block ends there
  plain.pop_back();
  set_block_bytes(&patches_, plain, fmt::kScrambleBaseFilePatch, &g_archive.data_sets[0].file_patches,
                  &g_archive.data_sets[0].file_patches_length);
  apply_file_patches();
  EXPECT_EQ(read_file_text(path), "key=1;2");

  set_patches({patch(fmt::FPF_APPEND, path, "z")});
  // With this set no patch is applied; otherwise a "z" would be appended.
  g_run.context.forced_page_set = 1;
  apply_file_patches();
  EXPECT_EQ(read_file_text(path), "key=1;2");
}
