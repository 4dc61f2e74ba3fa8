// The container: finding the marker, the block walk and its handlers, completeness, refusals.
#include "archive_fixtures.h"
#include "archive/data_stream.h"
#include "base/file_io.h"
#include "format/module_check.h"

using namespace fixture;

// ---- Finding the marker ----

TEST_F(ArchiveTest, MarkerIsFoundWhereverTheWholeMarkerLiesInsideTheFirst200000Bytes) {
  // The marker must end within the window, so offset + kMarkerSize may be at most 200000. The
  // third and fourth cases sit one byte apart on either side of that limit.
  struct Case {
    uint32_t marker_offset;
    bool found;
  } cases[] = {
      {fmt::kDefaultMarkerOffset, true},
      {2048, true},                       // a small file, far shorter than the search window
      {200000 - fmt::kMarkerSize, true},  // the marker's last byte is byte 199,999
      {200000 - fmt::kMarkerSize + 1, false},
      {200000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker_offset);
    // All cases write the same file name, so the handle opened below is closed before the next
    // pass writes it again.
    std::string path = write("find.exe", minimal(), c.marker_offset);
    HANDLE f = file_open(path.c_str(), FILE_READ);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(find_archive(f), c.found ? 1 : 0);
    // The block walk starts at first_block, the file offset just past the marker; for a marker at
    // 2048 that is 2048 + kMarkerSize.
    if (c.found) EXPECT_EQ(g_archive.first_block, c.marker_offset + fmt::kMarkerSize);
    file_close(f);
  }
}

TEST(FindMarker, ScansFromOffset1020ToTheEndOfWhatWasRead) {
  // The window starts at file offset 1012; its first 8 bytes lie before the search start.
  Bytes window(64, 0);
  memcpy(&window[7], "wwgT)H", 6);  // file offset 1019: before the search start
  EXPECT_EQ(find_marker(window.data(), 64), -1);
  // This copy overlaps the one at index 7 and leaves a stray 'w' in front of it. Index 8 is file
  // offset 1012 + 8 = 1020, the first position searched.
  memcpy(&window[8], "wwgT)H", 6);  // file offset 1020
  EXPECT_EQ(find_marker(window.data(), 64), 1020);
  Bytes tail(64, 0);
  memcpy(&tail[58], "wwgT)H", 6);
  // The six bytes fill indexes 58 to 63, so a match that ends exactly at the end of the window
  // still counts. The result is a file offset, 1070, not an index.
  EXPECT_EQ(find_marker(tail.data(), 64), 1012 + 58);
  EXPECT_EQ(find_marker(tail.data(), 63), -1);  // only part of the marker was read
  Bytes almost(64, 0);
  // Two near misses: the first differs only in the case of its last letter, the second only in its
  // second byte. The comparison has to be exact over the whole marker.
  memcpy(&almost[20], "wwgT)h", 6);
  memcpy(&almost[30], "wXgT)H", 6);
  EXPECT_EQ(find_marker(almost.data(), 64), -1);
}

TEST_F(ArchiveTest, SetupFileWithoutMarkerOrTooShortIsNotRead) {
  // Each position matches the first two marker bytes and fails at the third, and the file is
  // longer than the 200,000-byte search window, so the scan has to give up at its limit.
  write_bytes(temp_path("nomarker.exe"), Bytes(300000, 'w'));
  EXPECT_EQ(load(temp_path("nomarker.exe")), 0);
  // Two bytes end long before offset 1020, where the search starts, so there is nothing to scan.
  write_bytes(temp_path("tiny.exe"), text_bytes("MZ"));
  EXPECT_EQ(load(temp_path("tiny.exe")), 0);
  EXPECT_EQ(load(temp_path("does-not-exist.exe")), 0);
  EXPECT_TRUE(g_message_boxes.empty());
}

// ---- Block handlers ----

