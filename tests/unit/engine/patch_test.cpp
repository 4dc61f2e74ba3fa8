// Binary patch application under Wine: patches made by the encoder (all section forms) rebuild
// their target in place of the base; the operations and distances named by the format; and
// damaged patches (cut anywhere, operands past their section, copies outside the base) end with
// their error state, the base untouched and no output left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "archive/data_stream.h"
#include "base/file_io.h"
#include "archive_writer.h"
#include "delta.h"
#include "base/file_list.h"
#include "engine/patch.h"
#include "format/archive_format.h"
#include "format/patch_format.h"
#include "base/run_state.h"
#include "support/unit_support.h"
#include "base/seams.h"
#include "wizard/wizard_state.h"

namespace {

using mks::Bytes;

// A fixed seed gives the same bytes on each run, so a failing case can be repeated.
Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// A missing file, an empty one and a short read all give an empty result; a test that expects an
// empty file must also call exists. Sharing is for reading only, so a file still open for writing
// elsewhere cannot be opened and reads as empty too.
Bytes file_bytes(const std::string& path) {
  Bytes b;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return b;
  DWORD size = GetFileSize(f, 0), got = 0;
  b.resize(size);
  if (size && (!ReadFile(f, b.data(), size, &got, 0) || got != size)) b.clear();
  CloseHandle(f);
  return b;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A patch record for target, its sections in a file that stands in for the archive volume, and
// the base's temporary file.
class PatchTest : public ::testing::Test {
 protected:
  // The two copied paths are what the failure tests compare with: errors in reading the patch name
  // archive_path, errors about the result name target_path. The cleanup here removes files left by
  // a run that was broken off before its teardown.
  void SetUp() override {
    reset_run_state();
    g_run.navigation_result = NAV_NONE;
    g_progress.percentage = 0;
    base_path_ = temp_path("patch_base.$$A");
    stream_path_ = temp_path("patch_stream.bin");
    lstrcpyA(g_run.archive_path, stream_path_.c_str());
    lstrcpyA(g_run.target_path, "C:\\target\\app.dll");
    cleanup();
  }
  // The stream file is closed first, because Windows does not delete a file while a handle without
  // delete sharing is open on it.
  void TearDown() override {
    file_close(g_stream.archive);
    g_stream.archive = INVALID_HANDLE_VALUE;
    cleanup();
  }
  // Besides the two inputs, this covers the first two names an output can take next to the base,
  // $AA and $AB.
  void cleanup() {
    for (const std::string& p : {base_path_, stream_path_, temp_path("patch_base.$AA"), temp_path("patch_base.$AB")})
      DeleteFileA(p.c_str());
  }

  // Applies contents (the two sections) to base; target gives the record's size and checksum.
  int apply(const Bytes& base, const Bytes& contents, const Bytes& target, uint32_t flags = fmt::WV_ALL,
            uint32_t start = 0, uint32_t end = 0) {
    // Both files are written anew on each call. A successful patch replaces the base with its
    // target, so without this the second case of a table would start from the first one's result.
    write_bytes(base_path_, base);
    write_bytes(stream_path_, contents);
    mks::FileRecord r;
    r.flags = flags;
    // The last value is the write time that the file times test reads back.
    r.times = {0x01C0000000000000ull, 0x01C1000000000000ull, 0x01D0000000000000ull};
    r.strings = {"app.dll"};
    // The record's size and checksum come from target, not from what contents would build, so a
    // test can pair a patch with a record it does not fit.
    r = mks::patch_record(r, target, 0, 0, contents);
    record_ = mks::build_file_record(r);
    file_close(g_stream.archive);
    g_stream.archive = file_open(stream_path_.c_str(), FILE_READ);
    // The whole file counts as one volume with nothing read yet. A section that claims more than
    // contents holds therefore runs out of data and ends with error 31.
    g_stream.remaining = (uint32_t)contents.size();
    g_stream.volume_data_size = (uint32_t)contents.size();
    g_stream.earlier_volumes = 0;
    g_stream.volume_counter = 0;
    int ok = apply_patch(record_.data(), base_path_.c_str(), start, end);
    // Closed right away so that the next call can rewrite the stream file.
    file_close(g_stream.archive);
    g_stream.archive = INVALID_HANDLE_VALUE;
    return ok;
  }

  std::string error_name() const { return g_run.context.error_file_name; }

  std::string base_path_, stream_path_;
  Bytes record_;
};

// Joins the instruction section and the literal section, in that order and with nothing between
// them. Both take the same compression and field width, and an empty input still goes through
// build_patch_section.
Bytes sections(const Bytes& instructions, const Bytes& literals,
               mks::Compression c = {mks::Method::Stored, 0}, bool long_fields = false) {
  Bytes out = mks::build_patch_section(instructions, c, long_fields);
  Bytes lit = mks::build_patch_section(literals, c, long_fields);
  out.insert(out.end(), lit.begin(), lit.end());
  return out;
}

// ---- Pure pieces -------------------------------------------------------------------------------

TEST(PatchDecoding, OperationsAndDistancesOfTheFormat) {
  // Rows trace the encoding. 0x83 is 3 + 1 = 4 literals; 0xA5 holds 1 literal and a copy of 5 + 2
  // = 7. A copy length of 0xFFFF after 0x00 means 65535 + 129 = 65664. Longer distance forms start
  // where shorter ones end: 0x9F gives 31, two bytes start at 32, and 0xC0 0x00 0x00 gives 16416.
  // Negative ones mirror this, so 0x7F 0xFF is -1 - 32 = -33.
  struct Case {
    Bytes bytes;
    uint32_t used, literals, copy;
    int64_t distance;
  } cases[] = {
      {{0x83}, 1, 4, 0, 0},
      {{0x9F}, 1, 32, 0, 0},
      {{0xA5, 0x80}, 2, 1, 7, 0},
      {{0xFF, 0x9F}, 2, 3, 33, 31},
      {{0x00, 0xFF, 0xFF, 0xA0}, 4, 0, 65664, -32},
      {{0x7F, 0x00, 0x00}, 3, 0, 128, 32},
      {{0x01, 0x7F, 0xFF}, 3, 0, 2, -33},
      {{0x01, 0xC0, 0x00, 0x00}, 4, 0, 2, 16416},
      {{0x01, 0xFF, 0xFF, 0xFF}, 4, 0, 2, -16417},
      {{0x01, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}, 8, 0, 2, 16421},
      {{0x01, 0xD0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 8, 0, 2, -16417},
      // Cut short: the operands run past the section.
      {{0x00, 0xFF}, 0, 0, 0, 0},
      {{0x05}, 0, 0, 0, 0},
      {{0x05, 0x00}, 0, 0, 0, 0},
      {{0x05, 0xC0, 0x00}, 0, 0, 0, 0},
      {{0x05, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fmt::PatchOp op;
    uint32_t used = fmt::decode_operation(c.bytes.data(), (uint32_t)c.bytes.size(), &op);
    EXPECT_EQ(used, c.used) << (int)c.bytes[0];
    // A result of 0 means the operation was refused; op is not looked at then, and the zeros in
    // those rows are only fillers.
    if (!used) continue;
    EXPECT_EQ(op.literals, c.literals) << (int)c.bytes[0];
    EXPECT_EQ(op.copy, c.copy) << (int)c.bytes[0];
    EXPECT_EQ(op.distance, c.distance) << (int)c.bytes[0];
  }
  // The arguments are cursor, distance, length and base size. Here 10 - 10 = 0 and 0 + 5 just fits
  // a base of 5 bytes. The next two miss by one: 10 - 11 lies before the start, and 10 + 5 = 15
  // passes a base of 14.
  EXPECT_EQ(fmt::copy_source(10, -10, 5, 5), 0);
  EXPECT_EQ(fmt::copy_source(10, -11, 5, 100), -1);
  EXPECT_EQ(fmt::copy_source(10, 0, 5, 14), -1);
  // The sum is 6442467343, beyond 32 bits. Wrapped to 32 bits it would be 2147500047, which lies
  // inside the base, so the check needs 64-bit arithmetic.
  EXPECT_EQ(fmt::copy_source(0xFFFFFFF0ll, 0x7FFFFFFFll + 16416, 2, 0xFFFFFFFFu), -1);
}

TEST(PatchProgress, UnitsAndPercentages) {
  // One unit per 10000 bytes begun, plus one at exact multiples: 123456 / 10000 + 1 = 13. The
  // result is at least 1 even for an empty file, so dividing by it is possible.
  EXPECT_EQ(patch_units(0), 1u);
  EXPECT_EQ(patch_units(9999), 1u);
  EXPECT_EQ(patch_units(10000), 2u);
  EXPECT_EQ(patch_units(123456), 13u);
  struct Case {
    // The unit being worked on counts as done. With 65536 bytes written that is 6 + 1 = 7 units,
    // and 7 * 40 / 13 = 21 is added to the start of 40. For the same reason a one-unit file shows
    // its end percentage from the first byte.
    uint32_t written, units, start, end, expected;
  } cases[] = {
      {0, 13, 40, 80, 43},       // 40 + 1 * 40 / 13
      {65536, 13, 40, 80, 61},   // 40 + 7 * 40 / 13
      {123456, 13, 40, 80, 80},
      {0, 1, 0, 100, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(patch_percentage(c.written, c.units, c.start, c.end), c.expected) << c.written;
}

// ---- Applying ------------------------------------------------------------------------------------

TEST_F(PatchTest, EncodedPatchesRebuildTheTargetInEverySectionForm) {
  Bytes base = random_bytes(200000, 1);
  Bytes target = base;
  // The three edits ask for different operations: this gap makes the copy cursor jump forward, the
  // fresh bytes below can only come as literals, and the appended 69990 bytes need a jump back and
  // more than one copy.
  target.erase(target.begin() + 1000, target.begin() + 3000);
  Bytes fresh = random_bytes(5000, 2);
  target.insert(target.begin() + 150000, fresh.begin(), fresh.end());
  target.insert(target.end(), base.begin() + 10, base.begin() + 70000);  // a copy over 65,664
  struct Form {
    mks::Compression c;
    bool long_fields;
  } forms[] = {
      {{mks::Method::Stored, 0}, false},
      {{mks::Method::Stored, 0}, true},
      {{mks::Method::Deflate, 9}, false},
      {{mks::Method::Bzip2, 9}, true},
  };
  for (const Form& f : forms) {
    mks::DeltaOptions o;
    // Left on, the encoder could choose a form of its own and the table would not cover the four
    // it lists.
    o.auto_compression = false;
    o.compression = f.c;
    o.long_fields = f.long_fields;
    Bytes patch = mks::encode_delta(base, target, o);
    ASSERT_EQ(apply(base, patch, target, fmt::WV_ALL, 10, 90), 1) << g_run.context.error_state;
    EXPECT_TRUE(file_bytes(base_path_) == target);
    EXPECT_FALSE(exists(temp_path("patch_base.$AA")));
    // The range passed to apply was 10 to 90, so progress must have moved past its start without
    // leaving the range.
    EXPECT_GT(g_progress.percentage, 10u);
    EXPECT_LE(g_progress.percentage, 90u);
  }
}

TEST_F(PatchTest, HandMadeOperationsFromTheFormat) {
  Bytes base(70000);
  // 7 * 256 is a multiple of 256, so without the i / 256 term the pattern would repeat every 256
  // bytes and a copy taken from the wrong block would go unnoticed.
  for (size_t i = 0; i < base.size(); i++) base[i] = (uint8_t)(i * 7 + i / 256);
  Bytes lits = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5',
                '6', '7', '8', '9'};
  auto slice = [&](size_t from, size_t n) { return Bytes(base.begin() + from, base.begin() + from + n); };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The negative distance row runs like this: 0x03 copies 4 bytes from 0 + 20, which leaves the
  // cursor at 24; 0x01 with 0xBB copies 2 bytes from 24 - 5 = 19. Distances count from the end of
  // the previous copy, not from the output position.
  struct Case {
    const char* name;
    Bytes instructions;
    Bytes expected;
  } cases[] = {
      {"0x83 inserts 4", {0x83}, Bytes(lits.begin(), lits.begin() + 4)},
      {"0x9F inserts 32", {0x9F}, Bytes(lits.begin(), lits.begin() + 32)},
      {"0xA5 0x80: 1 literal, 7 from the cursor, cursor moves on", {0xA5, 0x80, 0x02, 0x80},
       cat({{'a'}, slice(0, 7), slice(7, 3)})},
      {"0x00 0xFFFF copies 65,664", {0x00, 0xFF, 0xFF, 0x80}, slice(0, 65664)},
      {"negative distance goes back", {0x03, 0x80 | 20, 0x01, 0xBB}, cat({slice(20, 4), slice(19, 2)})},
      {"two-byte distance", {0x01, 0x00, 0x00}, slice(32, 2)},
  };
  for (const Case& c : cases) {
    // As many literals as the operations use: the literal section may not be longer than the
    // file it builds.
    size_t used = 0;
    for (uint32_t i = 0; i < c.instructions.size();) {
      fmt::PatchOp op;
      uint32_t n = fmt::decode_operation(c.instructions.data() + i, (uint32_t)(c.instructions.size() - i), &op);
      // Also keeps the loop from running forever, since i advances by n.
      ASSERT_GT(n, 0u) << c.name;
      used += op.literals;
      i += n;
    }
    Bytes section(lits.begin(), lits.begin() + used);
    ASSERT_EQ(apply(base, sections(c.instructions, section), c.expected), 1) << c.name << " " << g_run.context.error_state;
    EXPECT_TRUE(file_bytes(base_path_) == c.expected) << c.name;
  }
}

TEST_F(PatchTest, EmptyInstructionsGiveAnEmptyFileAcceptedOnlyForAnEmptyRecord) {
  Bytes base = random_bytes(100, 3);
  EXPECT_EQ(apply(base, sections({}, {}), {}), 1);
  // Needed beside the next check, because file_bytes gives an empty result for a missing file as
  // well.
  EXPECT_TRUE(exists(base_path_));
  EXPECT_TRUE(file_bytes(base_path_).empty());
  // A record that expects contents: the data-error question, answered No, gives 21.
  g_message_box_answer = IDNO;
  EXPECT_EQ(apply(base, sections({}, {}), Bytes{1, 2, 3}), 0);
  EXPECT_EQ(g_run.context.error_state, 21u);
  EXPECT_EQ(error_name(), "C:\\target\\app.dll");
  EXPECT_FALSE(g_message_boxes.empty());
  EXPECT_FALSE(exists(temp_path("patch_base.$AA")));
}

TEST_F(PatchTest, FailuresAndTheirErrorStates) {
  Bytes base = random_bytes(1000, 4);
  std::string output = temp_path("patch_base.$AA");
  struct Case {
    const char* name;
    Bytes contents;
    uint32_t error;
    std::string file;
    // Gives most rows a record of 100 bytes. Against it, 0x31 0x80 three times asks for 3 * 50 =
    // 150 bytes and fails with 21. Rows with a smaller size make the sections themselves too long,
    // or let 2 literals and a copy of 50 pass a limit of 10.
    size_t file_size = 100;  // of the record
  } cases[] = {
      {"copy past the end of the base", sections({0x09, 0xC0, 0x00, 0x00}, {}), 18, "C:\\target\\app.dll"},
      {"copy before the start of the base", sections({0x09, 0xA0}, {}), 18, "C:\\target\\app.dll"},
      {"literal without a literal section", sections({0x80}, {}), 19, output},
      {"more literals than the section holds", sections({0x84}, {'a', 'b'}), 31, stream_path_},
      {"operand cut at the end of the section", sections({0x00, 0x10}, {}), 31, stream_path_},
      {"distance cut at the end of the section", sections({0x04, 0xC1}, {}), 31, stream_path_},
      {"section longer than the stored contents", {0x00, 0x10, 0x00, 0x83}, 31, stream_path_},
      {"compressed section with packed length 0", {0x01, 0x10, 0x00, 0x00, 0x00}, 31, stream_path_},
      {"invalid compressed stream", {0x01, 0x04, 0x00, 0x04, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0x00, 0x00}, 31, stream_path_},
      {"more instructions than the file can need", sections(Bytes(11, 0x80), {'a'}), 31, stream_path_, 1},
      {"more literals than the file has bytes", sections({0x81}, {'a', 'b'}), 31, stream_path_, 1},
      {"compressed section claiming 1 GB", {0x03, 0x00, 0x00, 0x00, 0x40, 0x02, 0x00, 0x01, 0x00}, 31, stream_path_},
      // The output may not grow past the record's size, however few instructions ask for it.
      {"copies past the file size", sections({0x31, 0x80, 0x31, 0x80, 0x31, 0x80}, {}), 21, "C:\\target\\app.dll"},
      {"literals, then a copy past the file size", sections({0x81, 0x31, 0x80}, {'a', 'b'}), 21,
       "C:\\target\\app.dll", 10},
  };
  for (const Case& c : cases) {
    // Cleared for each row, or a failure that sets nothing would pass on the state of the row
    // before.
    g_run.context.error_state = 0;
    g_run.context.error_file_name[0] = 0;
    EXPECT_EQ(apply(base, c.contents, Bytes(c.file_size, 0)), 0) << c.name;
    EXPECT_EQ(g_run.context.error_state, c.error) << c.name;
    EXPECT_EQ(error_name(), c.file) << c.name;
    // A failed patch must leave its input as it was; apply wrote it afresh for this row.
    EXPECT_TRUE(file_bytes(base_path_) == base) << c.name;
    EXPECT_FALSE(exists(output)) << c.name;
    EXPECT_TRUE(g_message_boxes.empty()) << c.name;  // none is offered to the data-error question
  }
}

TEST_F(PatchTest, APatchCutAnywhereFailsWithoutTouchingTheBase) {
  Bytes base = random_bytes(20000, 5), target = base;
  target[5000] ^= 1;
  Bytes fresh = random_bytes(300, 6);
  target.insert(target.begin() + 9000, fresh.begin(), fresh.end());
  mks::DeltaOptions o;
  o.auto_compression = false;
  // Stored sections put each cut straight into a header, an instruction or a literal, instead of
  // into a compressed stream.
  o.compression = {mks::Method::Stored, 0};
  Bytes patch = mks::encode_delta(base, target, o);
  // Cut 0 gives an empty patch. The full length is left out, as that patch would succeed.
  for (size_t cut = 0; cut < patch.size(); cut++) {
    g_run.context.error_state = 0;
    Bytes shorter(patch.begin(), patch.begin() + cut);
    // Some cuts can get as far as the data-error question; No turns it into error 21.
    g_message_box_answer = IDNO;
    EXPECT_EQ(apply(base, shorter, target), 0) << cut;
    uint32_t e = g_run.context.error_state;
    EXPECT_TRUE(e == 18 || e == 21 || e == 31) << cut << ": " << e;
    EXPECT_TRUE(file_bytes(base_path_) == base) << cut;
  }
}

TEST_F(PatchTest, RandomlyDamagedPatchesEndWithAnErrorStateOrTheirOwnResult) {
  Bytes base = random_bytes(5000, 8), target = base;
  Bytes fresh = random_bytes(200, 9);
  target.insert(target.begin() + 2500, fresh.begin(), fresh.end());
  for (mks::Method method : {mks::Method::Stored, mks::Method::Deflate}) {
    mks::DeltaOptions o;
    o.auto_compression = false;
    o.compression = {method, 9};
    Bytes patch = mks::encode_delta(base, target, o);
    // Seeded again for each method, so a round number is enough to repeat a failure.
    std::mt19937 rng(10);
    for (int round = 0; round < 150; round++) {
      Bytes damaged = patch;
      // Rounds take 1, 2 or 3 new bytes in turn. A new byte can equal the old one, or a later one
      // can land on the same place, so a round may still succeed.
      for (int flips = 1 + round % 3; flips > 0; flips--) damaged[rng() % damaged.size()] = (uint8_t)rng();
      g_run.context.error_state = 0;
      g_message_box_answer = IDNO;
      int ok = apply(base, damaged, target);
      uint32_t e = g_run.context.error_state;
      // The record keeps the true size and checksum, so success is accepted only with exactly the
      // target as the result.
      if (ok)
        EXPECT_TRUE(file_bytes(base_path_) == target) << round;  // a flip that changed nothing
      else
        EXPECT_TRUE(e == 18 || e == 19 || e == 21 || e == 31) << round << ": " << e;
      EXPECT_FALSE(exists(temp_path("patch_base.$AA"))) << round;
    }
  }
}

TEST_F(PatchTest, TakenOutputNameIsPassedOverAndFileTimesAreSet) {
  Bytes base = random_bytes(3000, 7), target = base;
  target[10] = 0;
  std::string planted = temp_path("patch_base.$AA");
  // Occupies the first output name with a file that is not the patch's own. It must survive
  // unchanged, and the checks below also want nothing left under the next name, $AB.
  write_bytes(planted, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(apply(base, mks::encode_delta(base, target), target, fmt::WV_ALL | fmt::FF_FILE_TIMES), 1);
  EXPECT_TRUE(file_bytes(planted) == (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(exists(temp_path("patch_base.$AB")));
  EXPECT_TRUE(file_bytes(base_path_) == target);
  HANDLE f = CreateFileA(base_path_.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(f, &created, &accessed, &written));
  CloseHandle(f);
  ULARGE_INTEGER w;
  // A FILETIME is two 32-bit halves; they are joined here to compare with the single 64-bit value
  // that apply puts in the record.
  w.LowPart = written.dwLowDateTime;
  w.HighPart = written.dwHighDateTime;
  EXPECT_EQ(w.QuadPart, 0x01D0000000000000ull);
}

TEST_F(PatchTest, MissingBaseIsError16) {
  write_bytes(stream_path_, sections({}, {}));
  mks::FileRecord r;
  r.strings = {"app.dll"};
  record_ = mks::build_file_record(mks::patch_record(r, {}, 0, 0, sections({}, {})));
  // Called directly because apply would create the base. The cleanup in SetUp made sure that none
  // exists, and the error names the base's own path rather than the target.
  EXPECT_EQ(apply_patch(record_.data(), base_path_.c_str(), 0, 0), 0);
  EXPECT_EQ(g_run.context.error_state, 16u);
  EXPECT_EQ(error_name(), base_path_);
}

}  // namespace
