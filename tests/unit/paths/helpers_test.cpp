// The shared helpers: trailing backslashes, walking a file list by record lengths, record
// strings after the optional blocks, the record fields, and the validation of a loaded list.
#include <string.h>

#include "base/file_list.h"
#include "format/bytes.h"
#include "format/checksum.h"
#include "paths_fixture.h"

namespace {

using mks::Bytes;

// Builds one record for each of five flag combinations, so that a list made from them holds
// records with neither, one or both of the optional blocks. The walking test compares what the
// accessors read with these values, and the validation test damages copies of the same list, so a
// change here moves the offsets that both depend on.
std::vector<mks::FileRecord> mixed_records() {
  std::vector<mks::FileRecord> records;
  // The order matters: strings_at in the walking test gives the string offsets for these same five
  // sets in turn.
  const uint32_t flag_sets[] = {0, fmt::FF_VERSION_CHECK, fmt::FF_LANGUAGE_CHECK,
                                fmt::FF_VERSION_CHECK | fmt::FF_FILE_TIMES, fmt::FF_FILE_TIMES};
  int i = 0;
  for (uint32_t flags : flag_sets) {
    mks::FileRecord r;
    r.flags = fmt::WV_ALL | flags;
    r.kind = (uint16_t)(i & 1);
    r.icon_index = (uint16_t)(10 + i);
    // Record 0 gets 1000 * 0 - 1 = -1, which sets all bits, and record 1 gets 999, so the field is
    // tried at an extreme as well as at plain values.
    r.data_position = 1000 * i - 1;
    r.stored_size = 0x1111 * (i + 1);
    r.file_size = 0x2222 * (i + 1);
    r.checksum = 0xC0DE0000u + i;
    r.flags2 = fmt::FF2_IN_USE_RENAME | i;
    r.folder_code = (uint32_t)i;
    r.base_data_set = (uint16_t)(i % 2);
    r.base_index = i;
    r.version_ms = 0x00050001;
    r.version_ls = 0x00020003;
    r.language = 0x409;
    // The bytes within a time all differ, so a wrong byte order or a swap of two times changes the
    // value read back.
    r.times = {0x0102030405060708ull, 0x1112131415161718ull, 0x2122232425262728ull};
    // Nine strings, 0 to 8. An empty one still takes its terminator, so reaching string 8 means
    // stepping over the empty strings 3 to 7.
    r.strings = {"file" + std::to_string(i) + ".txt", "", "link", "", "", "", "", "", "-args " +
                 std::to_string(i)};
    records.push_back(r);
    i++;
  }
  return records;
}

}  // namespace

TEST(PathHelpers, TrailingBackslashes) {
  struct Case {
    const char* path;
    const char* added;
    const char* stripped;
  } cases[] = {
      {"", "", ""},
      {"C:", "C:\\", "C:"},
      {"C:\\", "C:\\", "C:\\"},
      {"\\", "\\", "\\"},
      {"ab\\", "ab\\", "ab\\"},
      {"abc\\", "abc\\", "abc"},
      {"C:\\Temp", "C:\\Temp\\", "C:\\Temp"},
      {"C:\\Temp\\", "C:\\Temp\\", "C:\\Temp"},
      {"C:\\Temp\\\\", "C:\\Temp\\\\", "C:\\Temp\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share"},
  };
  for (const Case& c : cases) {
    char a[PATH_SIZE], s[PATH_SIZE];
    strcpy(a, c.path);
    strcpy(s, c.path);
    add_backslash(a);
    strip_backslash(s);
    EXPECT_STREQ(a, c.added) << c.path;
    EXPECT_STREQ(s, c.stripped) << c.path;
  }
}

