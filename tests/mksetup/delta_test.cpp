// The delta encoder: distance and operation encodings against the shared decoder, and round
// trips on real file pairs (two builds of one program, an edited text, random data with moved
// blocks) that must come out much smaller than the target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "archive_writer.h"
#include "delta.h"
#include "format/patch_format.h"

namespace {

using mks::Bytes;

// The same seed gives the same bytes on every run, because the output of std::mt19937 is fixed by
// the standard. Each byte takes one draw and keeps its low eight bits.
Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Encodes, decodes and compares, then hands back the patch so that callers can judge its size. The
// checks are EXPECT, so a failed one still returns a patch. The comparison sits inside EXPECT_TRUE
// so that a mismatch prints the two sizes rather than the contents.
Bytes round_trip(const Bytes& base, const Bytes& target, mks::DeltaStats* stats = nullptr,
                 const mks::DeltaOptions& o = {}) {
  Bytes patch = mks::encode_delta(base, target, o, stats);
  Bytes out;
  std::string error;
  EXPECT_TRUE(mks::decode_delta(base, patch, &out, &error)) << error;
  EXPECT_TRUE(out == target) << "decoded " << out.size() << " bytes, want " << target.size();
  return patch;
}

// ---- Encodings ---------------------------------------------------------------------------------

TEST(DeltaDistance, EncodingsDecodeToTheirValueWithTheExpectedLength) {
  // The values sit on both sides of each change of length. One byte holds -32 to 31, two bytes
  // hold -16416 to 16415. Beyond that the stored number is the distance moved 16416 towards zero,
  // and three bytes hold it from -0x200000 to 0x1FFFFF. The stored number 0x100000 is taken as the
  // escape, so that distance needs seven bytes although its neighbours need three.
  struct Case {
    int64_t d;
    size_t length;
  } cases[] = {
      {0, 1},           {31, 1},          {-32, 1},          {32, 2},
      {-33, 2},         {16415, 2},       {-16416, 2},       {16416, 3},
      {-16417, 3},      {16416 + 0xFFFFF, 3}, {16416 + 0x100000, 7},  // the escape value itself
      {16416 + 0x100001, 3}, {16416 + 0x1FFFFF, 3}, {16416 + 0x200000, 7},
      {-16416 - 0x200000, 3}, {-16417 - 0x200000, 7}, {(int64_t)INT32_MAX + 16416, 7},
      {(int64_t)INT32_MIN - 16416, 7},
  };
  for (const Case& c : cases) {
    Bytes enc;
    mks::put_distance(enc, c.d);
    EXPECT_EQ(enc.size(), c.length) << c.d;
    int64_t got = 0;
    EXPECT_EQ(fmt::decode_distance(enc.data(), (uint32_t)enc.size(), &got), c.length) << c.d;
    EXPECT_EQ(got, c.d);
    // One byte short is a truncated operand, never a read past the section.
    if (c.length > 1) EXPECT_EQ(fmt::decode_distance(enc.data(), (uint32_t)enc.size() - 1, &got), 0u);
  }
  Bytes enc;
  // INT32_MAX + 16416 is the largest distance that fits, since its stored number is INT32_MAX; one
  // more must throw. The cast to int64_t comes before the addition, which would otherwise overflow
  // int.
  EXPECT_THROW(mks::put_distance(enc, (int64_t)INT32_MAX + 16417), std::out_of_range);
}

TEST(DeltaOperations, LiteralsAndCopiesChooseTheShortestForms) {
  // How the expected bytes come about: up to 32 literals are 0x80 plus the count less 1, so 4
  // gives 0x83. A copy of 2 to 128 is its length less 1, so 34 gives 0x21. Longer copies are 0x00
  // and a 16-bit length less 129. The combined form keeps the copy length less 2 in its low five
  // bits: 7 gives 5 in 0xA5, 33 gives 31 in 0xFF, and 34 no longer fits.
  struct Case {
    uint32_t literals, n;
    int64_t d;
    // For 65665 the longest copy, 65664, would leave a single byte, so the first part is cut to
    // 65663 (0xFFFE + 129) and the second copies 2. The second part carries distance 0 because it
    // continues where the first one ended.
    Bytes expected;
  } cases[] = {
      {4, 0, 0, {0x83}},
      {32, 0, 0, {0x9F}},
      {33, 0, 0, {0x9F, 0x80}},
      {1, 7, 0, {0xA5, 0x80}},            // insert 1, copy 7, distance 0
      {3, 33, 5, {0xFF, 0x85}},
      {2, 34, 0, {0x81, 0x21, 0x80}},     // copy too long to combine
      {0, 2, -1, {0x01, 0xBF}},
      {0, 128, 0, {0x7F, 0x80}},
      {0, 129, 0, {0x00, 0x00, 0x00, 0x80}},
      {0, 65664, 0, {0x00, 0xFF, 0xFF, 0x80}},
      {0, 65665, 40, {0x00, 0xFE, 0xFF, 0x00, 0x08, 0x01, 0x80}},  // split, no 1-byte rest
      {35, 3, 0, {0x9F, 0xE1, 0x80}},     // 32 literals, then 3 + copy combined
  };
  for (const Case& c : cases) {
    Bytes out;
    mks::put_operations(out, c.literals, c.n, c.d);
    EXPECT_EQ(out, c.expected) << c.literals << "/" << c.n;
    // Decoding the operations gives back the same literals, copy lengths and first distance.
    uint32_t lit = 0, copied = 0;
    int64_t first = 0;
    bool seen = false;
    for (size_t i = 0; i < out.size();) {
      fmt::PatchOp op;
      uint32_t used = fmt::decode_operation(out.data() + i, (uint32_t)(out.size() - i), &op);
      // A return of 0 means the bytes could not be decoded. Stopping here also keeps the loop from
      // running forever, as i would not advance.
      ASSERT_GT(used, 0u);
      lit += op.literals;
      copied += op.copy;
      // Only the first copy carries the distance asked for; the later part of a split copy has
      // distance 0.
      if (op.copy && !seen) first = op.distance, seen = true;
      i += used;
    }
    EXPECT_EQ(lit, c.literals);
    EXPECT_EQ(copied, c.n);
    if (c.n) EXPECT_EQ(first, c.d);
  }
  Bytes out;
  // A copy of one byte has no encoding: 0x01 already means 2 bytes and 0x00 starts the long form.
  EXPECT_THROW(mks::put_operations(out, 0, 1, 0), std::invalid_argument);
}

TEST(DeltaSections, StoredAndCompressedWithShortAndLongFields) {
  // 70000 is more than a 16-bit length can hold, so these contents force the long length field
  // even where long_fields is false.
  Bytes text(70000, 'a');
  struct Case {
    mks::Method method;
    bool long_fields;
    size_t contents;
    // Flags expected in the first byte of the literal section. The repeated letter deflates so
    // well that its packed length stays short, so only the unpacked length is long. Empty contents
    // are written as stored even when Deflate is asked for.
    uint8_t flags;
  } cases[] = {
      {mks::Method::Stored, false, 10, 0},
      {mks::Method::Stored, true, 10, fmt::PS_LONG_LENGTH},
      {mks::Method::Stored, false, 70000, fmt::PS_LONG_LENGTH},
      {mks::Method::Deflate, false, 70000, fmt::PS_COMPRESSED | fmt::PS_LONG_LENGTH},
      {mks::Method::Bzip2, true, 10, fmt::PS_COMPRESSED | fmt::PS_LONG_LENGTH | fmt::PS_LONG_PACKED_LENGTH},
      {mks::Method::Deflate, false, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes contents(text.begin(), text.begin() + c.contents);
    Bytes ins;
    // Instructions made of literals alone, so decoding needs no base. For 70000 literals they take
    // 2188 bytes, one for each 32 or part of 32.
    mks::put_operations(ins, (uint32_t)c.contents, 0, 0);
    Bytes patch = mks::build_patch_section(ins, {c.method, 9}, c.long_fields);
    Bytes lits = mks::build_patch_section(contents, {c.method, 9}, c.long_fields);
    EXPECT_EQ(lits[0], c.flags);
    // A patch is the instruction section followed directly by the literal section.
    patch.insert(patch.end(), lits.begin(), lits.end());
    Bytes out;
    std::string error;
    EXPECT_TRUE(mks::decode_delta({}, patch, &out, &error)) << error;
    EXPECT_EQ(out, contents);
  }
}

TEST(DeltaDecode, DamagedPatchesAreRefused) {
  Bytes base = random_bytes(1000, 1);
  Bytes target = base;
  target.insert(target.begin() + 500, 20, 0x55);
  Bytes patch = mks::encode_delta(base, target);
  Bytes out;
  std::string error;
  for (size_t cut = 0; cut < patch.size(); cut++) {
    Bytes shorter(patch.begin(), patch.begin() + cut);
    bool ok = mks::decode_delta(base, shorter, &out, &error);
    // A shortened patch may still decode without an error, but then its output must differ from
    // the target.
    EXPECT_TRUE(!ok || out != target) << cut;
  }
  // A copy past the end of the base.
  Bytes ins;
  // The first distance counts from the start of the base, so this copy covers 995 to 1005 of 1000
  // bytes.
  mks::put_operations(ins, 0, 10, 995);
  Bytes bad = mks::build_patch_section(ins, {mks::Method::Stored, 0});
  // The empty literal section makes the patch complete in form, so the copy is the one thing left
  // to refuse.
  Bytes empty = mks::build_patch_section({}, {mks::Method::Stored, 0});
  bad.insert(bad.end(), empty.begin(), empty.end());
  EXPECT_FALSE(mks::decode_delta(base, bad, &out, &error));
  EXPECT_EQ(error, "copy outside the base");
}

// ---- Round trips on file pairs ---------------------------------------------------------------

TEST(DeltaRoundTrip, RandomDataWithMovedAndChangedBlocks) {
  Bytes base = random_bytes(300000, 7);
  Bytes target;
  std::mt19937 rng(9);
  // Blocks of the base in a shuffled order, some changed, some new data between them.
  std::vector<size_t> order;
  for (size_t i = 0; i < 30; i++) order.push_back(i);
  std::shuffle(order.begin(), order.end(), rng);
  for (size_t i : order) {
    target.insert(target.end(), base.begin() + i * 10000, base.begin() + (i + 1) * 10000);
    // Flips one byte in the middle of the block just appended. This has to come before the new
    // data is added, or the position counted from the end would move by 100.
    if (i % 7 == 0) target[target.size() - 5000] ^= 0xFF;
    if (i % 5 == 0) {
      // The seed is a multiple of 5 and so differs from the base's seed 7, which would repeat the
      // start of the base.
      Bytes fresh = random_bytes(100, (unsigned)i);
      target.insert(target.end(), fresh.begin(), fresh.end());
    }
  }
  mks::DeltaStats st;
  Bytes patch = round_trip(base, target, &st);
  EXPECT_LT(patch.size(), target.size() / 20);
  // The target has 300600 bytes, of which 600 are new and 5 changed. The bound leaves about 10000
  // bytes of room for matches the encoder does not find.
  EXPECT_GE(st.copied, 290000u);
}

TEST(DeltaRoundTrip, EditedText) {
  std::ostringstream text;
  std::mt19937 rng(3);
  const char* words[] = {"setup", "file", "folder", "the", "install", "data", "of", "copy", "Windows"};
  for (int line = 0; line < 4000; line++) {
    for (int w = 0; w < 8; w++) text << words[rng() % 9] << ' ';
    // The line number makes each line unique, although the words repeat all the time.
    text << line << '\n';
  }
  std::string s = text.str();
  Bytes base(s.begin(), s.end());
  std::string edited = s;
  // Each edit takes its position from the length left by the edit before it. Together they bring
  // in only 42 new bytes, so the limit of 600 is mostly room for instructions.
  edited.insert(edited.size() / 3, "A new paragraph, inserted.\n");
  edited.erase(edited.size() / 2, 300);
  edited.replace(edited.size() * 3 / 4, 5, "CHANGED");
  edited += "the end\n";
  Bytes target(edited.begin(), edited.end());
  Bytes patch = round_trip(base, target);
  EXPECT_LT(patch.size(), 600u);
}

TEST(DeltaRoundTrip, EmptyAndTinyFiles) {
  Bytes some = random_bytes(50, 4);
  round_trip({}, {});
  round_trip(some, {});
  round_trip({}, some);
  // The shared byte is too short for a copy, whose least length is 2.
  round_trip(Bytes{1}, Bytes{1, 2});
  round_trip(some, some);
  // One copy reaches at most 65664 bytes, so 150000 zeros need at least three, and the patch must
  // still stay tiny.
  Bytes zeros(200000, 0), zeros2(150000, 0);
  Bytes patch = round_trip(zeros, zeros2);
  EXPECT_LT(patch.size(), 40u);
}

// Compiles one C program twice, with one line changed, and patches one build into the other.
TEST(DeltaRoundTrip, TwoBuildsOfOneProgram) {
  const char* cc = std::getenv("CC");
  std::string compiler = cc && *cc ? cc : "cc";
  if (std::system((compiler + " --version >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no C compiler";
  char dir_template[] = "/tmp/delta_buildsXXXXXX";
  // mkdtemp writes the final name over the X characters, which is why the template is a writable
  // array.
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string program =
      "#include <stdio.h>\n#include <string.h>\n"
      "static int table[64];\n"
      "int score(const char* s) { int t = 0; while (*s) t = t * 31 + *s++; return t; }\n"
      "int main(int argc, char** argv) {\n"
      "  for (int i = 0; i < 64; i++) table[i] = i * LINE;\n"
      "  for (int i = 1; i < argc; i++) printf(\"%s %d %d\\n\", argv[i], score(argv[i]), "
      "(int)strlen(argv[i]));\n"
      "  return table[argc % 64] & 1;\n}\n";
  Bytes builds[2];
  for (int i = 0; i < 2; i++) {
    std::string src = dir + "/p" + std::to_string(i) + ".c";
    // The temporary stream is closed at the end of this statement, so the source is complete on
    // disk before the compiler reads it. The second build also gets a banner, and a function
    // returning it so that the text stays in the program.
    std::ofstream(src) << "#define LINE " << (i ? "7" : "3") << "\n"
                       << (i ? "static const char banner[] = \"second build\";\n" : "")
                       << program << (i ? "const char* get_banner(void) { return banner; }\n" : "");
    std::string exe = dir + "/p" + std::to_string(i);
    ASSERT_EQ(std::system((compiler + " -O2 -o " + exe + " " + src).c_str()), 0);
    builds[i] = mks::read_file(exe);
  }
  std::system(("rm -rf " + dir).c_str());
  // Equal builds would make the size check below meaningless.
  ASSERT_NE(builds[0], builds[1]);
  Bytes patch = round_trip(builds[0], builds[1]);
  // The yardstick is the second build packed without any knowledge of the first.
  Bytes alone = mks::compress(builds[1], {mks::Method::Bzip2, 9});
  EXPECT_LT(patch.size(), alone.size() / 2) << "patch " << patch.size() << ", bzip2 " << alone.size();
}

// ---- Patch records ---------------------------------------------------------------------------

TEST(DeltaRecord, PatchRecordNamesItsBaseAndTheTarget) {
  Bytes base = random_bytes(5000, 11), target = base;
  target[100] = 1;
  mks::ArchiveWriter w;
  // Data already in the archive, so the record's position must come out as 17 and not as 0.
  w.add_file_data(Bytes(17, 0));
  mks::FileRecord templ;
  templ.strings = {"app.dll"};
  mks::FileRecord r = mks::add_patch_record(w, templ, base, target, 1, 5);
  EXPECT_EQ(r.kind & fmt::FK_PATCH, fmt::FK_PATCH);
  EXPECT_EQ(r.base_data_set, 1);
  EXPECT_EQ(r.base_index, 5);
  EXPECT_EQ(r.data_position, 17);
  EXPECT_EQ(r.file_size, target.size());
  EXPECT_EQ(r.checksum, mks::checksum(target));
  ASSERT_EQ(w.file_data_size(), 17 + r.stored_size);
  // The patch is what follows the first 17 bytes; the size check above must hold before this slice
  // is taken.
  Bytes contents(w.file_data().begin() + 17, w.file_data().end());
  Bytes out;
  EXPECT_TRUE(mks::decode_delta(base, contents, &out, nullptr));
  EXPECT_EQ(out, target);
}

}  // namespace
