// Control records, page layouts and the default wizard look.
#include "layouts.h"

#include <stdexcept>

namespace mks {

namespace {

// Builds the binary control records and page layouts of the wizard and fills a setup header with a
// default look. Small factory functions choose class and style bits for each kind of control and
// pass them to one function that writes the record bytes. A page is first described as a
// PageLayout and then serialized, with its control records placed behind the fixed fields. The
// default look goes through the same path for each page type it lists, so positions are plain
// pixel arithmetic on the frame constants.
void set16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Labels are read-only multiline edit controls, so long text wraps within the rectangle.
constexpr uint32_t kTextStyle = win::kChild | win::kVisible | win::kEditReadOnly | win::kEditMultiline;

// Geometry of the default frame (the size users know from other setups: a 164 x 314 side
// picture above a 48-pixel button bar).
constexpr int kFrameWidth = 580, kFrameHeight = 362, kBarHeight = 48, kBandHeight = 58;
constexpr int kLeft = 24, kRight = kFrameWidth - 24;
// Ordinary pages lose both the button bar and the top band: 362 - 48 - 58. Controls on them should
// end above this height.
constexpr int kPageHeight = kFrameHeight - kBarHeight - kBandHeight;  // 256
// Leaves 416 pixels beside the picture. These pages have no band, so they are 362 - 48 = 314
// pixels high.
constexpr int kSideWidth = 164, kSidePageWidth = kFrameWidth - kSideWidth;  // welcome and end pages
constexpr int kBandPictureRoom = 49 + 16;  // the band picture at the right, with its margin
constexpr int kButtonWidth = 96, kButtonHeight = 23;
// Two columns of 8 fill the page: the second starts at 296 and ends at 542, within the 580 of the
// frame.
constexpr int kMaxVersions = 16;
constexpr uint32_t kWhite = 0x00FFFFFF;

/* Radio buttons 1021.. for count choices (versions or languages), in columns of 8, above text
   1001. */
void add_choices(std::vector<ControlRecord>& c, int count) {
  // The count is clamped to 1 to 16, so even a count of 0 gives one selectable button.
  int n = count < 1 ? 1 : count > kMaxVersions ? kMaxVersions : count;
  int rows = n > 8 ? 8 : n;
  for (int i = 0; i < n; i++) {
    int column = i / 8, row = i % 8;
    int left = 40 + column * 256;
    // Choice 9 falls in column 1, row 1: id 1030, left 296, top 74. Only the first button opens
    // the group, so all choices exclude one another across both columns.
    c.push_back(radio_button(static_cast<uint16_t>(1021 + i), {left, 54 + 20 * row, left + 246, 72 + 20 * row}, i == 0));
  }
  // Placed under the first column, which is the tallest. Three choices put the text at 122; 9 or
  // more put it at 222, which leaves 26 pixels above the bottom margin.
  int below = 54 + 20 * rows + 8;
  c.push_back(label_text(1001, {kLeft, below, kRight, kPageHeight - 8}));
}

}  // namespace

// Writes each field at its own format offset, low byte first, so the result depends neither on
// struct padding nor on the byte order of the building machine. Negative coordinates keep their
// two's complement bits.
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

// Unlike a label it is a tab stop, so that the keyboard can reach it and scroll.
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

// Windows clears the other automatic radio buttons of a group when one is chosen, and a group runs
// until the next control with the group style. Exactly the first button of a set must therefore
// pass first_of_group; it also carries the tab stop.
ControlRecord radio_button(uint16_t id, Rect r, bool first_of_group) {
  uint32_t style = win::kChild | win::kVisible | win::kAutoRadioButton;
  if (first_of_group) style |= win::kGroup | win::kTabStop;
  return control_record(fmt::CC_RADIO_BUTTON, id, style, win::kExNoParentNotify, 0, r);
}

// Automatic horizontal scrolling lets the user type text longer than the field is wide.
ControlRecord edit_field(uint16_t id, Rect r) {
  return control_record(fmt::CC_EDIT, id, win::kChild | win::kVisible | win::kTabStop | win::kEditAutoHScroll,
                        win::kExClientEdge | win::kExNoParentNotify, 0, r);
}

ControlRecord progress_bar(uint16_t id, Rect r) {
  return control_record(fmt::CC_PROGRESS, id, win::kChild | win::kVisible | win::kProgressSmooth,
                        win::kExNoParentNotify, 0, r);
}

Bytes build_page_layout(const PageLayout& l) {
  // Both counts are stored in 16 bits, and a larger one would be cut off silently.
  if (l.page_controls.size() > 0xFFFF || l.band_controls.size() > 0xFFFF)
    throw std::length_error("a page layout holds at most 65535 control records of each kind");
  Bytes out;
  // The order of these writes is the format itself. Eleven u32 values, two u16 counts and two u32
  // offsets make 56 bytes, which kPageLayoutSize has to equal for the offsets below to be right.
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
  // Offsets count from the start of the layout. Band records follow the page records directly, so
  // three page controls move them on by three record sizes.
  const uint32_t band_offset = page_offset + static_cast<uint32_t>(l.page_controls.size()) * fmt::kControlRecordSize;
  // An empty list gets offset 0 instead of a position where no record of its kind stands.
  put_u32(out, l.page_controls.empty() ? 0 : page_offset);
  put_u32(out, l.band_controls.empty() ? 0 : band_offset);
  for (const ControlRecord& c : l.page_controls) put_bytes(out, c.bytes.data(), c.bytes.size());
  for (const ControlRecord& c : l.band_controls) put_bytes(out, c.bytes.data(), c.bytes.size());
  return out;
}

// Welcome and end pages get a side picture, all others a band across the top. version_count
// matters only to the version and language pages.
PageLayout default_page_layout(int page_type, int version_count) {
  PageLayout l;
  auto& c = l.page_controls;
  if (page_type == fmt::PAGE_WELCOME || page_type == fmt::PAGE_END) {
    // The side picture and a white page whose first text starts with a large bold heading.
    l.flags = fmt::PLF_SIDE_CENTER;
    l.side_width = kSideWidth;
    l.side_picture = 1;
    l.page_color = kWhite;
    // Positions count from the page's own left edge, not the frame's, so text runs from 16 to 400
    // of the 416 pixels.
    const int right = kSidePageWidth - 16;
    if (page_type == fmt::PAGE_WELCOME)
      c = {label_text(1000, {16, 16, right, 224}), label_text(1001, {16, 228, right, 252}),
           label_text(1002, {16, 256, right, 280}), label_text(1003, {16, 284, right, 306})};
    else
      c = {label_text(1000, {16, 16, right, 150}),
           label_text(1001, {16, 154, right, 198}),
           push_button(1014, {16, 204, 16 + 180, 204 + kButtonHeight}),
           label_text(1002, {16, 234, right, 262}),
           check_box(1015, {16, 266, right, 286}),
           label_text(1003, {16, 288, right, 308})};
    // Returns before the band settings, which would take height these taller pages use.
    return l;
  }
  l.flags = fmt::PLF_BAND_LINE | fmt::PLF_BAND_CENTER_Y | fmt::PLF_BAND_RIGHT;
  l.band_height = kBandHeight;
  l.band_color = kWhite;
  l.band_picture = 2;
  // Both texts end at 515, clear of the 65 pixels kept for the picture at the right.
  l.band_controls = {label_text(1046, {16, 8, kFrameWidth - kBandPictureRoom, 26}),
                     label_text(1047, {28, 28, kFrameWidth - kBandPictureRoom, 56})};
  switch (page_type) {
    case fmt::PAGE_INFORMATION:
      // Text 1/3 labels the Next button, so the page shows 1/2, the body 1/4 and 1/5.
      c = {label_text(1000, {kLeft, 10, kRight, 40}), scrolling_text(1002, {kLeft, 44, kRight, 216}),
           label_text(1003, {kLeft, 222, kRight, 250})};
      break;
    case fmt::PAGE_LICENCE:
      // The two radio buttons form one group, opened by 1002. Neither is checked by its style.
      c = {label_text(1000, {kLeft, 8, kRight, 38}), scrolling_text(1001, {kLeft, 42, kRight, 196}),
           radio_button(1002, {kLeft, 202, kRight, 222}, true), radio_button(1003, {kLeft, 226, kRight, 246})};
      break;
    case fmt::PAGE_DIRECTORY:
      // The field ends at 510 and its button starts at 518. The button is one pixel taller at top
      // and bottom, which lines it up with the field's sunken edge.
      c = {label_text(1000, {kLeft, 10, kRight, 56}),
           edit_field(1004, {kLeft, 62, kRight - 46, 84}),
           push_button(1005, {kRight - 38, 61, kRight, 85}),
           label_text(1017, {kLeft, 98, 250, 116}),
           label_text(1016, {256, 98, kRight, 116}),
           label_text(1018, {kLeft, 118, 250, 136}),
           label_text(1019, {256, 118, kRight, 136}),
           label_text(1001, {kLeft, 146, kRight, 186}),
           label_text(1002, {kLeft, 190, kRight, 218}),
           label_text(1003, {kLeft, 222, kRight, 250})};
      break;
    case fmt::PAGE_PROGRESS:
      c = {label_text(1000, {kLeft, 22, 90, 40}),
           label_text(1008, {94, 22, kRight, 40}),
           progress_bar(1009, {kLeft, 50, kRight - 48, 68}),
           label_text(1010, {kRight - 40, 50, kRight, 68}),
           label_text(1001, {kLeft, 84, kRight, 140})};  // 5/4 and 5/5 are the download texts
      break;
    case fmt::PAGE_VERSION:
    case fmt::PAGE_LANGUAGE:
      // One choice per data set: its version, or its language.
      c = {label_text(1000, {kLeft, 10, kRight, 48})};
      add_choices(c, version_count);
      break;
    default:  // confirmation and any other text page
      c = {label_text(1000, {kLeft, 12, kRight, 44}), label_text(1001, {kLeft, 48, kRight, 110}),
           label_text(1002, {kLeft, 116, kRight, 176}), label_text(1003, {kLeft, 182, kRight, 248})};
      break;
  }
  return l;
}

// Sets the frame size and button bar and stores a layout for each page type listed below,
// replacing any the header already had for them. Changes made to the look beforehand are lost, so
// custom layouts belong after this call; other bits of flags2 are kept.
void apply_default_layouts(SetupHeader& header, int version_count) {
  header.frame_width = kFrameWidth;
  header.frame_height = kFrameHeight;
  header.bar_height = kBarHeight;
  header.flags2 |= fmt::HF2_BAR_ETCHED_LINE;
  // Back and Next side by side, Exit apart at the right.
  const int top = (kBarHeight - kButtonHeight) / 2 + 1, exit_left = kFrameWidth - 12 - kButtonWidth;
  // Worked from the right edge: Exit starts at 472, Next at 366 and Back at 270, with 10 pixels
  // between Next and Exit and none between Back and Next.
  const int next_left = exit_left - 10 - kButtonWidth, back_left = next_left - kButtonWidth;
  // Ids 1 and 2 are the Windows values IDOK and IDCANCEL, which standard dialog keyboard handling
  // uses for Enter and Esc. Next is also drawn as the default button.
  header.bar_controls = {push_button(1045, {back_left, top, next_left, top + kButtonHeight}),
                         push_button(1, {next_left, top, exit_left - 10, top + kButtonHeight}, true),
                         push_button(2, {exit_left, top, exit_left + kButtonWidth, top + kButtonHeight})};
  // A page type missing from this list gets no layout here, even though default_page_layout would
  // return its general text page for it.
  const int types[] = {fmt::PAGE_WELCOME,      fmt::PAGE_INFORMATION, fmt::PAGE_LICENCE,
                       fmt::PAGE_DIRECTORY,    fmt::PAGE_CONFIRMATION, fmt::PAGE_PROGRESS,
                       fmt::PAGE_END,          fmt::PAGE_VERSION,     fmt::PAGE_LANGUAGE};
  for (int t : types) header.page_layouts[t] = build_page_layout(default_page_layout(t, version_count));
}

}  // namespace mks
