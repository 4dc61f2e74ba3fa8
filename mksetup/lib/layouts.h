// mksetup/lib/ owns the archive-writing library.
// Page layouts and control records of the wizard: builders for the 32-byte control records and
// the 56-byte page layouts (with their control records behind them), and the default wizard
// look for a 490 x 364 frame that the authoring tool starts from.
#pragma once
#include <cstdint>
#include <vector>

#include "archive_writer.h"

namespace mks {

// Window styles the records carry (the values of the Windows headers, usable on any host).
namespace win {
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000,
                   kGroup = 0x00020000, kVScroll = 0x00200000, kBorder = 0x00800000;
constexpr uint32_t kExClientEdge = 0x200, kExNoParentNotify = 0x4;
constexpr uint32_t kEditMultiline = 0x4, kEditAutoVScroll = 0x40, kEditAutoHScroll = 0x80, kEditReadOnly = 0x800;
constexpr uint32_t kPushButton = 0x0, kDefPushButton = 0x1, kAutoCheckBox = 0x3,
                   kAutoRadioButton = 0x9, kGroupBox = 0x7;
constexpr uint32_t kProgressSmooth = 0x1;
}  // namespace win

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One control record. class_code is a fmt::CC_* value.
ControlRecord control_record(uint16_t class_code, uint16_t id, uint32_t style, uint32_t ex_style, uint32_t flags,
                             Rect r);
// Common kinds of control with the styles the wizard expects.
ControlRecord label_text(uint16_t id, Rect r);        // read-only rich text that acts as a label
ControlRecord scrolling_text(uint16_t id, Rect r);    // edit-like rich text with a scroll bar
ControlRecord push_button(uint16_t id, Rect r, bool is_default = false);
ControlRecord check_box(uint16_t id, Rect r);
ControlRecord radio_button(uint16_t id, Rect r, bool first_of_group = false);
ControlRecord edit_field(uint16_t id, Rect r);
ControlRecord progress_bar(uint16_t id, Rect r);

struct PageLayout {
  uint32_t flags = 0;                   // fmt::PLF_*
  uint32_t page_color = fmt::kNoColor;
  uint32_t text_color = fmt::kNoColor;
  uint32_t edit_color = fmt::kNoColor;
  int32_t side_width = 0;
  uint32_t side_color = fmt::kNoColor;
  uint32_t side_picture = 0;
  int32_t band_height = 0;
  uint32_t band_color = fmt::kNoColor;
  uint32_t band_text_color = fmt::kNoColor;
  uint32_t band_picture = 0;
  std::vector<ControlRecord> page_controls;  // at most 65535 of each
  std::vector<ControlRecord> band_controls;
};
// The layout record followed by its page and then its band control records (offsets from the
// layout's start). Throws std::length_error for more than 65535 records of one kind.
Bytes build_page_layout(const PageLayout& layout);

// The default look, a 580 x 362 frame: the welcome and end pages show side picture 1 beside a
// white page whose first text opens with a large bold heading; the other pages a white header
// band with the bold title and the subtitle, band picture 2 at its right and an etched line
// beneath; Back and Next side by side and Exit apart at the right of a 48-pixel button bar with
// an etched line; and on each page its texts and controls (directory field and browse button
// with the space texts, the progress bar with the file and percentage, the licence radio
// buttons, the end page's launch button and check box, up to 16 choices on the version and
// language pages for version_count data sets; the information page shows its body, text 1/4,
// in a scrolling text and leaves 1/3 to the label of its Next button). Sets the frame and fills
// the bar controls and the layouts of page types 0 to 6, 10 and 13 of header.
void apply_default_layouts(SetupHeader& header, int version_count = 2);
// The default layout of one page type (the band and colours of every page; its controls).
PageLayout default_page_layout(int page_type, int version_count = 2);

}  // namespace mks
