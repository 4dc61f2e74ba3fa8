// Page layouts and control records as the writer builds them, and the default wizard look: every
// control inside its page, none overlapping another, and the controls each page needs.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "archive_writer.h"
#include "format/archive_format.h"
#include "layouts.h"

namespace {

// Reads little-endian bytes at any alignment. The top byte is made unsigned before the shift,
// since a value of 0x80 or more would not fit a signed int.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// A control record read back into plain fields. The rectangle is held as four edges, not as a
// position and a size.
struct Control {
  uint16_t code, id;
  uint32_t style, ex_style, flags;
  int32_t left, top, right, bottom;
};
// The values must stand in the order of the struct's members, because the braces fill them by
// position. The edges are cast to signed, so a control placed left of or above its area shows up
// as negative.
Control read_control(const uint8_t* p) {
  return {u16(p + fmt::CR_CLASS),          u16(p + fmt::CR_ID),          u32(p + fmt::CR_STYLE),
          u32(p + fmt::CR_EX_STYLE),       u32(p + fmt::CR_FLAGS),       (int32_t)u32(p + fmt::CR_LEFT),
          (int32_t)u32(p + fmt::CR_TOP),   (int32_t)u32(p + fmt::CR_RIGHT), (int32_t)u32(p + fmt::CR_BOTTOM)};
}

TEST(PageLayoutRecord, FieldsAndRecordOffsets) {
  mks::PageLayout l;
  l.flags = fmt::PLF_BAND_LINE | fmt::PLF_SIDE_CENTER;
  l.page_color = 0x112233;
  l.side_width = 139;
  l.side_picture = 1;
  l.band_height = 60;
  l.band_picture = 2;
  // Two page controls and one band control, so that the two lists get different counts and
  // offsets. The fixed part takes 56 bytes and each control 32: the page list starts at 56 and the
  // band list at 120.
  l.page_controls = {mks::label_text(1000, {1, 2, 3, 4}), mks::edit_field(1004, {5, 6, 7, 8})};
  l.band_controls = {mks::label_text(1046, {8, 7, 263, 20})};
  mks::Bytes b = mks::build_page_layout(l);
  ASSERT_EQ(b.size(), fmt::kPageLayoutSize + 3 * fmt::kControlRecordSize);
  EXPECT_EQ(u32(&b[fmt::PL_FLAGS]), 0x120u);
  EXPECT_EQ(u32(&b[fmt::PL_PAGE_COLOR]), 0x112233u);
  // The text colour was not set above, so the record must carry the value for no colour.
  EXPECT_EQ(u32(&b[fmt::PL_TEXT_COLOR]), fmt::kNoColor);
  EXPECT_EQ(u32(&b[fmt::PL_SIDE_WIDTH]), 139u);
  EXPECT_EQ(u32(&b[fmt::PL_SIDE_PICTURE]), 1u);
  EXPECT_EQ(u32(&b[fmt::PL_BAND_HEIGHT]), 60u);
  EXPECT_EQ(u32(&b[fmt::PL_BAND_PICTURE]), 2u);
  EXPECT_EQ(u16(&b[fmt::PL_PAGE_CONTROL_COUNT]), 2);
  EXPECT_EQ(u16(&b[fmt::PL_BAND_CONTROL_COUNT]), 1);
  EXPECT_EQ(u32(&b[fmt::PL_PAGE_CONTROLS]), 56u);
  EXPECT_EQ(u32(&b[fmt::PL_BAND_CONTROLS]), 56u + 64u);
  // Skips the first page control to reach the edit field at 88.
  Control edit = read_control(&b[56 + 32]);
  EXPECT_EQ(edit.code, fmt::CC_EDIT);
  EXPECT_EQ(edit.id, 1004);
  EXPECT_EQ(edit.ex_style & mks::win::kExClientEdge, mks::win::kExClientEdge);
  EXPECT_EQ(edit.right, 7);
  EXPECT_EQ(read_control(&b[56 + 64]).id, 1046);

  mks::PageLayout empty;
  b = mks::build_page_layout(empty);
  EXPECT_EQ(b.size(), fmt::kPageLayoutSize);
  // An empty list has offset 0, not the place where it would have started.
  EXPECT_EQ(u32(&b[fmt::PL_PAGE_CONTROLS]), 0u);

  // The count field has 16 bits. Cut down to it, 70000 would read as 4464, so the builder must
  // throw instead.
  empty.page_controls.resize(70000);
  EXPECT_THROW(mks::build_page_layout(empty), std::length_error);
}

TEST(ControlRecords, KindsCarryTheStylesTheWizardExpects) {
  // The record is a temporary that lives until the end of this statement; read_control copies the
  // values out before it goes.
  Control label = read_control(mks::label_text(1000, {0, 0, 1, 1}).bytes.data());
  EXPECT_EQ(label.code, fmt::CC_RICH_TEXT);
  EXPECT_EQ(label.flags, 0u);
  EXPECT_EQ(label.style & mks::win::kEditReadOnly, mks::win::kEditReadOnly);
  EXPECT_EQ(label.style & mks::win::kTabStop, 0u) << "labels are not tab stops";
  Control text = read_control(mks::scrolling_text(1001, {0, 0, 1, 1}).bytes.data());
  EXPECT_EQ(text.flags, fmt::CRF_EDIT_LIKE);
  EXPECT_EQ(text.style & mks::win::kVScroll, mks::win::kVScroll);
  Control next = read_control(mks::push_button(1, {0, 0, 1, 1}, true).bytes.data());
  // The low four bits of a button's style hold its kind, so they are compared as one number and
  // not tested as separate bits.
  EXPECT_EQ(next.style & 0xF, mks::win::kDefPushButton);
  Control radio = read_control(mks::radio_button(1002, {0, 0, 1, 1}, true).bytes.data());
  EXPECT_EQ(radio.code, fmt::CC_RADIO_BUTTON);
  EXPECT_EQ(radio.style & (mks::win::kGroup | mks::win::kTabStop), mks::win::kGroup | mks::win::kTabStop);
  EXPECT_EQ(read_control(mks::progress_bar(1009, {0, 0, 1, 1}).bytes.data()).code, fmt::CC_PROGRESS);
  EXPECT_EQ(read_control(mks::check_box(1015, {0, 0, 1, 1}).bytes.data()).code, fmt::CC_CHECK_BOX);
}

// Edges that only touch do not overlap. Back and Next share an edge in the bar and still count as
// apart.
bool overlap(const Control& a, const Control& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(DefaultLayouts, EveryPageHasItsControlsInsideAndApart) {
  mks::SetupHeader h;
  mks::apply_default_layouts(h, 16);
  EXPECT_EQ(h.frame_width, 580);
  EXPECT_EQ(h.frame_height, 362);
  ASSERT_EQ(h.bar_controls.size(), 3u);
  // Back and Next side by side, Exit apart from them.
  Control back = read_control(h.bar_controls[0].bytes.data()), next = read_control(h.bar_controls[1].bytes.data()),
          exit = read_control(h.bar_controls[2].bytes.data());
  EXPECT_EQ(back.id, 1045);
  EXPECT_EQ(back.right, next.left);
  EXPECT_GE(exit.left - next.right, 8);
  EXPECT_LE(exit.right, h.frame_width - 8);
  // The least set of ids for each page type. A page may have more controls, but a type not listed
  // here must have no layout at all.
  std::map<int, std::set<int>> needed = {
      {fmt::PAGE_WELCOME, {1000, 1001, 1002, 1003}},
      {fmt::PAGE_INFORMATION, {1000, 1002}},
      {fmt::PAGE_LICENCE, {1000, 1001, 1002, 1003}},
      {fmt::PAGE_DIRECTORY, {1000, 1004, 1005, 1016, 1017, 1018, 1019}},
      {fmt::PAGE_CONFIRMATION, {1000, 1001}},
      {fmt::PAGE_PROGRESS, {1000, 1001, 1008, 1009, 1010}},
      {fmt::PAGE_END, {1000, 1001, 1002, 1003, 1014, 1015}},
      {fmt::PAGE_VERSION, {1000, 1001, 1021, 1036}},
      {fmt::PAGE_LANGUAGE, {1000, 1001, 1021, 1036}},
  };
  for (int type = 0; type < fmt::kPageTypes; type++) {
    SCOPED_TRACE(type);
    const mks::Bytes& b = h.page_layouts[type];
    // count() is used because operator[] would add an empty entry for a type that is not listed.
    if (!needed.count(type)) {
      EXPECT_TRUE(b.empty());
      continue;
    }
    ASSERT_GE(b.size(), fmt::kPageLayoutSize);
    const int side = (int)u32(&b[fmt::PL_SIDE_WIDTH]), band = (int)u32(&b[fmt::PL_BAND_HEIGHT]);
    // Page controls are placed relative to the area left over once the side strip, the band and
    // the button bar are taken from the frame, so their right and bottom edges are checked against
    // that area.
    const int page_w = h.frame_width - side, page_h = h.frame_height - h.bar_height - band;
    std::set<int> ids;
    std::vector<Control> page;
    for (uint16_t i = 0; i < u16(&b[fmt::PL_PAGE_CONTROL_COUNT]); i++)
      page.push_back(read_control(&b[u32(&b[fmt::PL_PAGE_CONTROLS]) + 32 * i]));
    for (const Control& c : page) {
      ids.insert(c.id);
      EXPECT_GE(c.left, 0) << c.id;
      EXPECT_GE(c.top, 0) << c.id;
      EXPECT_LE(c.right, page_w) << c.id;
      EXPECT_LE(c.bottom, page_h) << c.id;
      EXPECT_GE(c.bottom - c.top, 18) << c.id << " is too low for a line of text";
    }
    // Starting the inner loop after i takes each pair once and keeps a control from being compared
    // with itself.
    for (size_t i = 0; i < page.size(); i++)
      for (size_t j = i + 1; j < page.size(); j++)
        EXPECT_FALSE(overlap(page[i], page[j])) << page[i].id << " and " << page[j].id;
    for (int id : needed[type]) EXPECT_TRUE(ids.count(id)) << id;
    if (type == fmt::PAGE_WELCOME || type == fmt::PAGE_END) {
      // The side picture instead of the band.
      EXPECT_EQ(band, 0);
      // Welcome and end pages have no band, so the band checks below are skipped for them.
      EXPECT_EQ(u32(&b[fmt::PL_SIDE_PICTURE]), 1u);
      continue;
    }
    EXPECT_EQ(u32(&b[fmt::PL_BAND_PICTURE]), 2u);
    // Must hold before the first band record is read through its offset.
    ASSERT_EQ(u16(&b[fmt::PL_BAND_CONTROL_COUNT]), 2);
    Control title = read_control(&b[u32(&b[fmt::PL_BAND_CONTROLS])]);
    EXPECT_EQ(title.id, 1046);
    // The title is measured against the band's height, as band controls have their own area.
    EXPECT_LE(title.bottom, band);
  }
  // The whole header builds and the layouts land at their offsets.
  mks::Bytes header = mks::build_header(h);
  for (int type : {fmt::PAGE_WELCOME, fmt::PAGE_END}) {
    // The header keeps a table of 4-byte offsets indexed by page type; 0 marks a page without a
    // layout, so it is ruled out before the bytes are compared.
    uint32_t offset = u32(&header[fmt::HDR_PAGE_LAYOUTS + 4 * type]);
    ASSERT_NE(offset, 0u);
    EXPECT_TRUE(std::equal(h.page_layouts[type].begin(), h.page_layouts[type].end(), header.begin() + offset));
  }
}

}  // namespace
