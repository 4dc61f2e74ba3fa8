// Registry entries: parsing of whole, truncated and hostile blocks, hex data and numbers, and
// the entries written and deleted in the real registry (under HKEY_CURRENT_USER\Software\
// QvSysconfigTest, removed around every test).
#include <gtest/gtest.h>

#include <cstring>

#include "format/bytes.h"
#include "sysconfig/registry_entries.h"
#include "sysconfig_fixture.h"

using namespace sysconfig_fixture;

namespace {

const char kBase[] = "Software\\QvSysconfigTest";

std::string key(const std::string& sub) { return std::string(kBase) + "\\" + sub; }

class RegistryEntriesTest : public SysconfigTest {
 protected:
  void SetUp() override {
    SysconfigTest::SetUp();
    delete_key_tree(HKEY_CURRENT_USER, kBase);
    delete_key_tree(HKEY_LOCAL_MACHINE, kBase);
  }
  void TearDown() override {
    delete_key_tree(HKEY_CURRENT_USER, kBase);
    delete_key_tree(HKEY_LOCAL_MACHINE, kBase);
    SysconfigTest::TearDown();
  }
};

int machine_not_writable() { return 0; }

mks::RegistryEntryRecord entry(uint8_t flags, const std::string& k, const std::string& name,
                               const std::string& data, uint32_t root = fmt::RR_CURRENT_USER) {
  mks::RegistryEntryRecord e;
  e.root_index = root;
  e.flags = flags;
  e.key = k;
  e.name = name;
  e.data = data;
  return e;
}

std::vector<uint8_t> bytes_of(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

}  // namespace

TEST(RegistryDataTest, HexDataDecodesPairsSingleDigitsAndSeparators) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {":hex:01,02,ff", {0x01, 0x02, 0xFF}},
      {":hex:1,2", {0x01, 0x02}},
      {":hex:0a 0b", {0x0A, 0x0B}},
      {":HEX:AbCd", {0xAB, 0xCD}},
      {":hex:", {}},
      {":hex:,, 7f ,,", {0x00, 0x7F}},  // a leading comma is a first character of value 0
      {":hex:zz,1g", {0x00, 0x01}},  // a non-digit counts 0; a second non-digit is consumed
      {":hex:123", {0x12, 0x03}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer(strlen(c.text) + 8, 0xEE);
    memcpy(buffer.data(), c.text, strlen(c.text) + 1);
    DWORD type = 0, size = 0;
    convert_registry_data(buffer.data(), (uint32_t)strlen(c.text), 0, &type, &size);
    EXPECT_EQ(type, (DWORD)REG_BINARY) << c.text;
    std::vector<uint8_t> got(buffer.begin(), buffer.begin() + size);
    EXPECT_EQ(got, c.bytes) << c.text;
  }
}

TEST(RegistryDataTest, NumbersAreReadAsAtolDoes) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{"42", 42},       {" 42 ", 42}, {"\t-5", 0xFFFFFFFBu}, {"+7x", 7}, {"0x10", 0},
               {"abc", 0},       {"", 0},      {"12 34", 12},        {"2147483647", 0x7FFFFFFF}};
  for (const auto& c : cases) {
    uint8_t buffer[32] = {};
    memcpy(buffer, c.text, strlen(c.text) + 1);
    DWORD type = 0, size = 0;
    convert_registry_data(buffer, (uint32_t)strlen(c.text), fmt::REF_NUMBER, &type, &size);
    EXPECT_EQ(type, (DWORD)REG_DWORD) << c.text;
    EXPECT_EQ(size, 4u) << c.text;
    EXPECT_EQ(fmt::get_u32(buffer), c.value) << c.text;
  }
}

TEST(RegistryDataTest, TextStaysTextWithItsLength) {
  uint8_t buffer[32] = "C:\\Apps\\bin";
  DWORD type = 0, size = 0;
  convert_registry_data(buffer, 11, 0, &type, &size);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(size, 11u);
  uint8_t hexlike[32] = ":he:01";
  convert_registry_data(hexlike, 6, 0, &type, &size);
  EXPECT_EQ(type, (DWORD)REG_SZ);
}

