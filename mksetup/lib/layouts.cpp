// Control records, page layouts and the default wizard look.
#include "layouts.h"

#include <stdexcept>

namespace mks {

namespace {

void set16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kTextStyle = win::kChild | win::kVisible | win::kEditReadOnly | win::kEditMultiline;

// Geometry of the default frame.
constexpr int kFrameWidth = 490, kFrameHeight = 364, kBarHeight = 48, kBandHeight = 58;
constexpr int kLeft = 20, kRight = kFrameWidth - 20;
constexpr int kPageHeight = kFrameHeight - kBarHeight - kBandHeight;  // 258
constexpr int kMaxVersions = 16;

}  // namespace

ControlRecord control_record(uint16_t class_code, uint16_t id, uint32_t style, uint32_t ex_style, uint32_t flags,
                             Rect r) {
  ControlRecord c;
  uint8_t* p = c.bytes.data();
  set16(p + fmt::CR_CLASS, class_code);
  set16(p + fmt::CR_ID, id);
  set32(p + fmt::CR_STYLE, style);
  set32(p + fmt::CR_EX_STYLE, ex_style);
  set32(p + fmt::CR_FLAGS, flags);
  set32(p + fmt::CR_LEFT, static_cast<uint32_t>(r.left));
  set32(p + fmt::CR_TOP, static_cast<uint32_t>(r.top));
  set32(p + fmt::CR_RIGHT, static_cast<uint32_t>(r.right));
  set32(p + fmt::CR_BOTTOM, static_cast<uint32_t>(r.bottom));
  return c;
}

ControlRecord label_text(uint16_t id, Rect r) {
  return control_record(fmt::CC_RICH_TEXT, id, kTextStyle, win::kExNoParentNotify, 0, r);
}

ControlRecord scrolling_text(uint16_t id, Rect r) {
  return control_record(fmt::CC_RICH_TEXT, id, kTextStyle | win::kVScroll | win::kTabStop,
                        win::kExClientEdge | win::kExNoParentNotify, fmt::CRF_EDIT_LIKE, r);
}

ControlRecord push_button(uint16_t id, Rect r, bool is_default) {
  return control_record(fmt::CC_PUSH_BUTTON, id,
                        win::kChild | win::kVisible | win::kTabStop |
                            (is_default ? win::kDefPushButton : win::kPushButton),
                        win::kExNoParentNotify, 0, r);
}

ControlRecord check_box(uint16_t id, Rect r) {
  return control_record(fmt::CC_CHECK_BOX, id, win::kChild | win::kVisible | win::kTabStop | win::kAutoCheckBox,
                        win::kExNoParentNotify, 0, r);
}

ControlRecord radio_button(uint16_t id, Rect r, bool first_of_group) {
  uint32_t style = win::kChild | win::kVisible | win::kAutoRadioButton;
  if (first_of_group) style |= win::kGroup | win::kTabStop;
  return control_record(fmt::CC_RADIO_BUTTON, id, style, win::kExNoParentNotify, 0, r);
}

ControlRecord edit_field(uint16_t id, Rect r) {
  return control_record(fmt::CC_EDIT, id, win::kChild | win::kVisible | win::kTabStop | win::kEditAutoHScroll,
                        win::kExClientEdge | win::kExNoParentNotify, 0, r);
}

ControlRecord progress_bar(uint16_t id, Rect r) {
  return control_record(fmt::CC_PROGRESS, id, win::kChild | win::kVisible | win::kProgressSmooth,
                        win::kExNoParentNotify, 0, r);
}

Bytes build_page_layout(const PageLayout& l) {
  if (l.page_controls.size() > 0xFFFF || l.band_controls.size() > 0xFFFF)
    throw std::length_error("a page layout holds at most 65535 control records of each kind");
  Bytes out;
  put_u32(out, l.flags);
  put_u32(out, l.page_color);
  put_u32(out, l.text_color);
  put_u32(out, l.edit_color);
  put_u32(out, static_cast<uint32_t>(l.side_width));
  put_u32(out, l.side_color);
  put_u32(out, l.side_picture);
  put_u32(out, static_cast<uint32_t>(l.band_height));
  put_u32(out, l.band_color);
  put_u32(out, l.band_text_color);
  put_u32(out, l.band_picture);
  put_u16(out, static_cast<uint16_t>(l.page_controls.size()));
  put_u16(out, static_cast<uint16_t>(l.band_controls.size()));
  const uint32_t page_offset = fmt::kPageLayoutSize;
  const uint32_t band_offset = page_offset + static_cast<uint32_t>(l.page_controls.size()) * fmt::kControlRecordSize;
  put_u32(out, l.page_controls.empty() ? 0 : page_offset);
  put_u32(out, l.band_controls.empty() ? 0 : band_offset);
  for (const ControlRecord& c : l.page_controls) put_bytes(out, c.bytes.data(), c.bytes.size());
  for (const ControlRecord& c : l.band_controls) put_bytes(out, c.bytes.data(), c.bytes.size());
  return out;
}

PageLayout default_page_layout(int page_type, int version_count) {
  PageLayout l;
  l.flags = fmt::PLF_BAND_LINE;
  l.band_height = kBandHeight;
  l.band_color = 0x00FFFFFF;
  l.band_controls = {label_text(1046, {16, 9, kRight, 27}), label_text(1047, {28, 29, kRight, 55})};
  auto& c = l.page_controls;
  switch (page_type) {
    case fmt::PAGE_INFORMATION:
      // Text 1/3 labels the Next button, so the page shows 1/2, the body 1/4 and 1/5.
      c = {label_text(1000, {kLeft, 10, kRight, 40}), scrolling_text(1002, {kLeft, 44, kRight, 214}),
           label_text(1003, {kLeft, 222, kRight, 248})};
      break;
    case fmt::PAGE_LICENCE:
      c = {label_text(1000, {kLeft, 8, kRight, 38}), scrolling_text(1001, {kLeft, 40, kRight, 190}),
           radio_button(1002, {kLeft, 198, kRight, 218}, true), radio_button(1003, {kLeft, 222, kRight, 242})};
      break;
    case fmt::PAGE_DIRECTORY:
      c = {label_text(1000, {kLeft, 10, kRight, 50}),
           edit_field(1004, {kLeft, 58, kRight - 46, 80}),
           push_button(1005, {kRight - 38, 57, kRight, 81}),
           label_text(1017, {kLeft, 94, 190, 112}),
           label_text(1016, {196, 94, kRight, 112}),
           label_text(1018, {kLeft, 114, 190, 132}),
           label_text(1019, {196, 114, kRight, 132}),
           label_text(1001, {kLeft, 142, kRight, 182}),
           label_text(1002, {kLeft, 186, kRight, 214}),
           label_text(1003, {kLeft, 218, kRight, 248})};
      break;
    case fmt::PAGE_PROGRESS:
      c = {label_text(1000, {kLeft, 22, 76, 40}),
           label_text(1008, {80, 22, kRight, 40}),
           progress_bar(1009, {kLeft, 50, kRight - 48, 68}),
           label_text(1010, {kRight - 40, 50, kRight, 68}),
           label_text(1001, {kLeft, 84, kRight, 140})};  // 5/4 and 5/5 are the download texts
      break;
    case fmt::PAGE_END:
      c = {label_text(1000, {kLeft, 12, kRight, 70}),
           label_text(1001, {kLeft, 74, kRight, 118}),
           push_button(1014, {kLeft, 124, kLeft + 180, 148}),
           label_text(1002, {kLeft, 156, kRight, 190}),
           check_box(1015, {kLeft, 196, kRight, 216}),
           label_text(1003, {kLeft, 222, kRight, 248})};
      break;
    case fmt::PAGE_VERSION: {
      c = {label_text(1000, {kLeft, 10, kRight, 48})};
      int n = version_count < 1 ? 1 : version_count > kMaxVersions ? kMaxVersions : version_count;
      int rows = n > 8 ? 8 : n;
      for (int i = 0; i < n; i++) {
        int column = i / 8, row = i % 8;
        int left = 36 + column * 220;
        c.push_back(radio_button(static_cast<uint16_t>(1021 + i), {left, 54 + 20 * row, left + 210, 72 + 20 * row}, i == 0));
      }
      int below = 54 + 20 * rows + 8;
      c.push_back(label_text(1001, {kLeft, below, kRight, kPageHeight - 10}));
      break;
    }
    default:  // welcome, confirmation, language and any other text page
      c = {label_text(1000, {kLeft, 12, kRight, 58}), label_text(1001, {kLeft, 64, kRight, 130}),
           label_text(1002, {kLeft, 136, kRight, 190}), label_text(1003, {kLeft, 196, kRight, 248})};
      break;
  }
  return l;
}

void apply_default_layouts(SetupHeader& header, int version_count) {
  header.frame_width = kFrameWidth;
  header.frame_height = kFrameHeight;
  header.bar_height = kBarHeight;
  header.flags2 |= fmt::HF2_BAR_ETCHED_LINE;
  header.bar_controls = {push_button(1045, {237, 13, 312, 36}), push_button(1, {321, 13, 396, 36}, true),
                         push_button(2, {405, 13, 480, 36})};
  const int types[] = {fmt::PAGE_WELCOME,      fmt::PAGE_INFORMATION, fmt::PAGE_LICENCE,
                       fmt::PAGE_DIRECTORY,    fmt::PAGE_CONFIRMATION, fmt::PAGE_PROGRESS,
                       fmt::PAGE_END,          fmt::PAGE_VERSION,     fmt::PAGE_LANGUAGE};
  for (int t : types) header.page_layouts[t] = build_page_layout(default_page_layout(t, version_count));
}

}  // namespace mks
