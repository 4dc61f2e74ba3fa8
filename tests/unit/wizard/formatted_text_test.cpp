// Formatted text on real controls: the character formats that rich texts of both library
// versions end up with, what plain controls show, links and their registry, the enabling of
// label-like texts, the default colours of the page layout, what the formatting looks like when
// drawn, the notification handler, and opening documents with the file type's fall-back.
#include <gtest/gtest.h>

#include <richedit.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_state.h"
#include "archive/setup_header.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "base/system_library.h"
#include "support/unit_support.h"
#include "sysconfig/open_document.h"
#include "wizard/formatted_text.h"
#include "wizard/links.h"
#include "wizard/wizard_state.h"

namespace {

// The style carries no scroll-bar or ES_AUTO bit, so a text without links in such a control counts
// as a label. The enabling test adds one of those bits at a time to this base.
const LONG kLabelStyle = WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE;
const char kParentClass[] = "FormattedTextTestParent";

// Counts the EN_SELCHANGE notices that real controls send to parent_proc. Tests that call the
// handler directly bypass it, so their made-up notices do not change the count.
int g_selection_notifications;

// Stands in for the wizard's window procedure. WM_NOTIFY structures begin with an NMHDR, so the
// code can be read before the kind of notice is known; the notice then goes on to the handler
// under test, which is how a real mouse click reaches it.
LRESULT CALLBACK parent_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NOTIFY) {
    if (((NMHDR*)lparam)->code == EN_SELCHANGE) ++g_selection_notifications;
    return rich_text_notification(window, message, wparam, lparam);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

std::string window_text(HWND window) {
  char text[512];
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The character format of the character at position.
CHARFORMATA format_at(HWND control, LONG position) {
  // Exactly one character is selected, because a selection with mixed formats would have no single
  // answer for an attribute. The previous selection is not put back, so a test that checks the
  // selection must not call this first.
  CHARRANGE range = {position, position + 1};
  SendMessageA(control, EM_EXSETSEL, 0, (LPARAM)&range);
  CHARFORMATA format;
  memset(&format, 0, sizeof format);
  // The control tells the CHARFORMAT versions apart by cbSize, so it has to be set before the
  // message is sent.
  format.cbSize = sizeof format;
  SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
  return format;
}

// Waits up to ms for path to appear with content; returns the content ("" when none came).
std::string wait_for_file(const std::string& path, int ms) {
  // The file is written by another process, so it is polled every 50 ms. With ms = 5000 there are
  // 101 attempts, at 0, 50, ... 5000. A file that is absent or cannot be opened yet counts as not
  // ready.
  for (int waited = 0; waited <= ms; waited += 50) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
      char buffer[600];
      size_t n = fread(buffer, 1, sizeof buffer - 1, f);
      fclose(f);
      std::string text(buffer, n);
      // The redirection creates the file before echo has written to it, so an empty or
      // half-written file can be read here. The line end marks the output as complete; without
      // this test a cut-off path could be returned.
      if (text.find('\n') != std::string::npos) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        size_t first = text.find_first_not_of(' ');  // echo keeps the spaces before its words
        return first == std::string::npos ? "" : text.substr(first);
      }
    }
    Sleep(50);
  }
  return "";
}

// The full path keeps the registered commands independent of the search path and of the current
// folder.
std::string system_program(const char* name) {
  char folder[MAX_PATH];
  GetSystemDirectoryA(folder, sizeof folder);
  return std::string(folder) + "\\" + name;
}

// File types of HKEY_CLASSES_ROOT made for one test and removed afterwards.
struct FileTypes {
  std::vector<std::string> keys;  // in creation order; removed in reverse
  void set(const std::string& key, const std::string& value, DWORD type = REG_SZ) {
    HKEY handle;
    // A key that exists already is opened, not refused, and the destructor would later delete it,
    // so the tests need extensions and type names of their own. A failed assertion leaves set()
    // but not its caller, and the key is then not recorded for removal. Writing here needs write
    // access to HKEY_CLASSES_ROOT.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS)
        << key;
    // The null name addresses the key's default value, where file types keep their data. The size
    // includes the terminating zero, as string values require.
    RegSetValueExA(handle, nullptr, 0, type, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(handle);
    keys.push_back(key);
  }
  // A file type named name for extension whose open command is template_text.
  void add(const std::string& extension, const std::string& name, const std::string& template_text,
           DWORD type = REG_SZ) {
    set(extension, name);
    set(name, "");
    set(name + "\\shell", "");
    set(name + "\\shell\\open", "");
    set(name + "\\shell\\open\\command", template_text, type);
  }
  // RegDeleteKeyA refuses a key that still has subkeys. Going backwards deletes "...\open\command"
  // before "...\open", and so on up to the type and its extension.
  ~FileTypes() {
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) RegDeleteKeyA(HKEY_CLASSES_ROOT, k->c_str());
  }
};

class FormattedText : public testing::Test {
 protected:
  // The two libraries register the window classes RichEdit20A and RICHEDIT when loaded, so this
  // must come before the first control. The derived suite LinkClicks runs it again; registering
  // the parent class a second time then fails without effect, which is why the result is not
  // checked.
  static void SetUpTestSuite() {
    load_system_library("RICHED20.DLL");
    load_system_library("RICHED32.DLL");
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = parent_proc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kParentClass;
    window_class.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    RegisterClassA(&window_class);
  }