TEST(RegistryParseTest, EntriesEndAtTheBlockWithoutReadingPastIt) {
  mks::Bytes plain = mks::build_registry_entries({entry(0, "A", "n", "d", 2), entry(1, "B", "", "", 7)});
  uint32_t offset = fmt::kEntryCountSize;
  RegistryEntry e;
  ASSERT_EQ(read_registry_entry(plain.data(), (uint32_t)plain.size(), &offset, &e), 1);
  EXPECT_EQ(e.root_index, 2u);
  EXPECT_STREQ(e.key, "A");
  EXPECT_STREQ(e.name, "n");
  EXPECT_STREQ(e.data, "d");
  ASSERT_EQ(read_registry_entry(plain.data(), (uint32_t)plain.size(), &offset, &e), 1);
  EXPECT_EQ(e.root_index, 7u);
  EXPECT_EQ(e.flags, 1);
  EXPECT_EQ(offset, plain.size());
  EXPECT_EQ(read_registry_entry(plain.data(), (uint32_t)plain.size(), &offset, &e), 0);

  // Every cut inside the second entry ends the walk after the first one.
  uint32_t first_end = 2 + 5 + 2 + 2 + 2;
  for (uint32_t cut = first_end; cut < plain.size(); cut++) {
    std::vector<uint8_t> copy(plain.begin(), plain.begin() + cut);
    offset = first_end;
    EXPECT_EQ(read_registry_entry(copy.data(), cut, &offset, &e), 0) << cut;
    EXPECT_EQ(offset, first_end) << cut;
  }
}

TEST_F(RegistryEntriesTest, EntriesOfEveryKindLandAsWritten) {
  set_install_folder("C:\\Apps");
  set_registry({
      entry(0, key("W"), "Path", "#InstallDir#\\bin"),
      entry(fmt::REF_NUMBER, key("W"), "Spaced", " 42 "),
      entry(fmt::REF_NUMBER, key("W"), "Hex", "0x10"),
      entry(0, key("W"), "Blob", ":hex:01,02,ff"),
      entry(0, key("W"), "Empty", ":hex:"),
      entry(0, key("W"), "", "default text"),
      entry(0, key("W\\Deep\\Er"), "x", ""),
  });
  apply_registry_entries();

  Value path = read_value(HKEY_CURRENT_USER, key("W"), "Path");
  ASSERT_TRUE(path.found);
  EXPECT_EQ(path.type, (DWORD)REG_SZ);
  EXPECT_EQ(path.data.size(), 12u);  // 11 characters and the terminator
  EXPECT_EQ(std::string(path.text().c_str()), "C:\\Apps\\bin");
  Value spaced = read_value(HKEY_CURRENT_USER, key("W"), "Spaced");
  EXPECT_EQ(spaced.type, (DWORD)REG_DWORD);
  EXPECT_EQ(spaced.data, bytes_of(42));
  EXPECT_EQ(read_value(HKEY_CURRENT_USER, key("W"), "Hex").data, bytes_of(0));
  Value blob = read_value(HKEY_CURRENT_USER, key("W"), "Blob");
  EXPECT_EQ(blob.type, (DWORD)REG_BINARY);
  EXPECT_EQ(blob.data, (std::vector<uint8_t>{1, 2, 0xFF}));
  Value empty = read_value(HKEY_CURRENT_USER, key("W"), "Empty");
  ASSERT_TRUE(empty.found);
  EXPECT_EQ(empty.type, (DWORD)REG_BINARY);
  EXPECT_TRUE(empty.data.empty());
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("W"), "").text().c_str()), "default text");
  Value deep = read_value(HKEY_CURRENT_USER, key("W\\Deep\\Er"), "x");
  ASSERT_TRUE(deep.found);
  EXPECT_EQ(deep.data.size(), 1u);  // the empty text's terminator
}