TEST_F(ArchiveTest, EveryBlockHandlerKeepsItsPayloadStoredOrCompressed) {
  // None of the texts carries a terminating NUL. The uninstaller is 20,000 equal bytes, so its
  // packed and unpacked sizes differ widely under the compressing methods.
  const Bytes pictures = text_bytes("picture list"), title = text_bytes("The Title"),
              style(fmt::kTitleStyleSize, 7), uninstaller(20000, 0x90),
              module_data = text_bytes("module data"), dll = text_bytes("MZ module image"),
              ini = text_bytes("ini entries"), registry = text_bytes("registry entries"),
              patches = text_bytes("file patches"), uninstall = text_bytes("uninstall data");
  for (mks::Compression c : {kStored, kDeflate, kBzip2}) {
    SCOPED_TRACE(static_cast<int>(c.method));
    // SetUp and TearDown run once per test, not once per pass, so each pass resets the state here
    // and releases its archive at the end of the loop.
    reset_run_state();
    mks::ArchiveWriter w;
    // The header comes first because a module is kept only if its check word fits the check bytes
    // of a header already read.
    w.add_header(header(), c);
    w.add_block(fmt::BLK_PICTURES, pictures, c);
    w.add_block(fmt::BLK_TITLE_TEXT, title, c);
    w.add_block(fmt::BLK_TITLE_STYLE, style, c);
    w.add_block(fmt::BLK_UNINSTALLER, uninstaller, c);
    w.add_block(fmt::BLK_MODULE_DATA, module_data, c);
    w.add_module(dll, check_bytes(), c);
    w.add_data_set(data_set("English"), c);
    // This block and the four after it are stored in the data set read last, so they must follow
    // add_data_set; with no data set open the archive would be refused.
    w.add_file_list({mks::FileRecord{}, mks::FileRecord{}}, c);
    w.add_block(fmt::BLK_INI, ini, c);
    w.add_block(fmt::BLK_REGISTRY, registry, c);
    w.add_block(fmt::BLK_FILE_PATCHES, patches, c);
    w.add_block(fmt::BLK_UNINSTALL_DATA, uninstall, c);
    w.add_file_data(text_bytes("file data"));
    ASSERT_EQ(load("handlers.exe", w), 1);

    EXPECT_EQ(slot(g_archive.pictures, g_archive.pictures_length), pictures);
    EXPECT_STREQ(g_archive.title_text, "The Title");  // NUL-terminated though stored without
    EXPECT_EQ(slot(g_archive.title_style, g_archive.title_style_length), style);
    EXPECT_EQ(slot(g_archive.uninstaller, g_archive.uninstaller_length), uninstaller);
    EXPECT_EQ(slot(g_run.context.module_data, g_run.context.module_data_length), module_data);
    // The module block starts with a 4-byte check word. The kept pointer and length cover only the
    // image behind it.
    EXPECT_EQ(slot(g_archive.module, g_archive.module_length), dll);
    const DataSet& set = g_archive.data_sets[0];
    EXPECT_EQ(slot(set.ini, set.ini_length), ini);
    EXPECT_EQ(slot(set.registry, set.registry_length), registry);
    EXPECT_EQ(slot(set.file_patches, set.file_patches_length), patches);
    EXPECT_EQ(slot(set.uninstall_data, set.uninstall_data_length), uninstall);
    EXPECT_EQ(g_current.file_count, 2u);
    // The file records begin 4 bytes into the block, so first_file points there and not at the
    // start of the list.
    EXPECT_EQ(g_current.first_file, set.file_list + 4);
    EXPECT_EQ(g_archive.data_set_count, 1);
    EXPECT_EQ(g_run.context.data_set_count, 1u);
    EXPECT_EQ(g_run.context.current_data_set, 0);
    EXPECT_EQ(g_archive.background, nullptr);  // no resolution list: no background kept
    // "file data" is 9 bytes long. Remaining equals the full size because reading the archive
    // consumes none of the file data.
    EXPECT_EQ(g_stream.volume_data_size, 9u);
    EXPECT_EQ(g_stream.remaining, 9u);
    release_archive();
  }
}