  // The wizard state is saved before it is changed. With page type -1 and neither a band nor a
  // page window, a control's parent matches nothing that has layout colours, so tests start from
  // the control's own colours.
  void SetUp() override {
    reset_run_state();
    clear_link_lists();
    saved_wizard_ = g_wizard;
    g_wizard.page_type = -1;
    g_wizard.header_band = nullptr;
    g_wizard.page = nullptr;
    parent_ = make_parent();
    g_selection_notifications = 0;
  }
  // Destroying the parents also destroys the controls still on them. The header pointer is cleared
  // because it points into a vector of the test body, which no longer exists at this point.
  void TearDown() override {
    clear_link_lists();
    for (HWND w : parents_) DestroyWindow(w);
    g_wizard = saved_wizard_;
    g_archive.header = nullptr;
  }

  // The window is created hidden and remembered for TearDown. The check is an EXPECT because an
  // ASSERT returns without a value and cannot be used in a function that returns one.
  HWND make_parent() {
    HWND w = CreateWindowExA(0, kParentClass, "", WS_POPUP, 0, 0, 700, 300, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(w, nullptr);
    parents_.push_back(w);
    return w;
  }
  // A control as the wizard makes a label-like rich text (URL detection and link notices for
  // the version 2 library, selection notices).
  HWND control(const char* class_name = "RichEdit20A", LONG style = kLabelStyle, HWND parent = nullptr) {
    // The 600 by 60 pixels matter to the scroll-bar cases, whose texts are chosen to overflow this
    // box.
    HWND c = CreateWindowExA(0, class_name, "", style, 10, 10, 600, 60, parent ? parent : parent_, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(c, nullptr) << class_name;
    if (c && strcmp(class_name, "RichEdit20A") == 0) {
      // Without ENM_LINK the control would send no EN_LINK for a click, and without ENM_SELCHANGE
      // no selection notice. The class name is compared with exact case, so callers must write
      // "RichEdit20A" to get this set-up.
      SendMessageA(c, EM_AUTOURLDETECT, TRUE, 0);
      SendMessageA(c, EM_SETEVENTMASK, 0, ENM_LINK | ENM_SELCHANGE);
    } else if (c && strcmp(class_name, "RICHEDIT") == 0) {
      // Link notices came with version 2 of the library, so version 1 is asked for selection
      // notices alone.
      SendMessageA(c, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
    }
    return c;
  }

  WizardState saved_wizard_;
  HWND parent_ = nullptr;
  std::vector<HWND> parents_;
};

// Results are masked with these bits and then compared for equality, so a case with 0 also proves
// that bold, italic, underline, strike-out and link are absent. CFE_AUTOCOLOR is left out because
// the colour check handles it.
const DWORD kEffectBits = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_LINK;
// A COLORREF has a zero top byte and is never negative as a long, so these two values cannot be
// mistaken for a colour.
const long kAutoColour = -1, kAnyColour = -2;

struct CharCase {
  const char* name;
  const char* class_name;
  const char* text;
  // Counted without the tags, so it differs from the index in text: the "g" of "A <red>warning" is
  // at 8 in the control but at 13 in the source.
  LONG position;  // in the control
  DWORD effects;  // of kEffectBits
  // A COLORREF is 0x00BBGGRR, with red in the low byte: red is 0x0000FF and blue is 0xFF0000.
  long colour;    // kAutoColour, kAnyColour or a COLORREF
  // A point is 20 twips, so <fontsize=12> gives 240.
  LONG height;    // twips; 0 = not checked
};

TEST_F(FormattedText, RichTextsTakeTheFormatsOfTheirTags) {
  const CharCase kCases[] = {
      {"bold and 12 points", "RichEdit20A", "<b><fontsize=12>Welcome</font></b>.", 0, CFE_BOLD, kAutoColour, 240},
      {"bold to the end of the range", "RichEdit20A", "<b><fontsize=12>Welcome</font></b>.", 6, CFE_BOLD, kAnyColour, 240},
      {"nothing after the range", "RichEdit20A", "<b><fontsize=12>Welcome</font></b>.", 7, 0, kAutoColour, 0},
      {"tags ignore case", "RichEdit20A", "<B>bold</B>", 3, CFE_BOLD, kAutoColour, 0},
      {"italic", "RichEdit20A", "<i>i</i><u>u</u><s>s</s>", 0, CFE_ITALIC, kAutoColour, 0},
      {"underline", "RichEdit20A", "<i>i</i><u>u</u><s>s</s>", 1, CFE_UNDERLINE, kAutoColour, 0},
      {"strike-out", "RichEdit20A", "<i>i</i><u>u</u><s>s</s>", 2, CFE_STRIKEOUT, kAutoColour, 0},
      {"nested ranges add up", "RichEdit20A", "<b>a<i>b</i>c</b>", 1, CFE_BOLD | CFE_ITALIC, kAutoColour, 0},
      {"unclosed red up to the end", "RichEdit20A", "A <red>warning", 8, 0, 0x0000FF, 0},
      {"before the unclosed red", "RichEdit20A", "A <red>warning", 0, 0, kAutoColour, 0},
      {"black", "RichEdit20A", "<black>k</black><white>w</white><green>g</green><blue>b</blue>", 0, 0, 0x000000, 0},
      {"white", "RichEdit20A", "<black>k</black><white>w</white><green>g</green><blue>b</blue>", 1, 0, 0xFFFFFF, 0},
      {"green", "RichEdit20A", "<black>k</black><white>w</white><green>g</green><blue>b</blue>", 2, 0, 0x00FF00, 0},
      {"blue", "RichEdit20A", "<black>k</black><white>w</white><green>g</green><blue>b</blue>", 3, 0, 0xFF0000, 0},
      {"link", "RichEdit20A", "<link=x.txt>Read me</link> now", 6, CFE_LINK, kAnyColour, 0},
      {"after the link", "RichEdit20A", "<link=x.txt>Read me</link> now", 8, 0, kAnyColour, 0},
      {"stray tags are text", "RichEdit20A", "x </b> <b>y</b>", 7, CFE_BOLD, kAutoColour, 0},
      // A version 2 rich text keeps "\r\n" as one character: the ranges after it move back.
      {"line before the break", "RichEdit20A", "Line 1\r\n<b>Line 2</b>", 5, 0, kAutoColour, 0},
      {"line after the break", "RichEdit20A", "Line 1\r\n<b>Line 2</b>", 7, CFE_BOLD, kAutoColour, 0},
      {"end of the line after the break", "RichEdit20A", "Line 1\r\n<b>Line 2</b>", 12, CFE_BOLD, kAutoColour, 0},
      {"version 1 bold", "RICHEDIT", "<b><fontsize=12>Welcome</font></b>.", 0, CFE_BOLD, kAutoColour, 240},
      {"version 1 colour", "RICHEDIT", "A <red>warning", 8, 0, 0x0000FF, 0},
      {"version 1 after a break", "RICHEDIT", "Line 1\r\n<b>Line 2</b>", 8, CFE_BOLD, kAutoColour, 0},
      {"version 1 before a break", "RICHEDIT", "Line 1\r\n<b>Line 2</b>", 5, 0, kAutoColour, 0},
  };
  // A new control per case keeps the formats of one case from leaking into the next.
  for (const CharCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND rich = control(c.class_name);
    ASSERT_NE(rich, nullptr);
    set_formatted_text(rich, c.text);
    CHARFORMATA format = format_at(rich, c.position);
    EXPECT_EQ(format.dwEffects & kEffectBits, c.effects);
    // The default colour is reported by the CFE_AUTOCOLOR flag, and crTextColor means nothing
    // while it is set. An explicit black therefore differs from the default even where both look
    // the same.
    if (c.colour == kAutoColour) {
      EXPECT_TRUE(format.dwEffects & CFE_AUTOCOLOR);
    } else if (c.colour != kAnyColour) {
      EXPECT_FALSE(format.dwEffects & CFE_AUTOCOLOR);
      EXPECT_EQ((long)format.crTextColor, c.colour);
    }
    if (c.height) EXPECT_EQ(format.yHeight, c.height);
    DestroyWindow(rich);
  }
}

TEST_F(FormattedText, ControlsShowThePlainText) {
  struct TextCase {
    const char* class_name;
    LONG style;
    const char* text;
    const char* shown;
  };
  // Known tags vanish in rich and plain controls alike, while a lone "<" and a closing tag without
  // an opening one are kept as text.
  const TextCase kCases[] = {
      {"RichEdit20A", kLabelStyle, "<b><fontsize=12>Welcome</font></b>.", "Welcome."},
      {"RICHEDIT", kLabelStyle, "a < b and x </b> y", "a < b and x </b> y"},
      {"STATIC", WS_CHILD | WS_VISIBLE, "<b>Title</b> <link=x.txt>here</link>", "Title here"},
      {"BUTTON", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, "I <u>agree</u>", "I agree"},
      {"EDIT", WS_CHILD | WS_VISIBLE | ES_READONLY, "<red>C:\\Tool</red>", "C:\\Tool"},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.class_name);
    HWND window = control(c.class_name, c.style);
    set_formatted_text(window, c.text);
    EXPECT_EQ(window_text(window), c.shown);
    // The comparisons respect case, so the two rich-text spellings are excluded separately. The
    // STATIC case contains a link, which makes the registry check meaningful: its words are shown
    // but nothing is registered.
    if (strncmp(c.class_name, "Rich", 4) != 0 && strcmp(c.class_name, "RICHEDIT") != 0) {
      EXPECT_TRUE(IsWindowEnabled(window)) << "plain controls are never disabled";
      EXPECT_EQ(g_link_registry.count, 0) << "plain controls register no links";
    }
  }
  set_formatted_text(nullptr, "<b>nothing</b>");  // an absent control is passed over
  HWND rich = control();
  set_formatted_text(rich, nullptr);
  EXPECT_EQ(window_text(rich), "");
}

TEST_F(FormattedText, LinksAreRegisteredAtTheirPositionsInTheControl) {
  HWND rich = control();
  set_formatted_text(rich, "Line 1\r\nSee <link=#InstallDir#readme.txt>Read me</link> or <link=>this</link>.");
  // "See " starts at 7 in the control (the line break is one character there).
  EXPECT_STREQ(find_link_target(rich, 11), "#InstallDir#readme.txt");
  // A target is found by the exact start of its range, not by a position inside it.
  EXPECT_EQ(find_link_target(rich, 12), nullptr);
  // The registry's count is the number of controls with a list; the count inside a list is the
  // number of that control's links.
  ASSERT_EQ(g_link_registry.count, 1);
  EXPECT_EQ(g_link_registry.lists[0].count, 1) << "the empty target registers nothing";
  EXPECT_TRUE(format_at(rich, 22).dwEffects & CFE_LINK) << "the empty target is still a link";

  // A text without links keeps the earlier list; a text with links replaces it.
  set_formatted_text(rich, "no links");
  EXPECT_STREQ(find_link_target(rich, 11), "#InstallDir#readme.txt");
  // The new list takes the place of the old one for the same control, so position 11 is forgotten
  // and the number of registered controls stays at 1.
  set_formatted_text(rich, "<link=b.htm>B</link>");
  EXPECT_EQ(find_link_target(rich, 11), nullptr);
  EXPECT_STREQ(find_link_target(rich, 0), "b.htm");
  EXPECT_EQ(g_link_registry.count, 1);
}

// Fifteen lines cannot fit into the 60 pixels of a test control, so its vertical scroll bar shows.
const char kLongText[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15";
// One line of 179 characters: it exceeds the 600 pixels of the control as soon as the letters
// average about 3.4 pixels.
const char kWideText[] =
    "A line much wider than the control: a line much wider than the control: a line much wider "
    "than the control: a line much wider than the control: a line much wider than the control.";

// A disabled window gets no mouse input, so a text has to stay enabled when it has a link to
// click, can scroll or can be edited. The last part checks that the state is worked out anew for
// every text: the same control goes from disabled to enabled once its text has a link.
TEST_F(FormattedText, ReadOnlyTextsWithoutLinksAndScrollingAreDisabled) {
  struct EnableCase {
    const char* name;
    LONG style;
    const char* text;
    bool enabled;
  };
  const EnableCase kCases[] = {
      {"read-only label", kLabelStyle, "<b>text</b>", false},
      {"read-only label with a link", kLabelStyle, "<link=a.txt>text</link>", true},
      // A scroll bar counts when it shows: a control hides it while its text fits.
      {"vertical scroll bar", kLabelStyle | WS_VSCROLL, kLongText, true},
      {"horizontal scroll bar", kLabelStyle | WS_HSCROLL, kWideText, true},
      {"automatic vertical scrolling", kLabelStyle | ES_AUTOVSCROLL, "text", true},
      {"automatic horizontal scrolling", kLabelStyle | ES_AUTOHSCROLL, "text", true},
      {"editable", WS_CHILD | WS_VISIBLE | ES_MULTILINE, "text", true},
  };
  for (const EnableCase& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND rich = control("RichEdit20A", c.style);
    set_formatted_text(rich, c.text);
    // IsWindowEnabled returns a BOOL that may be any non-zero value, so it is turned into a bool
    // before the comparison.
    EXPECT_EQ(IsWindowEnabled(rich) != 0, c.enabled);
    DestroyWindow(rich);
  }
  // A disabled label that gets a link becomes clickable again.
  HWND rich = control();
  set_formatted_text(rich, "plain");
  ASSERT_FALSE(IsWindowEnabled(rich));
  set_formatted_text(rich, "<link=a.txt>now a link</link>");
  EXPECT_TRUE(IsWindowEnabled(rich));
}

TEST_F(FormattedText, FormattingRaisesNoSelectionNoticesAndLeavesNoSelection) {
  // Setting the window text may raise one; the formatting of the runs adds none.
  HWND rich = control();
  set_formatted_text(rich, "a b c d");
  // The baseline comes from a text without tags that shows the same "a b c d" as the tagged one.
  // Any extra notice in the second run must then come from formatting the four runs.
  int for_the_text = g_selection_notifications;
  g_selection_notifications = 0;
  set_formatted_text(rich, "<b>a</b> <i>b</i> <red>c</red> <link=x.txt>d</link>");
  EXPECT_EQ(g_selection_notifications, for_the_text);
  // The event mask must read exactly as control() set it; a mask left changed would silence later
  // clicks or selection notices.
  EXPECT_EQ(SendMessageA(rich, EM_GETEVENTMASK, 0, 0), ENM_LINK | ENM_SELCHANGE);
  CHARRANGE range;
  SendMessageA(rich, EM_EXGETSEL, 0, (LPARAM)&range);
  // Equal ends mean a bare caret, with no characters selected.
  EXPECT_EQ(range.cpMin, range.cpMax);
}

// A setup header whose page type 1 has a layout with the given text colours.
std::vector<uint8_t> header_with_layout(uint32_t page_text, uint32_t band_text) {
  // The buffer is the fixed header followed directly by one page layout, zero-filled. A zero in
  // the table of layouts leaves that page type without one, which the case with page type 2 relies
  // on.
  std::vector<uint8_t> header(fmt::kHeaderFixedSize + fmt::kPageLayoutSize, 0);
  uint8_t* layout = header.data() + fmt::kHeaderFixedSize;
  // The table holds one 32-bit offset per page type, so the entry of type 1 is 4 bytes in. It
  // points just behind the fixed header, where the layout starts.
  fmt::set_u32(header.data() + fmt::HDR_PAGE_LAYOUTS + 4 * 1, fmt::kHeaderFixedSize);
  fmt::set_u32(layout + fmt::PL_PAGE_COLOR, fmt::kNoColor);
  fmt::set_u32(layout + fmt::PL_TEXT_COLOR, page_text);
  // The remaining colours are set to "none", because the zero fill would otherwise mean black.
  fmt::set_u32(layout + fmt::PL_EDIT_COLOR, fmt::kNoColor);
  fmt::set_u32(layout + fmt::PL_BAND_COLOR, fmt::kNoColor);
  fmt::set_u32(layout + fmt::PL_BAND_TEXT_COLOR, band_text);
  return header;
}

TEST_F(FormattedText, PageAndBandTextsTakeTheColoursOfTheLayout) {
  std::vector<uint8_t> header = header_with_layout(0x445566, 0x112233);
  ASSERT_EQ(load_setup_header(header.data(), (uint32_t)header.size()), 0);
  // The archive state borrows this memory and does not own it, so the vector must stay alive and
  // unresized while the texts are set.
  g_archive.header = header.data();
  g_archive.header_length = (uint32_t)header.size();
  g_wizard.header_band = make_parent();
  g_wizard.page = make_parent();
  g_wizard.page_type = 1;

  struct ColourCase {
    const char* name;
    HWND parent;
    int page_type;
    const char* text;
    LONG position;
    long colour;
  };
  const ColourCase kCases[] = {
      {"band text", g_wizard.header_band, 1, "Title", 0, 0x112233},
      {"page text", g_wizard.page, 1, "Text", 3, 0x445566},
      {"colour tag over the page colour", g_wizard.page, 1, "<red>x</red>y", 0, 0x0000FF},
      {"page colour beside the tag", g_wizard.page, 1, "<red>x</red>y", 1, 0x445566},
      {"other parents have none", parent_, 1, "Text", 0, kAutoColour},
      {"page type without layout", g_wizard.page, 2, "Text", 0, kAutoColour},
  };
  for (const ColourCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The page type must be in place before the text is set, since that call chooses the colours.
    // The parent decides between band and page: the same page type gives 0x112233 on one and
    // 0x445566 on the other.
    g_wizard.page_type = c.page_type;
    HWND rich = control("RichEdit20A", kLabelStyle, c.parent);
    set_formatted_text(rich, c.text);
    CHARFORMATA format = format_at(rich, c.position);
    if (c.colour == kAutoColour) {
      EXPECT_TRUE(format.dwEffects & CFE_AUTOCOLOR);
    } else {
      EXPECT_FALSE(format.dwEffects & CFE_AUTOCOLOR);
      EXPECT_EQ((long)format.crTextColor, c.colour);
    }
    DestroyWindow(rich);
  }

  // A layout colour of -1 leaves the control's colour alone.
  std::vector<uint8_t> none = header_with_layout(fmt::kNoColor, fmt::kNoColor);
  ASSERT_EQ(load_setup_header(none.data(), (uint32_t)none.size()), 0);
  // The second header has the same size as the first, so header_length still holds. The page type
  // goes back to 1 because the last case left it at 2, which has no layout and would make the
  // check pass for the wrong reason.
  g_archive.header = none.data();
  g_wizard.page_type = 1;
  HWND rich = control("RichEdit20A", kLabelStyle, g_wizard.page);
  set_formatted_text(rich, "Text");
  EXPECT_TRUE(format_at(rich, 0).dwEffects & CFE_AUTOCOLOR);
}

// ---- What the formats look like when drawn ----

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  // The caller must keep x and y inside the picture; nothing is checked here.
  uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Draws the control into a white bitmap with WM_PRINT (the screen is not involved, so other
// windows cannot cover it).
Picture draw(HWND rich, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row y starts at y * width. At 32 bits a pixel
  // the rows need no padding, which lets the pixels be copied in one piece.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, width, height};
  // The new bitmap is not white by itself, and a dark background would be counted as ink.
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  SendMessageA(rich, WM_PRINT, (WPARAM)dc, PRF_CLIENT);
  // GDI may queue drawing calls. Reading the bits before this flush could miss part of the text.
  GdiFlush();
  const uint32_t* p = static_cast<const uint32_t*>(bits);
  picture.pixels.assign(p, p + (size_t)width * height);
  // GDI does not keep the top byte of a 32-bit pixel in a defined state; clearing it makes colours
  // comparable.
  for (uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFF;
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first. The pixels were copied above, because deleting the bitmap frees their memory.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return picture;
}

// The weights 3, 6 and 1 add up to 10, so the range is 0 for black to 2550 for white; pure red
// gives 255 * 3 = 765.
int luminance(uint32_t pixel) { return ((pixel >> 16) & 0xFF) * 3 + ((pixel >> 8) & 0xFF) * 6 + (pixel & 0xFF); }

// Ink: how much darker than white the pixels of the box are, summed.
long ink(const Picture& p, int x0, int x1) {
  // White adds nothing and black adds 2550 a pixel, so smoothed grey edges count in proportion.
  // The box covers the full height, and x1 may exceed the width.
  long sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = x0; x < x1 && x < p.width; ++x) sum += 2550 - luminance(p.at(x, y));
  return sum;
}
// Rows that carry ink.
int inked_rows(const Picture& p) {
  // The limit of 1800 is about 70 % of white, which leaves out faint smoothing at the edges of
  // letters. A row counts once, however many dark pixels it has.
  int rows = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (luminance(p.at(x, y)) < 1800) {
        ++rows;
        break;
      }
  return rows;
}
// Pixels whose red is strong and green and blue weak.
int red_pixels(const Picture& p) {
  // Black and grey pixels have equal channels and can never pass, whatever their brightness.
  int n = 0;
  for (uint32_t pixel : p.pixels)
    if (((pixel >> 16) & 0xFF) > 160 && ((pixel >> 8) & 0xFF) < 100 && (pixel & 0xFF) < 100) ++n;
  return n;
}

TEST_F(FormattedText, FormatsShowWhenDrawn) {
  // Controls that were never given a font: the default format of a rich text is then the bold
  // System font, on which a bold range would look like the rest.
  HWND plain = control();
  set_formatted_text(plain, "Welcome to the setup");
  HWND bold = control();
  set_formatted_text(bold, "<b>Welcome to the setup</b>");
  // Both texts are the same and are measured in the same box, so the weight of the letters makes
  // the difference. The bold one needs more than 15 % extra ink: with 10000 for the plain text,
  // more than 11500.
  long plain_ink = ink(draw(plain, 400, 40), 0, 400), bold_ink = ink(draw(bold, 400, 40), 0, 400);
  ASSERT_GT(plain_ink, 0) << "nothing was drawn";
  EXPECT_GT(bold_ink, plain_ink * 115 / 100) << "bold does not look bold";

  // The same with the wizard's font given before the text.
  LOGFONTA font_spec = {};
  // A negative height asks for letters of 11 pixels without the internal leading. The font must
  // outlive the drawing below, so it is deleted at the end of the test.
  font_spec.lfHeight = -11;
  strcpy(font_spec.lfFaceName, "Tahoma");
  HFONT font = CreateFontIndirectA(&font_spec);
  SendMessageA(plain, WM_SETFONT, (WPARAM)font, FALSE);
  SendMessageA(bold, WM_SETFONT, (WPARAM)font, FALSE);
  set_formatted_text(plain, "Welcome to the setup");
  set_formatted_text(bold, "<b>Welcome to the setup</b>");
  plain_ink = ink(draw(plain, 400, 40), 0, 400);
  bold_ink = ink(draw(bold, 400, 40), 0, 400);
  EXPECT_GT(bold_ink, plain_ink * 115 / 100) << "bold does not look bold with the wizard font";

  set_formatted_text(plain, "Big");
  set_formatted_text(bold, "<fontsize=24>Big</font>");
  // The pictures are 60 rows high here, as 24 points are 32 pixels at 96 dpi and need more room
  // than the smaller texts.
  EXPECT_GT(inked_rows(draw(bold, 400, 60)), inked_rows(draw(plain, 400, 60)) * 3 / 2) << "the size does not show";

  set_formatted_text(plain, "warning");
  set_formatted_text(bold, "<red>warning</red>");
  EXPECT_EQ(red_pixels(draw(plain, 400, 40)), 0);
  EXPECT_GT(red_pixels(draw(bold, 400, 40)), 10) << "red does not show";
  DeleteObject(font);
}

// ---- Link registry ----

HWND fake_control(int n) { return (HWND)(uintptr_t)(0x10000 + 4 * n); }

TEST(LinkRegistry, RegistersReplacesAndClears) {
  clear_link_lists();
  const char source[] = "first.txt second.htm";
  // The targets are slices of one string and have no terminator of their own: "first.txt" is 9
  // characters from 0, "second.htm" 10 characters from 10. The registry has to honour the length,
  // or the first target would come back with the second attached. The controls are made-up
  // handles, which serve purely as keys.
  TextLink links[2] = {{3, source, 9}, {10, source + 10, 10}};
  EXPECT_EQ(register_link_list(fake_control(1), links, 2), 0);
  EXPECT_STREQ(find_link_target(fake_control(1), 3), "first.txt");
  EXPECT_STREQ(find_link_target(fake_control(1), 10), "second.htm");
  EXPECT_EQ(find_link_target(fake_control(1), 4), nullptr);
  EXPECT_EQ(find_link_target(fake_control(2), 3), nullptr);

  EXPECT_EQ(register_link_list(fake_control(1), links + 1, 1), 0);
  EXPECT_EQ(find_link_target(fake_control(1), 3), nullptr) << "the old list was replaced";
  EXPECT_STREQ(find_link_target(fake_control(1), 10), "second.htm");

  // A null control and an empty list are both refused with 1, and neither touches what is
  // registered.
  EXPECT_EQ(register_link_list(nullptr, links, 1), 1);
  EXPECT_EQ(register_link_list(fake_control(3), links, 0), 1);
  EXPECT_EQ(g_link_registry.count, 1);

  clear_link_lists();
  EXPECT_EQ(g_link_registry.count, 0);
  EXPECT_EQ(find_link_target(fake_control(1), 10), nullptr);
}

TEST(LinkRegistry, HoldsFiftyControls) {
  clear_link_lists();
  const char target[] = "t.txt";
  TextLink link = {0, target, 5};
  // Fills every place. The made-up handles start at 0x10000, so even number 0 is not the null
  // handle that would be refused.
  for (int i = 0; i < kMaxLinkControls; ++i) ASSERT_EQ(register_link_list(fake_control(i), &link, 1), 0) << i;
  EXPECT_EQ(register_link_list(fake_control(kMaxLinkControls), &link, 1), 2) << "the 51st control is refused";
  EXPECT_EQ(find_link_target(fake_control(kMaxLinkControls), 0), nullptr);
  TextLink other = {7, target, 1};
  // Replacing needs no free place, so it works in a full registry where a new control gets 2. The
  // length 1 cuts "t.txt" to "t", which shows that the new entry was stored.
  EXPECT_EQ(register_link_list(fake_control(20), &other, 1), 0) << "a registered control can still be replaced";
  EXPECT_STREQ(find_link_target(fake_control(20), 7), "t");
  EXPECT_STREQ(find_link_target(fake_control(49), 0), "t.txt");
  clear_link_lists();
}

TEST(LinkRegistry, DocumentTypeOfATarget) {
  // The type is the last four characters if they begin with a full stop, otherwise ".htm".
  // "page.php" gives ".php", while "help" and the too short "txt" fall back.
  const struct {
    const char* target;
    const char* type;
  } kCases[] = {
      {"C:\\Tool\\readme.txt", ".txt"},
      {"http://example.com/help", ".htm"},
      {"http://example.com/page.php", ".php"},
      {"a.doc", ".doc"},
      {".txt", ".txt"},
      {"txt", ".htm"},
      {"file.html", ".htm"},  // ".html": its last four characters do not begin with "."
      {"", ".htm"},
  };
  for (const auto& c : kCases) EXPECT_STREQ(link_document_type(c.target), c.type) << c.target;
}

// ---- Notification handler and documents ----

class LinkClicks : public FormattedText {
 protected:
  // The base set-up comes first because it resets the run state and makes the parent. An output
  // file left from an earlier run is deleted, as wait_for_file would take it for the result.
  void SetUp() override {
    FormattedText::SetUp();
    out_ = temp_path("richtext_open.txt");
    DeleteFileA(out_.c_str());
    // Opening a ".qzl" document writes its path into out_.
    types_.add(".qzl", "QvTestLinkFile", system_program("cmd.exe") + " /c echo>" + out_ + " \"%1\"");
  }
  void TearDown() override {
    DeleteFileA(out_.c_str());
    FormattedText::TearDown();
  }
  // What the handler does for a notice of code with mouse message from rich for range.
  INT_PTR notify(HWND from, UINT code, UINT mouse, LONG start, LONG end) {
    // The handler is called directly with a notice built by hand, which allows ranges and mouse
    // messages that a real control might not send. The end of the range is exclusive.
    ENLINK link = {};
    link.nmhdr.hwndFrom = from;
    link.nmhdr.idFrom = 1001;
    link.nmhdr.code = code;
    link.msg = mouse;
    link.chrg.cpMin = start;
    link.chrg.cpMax = end;
    return rich_text_notification(parent_, WM_NOTIFY, 1001, (LPARAM)&link);
  }

  std::string out_;
  // A member, so the registry keys last until the fixture is destroyed, after TearDown.
  FileTypes types_;
};

TEST_F(LinkClicks, ClickOpensTheExpandedTarget) {
  strcpy(g_run.context.install_folder, "C:\\QvNowhere");
  HWND rich = control();
  set_formatted_text(rich, "Open <link=#InstallDir#\\readme.qzl>Read me</link>");
  // "Open " takes 0 to 4, so "Read me" is 5 to 12. The handler returns 0 whether or not it opened
  // something, so the file is the actual evidence.
  EXPECT_EQ(notify(rich, EN_LINK, WM_LBUTTONUP, 5, 12), 0);
  EXPECT_EQ(wait_for_file(out_, 5000), "C:\\QvNowhere\\readme.qzl");
}

TEST_F(LinkClicks, RangeWithoutTargetOpensItsOwnText) {
  // An empty target (or a detected address) is opened by the range's own text.
  HWND rich = control();
  const std::string target = "C:\\QvNowhere\\own.qzl";
  set_formatted_text(rich, ("Open <link=>" + target + "</link>").c_str());
  // No target is registered at 5, so the handler has to read the characters of the range from the
  // control. The range must cover the whole path, hence its length.
  EXPECT_EQ(notify(rich, EN_LINK, WM_LBUTTONUP, 5, 5 + (LONG)target.size()), 0);
  EXPECT_EQ(wait_for_file(out_, 5000), "C:\\QvNowhere\\own.qzl");
}

TEST_F(LinkClicks, OtherNoticesOpenNothing) {
  strcpy(g_run.context.install_folder, "C:\\QvNowhere");
  HWND rich = control();
  HWND edit = control("EDIT", WS_CHILD | WS_VISIBLE);
  set_formatted_text(rich, "<link=#InstallDir#\\readme.qzl>Read me</link>");
  EXPECT_EQ(notify(rich, EN_LINK, WM_LBUTTONDOWN, 0, 7), 0);
  EXPECT_EQ(notify(rich, EN_LINK, WM_MOUSEMOVE, 0, 7), 0);
  EXPECT_EQ(notify(edit, EN_LINK, WM_LBUTTONUP, 0, 7), 0) << "not from a rich text";
  EXPECT_EQ(rich_text_notification(parent_, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(notify(rich, EN_LINK, WM_LBUTTONUP, 3, 3), 0) << "an empty range has no text";
  // A single wait covers all the notices above. It has to run its full 1.5 seconds, because a
  // program started by mistake would need a moment to write the file.
  EXPECT_EQ(wait_for_file(out_, 1500), "");
}

TEST_F(LinkClicks, SelectionNoticeRemovesTheSelection) {
  HWND rich = control();
  set_formatted_text(rich, "Some text to select");
  CHARRANGE range = {0, 4};
  SendMessageA(rich, EM_EXSETSEL, 0, (LPARAM)&range);
  EXPECT_EQ(notify(rich, EN_SELCHANGE, 0, 0, 4), 0);
  SendMessageA(rich, EM_EXGETSEL, 0, (LPARAM)&range);
  EXPECT_EQ(range.cpMin, range.cpMax);

  // A plain edit control keeps its four selected characters although the notice has the same code,
  // so the handler must look at the sender's class.
  HWND edit = control("EDIT", WS_CHILD | WS_VISIBLE);
  SetWindowTextA(edit, "Some text");
  SendMessageA(edit, EM_SETSEL, 0, 4);
  notify(edit, EN_SELCHANGE, 0, 0, 4);
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  EXPECT_EQ(end - start, 4u) << "notices of other controls are left alone";
}

TEST_F(LinkClicks, RealClickOnALinkOpensIt) {
  strcpy(g_run.context.install_folder, "C:\\QvNowhere");
  // The window is shown without being activated, so the mouse messages reach a visible control but
  // the user's focus stays where it is.
  ShowWindow(parent_, SW_SHOWNOACTIVATE);
  HWND rich = control();
  set_formatted_text(rich, "<link=#InstallDir#\\clicked.qzl>Click here to open the document</link>");
  UpdateWindow(parent_);
  POINTL point = {};
  // This form of the message writes the position of character 3 into the point. The click is moved
  // 2 pixels right and 4 down from there, away from the corner and into the link.
  SendMessageA(rich, EM_POSFROMCHAR, (WPARAM)&point, 3);
  LPARAM where = MAKELPARAM(point.x + 2, point.y + 4);
  // The button goes down and up at the same place. The control itself turns this into EN_LINK
  // notices to its parent, so the path through parent_proc is tested as well.
  SendMessageA(rich, WM_LBUTTONDOWN, MK_LBUTTON, where);
  SendMessageA(rich, WM_LBUTTONUP, 0, where);
  EXPECT_EQ(wait_for_file(out_, 5000), "C:\\QvNowhere\\clicked.qzl");
}

class OpenDocument : public testing::Test {
 protected:
  void SetUp() override {
    out_ = temp_path("richtext_doc.txt");
    DeleteFileA(out_.c_str());
  }
  void TearDown() override { DeleteFileA(out_.c_str()); }
  std::string out_;
};

TEST_F(OpenDocument, FallsBackToTheOpenCommandOfTheFileType) {
  const std::string cmd = system_program("cmd.exe");
  const std::string missing = "C:\\QvNowhere\\doc.qzd";  // the shell cannot open it
  struct Fallback {
    const char* name;
    std::string template_text;
    DWORD type;
    std::string written;
  };
  // The command is cut after the placeholder, so "dropped" never reaches the file, and the quotes
  // around it go too. Without a placeholder the path is added after a space: "first" becomes
  // "first C:\QvNowhere\doc.qzd". A REG_EXPAND_SZ command has its variables replaced before it is
  // run.
  const Fallback kCases[] = {
      {"quoted placeholder", cmd + " /c echo>" + out_ + " \"%1\" dropped", REG_SZ, missing},
      {"bare placeholder", cmd + " /c echo>" + out_ + " %1 dropped", REG_SZ, missing},
      {"no placeholder", cmd + " /c echo>" + out_ + " first", REG_SZ, "first " + missing},
      {"expandable template", "%SystemRoot%\\system32\\cmd.exe /c echo>" + out_ + " %1", REG_EXPAND_SZ, missing},
  };
  for (const Fallback& c : kCases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(out_.c_str());
    // Declared inside the loop so that the keys of one case are gone before the next registers the
    // same extension with another command.
    FileTypes types;
    types.add(".qzd", "QvTestDocFile", c.template_text, c.type);
    // 1 means that the shell failed and the type's own command was started; 0 stands for the shell
    // and 2 for nothing opened.
    EXPECT_EQ(open_document(missing.c_str(), ".qzd"), 1);
    EXPECT_EQ(wait_for_file(out_, 5000), c.written);
  }
}

TEST_F(OpenDocument, WithoutAFileTypeNothingOpens) {
  const std::string missing = "C:\\QvNowhere\\doc.qzn";
  EXPECT_EQ(open_document(missing.c_str(), ".qzn"), 2) << "no such extension";
  FileTypes types;
  types.set(".qzn", "QvTestNoCommand");
  types.set("QvTestNoCommand", "");
  EXPECT_EQ(open_document(missing.c_str(), ".qzn"), 2) << "a type without an open command";
  EXPECT_EQ(open_document("", ".qzn"), 2);
}

TEST_F(OpenDocument, TheShellOpensAnExistingDocumentFromItsFolder) {
  std::string folder = temp_path("qv richtext docs");
  CreateDirectoryA(folder.c_str(), nullptr);
  // The folder name contains spaces, so a path that is split at a space somewhere on the way would
  // fail here.
  std::string document = folder + "\\present.qze";
  write_bytes(document, {'x'});
  FileTypes types;
  // "cd" without an argument prints the current folder, and "rem" swallows the path that follows.
  // The file therefore shows the folder the program was started in.
  types.add(".qze", "QvTestShellFile", system_program("cmd.exe") + " /c cd>" + out_ + " & rem \"%1\"");
  EXPECT_EQ(open_document(document.c_str(), ".qze"), 0);
  std::string written = wait_for_file(out_, 5000);
  EXPECT_EQ(lstrcmpiA(written.c_str(), folder.c_str()), 0) << written << " is not " << folder;
  // The document goes first, since RemoveDirectoryA deletes empty folders only.
  DeleteFileA(document.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