TEST_F(RegistryEntriesTest, OnlyIfMissingLooksAtTheExistingValue) {
  set_text_value(HKEY_CURRENT_USER, key("M"), "Text", "abc");
  set_text_value(HKEY_CURRENT_USER, key("M"), "EmptyText", "");
  set_number_value(HKEY_CURRENT_USER, key("M"), "Zero", 0);
  set_number_value(HKEY_CURRENT_USER, key("M"), "Five", 5);
  set_text_value(HKEY_CURRENT_USER, key("M"), "Long", "a text longer than the twenty-byte probe");
  uint8_t f = fmt::REF_ONLY_IF_MISSING;
  set_registry({
      entry(f, key("M"), "Text", "new"),
      entry(f, key("M"), "EmptyText", "new"),
      entry(f | fmt::REF_NUMBER, key("M"), "Zero", "9"),
      entry(f | fmt::REF_NUMBER, key("M"), "Five", "9"),
      entry(f, key("M"), "Long", "new"),
      entry(f, key("M"), "Missing", "new"),
      entry(f, key("NoKey"), "Missing", "new"),
  });
  apply_registry_entries();
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("M"), "Text").text().c_str()), "abc");
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("M"), "EmptyText").text().c_str()), "new");
  EXPECT_EQ(read_value(HKEY_CURRENT_USER, key("M"), "Zero").data, bytes_of(9));
  EXPECT_EQ(read_value(HKEY_CURRENT_USER, key("M"), "Five").data, bytes_of(5));
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("M"), "Long").text().c_str()), "new");
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("M"), "Missing").text().c_str()), "new");
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("NoKey"), "Missing").text().c_str()), "new");
}

TEST_F(RegistryEntriesTest, MachineRootFallsBackToTheUserWithoutLeavingTheTestKey) {
  bool quorvel_before = key_exists(HKEY_LOCAL_MACHINE, "Software\\Quorvel");
  set_registry({entry(0, key("R4"), "v", "machine", fmt::RR_MACHINE_IF_WRITABLE)});
  apply_registry_entries();
  EXPECT_EQ(std::string(read_value(HKEY_LOCAL_MACHINE, key("R4"), "v").text().c_str()), "machine");
  EXPECT_FALSE(read_value(HKEY_CURRENT_USER, key("R4"), "v").found);
  EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\TestWrite"));
  EXPECT_EQ(key_exists(HKEY_LOCAL_MACHINE, "Software\\Quorvel"), quorvel_before);

  g_machine_write_test = machine_not_writable;
  set_registry({entry(0, key("R4"), "u", "user", fmt::RR_MACHINE_IF_WRITABLE)});
  apply_registry_entries();
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("R4"), "u").text().c_str()), "user");
  EXPECT_FALSE(read_value(HKEY_LOCAL_MACHINE, key("R4"), "u").found);
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "Software\\Quorvel\\TestWrite"));
}

TEST_F(RegistryEntriesTest, RootIndexesChooseTheirKeys) {
  g_machine_write_test = machine_not_writable;
  EXPECT_EQ(registry_root(0), HKEY_CLASSES_ROOT);
  EXPECT_EQ(registry_root(1), HKEY_CURRENT_USER);
  EXPECT_EQ(registry_root(2), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(registry_root(3), HKEY_USERS);
  EXPECT_EQ(registry_root(4), HKEY_CURRENT_USER);
  EXPECT_EQ(registry_root(5), HKEY_CURRENT_USER);
  EXPECT_EQ(registry_root(0x80000002u), HKEY_CURRENT_USER);
  g_machine_write_test = registry_write_test;
  EXPECT_EQ(registry_root(4), HKEY_LOCAL_MACHINE);
}

TEST_F(RegistryEntriesTest, DeletionsRemoveValuesOrWholeTreesOnBothLines) {
  for (uint32_t nt_line : {1u, 0u}) {
    SCOPED_TRACE(nt_line ? "NT line" : "Windows 95 line");
    g_run.nt_line = nt_line;
    set_text_value(HKEY_CURRENT_USER, key("D\\Keep"), "gone", "x");
    set_text_value(HKEY_CURRENT_USER, key("D\\Keep"), "stays", "y");
    set_text_value(HKEY_CURRENT_USER, key("D\\Tree\\A\\B"), "v", "1");
    set_text_value(HKEY_CURRENT_USER, key("D\\Tree\\C"), "v", "2");
    set_text_value(HKEY_CURRENT_USER, key("D\\Tree"), "v", "3");
    uint8_t del = fmt::REF_DELETE | fmt::REF_NUMBER | fmt::REF_ONLY_IF_MISSING;  // other bits ignored
    set_registry({
        entry(del, key("D\\Keep"), "gone", ""),
        entry(del, key("D\\Tree"), "", ""),
        entry(del, key("D\\NotThere"), "", ""),
        entry(del, key("D\\NotThere"), "value", ""),
    });
    apply_registry_entries();
    EXPECT_FALSE(read_value(HKEY_CURRENT_USER, key("D\\Keep"), "gone").found);
    EXPECT_TRUE(read_value(HKEY_CURRENT_USER, key("D\\Keep"), "stays").found);
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, key("D\\Tree")));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, key("D")));
  }
}