TEST_F(ArchiveTest, ZeroLengthBlocksAndUnknownIdsArePassedOver) {
  mks::ArchiveWriter w;
  w.add_header(header());
  // add_raw_block takes the flags and the stored size as given, independent of the payload, which
  // allows heads that add_block would not produce.
  w.add_raw_block(fmt::BLK_PICTURES, 0, 0, {});
  // With size 0 the compressed flag has no effect. A compressed block of 3 or 4 bytes, in
  // contrast, refuses the archive, as the damaged cases further down show.
  w.add_raw_block(fmt::BLK_DATA_SET, fmt::kHeadCompressed, 0, {});  // opens no data set
  w.add_raw_block(fmt::BLK_INI, 0, 0, {});  // no payload, so no data set is needed yet
  w.add_block(0x1443, text_bytes("unknown"));
  // An unknown block is skipped by its stored size, so its content does not matter, compressed or
  // not.
  w.add_block(0x0001, Bytes(3000, 1), kDeflate);
  w.add_data_set(data_set("English"));
  // The empty title must not take the title's place: the later, non-empty block is the one that
  // ends up in title_text.
  w.add_raw_block(fmt::BLK_TITLE_TEXT, 0, 0, {});
  w.add_block(0x7F7E, text_bytes("also unknown"));
  w.add_block(fmt::BLK_TITLE_TEXT, text_bytes("after"));
  ASSERT_EQ(load("zero.exe", w), 1);
  EXPECT_EQ(g_archive.pictures, nullptr);
  EXPECT_EQ(g_archive.data_set_count, 1);
  EXPECT_STREQ(g_archive.title_text, "after");
}

