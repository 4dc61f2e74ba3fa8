// The uninstaller of this system bundled by the tool: its record, image, uninstall records
// (keys, texts) and the values of the entry in the list of installed programs.
#include "archive_walk.h"
#include "format/bytes.h"
#include "tool_support.h"

namespace tool_test {
namespace {

using Uninstaller = ToolTest;

// The payload of the first block with this id after the data set with index d.
walk::Bytes block_of_data_set(const std::string& setup, uint16_t id, int d) {
  // Walks the blocks in file order and counts data sets as they pass, so a block belongs to the
  // last data set seen before it. Without a match the result is empty, which records() turns into
  // an empty list.
  std::string file = read_all(setup);
  walk::Walk w = walk::walk_setup(walk::Bytes(file.begin(), file.end()));
  // Starts at -1 so that the first data set block makes it 0; blocks ahead of that block match no
  // index from 0 up.
  int set = -1;
  for (const walk::Block& b : w.blocks) {
    if (b.id == fmt::BLK_DATA_SET) set++;
    if (b.id == id && set == d) return b.payload;
  }
  return {};
}

// The records of an uninstall block: id -> body.
std::vector<std::pair<uint16_t, walk::Bytes>> records(const walk::Bytes& block) {
  std::vector<std::pair<uint16_t, walk::Bytes>> out;
  // Each record has an 8-byte head, with the id at offset 0 and the body size at offset 4. A body
  // of 12 bytes at the start of the block spans offsets 8 to 19, and the next head is at 20. Fewer
  // than 8 bytes left over end the loop.
  for (size_t at = 0; at + 8 <= block.size();) {
    uint32_t size = walk::u32(block, at + 4);
    out.push_back({walk::u16(block, at), walk::Bytes(block.begin() + at + 8, block.begin() + at + 8 + size)});
    at += 8 + size;
  }
  return out;
}

TEST_F(Uninstaller, BundledWhenTheProductIsRegisteredWithoutAnUninstallerOfItsOwn) {
  write("p/app.txt", "app");
  mkt::SetupInfo info = build(R"(
source = "p"
product = "Tool"
uninstall_key = true
version = "2.5"
publisher = "Tool Makers"
url = "http://tool.example/"
uninstaller_texts = { ask_text = "Enlever %s ?", finish_button = "&Terminer" }
[[files]]
source = "app.txt"
)");
  // The bundled uninstaller comes first in the data set, ahead of the project's own app.txt.
  const mks::FileRecord& u = info.data_sets[0].files.at(0);
  EXPECT_EQ(u.kind, fmt::FK_UNINSTALLER);
  EXPECT_EQ(u.strings.at(0), "uninstall.exe");
  EXPECT_EQ(u.folder_code, fmt::FC_INSTALL);
  // The image is the program beside the stub, with the end head the uninstall data replaces.
  EXPECT_EQ(info.uninstaller_size, std::string("MZ stand-in uninstaller").size());

  std::map<std::string, std::string> values;
  // Numbers are kept bare and other kinds get their kind as a prefix, so NoModify "1" is the
  // number 1 while "1:2.5" is the text 2.5 of kind 1. A value stored with the wrong kind therefore
  // fails the comparison too.
  for (const mkt::UninstallValueEntry& e : info.data_sets[0].uninstall_values)
    values[e.name] = e.kind == fmt::UEK_NUMBER ? std::to_string(e.number) : std::to_string(e.kind) + ":" + e.text;
  std::map<std::string, std::string> expected = {
      {"DisplayVersion", "1:2.5"}, {"Publisher", "1:Tool Makers"}, {"DisplayIcon", "5:"},
      {"InstallLocation", "4:"}, {"EstimatedSize", "3:"}, {"URLInfoAbout", "1:http://tool.example/"},
      {"QuietUninstallString", "5:/S"}, {"NoModify", "1"}, {"NoRepair", "1"}};
  // Comparing whole maps also catches a value that is missing or was not expected.
  EXPECT_EQ(values, expected);
  CliResult shown = cli({"inspect", path("out/setup.exe")});
  // The expected lines include the indent and the line break, so extra text after a value would
  // fail.
  for (const char* line : {"  entry     DisplayVersion = 2.5\n",
                           "  entry     QuietUninstallString = \"(uninstaller path)\" /S\n",
                           "  entry     EstimatedSize = (installed size in KiB)\n"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << shown.out;

  auto recs = records(block_of_data_set(path("out/setup.exe"), fmt::BLK_UNINSTALL_DATA, 0));
  // ASSERT rather than EXPECT, as the lines below index the three records.
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].first, fmt::UB_REGISTRY_KEYS);
  EXPECT_EQ(walk::u32(recs[0].second, 0), 2u);  // the uninstall key under both roots
  EXPECT_EQ(recs[1].first, fmt::UB_SETTINGS);
  ASSERT_EQ(recs[2].first, fmt::UB_TEXTS);
  const walk::Bytes& t = recs[2].second;
  // The body opens with a 16-bit count of texts, one more than the index of the last text. Unset
  // texts are stored as well, so the index alone identifies a text.
  ASSERT_EQ(walk::u16(t, 0), fmt::UT_BUTTON_FINISH + 1);
  std::vector<std::string> texts;
  // Texts follow the count at offset 2, each ended by one byte. The step runs after the push, so
  // back() is the text just read: "Tool" advances by 5, an empty text by 1.
  for (size_t at = 2; at < t.size(); at += texts.back().size() + 1) texts.push_back(walk::text(t, at));
  ASSERT_EQ(texts.size(), fmt::UT_BUTTON_FINISH + 1u);
  EXPECT_EQ(texts[fmt::UT_PRODUCT], "Tool");
  EXPECT_EQ(texts[fmt::UT_ASK_TEXT], "Enlever %s ?");
  EXPECT_EQ(texts[fmt::UT_BUTTON_FINISH], "&Terminer");
  EXPECT_EQ(texts[fmt::UT_CAPTION], "");  // the uninstaller's default
}

TEST_F(Uninstaller, NoneWithoutTheUninstallKeyAndAMissingOneIsNamed) {
  write("p/app.txt", "app");
  // SetUp has put uninstall.exe beside the stub here too, so its absence from the result comes
  // from the project lacking uninstall_key.
  mkt::SetupInfo info = build("source = \"p\"\nproduct = \"Tool\"\n[[files]]\nsource = \"app.txt\"\n");
  EXPECT_FALSE(info.has_uninstaller);
  EXPECT_EQ(info.data_sets[0].files.size(), 1u);
  EXPECT_FALSE(info.data_sets[0].has_uninstall_values);

  project("source = \"p\"\nproduct = \"Tool\"\nuninstall_key = true\n[[files]]\nsource = \"app.txt\"\n");
  // Calls cli() directly because build() throws on a nonzero exit code. The error must name
  // missing.exe although a usable uninstall.exe lies beside the stub, so the option has to win
  // over that default.
  CliResult r = cli({path("setup.toml"), "-o", path("out/x.exe"), "--uninstaller", path("missing.exe")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing.exe"), std::string::npos) << r.err;
}

TEST_F(Uninstaller, UnknownUninstallerTextIsRefusedWithItsPlace) {
  write("p/app.txt", "app");
  // "ask" is close to the accepted key ask_text; the tool must stop with an error that names it
  // instead of building without the text.
  project("source = \"p\"\nproduct = \"Tool\"\nuninstall_key = true\n"
          "uninstaller_texts = { ask = \"?\" }\n[[files]]\nsource = \"app.txt\"\n");
  CliResult r = cli({path("setup.toml"), "-o", path("out/x.exe")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unknown key 'ask'"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tool_test
