// The program's resources as linked into the program: the dialog templates (read from their
// bytes, in dialog units, as the templates are written), icon 800 and the manifest.
#include <windows.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A DLGTEMPLATEEX and its items, read from the resource bytes.
struct DialogItem {
  uint32_t style;
  int x, y, cx, cy;
  uint32_t id;
  std::string class_name;  // upper case; the predefined atoms 0x80 and 0x82 as BUTTON and STATIC
};
struct DialogTemplate {
  uint32_t style, ex_style;
  int x, y, cx, cy;
  int point_size;
  std::string font;
  std::vector<DialogItem> items;
};

// The read position p moves with each field, so the calls have to follow the exact order of the
// template. The start stays put as the base for alignment.
struct Reader {
  const uint8_t* p;
  const uint8_t* start;
  uint16_t u16() {
    uint16_t v;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t v;
    // Copied bytewise, so the read needs no aligned address and no cast of the pointer.
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  std::string wide_text() {
    std::string s;
    // Keeps the low byte of each UTF-16 unit, enough for the plain ASCII names compared here. The
    // closing zero is consumed too, which leaves p on the next field.
    for (uint16_t c; (c = u16()) != 0;) s += (char)c;
    return s;
  }
  // sz_Or_Ord: 0 none, 0xFFFF + ordinal, or a text. Ordinals come back as "#<n>".
  std::string text_or_ordinal() {
    // Looks ahead without moving p, because a unit other than 0xFFFF is already the first
    // character of the text. A lone 0 goes to wide_text and gives an empty string; 0xFFFF followed
    // by 0x0080 gives "#128".
    uint16_t first;
    std::memcpy(&first, p, 2);
    if (first == 0xFFFF) {
      p += 2;
      return "#" + std::to_string(u16());
    }
    return wide_text();
  }
  void align4() {
    while ((p - start) % 4) p++;
  }
};

bool load_dialog(int id, DialogTemplate* out) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), (LPCSTR)RT_DIALOG);
  if (!found) return false;
  Reader r{(const uint8_t*)LockResource(LoadResource(nullptr, found)), nullptr};
  r.start = r.p;
  // An extended template starts with version 1 and the signature 0xFFFF. The left test runs first,
  // so the two words are read in their order.
  if (r.u16() != 1 || r.u16() != 0xFFFF) return false;  // DLGTEMPLATEEX
  r.u32();                                               // help id
  out->ex_style = r.u32();
  out->style = r.u32();
  uint16_t count = r.u16();
  // Positions are signed 16-bit values: without the cast 0xFFF9 would become 65529 instead of -7.
  out->x = (int16_t)r.u16();
  out->y = (int16_t)r.u16();
  out->cx = (int16_t)r.u16();
  out->cy = (int16_t)r.u16();
  r.text_or_ordinal();  // menu
  r.text_or_ordinal();  // class
  r.wide_text();        // title
  // The font fields are present only with this style bit. Reading them without it would consume
  // the start of the first item.
  if (out->style & DS_SETFONT) {
    out->point_size = r.u16();
    r.u16();  // weight
    r.p += 2;  // italic, charset
    out->font = r.wide_text();
  }
  for (int i = 0; i < count; i++) {
    // Each item starts on a 4-byte boundary counted from the start of the template, so after a
    // text that ends at offset 50 the next item is at 52.
    r.align4();
    DialogItem item;
    r.u32();  // help id
    r.u32();  // ex style
    item.style = r.u32();
    item.x = (int16_t)r.u16();
    item.y = (int16_t)r.u16();
    item.cx = (int16_t)r.u16();
    item.cy = (int16_t)r.u16();
    item.id = r.u32();
    item.class_name = r.text_or_ordinal();
    // Class names ignore letter case in Windows, so one spelling is enough for the comparisons.
    // Ordinals such as "#128" pass through unchanged.
    for (char& c : item.class_name) c = (char)toupper((unsigned char)c);
    if (item.class_name == "#128") item.class_name = "BUTTON";
    if (item.class_name == "#130") item.class_name = "STATIC";
    r.text_or_ordinal();  // title
    r.p += r.u16();       // creation data
    out->items.push_back(item);
  }
  return true;
}