TEST_F(ArchiveTest, ModuleIsKeptOnlyWithTheMatchingCheckWord) {
  const Bytes dll = text_bytes("MZ the module");
  std::array<uint8_t, fmt::kHeaderCheckBytes> other = check_bytes();
  // The last check byte changes from 10 to 11. A single differing bit in the last of the ten bytes
  // is enough to make the check word fail.
  other[9] ^= 1;
  struct Case {
    const char* name;
    std::array<uint8_t, fmt::kHeaderCheckBytes> bytes;
    bool before_header;
    bool kept;
  } cases[] = {
      {"match", check_bytes(), false, true},
      {"other check bytes", other, false, false},
      {"before the header", check_bytes(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run_state();
    mks::ArchiveWriter w;
    // The check bytes are right here, but no header has been read yet to compare them with, so the
    // module is dropped.
    if (c.before_header) w.add_module(dll, c.bytes);
    w.add_header(header());
    if (!c.before_header) w.add_module(dll, c.bytes);
    w.add_data_set(data_set("English"));
    ASSERT_EQ(load("module.exe", w), 1);  // a dropped module does not refuse the archive
    // slot returns an empty vector for a null pointer, so a dropped module compares equal to
    // Bytes().
    EXPECT_EQ(slot(g_archive.module, g_archive.module_length), c.kept ? dll : Bytes());
    release_archive();
  }
}

TEST_F(ArchiveTest, ModuleWithWrongLengthInItsWordOrTooShortIsDropped) {
  mks::ArchiveWriter w;
  w.add_header(header());
  Bytes payload;
  // The word is built from the right check bytes but for 99 bytes, while only 5 image bytes
  // follow. The length is part of the check, so the module does not match.
  mks::put_u32(payload, fmt::module_check_word(check_bytes().data(), 99));  // wrong length
  mks::put_bytes(payload, "image", 5);
  w.add_block(fmt::BLK_MODULE, payload);
  // Three bytes cannot even hold the 4-byte check word.
  w.add_block(fmt::BLK_MODULE, Bytes{1, 2, 3});
  w.add_data_set(data_set("English"));
  ASSERT_EQ(load("module-short.exe", w), 1);
  EXPECT_EQ(g_archive.module, nullptr);
}

TEST_F(ArchiveTest, FirstMatchingModuleWins) {
  mks::ArchiveWriter w;
  w.add_header(header());
  w.add_module(text_bytes("first"), check_bytes());
  // This module matches as well and differs in being compressed. Once a module is kept, later ones
  // do not replace it.
  w.add_module(text_bytes("second"), check_bytes(), kDeflate);
  w.add_data_set(data_set("English"));
  ASSERT_EQ(load("two-modules.exe", w), 1);
  EXPECT_EQ(slot(g_archive.module, g_archive.module_length), text_bytes("first"));
}

// ---- Resolution list and background pictures ----

static Bytes resolution_list(std::initializer_list<std::pair<int, int>> sizes) {
  // The layout is a 32-bit count followed by a 32-bit width and height per entry, so three sizes
  // take 4 + 3 * 8 = 28 bytes.
  Bytes b;
  mks::put_u32(b, static_cast<uint32_t>(sizes.size()));
  for (auto s : sizes) {
    mks::put_u32(b, static_cast<uint32_t>(s.first));
    mks::put_u32(b, static_cast<uint32_t>(s.second));
  }
  return b;
}

TEST(ChooseResolution, ExactMatchElseSmallestReachingTheScreenElseLargest) {
  const Bytes sorted = resolution_list({{640, 480}, {1024, 768}, {1280, 1024}});
  const Bytes unsorted = resolution_list({{1280, 1024}, {640, 480}, {1024, 768}});
  // The chosen value is the index in the list as stored. For 800x600, the unsorted list gives 2:
  // 1280x1024 at index 0 also reaches the screen, but 1024x768 at index 2 is smaller. For
  // 2000x1500 no entry reaches it, so the largest, index 0, is taken.
  struct Case {
    const Bytes* list;
    int width, height, chosen;
  } cases[] = {
      {&sorted, 1152, 864, 2},  {&sorted, 800, 600, 1},   {&sorted, 2000, 1500, 2},
      {&sorted, 1024, 768, 1},  {&sorted, 640, 480, 0},   {&sorted, 320, 200, 0},
      {&sorted, 1024, 600, 1},  // reaches the screen in one dimension only
      {&unsorted, 800, 600, 2}, {&unsorted, 2000, 1500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(choose_resolution(c.list->data(), static_cast<uint32_t>(c.list->size()), c.width,
                                c.height),
              c.chosen);
  }
  // A count of 0 in a block of exactly 4 bytes is well formed but offers nothing to choose.
  const Bytes empty = resolution_list({});
  EXPECT_EQ(choose_resolution(empty.data(), 4, 800, 600), -1);
  // Three bytes are too few for the count. The check after it passes 27 of the 28 bytes, and the
  // whole list is refused although the entry for 800x600 would still be readable.
  EXPECT_EQ(choose_resolution(sorted.data(), 3, 800, 600), -1);
  // A count larger than the entries the block holds.
  EXPECT_EQ(choose_resolution(sorted.data(), static_cast<uint32_t>(sorted.size()) - 1, 800, 600),
            -1);
}

TEST_F(ArchiveTest, OnlyTheBackgroundOfTheChosenResolutionIsKept) {
  struct Case {
    int width, height;
    const char* kept;
  } cases[] = {{800, 600, "background 1"}, {640, 480, "background 0"}, {1600, 1200, "background 2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    reset_run_state();
    // The screen size must be set before loading, since the choice is made while the resolution
    // list is read.
    g_run.screen_width = c.width;
    g_run.screen_height = c.height;
    mks::ArchiveWriter w;
    w.add_header(header());
    // If this picture were counted, each later one would move up by one and 640x480 would get the
    // wrong background.
    w.add_block(fmt::BLK_BACKGROUND, text_bytes("before the list"));  // not counted
    w.add_block(fmt::BLK_RESOLUTIONS, resolution_list({{640, 480}, {1024, 768}, {1280, 1024}}));
    // Backgrounds carry no size of their own: the n-th one after the list belongs to the n-th
    // resolution. An 800x600 screen chooses 1024x768, index 1, and so "background 1".
    for (int i = 0; i < 3; i++)
      w.add_block(fmt::BLK_BACKGROUND, text_bytes("background " + std::to_string(i)), kDeflate);
    w.add_data_set(data_set("English"));
    ASSERT_EQ(load("backgrounds.exe", w), 1);
    // The string comparison relies on a NUL after the payload, which the block itself does not
    // contain.
    EXPECT_STREQ(reinterpret_cast<const char*>(g_archive.background), c.kept);
    release_archive();
  }
}

TEST_F(ArchiveTest, WithoutResolutionListNoBackgroundIsKept) {
  mks::ArchiveWriter w;
  w.add_header(header());
  for (int i = 0; i < 3; i++) w.add_block(fmt::BLK_BACKGROUND, text_bytes("background"));
  w.add_data_set(data_set("English"));
  ASSERT_EQ(load("no-list.exe", w), 1);
  EXPECT_EQ(g_archive.background, nullptr);
  // A choice of -1 stands for no resolution chosen, and no background index can equal it.
  EXPECT_EQ(g_archive.resolution_choice, -1);
}

// ---- Completeness ----

TEST(ArchiveComplete, NormalAndAfterRestartRules) {
  // Position is the offset of the 4-byte size word, volume the value in it. A normal run needs
  // position + 4 + volume <= size: 1000 + 4 + 50 = 1054 fits, with 51 it does not. In 32 bits the
  // sum of the 0xFFFFFFF0 case would wrap to 0xFFFFFFE4 and seem to fit, yet it must count as
  // incomplete. After a restart the volume is ignored and size must be position + 4.
  struct Case {
    uint32_t position, volume, size;
    int after_restart, complete;
  } cases[] = {
      {1000, 50, 1054, 0, 1}, {1000, 50, 1060, 0, 1}, {1000, 51, 1054, 0, 0},
      {1000, 0, 1004, 0, 1},  {1000, 0, 1003, 0, 0},  {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0, 0},
      {1000, 0, 1004, 1, 1},  {1000, 50, 1004, 1, 1},  // the relaunch copy carries no data
      {1000, 0, 1054, 1, 0},  {1000, 50, 1054, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " " << c.volume << " " << c.size << " "
                                    << c.after_restart);
    EXPECT_EQ(archive_complete(c.position, c.volume, c.size, c.after_restart), c.complete);
  }
}

TEST_F(ArchiveTest, CompleteArchiveWithFileDataIsRead) {
  mks::ArchiveWriter w = minimal();
  w.add_file_data(Bytes(5000, 0xAB));
  std::string path = write("complete.exe", w);
  ASSERT_EQ(load(path), 1);
  EXPECT_EQ(g_archive.complete, 1u);
  EXPECT_TRUE(g_message_boxes.empty());
  // The data area position is the offset of the size word, 4 + 5000 bytes before the end.
  HANDLE f = file_open(path.c_str(), FILE_READ);
  EXPECT_EQ(g_stream.data_area_position, file_size(f) - 5004);
  file_close(f);
}

TEST_F(ArchiveTest, TruncatedFileDataShowsTheInvalidDataMessage) {
  mks::ArchiveWriter w = minimal();
  w.add_file_data(Bytes(5000, 0xAB));
  // The file is built in memory so that its end can be cut off. The size word still says 5000, but
  // only 4999 bytes follow.
  Bytes file = mks::append_archive(stub(), w.archive());
  file.resize(file.size() - 1);  // a download cut short
  write_bytes(temp_path("truncated.exe"), file);
  // The value is no real window; it only has to come back as the owner of the recorded message
  // box.
  g_run.context.frame_dialog = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(load(temp_path("truncated.exe")), 0);
  ASSERT_EQ(g_message_boxes.size(), 1u);
  // Text and caption are texts 7/31 and 7/0 of the data set, so the blocks must have been read
  // before the completeness check can report anything.
  EXPECT_EQ(g_message_boxes[0].text, "This file contains invalid data.");
  EXPECT_EQ(g_message_boxes[0].caption, "Test Setup");
  EXPECT_EQ(g_message_boxes[0].style, static_cast<unsigned>(MB_ICONINFORMATION));
  EXPECT_EQ(g_message_boxes[0].owner, reinterpret_cast<HWND>(0x1234));
}

TEST_F(ArchiveTest, IncompleteArchiveIsRefusedSilentlyInSilentModeOrWithoutTheText) {
  {
    mks::ArchiveWriter w;
    mks::SetupHeader h = header();
    h.flags = fmt::HF_SILENT;
    w.add_header(h);
    w.add_data_set(data_set("English"));
    // The size word claims one byte and none follows, so the file ends one byte short of complete.
    w.override_volume_size(1);
    EXPECT_EQ(load("silent-incomplete.exe", w), 0);
    // The header's flag takes effect even though the archive is refused afterwards.
    EXPECT_EQ(g_run.context.silent_mode, 1u);
  }
  release_archive();
  reset_run_state();
  {
    mks::ArchiveWriter w;
    w.add_header(header());
    mks::DataSetRecord d = data_set("English");
    // Entries 0 to 30 remain, so the caption is still there and only the message text is absent.
    d.groups[fmt::GRP_GENERAL].resize(31);  // no text 7/31
    w.add_data_set(d);
    w.override_volume_size(1);
    EXPECT_EQ(load("no-text-incomplete.exe", w), 0);
  }
  EXPECT_TRUE(g_message_boxes.empty());
}

TEST_F(ArchiveTest, ForcedPageBlockMakesTheArchiveComplete) {
  mks::ArchiveWriter w = minimal();
  w.add_forced_page(6, 0);
  // By the size rule this archive would be incomplete by a million bytes. The forced page block
  // overrides that rule, so loading succeeds.
  w.override_volume_size(1000000);  // no file data area at all
  ASSERT_EQ(load("forced.exe", w), 1);
  EXPECT_EQ(g_run.context.forced_page_set, 1u);
  EXPECT_EQ(g_run.forced_page_type, 6);
  EXPECT_TRUE(g_message_boxes.empty());
}

TEST_F(ArchiveTest, AfterRestartRunNeedsTheFileToEndAtTheSizeWordAndSkipsDisplayBlocks) {
  struct Case {
    const char* name;
    uint32_t data_bytes;
    bool override_zero;
    int result;
  } cases[] = {
      {"no file data", 0, false, 1},
      {"file data present", 100, false, 0},
      {"size word 0 but data follows", 100, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run_state();
    // The option has to be set after the reset and before loading, because it decides which blocks
    // are kept as well as how completeness is judged.
    g_run.options.after_restart_set = 1;
    mks::ArchiveWriter w;
    w.add_header(header());
    w.add_block(fmt::BLK_PICTURES, text_bytes("pictures"));
    w.add_block(fmt::BLK_RESOLUTIONS, resolution_list({{1024, 768}}));
    w.add_block(fmt::BLK_BACKGROUND, text_bytes("background"));
    // The check bytes match the header, so the null module below is due to the restart run and not
    // to a failed check.
    w.add_module(text_bytes("MZ"), check_bytes());
    w.add_block(fmt::BLK_TITLE_TEXT, text_bytes("title"));
    w.add_data_set(data_set("English"));
    w.add_block(fmt::BLK_INI, text_bytes("ini"));
    if (c.data_bytes) w.add_file_data(Bytes(c.data_bytes, 1));
    // With a size word of 0 a normal run would accept the 100 extra bytes. A restart run does not,
    // because the file must end right after the word.
    if (c.override_zero) w.override_volume_size(0);
    EXPECT_EQ(load("after-restart.exe", w), c.result);
    // These checks also hold for the refused cases: the blocks are read before completeness is
    // judged, and what was read stays in place until release_archive.
    EXPECT_EQ(g_archive.pictures, nullptr);
    EXPECT_EQ(g_archive.background, nullptr);
    EXPECT_EQ(g_archive.resolution_choice, -1);
    EXPECT_EQ(g_archive.module, nullptr);
    EXPECT_STREQ(g_archive.title_text, "title");
    EXPECT_NE(g_archive.data_sets[0].ini, nullptr);
    release_archive();
  }
}

// ---- Damaged archives: refused without a message ----

TEST_F(ArchiveTest, DamagedArchivesAreRefusedWithoutMessage) {
  // Each build function gets a writer that already holds a valid header and data set and adds one
  // kind of damage, so the refusal can only come from that damage.
  struct Case {
    const char* name;
    void (*build)(mks::ArchiveWriter&);
  } cases[] = {
      {"truncated head",
       [](mks::ArchiveWriter& w) {
         // The file ends after these four bytes, in the middle of a block head; omit_end keeps a
         // closing head from following them.
         w.add_raw_bytes({0x38, 0x14, 0, 0});
         w.omit_end();
       }},
      {"truncated payload",
       [](mks::ArchiveWriter& w) {
         // The head promises 100 bytes, but the file ends after 10.
         w.add_raw_block(fmt::BLK_TITLE_TEXT, 0, 100, Bytes(10, 'x'));
         w.omit_end();
       }},
      {"stored size past the end of the file",
       [](mks::ArchiveWriter& w) { w.add_raw_block(fmt::BLK_UNINSTALLER, 0, 0xFFFFFFF0u, Bytes(16, 0)); }},
      {"stored size past the end of an unknown block",
       [](mks::ArchiveWriter& w) { w.add_raw_block(0x1234, 0, 0x7FFFFFFF, {}); }},
      {"no end head", [](mks::ArchiveWriter& w) { w.omit_end(); }},
      {"compressed block too short for its unpacked size",
       [](mks::ArchiveWriter& w) { w.add_raw_block(fmt::BLK_TITLE_TEXT, fmt::kHeadCompressed, 3, {1, 0, 0}); }},
      {"compressed block without method byte",
       [](mks::ArchiveWriter& w) { w.add_raw_block(fmt::BLK_TITLE_TEXT, fmt::kHeadCompressed, 4, {1, 0, 0, 0}); }},
      {"unknown method byte",
       [](mks::ArchiveWriter& w) {
         Bytes p = mks::compressed_payload(text_bytes("title text"), kDeflate);
         // A compressed payload starts with the 32-bit unpacked size, bytes 0 to 3, and byte 4
         // names the method. The packed data behind it is left intact.
         p[4] = 3;
         w.add_raw_block(fmt::BLK_TITLE_TEXT, fmt::kHeadCompressed, static_cast<uint32_t>(p.size()), p);
       }},
      {"unpacked size beyond memory",
       [](mks::ArchiveWriter& w) {
         Bytes p = mks::compressed_payload(text_bytes("title text"), kDeflate);
         // Only the unpacked size at the front changes, to 4 GiB less one byte. A buffer of that
         // size cannot be had, and this must end in a plain refusal.
         fmt::set_u32(p.data(), 0xFFFFFFFFu);
         w.add_raw_block(fmt::BLK_TITLE_TEXT, fmt::kHeadCompressed, static_cast<uint32_t>(p.size()), p);
       }},
      {"forced page block too short",
       [](mks::ArchiveWriter& w) { w.add_raw_block(fmt::BLK_FORCED_PAGE, 0, 2, {6, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_run_state();
    mks::ArchiveWriter w = minimal();
    c.build(w);
    EXPECT_EQ(load("damaged.exe", w), 0);
    EXPECT_TRUE(g_message_boxes.empty());
    release_archive();
  }
}

TEST_F(ArchiveTest, ArchiveWithoutHeaderOrDataSetIsRefused) {
  mks::ArchiveWriter no_header;
  no_header.add_data_set(data_set("English"));
  EXPECT_EQ(load("no-header.exe", no_header), 0);
  release_archive();
  reset_run_state();
  mks::ArchiveWriter no_data_set;
  no_data_set.add_header(header());
  EXPECT_EQ(load("no-data-set.exe", no_data_set), 0);
  EXPECT_TRUE(g_message_boxes.empty());
}

TEST_F(ArchiveTest, DataSetBlockBeforeTheFirstDataSetRefusesTheArchive) {
  // A valid data set follows the orphan block, so its position alone causes the refusal. An empty
  // block in the same place is passed over, as the zero-length test shows.
  for (uint16_t id : {fmt::BLK_FILE_LIST, fmt::BLK_INI, fmt::BLK_REGISTRY, fmt::BLK_FILE_PATCHES,
                      fmt::BLK_UNINSTALL_DATA}) {
    SCOPED_TRACE(id);
    reset_run_state();
    mks::ArchiveWriter w;
    w.add_header(header());
    w.add_block(id, text_bytes("orphan"));
    w.add_data_set(data_set("English"));
    EXPECT_EQ(load("orphan.exe", w), 0);
    EXPECT_TRUE(g_message_boxes.empty());
    release_archive();
  }
}

TEST_F(ArchiveTest, SixteenDataSetsAreReadAndASeventeenthRefusesTheArchive) {
  mks::ArchiveWriter w;
  w.add_header(header());
  for (int i = 0; i < fmt::kMaxDataSets; i++) {
    w.add_data_set(data_set("Set " + std::to_string(i), "C:\\Set" + std::to_string(i)));
    // Each ini block goes to the data set added just before it, so set 15 must end up with "ini
    // 15".
    w.add_block(fmt::BLK_INI, text_bytes("ini " + std::to_string(i)));
  }
  ASSERT_EQ(load("sixteen.exe", w), 1);
  EXPECT_EQ(g_archive.data_set_count, 16);
  EXPECT_STREQ(display_name(15), "Set 15");
  EXPECT_STREQ(g_archive.data_sets[15].initial_folder, "C:\\Set15");
  EXPECT_STREQ(reinterpret_cast<const char*>(g_archive.data_sets[15].ini), "ini 15");
  release_archive();

  reset_run_state();
  // The writer still holds the sixteen sets, so this adds one more with index 16, past the last
  // valid index of 15.
  w.add_data_set(data_set("Set 16"));
  EXPECT_EQ(load("seventeen.exe", w), 0);
  EXPECT_TRUE(g_message_boxes.empty());
}

TEST_F(ArchiveTest, ForcedPageBlockSelectsTheDataSetItNames) {
  mks::ArchiveWriter w;
  w.add_header(header());
  // Both sets list the same language, so only the forced page block can account for the second one
  // being selected.
  w.add_data_set(data_set("#Lang=0x409#First", "C:\\First"));
  w.add_data_set(data_set("#Lang=0x409#Second", "C:\\Second"));
  // The second argument is a zero-based data set index, so 1 names the second set. Its default
  // folder becomes the install folder.
  w.add_forced_page(0xFFFF, 1);
  ASSERT_EQ(load("forced-set.exe", w), 1);
  EXPECT_EQ(g_run.context.current_data_set, 1);
  EXPECT_STREQ(g_run.context.install_folder, "C:\\Second");
  // No language choice ran, so the display names keep their lists.
  EXPECT_STREQ(display_name(0), "#Lang=0x409#First");
  release_archive();

  reset_run_state();
  mks::ArchiveWriter out_of_range;
  out_of_range.add_header(header());
  out_of_range.add_data_set(data_set("Only"));
  // With one data set the only valid index is 0, and an index of 1 refuses the archive instead of
  // falling back to the first set.
  out_of_range.add_forced_page(0xFFFF, 1);
  EXPECT_EQ(load("forced-out-of-range.exe", out_of_range), 0);
}

TEST_F(ArchiveTest, ReleaseFreesEverythingAndCanBeRepeated) {
  mks::ArchiveWriter w = minimal();
  w.add_block(fmt::BLK_MODULE_DATA, text_bytes("data"));
  // Four zero bytes are just the part before the first file record, which is enough to have a file
  // list to release.
  w.add_block(fmt::BLK_FILE_LIST, Bytes(4, 0));
  ASSERT_EQ(load("release.exe", w), 1);
  release_archive();
  EXPECT_EQ(g_archive.header, nullptr);
  EXPECT_EQ(g_archive.search_buffer, nullptr);
  EXPECT_EQ(g_archive.data_sets[0].record, nullptr);
  EXPECT_EQ(g_archive.data_sets[0].file_list, nullptr);
  EXPECT_EQ(g_run.context.module_data, nullptr);
  // After the release a text lookup gives an empty string, not a pointer into the freed data set.
  EXPECT_STREQ(get_text(7, 0), "");
  // The second call finds only cleared pointers, and TearDown adds a third, so release_archive
  // must null whatever it frees.
  release_archive();
}
