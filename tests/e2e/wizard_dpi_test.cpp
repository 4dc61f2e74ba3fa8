// The wizard on a screen of 144 DPI: the same setup shown in a copy of the prefix whose screen
// reports 144 DPI lays out every control 1.5 times as large and as far from the frame's corner
// as at 96 DPI, where nothing has moved from the archive's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "format/bytes.h"
#include "harness.h"
#include "layouts.h"

namespace fs = std::filesystem;

namespace {

const char kMain[] = "VandelClass";

struct Rect {
  long left = 0, top = 0, right = 0, bottom = 0;
};

// "client W H" and "id class l t r b" lines of the driver's rects command, by "id class".
std::map<std::string, Rect> parse_rects(const std::string& text, Rect* client) {
  std::map<std::string, Rect> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string first, cls;
    Rect r;
    in >> first;
    if (first == "client") {
      in >> client->right >> client->bottom;
    } else if (in >> cls >> r.left >> r.top >> r.right >> r.bottom) {
      out[first + " " + cls] = r;
    }
  }
  return out;
}

struct Screen {
  std::vector<std::string> env;  // WINEPREFIX of the prefix to run in, or none
  e2e::RunResult drive(std::vector<std::string> args) const {
    args.insert(args.begin() + 1, kMain);
    args.insert(args.begin(), e2e::tool("windriver.exe"));
    return e2e::run(args, 60, env);
  }
};

// The rectangles of the welcome and the directory page's controls, and the frame's size.
struct Layout {
  std::map<std::string, Rect> welcome, directory;
  Rect client;
};

bool walk(const Screen& s, const std::string& setup, Layout* out) {
  e2e::Process p = e2e::start({setup}, s.env);
  bool ok = s.drive({"waittext", "1000", "Click Next", "20000"}).exit_code == 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (ok) out->welcome = parse_rects(s.drive({"rects"}).output, &out->client);
  ok = ok && s.drive({"press", "1"}).exit_code == 0 && s.drive({"waittext", "1046", "Destination", "15000"}).exit_code == 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Rect ignored;
  if (ok) out->directory = parse_rects(s.drive({"rects"}).output, &ignored);
  s.drive({"close"});
  s.drive({"answer", "10000", "exit", "6"});
  s.drive({"answer", "5000", "not complete", "1"});
  e2e::wait(p, 30);
  return ok;
}

std::string setup_file(const std::string& dir) {
  mks::SetupHeader header = e2e::minimal_header(e2e::kWizard);
  header.font = mks::default_font();
  mks::apply_default_layouts(header);
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.flags = fmt::DSF_FOLDER_CHANGEABLE;
  d.default_folder = "C:\\E2E DPI";
  d.page_sequence = {fmt::PAGE_WELCOME, fmt::PAGE_DIRECTORY};
  d.groups[0] = {"Welcome", "", "<b><fontsize=12>Welcome</font></b>\n\nClick Next to continue."};
  d.groups[3] = {"Destination Folder", "Where should it go?", "The folder:", "", "", "", "Needed:", "Free:", "%d MB"};
  d.groups[fmt::GRP_GENERAL][14] = "Do you want to exit?";
  d.groups[fmt::GRP_BUTTONS] = {"< &Back", "&Next >", "E&xit"};
  mks::ArchiveWriter writer;
  writer.add_header(header);
  writer.add_data_set(d);
  writer.add_file_list({});
  return e2e::write_setup_file(dir, "setup.exe", writer);
}

void expect_scaled(const std::map<std::string, Rect>& at96, const std::map<std::string, Rect>& at144,
                   const char* page) {
  ASSERT_FALSE(at96.empty()) << page;
  for (const auto& [control, r] : at96) {
    SCOPED_TRACE(std::string(page) + " " + control);
    auto it = at144.find(control);
    ASSERT_NE(it, at144.end()) << "missing at 144 DPI";
    const Rect& big = it->second;
    // 1.5 times, within the rounding of an edge.
    EXPECT_NEAR(big.left, r.left * 3 / 2, 2);
    EXPECT_NEAR(big.top, r.top * 3 / 2, 2);
    EXPECT_NEAR(big.right, r.right * 3 / 2, 2);
    EXPECT_NEAR(big.bottom, r.bottom * 3 / 2, 2);
  }
}

}  // namespace

TEST(WizardDpi, At144DpiEveryControlIsOneAndAHalfTimesAsLargeAndAt96NothingMoves) {
  std::string dir = e2e::fresh_dir("wizard_dpi");
  std::string setup = setup_file(dir);

  Layout normal;
  ASSERT_TRUE(walk(Screen{}, setup, &normal)) << "the wizard at 96 DPI";
  // At 96 DPI the archive's pixels are the screen's: the frame and the bar's buttons as stored.
  mks::SetupHeader stored;
  mks::apply_default_layouts(stored);
  EXPECT_EQ(normal.client.right, stored.frame_width);
  EXPECT_EQ(normal.client.bottom, stored.frame_height);
  const uint8_t* next = stored.bar_controls[1].bytes.data();
  Rect n = normal.welcome["1 Button"];
  EXPECT_EQ(n.left, fmt::get_i32(next + fmt::CR_LEFT));
  EXPECT_EQ(n.top, stored.frame_height - stored.bar_height + fmt::get_i32(next + fmt::CR_TOP));

  // A copy of the prefix whose screen has 144 DPI (read when its server starts).
  std::string prefix = fs::temp_directory_path().string() + "/e2e-dpi-prefix-" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("rm -rf '" + prefix + "' && cp -a '" + e2e::prefix_dir() + "' '" + prefix + "'").c_str()), 0);
  Screen high{{"WINEPREFIX=" + prefix}};
  for (const char* key : {"HKCU\\Control Panel\\Desktop",
                          "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"})
    ASSERT_EQ(e2e::run({"reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"}, 60, high.env)
                  .exit_code,
              0);
  std::string kill = "WINEPREFIX='" + prefix + "' wineserver -k; WINEPREFIX='" + prefix + "' wineserver -w";
  ASSERT_EQ(std::system(kill.c_str()), 0);

  Layout large;
  bool shown = walk(high, setup, &large);
  std::system(kill.c_str());
  std::system(("rm -rf '" + prefix + "'").c_str());
  ASSERT_TRUE(shown) << "the wizard at 144 DPI";
  EXPECT_NEAR(large.client.right, normal.client.right * 3 / 2, 1);
  EXPECT_NEAR(large.client.bottom, normal.client.bottom * 3 / 2, 1);
  expect_scaled(normal.welcome, large.welcome, "welcome");
  expect_scaled(normal.directory, large.directory, "directory");
}