TEST_F(RegistryEntriesTest, DeleteKeyTreeResults) {
  // Paths that name the root itself are refused, also when the registry would read them. The
  // test's own key stands in for the root, so a failure cannot take a real root with it.
  set_text_value(HKEY_CURRENT_USER, key("Root\\Sentinel"), "v", "1");
  HKEY root;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key("Root").c_str(), 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
  for (const char* root_path : {"", "\\", "\\\\\\"})
    EXPECT_EQ(delete_key_tree(root, root_path), ERROR_BADKEY) << root_path;
  EXPECT_EQ(delete_key_tree(root, nullptr), ERROR_BADKEY);
  RegCloseKey(root);
  EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, key("Root\\Sentinel")));
  EXPECT_EQ(delete_key_tree(HKEY_CURRENT_USER, key("Absent").c_str()), ERROR_FILE_NOT_FOUND);
  for (int i = 0; i < 5; i++) set_text_value(HKEY_CURRENT_USER, key("T\\S" + std::to_string(i) + "\\X\\Y"), "v", "1");
  EXPECT_EQ(delete_key_tree(HKEY_CURRENT_USER, key("T").c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, key("T")));
}

TEST_F(RegistryEntriesTest, BlockIsUnscrambledOnceAndHostileBlocksEndTheStep) {
  set_registry({entry(0, key("H"), "a", "1")});
  apply_registry_entries();
  delete_key_tree(HKEY_CURRENT_USER, key("H").c_str());
  apply_registry_entries();  // a second pass reads the same plain entries
  EXPECT_EQ(std::string(read_value(HKEY_CURRENT_USER, key("H"), "a").text().c_str()), "1");

  // A count larger than the entries, then an entry cut inside its data text: the whole entries
  // before it are written, nothing after.
  mks::Bytes plain = mks::build_registry_entries({entry(0, key("H"), "b", "2"), entry(0, key("H"), "c", "33")});
  fmt::set_u16(plain.data(), 9);
  plain.pop_back();  // the last terminator is missing
  set_block_bytes(&registry_, plain, fmt::kScrambleBaseRegistry, &g_archive.data_sets[0].registry,
                  &g_archive.data_sets[0].registry_length);
  apply_registry_entries();
  EXPECT_TRUE(read_value(HKEY_CURRENT_USER, key("H"), "b").found);
  EXPECT_FALSE(read_value(HKEY_CURRENT_USER, key("H"), "c").found);

  // Blocks too short for the count, a zero count and a forced page type write nothing.
  for (mks::Bytes bytes : {mks::Bytes{}, mks::Bytes{1}, mks::Bytes{0, 0, 1, 0, 0, 0, 0, 'K', 0, 0, 0}}) {
    set_block_bytes(&registry_, bytes, fmt::kScrambleBaseRegistry, &g_archive.data_sets[0].registry,
                    &g_archive.data_sets[0].registry_length);
    apply_registry_entries();
  }
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, "K"));
  set_registry({entry(0, key("F"), "a", "1")});
  g_run.context.forced_page_set = 1;
  apply_registry_entries();
  EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, key("F")));
}
