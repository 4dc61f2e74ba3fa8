// The default look against its default texts: every text the authoring tool writes by default,
// in English, French and German, measured with the wizard's font under Wine (text_probe) and
// compared with the rectangle of the control the setup program puts it on, with room to spare
// for a translator's longer words.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "default_texts.h"
#include "format/bytes.h"
#include "harness.h"
#include "layouts.h"

namespace {

struct Control {
  int id = 0, code = 0, left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

std::vector<Control> controls(const uint8_t* records, size_t count) {
  std::vector<Control> out;
  for (size_t i = 0; i < count; i++) {
    const uint8_t* r = records + i * fmt::kControlRecordSize;
    Control c;
    c.code = fmt::get_u16(r + fmt::CR_CLASS);
    c.id = fmt::get_u16(r + fmt::CR_ID);
    c.left = fmt::get_i32(r + fmt::CR_LEFT);
    c.top = fmt::get_i32(r + fmt::CR_TOP);
    c.right = fmt::get_i32(r + fmt::CR_RIGHT);
    c.bottom = fmt::get_i32(r + fmt::CR_BOTTOM);
    out.push_back(c);
  }
  return out;
}

std::string replace(std::string text, const std::string& what, const std::string& with) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// One measurement: a text on a control, wrapped (needed height) or on one line (needed width).
struct Check {
  std::string what, text;
  bool wrap = false, bold = false;
  int points = 0, width = 0;  // width: where a wrapped text breaks
  int limit = 0;              // the most it may need
  int needed = -1;
};

const int kRichMargins = 4;       // a rich text's own margins, left and right
const int kButtonPadding = 16;    // a push button's frame and the space beside its label
const int kBoxAndGap = 20;        // the box of a radio button or check box and its gap
const double kSpare = 0.9;        // texts must fit in 90% of the width they have

// The checks of a text set on control c; a text of the form "<b><fontsize=N>heading</font></b>
// \n\nbody" (the welcome and end pages) is measured as its two parts.
void add_checks(std::vector<Check>& out, const std::string& what, const Control& c, const std::string& text,
                bool bold = false) {
  if (text.empty()) return;
  Check k;
  k.what = what;
  k.bold = bold;
  if (c.code == fmt::CC_RICH_TEXT && c.height() >= 26) {
    k.wrap = true;
    k.width = static_cast<int>((c.width() - kRichMargins) * kSpare);
    k.limit = c.height() - 2;
    const std::string open = "<b><fontsize=", close = "</font></b>\n\n";
    size_t end = text.find(close);
    if (text.compare(0, open.size(), open) == 0 && end != std::string::npos) {
      Check heading = k;
      heading.bold = true;
      heading.points = std::stoi(text.substr(open.size()));
      heading.text = text.substr(text.find('>', open.size()) + 1, end - text.find('>', open.size()) - 1);
      heading.what += " (heading)";
      out.push_back(heading);
      k.text = "\n" + text.substr(end + close.size());  // the empty line under the heading, the body
      k.what += " (body, below the heading)";
      out.push_back(k);
      return;
    }
    k.text = text;
  } else {
    int room = c.width();
    if (c.code == fmt::CC_RICH_TEXT) room -= kRichMargins;
    if (c.code == fmt::CC_PUSH_BUTTON) room -= kButtonPadding;
    if (c.code == fmt::CC_RADIO_BUTTON || c.code == fmt::CC_CHECK_BOX) room -= kBoxAndGap;
    k.limit = static_cast<int>(room * kSpare);
    k.text = text;
  }
  out.push_back(k);
}

const Control* find(const std::vector<Control>& list, int id) {
  for (const Control& c : list)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

TEST(DefaultLook, EveryDefaultTextFitsItsControlInEnglishFrenchAndGerman) {
  mks::SetupHeader header;
  header.font = mks::default_font();  // what the tool gives every project
  mks::apply_default_layouts(header, 3);
  const std::string product = "Full Example Professional";
  const std::string folder = "C:\\Program Files\\" + product;
  struct Language {
    mkt::TextLanguage id;
    const char* name;
  };
  std::vector<Check> checks;
  for (Language language : {Language{mkt::TextLanguage::English, "English"}, Language{mkt::TextLanguage::French, "French"},
                            Language{mkt::TextLanguage::German, "German"}}) {
    auto text = [&](int group, int number) {
      std::vector<std::string> t = mkt::default_texts(group, product, product + " Setup", language.id);
      return number < static_cast<int>(t.size()) ? t[number] : std::string();
    };
    const std::string lang = std::string(language.name) + " ";
    // The button bar: Back, Next (also Start) and Exit (also Cancel on the progress page).
    std::vector<Control> bar;
    for (const mks::ControlRecord& r : header.bar_controls) bar.push_back(controls(r.bytes.data(), 1)[0]);
    add_checks(checks, lang + "Back", *find(bar, 1045), text(8, 0));
    add_checks(checks, lang + "Next", *find(bar, 1), text(8, 1));
    add_checks(checks, lang + "Start", *find(bar, 1), text(8, 3));
    add_checks(checks, lang + "Exit", *find(bar, 2), text(8, 2));
    add_checks(checks, lang + "Cancel", *find(bar, 2), text(8, 5));

    for (int type : {fmt::PAGE_WELCOME, fmt::PAGE_INFORMATION, fmt::PAGE_LICENCE, fmt::PAGE_DIRECTORY,
                     fmt::PAGE_CONFIRMATION, fmt::PAGE_PROGRESS, fmt::PAGE_END, fmt::PAGE_VERSION,
                     fmt::PAGE_LANGUAGE}) {
      const mks::Bytes& l = header.page_layouts[type];
      std::vector<Control> page = controls(&l[fmt::get_u32(&l[fmt::PL_PAGE_CONTROLS])],
                                           fmt::get_u16(&l[fmt::PL_PAGE_CONTROL_COUNT]));
      std::vector<Control> band = controls(&l[fmt::get_u32(&l[fmt::PL_BAND_CONTROLS])],
                                           fmt::get_u16(&l[fmt::PL_BAND_CONTROL_COUNT]));
      const std::string where = lang + "page " + std::to_string(type) + " ";
      if (const Control* c = find(band, 1046)) add_checks(checks, where + "title", *c, text(type, 0), true);
      if (const Control* c = find(band, 1047)) add_checks(checks, where + "subtitle", *c, text(type, 1));
      // Texts 2 to 5 on controls 1000 to 1003, as every page is set up (the scrolling texts of
      // the information and licence pages are the author's and scroll).
      for (int i = 2; i <= 5; i++) {
        const Control* c = find(page, 998 + i);
        if (!c || (type == fmt::PAGE_INFORMATION && i == 4) || (type == fmt::PAGE_LICENCE && i == 3)) continue;
        if (type == fmt::PAGE_END && i == 5) continue;  // the failure text: below
        std::string t = text(type, i);
        if (type == fmt::PAGE_CONFIRMATION) t = replace(t, "%s", folder);
        add_checks(checks, where + "text " + std::to_string(i), *c, t);
      }
      switch (type) {
        case fmt::PAGE_DIRECTORY: {
          add_checks(checks, where + "space needed", *find(page, 1017), text(3, 6));
          add_checks(checks, where + "space available", *find(page, 1018), text(3, 7));
          add_checks(checks, where + "space value", *find(page, 1019), replace(text(3, 8), "%d", "4194304"));
          add_checks(checks, where + "browse", *find(page, 1005), "...");
          break;
        }
        case fmt::PAGE_PROGRESS:
          add_checks(checks, where + "percentage", *find(page, 1010), "100%");
          add_checks(checks, where + "download text", *find(page, 1001), text(5, 5));
          add_checks(checks, where + "download subtitle", *find(band, 1047), text(5, 4));
          add_checks(checks, where + "current file", *find(page, 1008), "C:\\Program Files\\...\\readme.txt");
          break;
        case fmt::PAGE_END: {
          // The launch button is widened for its label up to the page's margins.
          Control launch = *find(page, 1014);
          launch.right = header.frame_width - fmt::get_i32(&l[fmt::PL_SIDE_WIDTH]) - launch.left;
          add_checks(checks, where + "launch button", launch, text(6, 6));
          add_checks(checks, where + "run check box", *find(page, 1015), text(6, 7));
          add_checks(checks, where + "replacement text", *find(page, 1001), text(6, 4));
          add_checks(checks, where + "files in use", *find(page, 1001), text(6, 10));
          // A failure: the text reaches down to the bottom of 1002 and names the reason.
          Control failure = *find(page, 1000);
          failure.bottom = find(page, 1002)->bottom;
          std::string reason = replace(text(7, 22), "%s", folder + "\\Program\\Tool.exe");
          add_checks(checks, where + "failure", failure, replace(text(6, 5), "%s", reason));
          break;
        }
        case fmt::PAGE_LICENCE:
          add_checks(checks, where + "agree", *find(page, 1002), text(2, 4));
          add_checks(checks, where + "do not agree", *find(page, 1003), text(2, 5));
          break;
        case fmt::PAGE_VERSION:
        case fmt::PAGE_LANGUAGE:
          add_checks(checks, where + "choice", *find(page, 1021), "Fran\xe7" "ais (Canada)");
          break;
      }
    }
  }

  // Measured with the default font of the default look.
  const std::string dir = e2e::fresh_dir("layout_fit");
  {
    std::ofstream requests(dir + "/requests.txt", std::ios::binary);
    requests << "font " << reinterpret_cast<const char*>(&header.font[fmt::LF_FACE_NAME]) << "|"
             << static_cast<int32_t>(fmt::get_u32(&header.font[fmt::LF_HEIGHT])) << "\n";
    for (const Check& k : checks) {
      if (k.wrap) requests << "wrap " << k.width << " " << k.bold << " " << k.points << " " << escaped(k.text) << "\n";
      else requests << "line " << k.bold << " " << k.points << " " << escaped(k.text) << "\n";
    }
  }
  e2e::RunResult r = e2e::run({e2e::tool("text_probe.exe"), e2e::windows_path(dir + "/requests.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::istringstream answers(r.output);
  // Parts of one text (a heading and its body) share one limit.
  int used = 0;
  for (Check& k : checks) {
    ASSERT_TRUE(answers >> k.needed) << "no answer for " << k.what;
    ASSERT_GT(k.needed, 0) << k.what;
    bool body = k.what.find("(body") != std::string::npos;
    int total = body ? used + k.needed : k.needed;
    used = k.needed;
    EXPECT_LE(total, k.limit) << k.what << ": \"" << k.text << "\" needs " << total << " pixels, its control has "
                              << k.limit << (k.wrap ? " (height)" : " (width)");
  }
}