// The answer depends on what follows the last backslash or slash: nothing, or nothing but dots and
// spaces, gives 1. In C:\App\..\a the last part is a, so the earlier .. does not count.
TEST(PathHelpers, PathsWhoseLastComponentNamesAFolder) {
  struct Case {
    const char* path;
    int folder;
  } cases[] = {
      {"", 1}, {".", 1}, {"..", 1}, {"C:\\App\\", 1}, {"C:\\App\\.", 1}, {"C:\\App\\x\\..", 1},
      {"C:\\App\\x/..", 1}, {"C:\\App\\...", 1}, {"C:\\App\\. .", 1}, {"C:\\App\\ ", 1},
      {"C:\\App\\a", 0}, {"C:\\App\\.a", 0}, {"C:\\App\\a.", 0}, {"C:\\App\\..\\a", 0},
      {"C:\\App\\...a", 0}, {"C:\\App\\..\\.x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(names_folder(c.path), c.folder) << c.path;
}

// The size counts the terminator, so eight bytes take seven characters. A result of 0 still leaves
// a terminated string, here 1234567.
TEST(PathHelpers, BoundedCopiesCutAndTellSo) {
  char b[8];
  EXPECT_EQ(copy_bounded(b, "1234567", sizeof b), 1);
  EXPECT_STREQ(b, "1234567");
  EXPECT_EQ(copy_bounded(b, "12345678", sizeof b), 0);
  EXPECT_STREQ(b, "1234567");
  strcpy(b, "abc");
  // The limit is for the whole buffer, not for the added part: abc plus defg fills the seven
  // places, and the further h changes nothing.
  EXPECT_EQ(append_bounded(b, "defg", sizeof b), 1);
  EXPECT_EQ(append_bounded(b, "h", sizeof b), 0);
  EXPECT_STREQ(b, "abcdefg");
}

TEST(FileList, WalkingByLengthsVisitsEveryRecordAndStringsEndAtTheNext) {
  std::vector<mks::FileRecord> records = mixed_records();
  Bytes list = mks::build_file_list(records);
  // The ASSERT ends the test on a refused list, because the walk below follows the stored record
  // lengths without checking them again.
  ASSERT_EQ(validate_file_list(list.data(), (uint32_t)list.size()), 0);
  ASSERT_EQ(file_list_count(list.data()), records.size());

  // The fixed part takes 44 bytes. The version block adds 20 and is there for either the version
  // or the language flag, hence 64 twice. File times add 3 * 8 = 24, which gives 68 alone and 44 +
  // 20 + 24 = 88 with both.
  const uint32_t strings_at[] = {44, 64, 64, 88, 68};
  const uint8_t* r = list.data() + fmt::kFileListCountSize;
  for (size_t i = 0; i < records.size(); i++) {
    SCOPED_TRACE(i);
    const mks::FileRecord& w = records[i];
    // Two ways to a record must agree: the lookup by index, and r, which moves on by next_record.
    EXPECT_EQ(file_list_record(list.data(), (uint32_t)i), r);
    EXPECT_EQ(record_strings_offset(r), strings_at[i]);
    EXPECT_EQ((const uint8_t*)record_string(r, 0), r + strings_at[i]);
    EXPECT_STREQ(record_string(r, 0), w.strings[0].c_str());
    EXPECT_STREQ(record_string(r, 1), "");
    EXPECT_STREQ(record_string(r, 2), "link");
    EXPECT_STREQ(record_string(r, 8), w.strings[8].c_str());
    EXPECT_STREQ(record_string(r, 9), "") << "a string the record does not have";
    EXPECT_STREQ(record_string(r, 500), "");
    // The last string ends where the next record begins.
    const char* last = record_string(r, 8);
    EXPECT_EQ((const uint8_t*)last + strlen(last) + 1, next_record(r));

    EXPECT_EQ(record_kind(r), w.kind);
    EXPECT_EQ(record_icon_index(r), w.icon_index);
    EXPECT_EQ(record_data_position(r), w.data_position);
    EXPECT_EQ(record_stored_size(r), w.stored_size);
    EXPECT_EQ(record_file_size(r), w.file_size);
    EXPECT_EQ(record_checksum(r), w.checksum);
    EXPECT_EQ(record_flags(r), w.flags);
    EXPECT_EQ(record_flags2(r), w.flags2);
    EXPECT_EQ(record_folder_code(r), w.folder_code);
    EXPECT_EQ(record_base_data_set(r), w.base_data_set);
    EXPECT_EQ(record_base_index(r), w.base_index);

    uint32_t ms = 0, ls = 0, language = 0;
    // Either flag brings the whole block, so record 2, with just the language flag, must give its
    // version numbers too.
    bool has_version = w.flags & (fmt::FF_VERSION_CHECK | fmt::FF_LANGUAGE_CHECK);
    EXPECT_EQ(record_version(r, &ms, &ls, &language), has_version ? 1 : 0);
    if (has_version) {
      EXPECT_EQ(ms, w.version_ms);
      EXPECT_EQ(ls, w.version_ls);
      EXPECT_EQ(language, w.language);
    }
    uint64_t times[3] = {};
    bool has_times = w.flags & fmt::FF_FILE_TIMES;
    EXPECT_EQ(record_file_times(r, times), has_times ? 1 : 0);
    if (has_times) {
      for (int t = 0; t < 3; t++) EXPECT_EQ(times[t], w.times[t]);
    }
    r = next_record(r);
  }
  // The last length must lead exactly to the end of the block, with no bytes left over.
  EXPECT_EQ(r, list.data() + list.size());
  EXPECT_EQ(file_list_record(list.data(), (uint32_t)records.size()), nullptr);
}

TEST(FileList, ChecksumRotatesAndAdds) {
  // A null pointer is fine with length 0, and the sum of nothing is 0.
  EXPECT_EQ(fmt::checksum(nullptr, 0), 0u);
  // Each byte is added after a rotation left by one bit: 0x61, then 0xC2 + 0x62 = 0x124, then
  // 0x248 + 0x63 = 0x2AB.
  EXPECT_EQ(fmt::checksum((const uint8_t*)"abc", 3), 0x2ABu);
}

// The sum taken four bytes at a time against the byte-wise definition: starting sums where a
// byte's carry reaches bit 31 within four steps (bits 10..27 set) and where it almost does,
// bytes of 0xFF, and every length and alignment of the tail.
TEST(FileList, ChecksumByWordsEqualsTheByteWiseSum) {
  // From 0x0FFFFFFF, three bytes of 0xFF give 0x200000FD, 0x400002F9 and 0x800006F1. The carry has
  // set bit 31, so the fourth rotation wraps a bit that the starting sum shifted by three would
  // not show.
  const uint32_t starts[] = {0,          1,          0x0FFFFC00, 0x7FFFFF00, 0xFFFFFFFF, 0x7FFFFFFF,
                             0x0FFFF800, 0x0FFFFFFF, 0x3FFFFC00, 0x80000000, 0xFFFFFF00, 0x1FFFFE00,
                             0x0FFFFD00, 0x07FFFE00, 0xDEADBEEF, 0xF0000000};
  // The longest run is 64 bytes from offset 3, so the array needs 67.
  uint8_t bytes[64 + 3];
  uint32_t x = 7;
  for (int fill = 0; fill < 3; fill++) {
    for (size_t i = 0; i < sizeof bytes; i++) {
      x = x * 1103515245u + 12345u;
      // Fill 0 is all 0xFF, fill 1 takes pseudo-random bytes, and fill 2 forces them to 0xF0 or
      // more to make carries frequent. The fixed seed gives the same bytes on each run.
      bytes[i] = fill == 0 ? 0xFF : fill == 1 ? (uint8_t)(x >> 24) : (uint8_t)((x >> 24) | 0xF0);
    }
    for (uint32_t start : starts) {
      for (size_t offset = 0; offset < 4; offset++) {
        for (size_t n = 0; n <= 64; n++) {
          ASSERT_EQ(fmt::checksum_update(start, bytes + offset, n), fmt::checksum_update_bytes(start, bytes + offset, n))
              << std::hex << start << " fill " << fill << " offset " << offset << " n " << n;
        }
      }
    }
  }
  // Sums met on the way through a long run of high bytes, whatever they are.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 200000; i++) {
    x = x * 1103515245u + 12345u;
    uint8_t word[4] = {(uint8_t)(x >> 24), 0xFF, (uint8_t)(x >> 16), (uint8_t)(x >> 8)};
    uint32_t fast = fmt::checksum_update(sum, word, 4), slow = fmt::checksum_update_bytes(sum, word, 4);
    ASSERT_EQ(fast, slow) << std::hex << sum;
    // The mask covers bits 10 to 27, so each round starts from a sum with those bits scrambled.
    sum = fast ^ (x & 0x0FFFFC00);  // often near the carrying pattern
  }
}

// A loaded list is refused when a count, a record length or a record's strings do not fit.
TEST(FileList, ValidationRefusesListsThatDoNotFitTheirBlock) {
  Bytes good = mks::build_file_list(mixed_records());
  const uint32_t first = fmt::kFileListCountSize;
  const uint32_t first_length = fmt::get_u16(good.data() + first);
  const uint32_t second = first + first_length;
  // A record begins with its own 16-bit length, so both positions are read from the good list
  // before a case changes it.
  const uint32_t second_length = fmt::get_u16(good.data() + second);

  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, which is why the positions are
    // passed as arguments.
    void (*change)(Bytes& b, uint32_t first, uint32_t second, uint32_t second_length);
    int expected;
  } cases[] = {
      {"as written", [](Bytes&, uint32_t, uint32_t, uint32_t) {}, 0},
      {"fewer records than the count",
       [](Bytes& b, uint32_t, uint32_t, uint32_t) { fmt::set_u32(b.data(), fmt::get_u32(b.data()) + 1); }, 31},
      {"a count of 4 billion",
       [](Bytes& b, uint32_t, uint32_t, uint32_t) { fmt::set_u32(b.data(), 0xFFFFFFFF); }, 31},
      {"a count smaller than the records (the rest is ignored)",
       [](Bytes& b, uint32_t, uint32_t, uint32_t) { fmt::set_u32(b.data(), 1); }, 0},
      {"a record length of 0",
       [](Bytes& b, uint32_t f, uint32_t, uint32_t) { fmt::set_u16(b.data() + f, 0); }, 31},
      {"a record shorter than the fixed part",
       [](Bytes& b, uint32_t f, uint32_t, uint32_t) { fmt::set_u16(b.data() + f, 43); }, 31},
      {"a record length past the block",
       [](Bytes& b, uint32_t f, uint32_t, uint32_t) { fmt::set_u16(b.data() + f, 0xFFFF); }, 31},
      {"the last record one byte past the block",
       [](Bytes& b, uint32_t, uint32_t, uint32_t) { b.pop_back(); }, 31},
      {"a string running into the next record",
       [](Bytes& b, uint32_t, uint32_t s, uint32_t n) { b[s + n - 1] = 'x'; }, 31},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so changes do not add up.
    Bytes b = good;
    c.change(b, first, second, second_length);
    EXPECT_EQ(validate_file_list(b.data(), (uint32_t)b.size()), c.expected) << c.what;
  }

  // Short blocks and empty lists.
  EXPECT_EQ(validate_file_list(good.data(), 3), 31);
  EXPECT_EQ(validate_file_list(nullptr, 0), 31);
  // A list of no records is still valid, as it holds its count of 0.
  Bytes empty = mks::build_file_list({});
  EXPECT_EQ(validate_file_list(empty.data(), (uint32_t)empty.size()), 0);
  // A record of exactly its fixed part has no strings; its string 0 is empty.
  mks::FileRecord bare;
  bare.flags = fmt::WV_ALL;
  Bytes bare_list = mks::build_file_list({bare});
  ASSERT_EQ(bare_list.size(), fmt::kFileListCountSize + fmt::kFileRecordFixedSize);
  EXPECT_EQ(validate_file_list(bare_list.data(), (uint32_t)bare_list.size()), 0);
  // The string would start just where the list ends, so the empty answer must come without reading
  // a byte there.
  EXPECT_STREQ(record_string(bare_list.data() + fmt::kFileListCountSize, 0), "");
  // The same record announcing a version block or file times it does not hold.
  for (uint32_t flags : {fmt::FF_VERSION_CHECK, fmt::FF_LANGUAGE_CHECK, fmt::FF_FILE_TIMES}) {
    // Only the flags change and the record keeps its length, so the announced block would lie past
    // the record's end.
    Bytes b = bare_list;
    fmt::set_u32(b.data() + fmt::kFileListCountSize + fmt::FR_FLAGS, fmt::WV_ALL | flags);
    EXPECT_EQ(validate_file_list(b.data(), (uint32_t)b.size()), 31) << flags;
  }
}
