// The setup header and data set records as loaded: offset checks, conversions, silent mode,
// texts, message boxes, the language choice and switching data sets.
#include "archive_fixtures.h"
#include "archive/setup_header.h"

using namespace fixture;

namespace {

// Builds small archives, loads them through the fixture and checks what the loader leaves in
// g_archive, g_run and g_current. The two archive helpers take raw bytes, so a test can patch one
// offset in a well-formed block and see whether load accepts it. Other tests call the accessors
// for layouts, texts and messages after a load, or choose and switch data sets. Since the loaded
// state is global, a test that loads more than once calls release_archive and then reset_run_state
// before the next load.
mks::ArchiveWriter with_header(const Bytes& header_bytes) {
  mks::ArchiveWriter w;
  w.add_block(fmt::BLK_HEADER, header_bytes);
  w.add_data_set(data_set("English"));
  return w;
}

// The header is well formed here, so when load refuses the archive the cause lies in the record
// passed in.
mks::ArchiveWriter with_data_set(const Bytes& record) {
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_block(fmt::BLK_DATA_SET, record);
  return w;
}

uint32_t size32(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

}  // namespace

// ---- Setup header ----

TEST_F(ArchiveTest, HeaderPageLayoutsBecomeAddressesInsideTheBlock) {
  mks::SetupHeader h = header();
  h.page_layouts[0] = text_bytes("layout 0");
  h.page_layouts[13] = text_bytes("layout 13");
  h.lead_padding = 3;
  ASSERT_EQ(load("layouts.exe", with_header(mks::build_header(h))), 1);
  ASSERT_NE(page_layout(0), nullptr);
  ASSERT_NE(page_layout(13), nullptr);
  EXPECT_EQ(memcmp(page_layout(0), "layout 0", 8), 0);
  EXPECT_EQ(memcmp(page_layout(13), "layout 13", 9), 0);
  // Slot 1 was left unset, and 14 and -1 lie outside the slots 0 to 13; in both situations the
  // caller gets null, not a stray address.
  EXPECT_EQ(page_layout(1), nullptr);
  EXPECT_EQ(page_layout(14), nullptr);
  EXPECT_EQ(page_layout(-1), nullptr);
  EXPECT_GE(page_layout(0), g_archive.header + fmt::kHeaderFixedSize);
}

TEST_F(ArchiveTest, HeaderShorterThanItsFixedPartOrWithOutsideLayoutIsRefused) {
  Bytes fixed_only = mks::build_header(header());
  ASSERT_EQ(fixed_only.size(), fmt::kHeaderFixedSize);
  Bytes short_header(fixed_only.begin(), fixed_only.end() - 1);
  Bytes layout_at_end = fixed_only;
  // Each slot is a four-byte offset from the start of the block, so 4 * 5 selects slot 5. An
  // offset equal to the block's size is the first one outside.
  fmt::set_u32(&layout_at_end[fmt::HDR_PAGE_LAYOUTS + 4 * 5], size32(layout_at_end));
  Bytes layout_far = fixed_only;
  // Read as a signed number this offset is negative, so a signed comparison with the block's size
  // would let it pass.
  fmt::set_u32(&layout_far[fmt::HDR_PAGE_LAYOUTS + 4 * 13], 0x80000000u);
  Bytes layout_last_byte = fixed_only;
  // Only the start of a layout has to lie inside the block. This one even falls in the header's
  // fixed part, which a data set record's texts and groups may not do.
  fmt::set_u32(&layout_last_byte[fmt::HDR_PAGE_LAYOUTS + 4 * 5], size32(layout_last_byte) - 1);
  struct Case {
    const char* name;
    const Bytes* header;
    int result;
  } cases[] = {
      {"fixed part only", &fixed_only, 1},
      {"one byte short", &short_header, 0},
      {"layout offset at the block's end", &layout_at_end, 0},
      {"layout offset far outside", &layout_far, 0},
      {"layout offset at the last byte", &layout_last_byte, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run_state();
    EXPECT_EQ(load("header.exe", with_header(*c.header)), c.result);
    // A refused archive is reported by the result alone; load itself must not open a message box.
    EXPECT_TRUE(g_message_boxes.empty());
    release_archive();
  }
}

TEST_F(ArchiveTest, SilentFlagSetsSilentModeUnlessOptionVClearsIt) {
  mks::SetupHeader h = header();
  h.flags = fmt::HF_SILENT | fmt::HF_GRADIENT;
  mks::ArchiveWriter w;
  w.add_header(h, kDeflate);
  w.add_data_set(data_set("English"));
  std::string path = write("silent.exe", w);

  ASSERT_EQ(load(path), 1);
  EXPECT_EQ(g_run.context.silent_mode, 1u);
  EXPECT_EQ(header_flags(), fmt::HF_SILENT | fmt::HF_GRADIENT);
  release_archive();

  reset_run_state();
  // The option has to be set before load, because silent mode is settled while the header is read.
  g_run.options.visible = 1;
  ASSERT_EQ(load(path), 1);
  EXPECT_EQ(g_run.context.silent_mode, 0u);
  EXPECT_EQ(header_flags(), fmt::HF_GRADIENT);  // later tests of the bit see it clear
}

TEST_F(ArchiveTest, HeaderTextIsNullUnlessItLiesNulTerminatedInsideTheBlock) {
  mks::SetupHeader h = header();
  h.required_file = "needed.dll";
  // These 12 bytes end the block, so a text starting at size - 12 runs to the block's end without
  // meeting a NUL.
  h.extra = text_bytes("unterminated");
  Bytes b = mks::build_header(h);
  fmt::set_u32(&b[fmt::HDR_DOWNLOAD_BASE], size32(b) - 12);  // "unterminated" without NUL
  fmt::set_u32(&b[fmt::HDR_AUTORUN_KEY], size32(b));          // just past the block
  // Bad text offsets in the header do not refuse the archive as bad layout offsets do. They are
  // caught later, when header_text is asked for the field.
  ASSERT_EQ(load("header-texts.exe", with_header(b)), 1);
  EXPECT_STREQ(header_text(fmt::HDR_REQUIRED_FILE), "needed.dll");
  EXPECT_EQ(header_text(fmt::HDR_DOWNLOAD_BASE), nullptr);
  EXPECT_EQ(header_text(fmt::HDR_AUTORUN_KEY), nullptr);
  EXPECT_EQ(header_text(fmt::HDR_FLAGS2), nullptr);  // holds 0
  EXPECT_EQ(header_text(fmt::kHeaderFixedSize), nullptr);  // not a field of the fixed part
}

// ---- Data set records ----

TEST_F(ArchiveTest, DataSetRecordWithOffsetsOutsideTheBlockIsRefused) {
  const Bytes good = mks::build_data_set(data_set("English"));
  // The tail is appended at offset n, the old end of the record, so a field patched to n points at
  // the tail's first byte, or just past the block if there is no tail.
  auto patched = [&](uint32_t field, uint32_t value, const Bytes& tail = {}) {
    Bytes r = good;
    r.insert(r.end(), tail.begin(), tail.end());
    fmt::set_u32(&r[field], value);
    return r;
  };
  const uint32_t n = size32(good);
  // A group is a two-byte count, low byte first, followed by that many NUL-terminated texts: {2,
  // 0, 'a', 0, 'b', 0} holds "a" and "b". With group7 stored as its own value, the count is read
  // from the stored offset itself, which is where the 126 comes from.
  const uint32_t group7 = fmt::DS_STRING_GROUPS + 4 * fmt::GRP_GENERAL;
  struct Case {
    const char* name;
    Bytes record;
    int result;
  } cases[] = {
      {"as written", good, 1},
      {"shorter than the fixed part", Bytes(good.begin(), good.begin() + 153), 0},
      {"display name past the block", patched(fmt::DS_DISPLAY_NAME, n), 0},
      {"display name without NUL", patched(fmt::DS_DISPLAY_NAME, n, text_bytes("abc")), 0},
      {"display name at the last NUL", patched(fmt::DS_DISPLAY_NAME, n - 1), 1},
      {"unused text 64 far outside", patched(fmt::DS_UNUSED_TEXT_64, 0xFFFFFFF0u), 0},
      {"INI key past the block", patched(fmt::DS_FOLDER_INI_KEY, n + 100), 0},
      {"group past the block", patched(group7, n), 0},
      {"group count cut off", patched(group7, n, {5}), 0},
      {"group count beyond its texts", patched(group7, n, {3, 0, 'a', 0, 'b', 0}), 0},
      {"group's last text without NUL", patched(group7, n, {2, 0, 'a', 0, 'b'}), 0},
      {"group of two texts at the end", patched(group7, n, {2, 0, 'a', 0, 'b', 0}), 1},
      {"empty group at the end", patched(group7, n, {0, 0}), 1},
      // Texts and groups over the fixed part would change when its offsets become addresses:
      // group 7 over its own offset field counts 126 texts (enough NULs follow), and as an
      // address its count would grow past the block.
      {"group over its own offset field", patched(group7, group7, Bytes(200, 0)), 0},
      {"group over the page sequence", patched(group7, fmt::DS_PAGE_SEQUENCE), 0},
      {"text over the product name's field", patched(fmt::DS_DISPLAY_NAME, fmt::DS_PRODUCT_NAME), 0},
      {"text at the last byte of the fixed part", patched(fmt::DS_DISPLAY_NAME, fmt::kDataSetFixedSize - 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a case could see the data sets or run state left by the one before.
    reset_run_state();
    EXPECT_EQ(load("record.exe", with_data_set(c.record)), c.result);
    EXPECT_TRUE(g_message_boxes.empty());
    release_archive();
  }
}

TEST_F(ArchiveTest, DataSetTextsBecomeAddressesAndSeedTheInitialFolder) {
  mks::DataSetRecord d = data_set("English", "C:\\Apps\\Product");
  d.folder_key = "Software\\Product";
  d.folder_ini_section = "Paths";
  d.lead_padding = 5;
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_data_set(d, kBzip2);
  ASSERT_EQ(load("texts.exe", w), 1);
  const uint8_t* r = g_archive.data_sets[0].record;
  EXPECT_STREQ(data_set_text(r, fmt::DS_PRODUCT_NAME), "Test Product");
  EXPECT_STREQ(data_set_text(r, fmt::DS_FOLDER_KEY), "Software\\Product");
  EXPECT_STREQ(data_set_text(r, fmt::DS_FOLDER_INI_SECTION), "Paths");
  // A text field that the record leaves unset reads as null, not as an empty text.
  EXPECT_EQ(data_set_text(r, fmt::DS_FOLDER_VALUE), nullptr);
  EXPECT_STREQ(g_archive.data_sets[0].initial_folder, "C:\\Apps\\Product");
  // The folder is kept twice: initial_folder belongs to the data set, while install_folder is the
  // working value for the current one.
  EXPECT_STREQ(g_run.context.install_folder, "C:\\Apps\\Product");
}

// ---- Texts ----

TEST_F(ArchiveTest, GetTextReturnsTheEmptyTextForAnythingMissing) {
  EXPECT_STREQ(get_text(7, 0), "");  // no data set yet
  mks::DataSetRecord d = data_set("English");
  // An empty text still takes up a number, so text 1 is found by stepping over the lone NUL of
  // text 0.
  d.groups[3] = {"", "second of group 3"};
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_data_set(d);
  ASSERT_EQ(load("get-text.exe", w), 1);
  // Group 7 holds texts 0 to 36, so 37 is the first number missing. 0x10000 has zero low 16 bits
  // and would give text 0, "Test Setup", if the number were cut to the width of the count. Groups
  // run from 0 to 13, so 14 and -1 lie outside.
  struct Case {
    int group;
    unsigned number;
    const char* text;
  } cases[] = {
      {7, 0, "Test Setup"}, {7, 31, "This file contains invalid data."}, {7, 36, "7/36"},
      {7, 37, ""},          {7, 40, ""},         {7, 0xFFFFFFFFu, ""},  {7, 0x10000, ""},
      {3, 0, ""},           {3, 1, "second of group 3"},                {3, 2, ""},
      {8, 2, "Exit"},       {0, 0, ""},          {13, 0, ""},           {14, 0, ""},
      {-1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << "/" << c.number);
    const char* t = get_text(c.group, c.number);
    // Callers may pass the result straight on, since a missing text is an empty string and never
    // null.
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, c.text);
  }
}

TEST_F(ArchiveTest, MessagesAreOwnedByTheFrameElseTheMainWindowAndByNoneWhenSilent) {
  ASSERT_EQ(load("messages.exe", minimal()), 1);
  // The handles are made-up values that are only compared; the boxes are recorded in
  // g_message_boxes.
  HWND frame = reinterpret_cast<HWND>(0x100), main_window = reinterpret_cast<HWND>(0x200);
  g_run.context.main_window = main_window;
  show_message("a", MB_OK);
  g_run.context.frame_dialog = frame;
  show_message("b", MB_OKCANCEL);
  // Silent mode removes the owner but not the message: both windows are still set, and the third
  // call is recorded all the same.
  g_run.context.silent_mode = 1;
  show_message("c", MB_OK);
  ASSERT_EQ(g_message_boxes.size(), 3u);
  EXPECT_EQ(g_message_boxes[0].owner, main_window);
  EXPECT_EQ(g_message_boxes[1].owner, frame);
  EXPECT_EQ(g_message_boxes[1].style, static_cast<unsigned>(MB_OKCANCEL));
  EXPECT_EQ(g_message_boxes[2].owner, nullptr);
  // The caption is text 0 of group 7, whoever owns the box.
  for (const MessageBoxCall& m : g_message_boxes) EXPECT_EQ(m.caption, "Test Setup");
}

TEST_F(ArchiveTest, AskYesNoAsksTheFirstTextAndThenShowsTheSecond) {
  ASSERT_EQ(load("ask.exe", minimal()), 1);
  g_message_box_answer = IDNO;
  EXPECT_EQ(ask_yes_no(13, 15), 0);
  // After No, the second text must not appear, so the question is the only box.
  ASSERT_EQ(g_message_boxes.size(), 1u);
  EXPECT_EQ(g_message_boxes[0].text, "7/13");
  EXPECT_EQ(g_message_boxes[0].style, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));

  g_message_boxes.clear();
  g_message_box_answer = IDYES;
  EXPECT_EQ(ask_yes_no(13, 15), 1);
  ASSERT_EQ(g_message_boxes.size(), 2u);
  EXPECT_EQ(g_message_boxes[1].text, "7/15");
  EXPECT_EQ(g_message_boxes[1].style, static_cast<unsigned>(MB_ICONINFORMATION));

  g_message_boxes.clear();
  // With No as the prepared answer, a result of 1 can only come from a question that was never
  // shown.
  g_message_box_answer = IDNO;
  EXPECT_EQ(ask_yes_no(40, 0), 1);  // an empty question counts as Yes
  // The first call gives 0 after one box. The second gives 1 with no box, since texts 40 and 50
  // are both missing. The single box counted below also shows that a second number of 0 means no
  // follow-up text, although text 0 exists.
  EXPECT_EQ(ask_yes_no(13, 0) + ask_yes_no(40, 50), 1);
  EXPECT_EQ(g_message_boxes.size(), 1u);
}

// ---- Language choice ----

TEST(LanguageList, MatchesWholeIdentifiersAndGivesTheLabel) {
  // Identifiers need a lower-case "0x", but the "#Lang=" prefix and the hex digits match in either
  // case. The whole value is compared: 0x10409 does not match 0x409 although its low 16 bits are
  // equal.
  struct Case {
    const char* name;
    uint16_t language;
    int matched;
    const char* label;
  } cases[] = {
      {"#Lang=0x409#English", 0x409, 1, "English"},
      {"#Lang=0x409#English", 0x809, 0, "English"},
      {"#Lang=0x409,0x809#English", 0x809, 1, "English"},
      {"#Lang=0x40C;0x80C#Francais", 0x80C, 1, "Francais"},
      {"#lang=0x407,,;;0x807#Deutsch", 0x807, 1, "Deutsch"},
      {"#LANG=0x0409#English", 0x409, 1, "English"},
      {"#Lang=0x10409#Wide", 0x409, 0, "Wide"},
      {"#Lang=0xc0a#Espanol", 0xC0A, 1, "Espanol"},
      {"#Lang=0x409 0x80C#Two", 0x80C, 0, "Two"},  // the parse stops at the blank
      {"#Lang=0x409 0x80C#Two", 0x409, 1, "Two"},
      {"#Lang=409#Bare", 0x409, 0, "Bare"},
      {"#Lang=0X409#Upper", 0x409, 0, "Upper"},
      {"#Lang=0x409", 0x409, 1, "#Lang=0x409"},  // no closing '#': the whole text stays
      {"#Lang=#Empty", 0x409, 0, "Empty"},
      {"English", 0x409, 0, "English"},
      {"#Lan", 0x409, 0, "#Lan"},
      {"Lang=0x409#X", 0x409, 0, "Lang=0x409#X"},
      {"", 0x409, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << c.language);
    // Starting from null shows that the label is set even when the language does not match.
    const char* label = nullptr;
    EXPECT_EQ(match_language_list(c.name, c.language, &label), c.matched);
    EXPECT_STREQ(label, c.label);
  }
}

TEST_F(ArchiveTest, FirstDataSetMatchingTheLanguageIsChosenAndAllListsAreStripped) {
  struct Case {
    uint16_t language;
    // 0x40C is listed by data sets 1 and 2 and the earlier one wins; 0x407 is listed by none,
    // which falls back to 0.
    int chosen;
  } cases[] = {{0x80C, 1}, {0x409, 0}, {0x407, 0}, {0x40C, 1}, {0x809, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    reset_run_state();
    mks::ArchiveWriter w;
    w.add_header(header());
    w.add_data_set(data_set("#Lang=0x409#English"));
    w.add_data_set(data_set("#Lang=0x40C;0x80C#Francais"));
    w.add_data_set(data_set("#Lang=0x809;0x40C#British"));
    w.add_data_set(data_set("Plain"));
    // Choosing while reading would already strip the lists, and the call below would then find
    // nothing to match.
    w.add_forced_page(0xFFFF, 3);  // reading does not choose by language
    ASSERT_EQ(load("languages.exe", w), 1);
    EXPECT_EQ(choose_data_set_for_language(c.language), c.chosen);
    // The names of data sets after the chosen one must lose their lists too, so the search for a
    // match may not end the stripping.
    EXPECT_STREQ(display_name(0), "English");
    EXPECT_STREQ(display_name(1), "Francais");
    EXPECT_STREQ(display_name(2), "British");
    EXPECT_STREQ(display_name(3), "Plain");
    release_archive();
  }
}

TEST_F(ArchiveTest, ReadingChoosesTheDataSetOfTheUsersLanguage) {
  char list[64];
  // The list is built at run time because the user's language depends on the machine. %x prints no
  // prefix, so the format supplies the "0x" that the match needs.
  wsprintfA(list, "#Lang=0x%x#Mine", GetUserDefaultLangID());
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_data_set(data_set("#Lang=0x1#Other", "C:\\Other"));
  w.add_data_set(data_set(list, "C:\\Mine"));
  ASSERT_EQ(load("user-language.exe", w), 1);
  // Index 1 proves a real match, because 0 is also the result when no list fits.
  EXPECT_EQ(g_run.context.current_data_set, 1);
  EXPECT_STREQ(display_name(1), "Mine");
  EXPECT_STREQ(g_run.context.install_folder, "C:\\Mine");
}

// ---- Switching data sets ----

TEST_F(ArchiveTest, SwitchingDataSetsKeepsEachDataSetsFolder) {
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_data_set(data_set("One", "C:\\One"));
  w.add_data_set(data_set("Two", "C:\\Two"));
  // The list goes to the data set added last, so data set 1 has three files and data set 0 has
  // none.
  w.add_file_list({mks::FileRecord{}, mks::FileRecord{}, mks::FileRecord{}});
  w.add_forced_page(0xFFFF, 1);
  ASSERT_EQ(load("switch.exe", w), 1);
  EXPECT_EQ(g_run.context.current_data_set, 1);
  EXPECT_EQ(g_current.file_count, 3u);
  EXPECT_STREQ(g_run.context.install_folder, "C:\\Two");

  // This stands for a folder changed during the run. switch_data_set has to store it for data set
  // 1 before loading the folder of data set 0, or the change would be lost on the way back.
  lstrcpyA(g_run.context.install_folder, "D:\\Changed");
  switch_data_set(0);
  EXPECT_EQ(g_run.context.current_data_set, 0);
  EXPECT_EQ(g_current.record, g_archive.data_sets[0].record);
  EXPECT_EQ(g_current.file_count, 0u);  // data set 0 has no file list
  EXPECT_EQ(g_current.first_file, nullptr);
  EXPECT_STREQ(g_run.context.install_folder, "C:\\One");

  switch_data_set(1);
  EXPECT_STREQ(g_run.context.install_folder, "D:\\Changed");
  // first_file points into the data set's own list and is not a copy, so it must not be used after
  // the archive is released.
  EXPECT_EQ(g_current.first_file, g_archive.data_sets[1].file_list + 4);

  switch_data_set(5);  // not loaded: nothing changes
  // A negative index needs its own check, as it would pass a test against the upper bound alone.
  switch_data_set(-1);
  EXPECT_EQ(g_run.context.current_data_set, 1);
  EXPECT_STREQ(g_run.context.install_folder, "D:\\Changed");
}