// Styles are compared as a whole, so an additional bit fails too. Template 132 has no WS_VISIBLE
// and stays hidden until it is shown, and none of the three holds a control of its own.
TEST(Resources, FrameAndPanelDialogTemplates) {
  struct Case {
    int id;
    uint32_t style;
  } cases[] = {
      {112, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT},
      {113, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT},
      {132, WS_CHILD | DS_CONTROL | DS_SETFONT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DialogTemplate d;
    ASSERT_TRUE(load_dialog(c.id, &d));
    EXPECT_EQ(d.style, c.style);
    EXPECT_EQ(d.ex_style, 0u);
    EXPECT_EQ(d.font, "Arial");
    EXPECT_EQ(d.point_size, 8);
    EXPECT_EQ(d.cx, 186);
    EXPECT_EQ(d.cy, 95);
    EXPECT_TRUE(d.items.empty());
  }
}

TEST(Resources, RestartPromptTemplate) {
  DialogTemplate d;
  ASSERT_TRUE(load_dialog(131, &d));
  EXPECT_EQ(d.style, (uint32_t)(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(d.cx, 293);
  EXPECT_EQ(d.cy, 71);
  EXPECT_EQ(d.font, "Arial");
  EXPECT_EQ(d.point_size, 8);
  // Must stop the test on failure, because the loop below indexes three items. It also fixes their
  // order, which is the tab order of the dialog.
  ASSERT_EQ(d.items.size(), 3u);
  const uint32_t child = WS_CHILD | WS_VISIBLE;
  struct Expected {
    uint32_t id, style;
    const char* class_name;
    int x, y, cx, cy;
  } expected[] = {
      {1, child | BS_DEFPUSHBUTTON | WS_TABSTOP, "BUTTON", 63, 50, 80, 14},
      {2, child | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", 180, 50, 50, 14},
      {1000, child | SS_LEFT, "STATIC", 7, 7, 279, 32},
  };
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(d.items[i].id, expected[i].id);
    EXPECT_EQ(d.items[i].style, expected[i].style);
    EXPECT_EQ(d.items[i].class_name, expected[i].class_name);
    EXPECT_EQ(d.items[i].x, expected[i].x);
    EXPECT_EQ(d.items[i].y, expected[i].y);
    EXPECT_EQ(d.items[i].cx, expected[i].cx);
    EXPECT_EQ(d.items[i].cy, expected[i].cy);
  }
}

TEST(Resources, IconHasLargeAndSmallImages) {
  HRSRC group = FindResourceA(nullptr, MAKEINTRESOURCEA(800), (LPCSTR)RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  // The icon group is a directory: a 6-byte head with the count at offset 4, then 14 bytes for
  // each image. The width is the first byte of an entry, so the second one is at 20, and a width
  // of 0 stands for 256.
  const uint8_t* dir = (const uint8_t*)LockResource(LoadResource(nullptr, group));
  uint16_t count;
  std::memcpy(&count, dir + 4, 2);
  std::vector<int> sizes;
  for (int i = 0; i < count; i++) sizes.push_back(dir[6 + 14 * i] ? dir[6 + 14 * i] : 256);
  EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
  // The directory only lists the images; loading shows that they exist. LoadImageA may scale
  // another size, so the list above is what proves that both sizes are there.
  EXPECT_NE(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(800), IMAGE_ICON, 32, 32, 0), nullptr);
  EXPECT_NE(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(800), IMAGE_ICON, 16, 16, 0), nullptr);
}

TEST(Resources, ManifestAsksForAdministratorAndCommonControls6) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), (LPCSTR)RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  // The resource has no closing zero, so the length has to come from SizeofResource.
  std::string text((const char*)LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found));
  EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
