// Page layouts and controls from the setup header: layouts whose records do not fit are not
// used (the built-in plain layout takes their place), the built-in button bar, controls made
// from records of every class code, and the rich-text set-up that makes label-like texts refuse
// the focus.
#include <gtest/gtest.h>

#include <richedit.h>

#include <cstring>
#include <string>

#include "archive/archive_state.h"
#include "archive/setup_header.h"
#include "archive_writer.h"
#include "format/archive_format.h"
#include "format/bytes.h"
#include "base/run_state.h"
#include "base/system_library.h"
#include "layouts.h"
#include "support/unit_support.h"
#include "wizard/layouts.h"
#include "wizard/wizard_state.h"

namespace {

// Builds headers with the archive writer and puts them where the layout functions look, so both
// sides of the format are tested against each other. The fixture owns the header bytes and
// g_archive merely points to them; TearDown clears that pointer before they go.
class Layouts : public testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    g_wizard = WizardState{};
    g_run.context.instance = GetModuleHandleA(nullptr);
  }
  void TearDown() override {
    if (parent_) DestroyWindow(parent_);
    g_archive.header = nullptr;
    g_archive.header_length = 0;
  }
  // Loading again replaces the bytes, so layout or record pointers taken from the previous header
  // must be fetched anew.
  void load(const mks::SetupHeader& h) {
    header_ = mks::build_header(h);
    ASSERT_EQ(load_setup_header(header_.data(), (uint32_t)header_.size()), 0);
    g_archive.header = header_.data();
    g_archive.header_length = (uint32_t)header_.size();
  }
  // Creates a hidden window at every call and remembers the latest for TearDown, so a test should
  // call it once.
  HWND parent() {
    parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    return parent_;
  }
  mks::Bytes header_;
  HWND parent_ = nullptr;
};

TEST_F(Layouts, OwnLayoutsAreUsedOnlyWhenTheirRecordsFit) {
  mks::SetupHeader h;
  mks::apply_default_layouts(h);
  mks::Bytes broken = h.page_layouts[fmt::PAGE_DIRECTORY];
  // At 32 bytes a record, 500 of them would take 16000 bytes. The count alone is changed, so the
  // layout is otherwise intact and must be refused for its size.
  fmt::set_u16(broken.data() + fmt::PL_PAGE_CONTROL_COUNT, 500);  // far more records than the header holds
  h.page_layouts[fmt::PAGE_DIRECTORY] = broken;
  load(h);

  EXPECT_TRUE(has_own_layout(fmt::PAGE_WELCOME));
  EXPECT_FALSE(has_own_layout(fmt::PAGE_DIRECTORY));
  EXPECT_FALSE(has_own_layout(fmt::PAGE_BLANK));  // outside the header's table
  // Four ways to have no usable layout: a broken one, type 7 without its own, a type beyond the
  // table, and a negative type. They must lead to the same built-in layout.
  for (int type : {(int)fmt::PAGE_DIRECTORY, 7, (int)fmt::PAGE_BLANK, -1}) {
    SCOPED_TRACE(type);
    const uint8_t* l = layout_for(type);
    ASSERT_NE(l, nullptr);
    uint32_t count;
    // The second argument selects the controls of the page (0) or of the band (1). Records are 32
    // bytes long, so the second one starts at +32.
    const uint8_t* records = layout_controls(l, 0, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(fmt::get_u16(records + fmt::CR_ID), 1000);
    EXPECT_EQ(fmt::get_u16(records + 32 + fmt::CR_ID), 1001);
    EXPECT_EQ(fmt::get_i32(records + 32 + fmt::CR_RIGHT), h.frame_width - 16) << "sized for the frame";
    records = layout_controls(l, 1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(fmt::get_u16(records + fmt::CR_ID), 1046);
    EXPECT_GT(layout_u32(l, fmt::PL_BAND_HEIGHT), 0u);
  }
  uint32_t count;
  // One broken layout must not spoil its neighbours: the next page type still gives its own four
  // controls.
  layout_controls(layout_for(fmt::PAGE_DIRECTORY + 1), 0, &count);
  EXPECT_EQ(count, 4u) << "the confirmation page keeps its own layout";
}

TEST_F(Layouts, ButtonBarFallsBackToBackNextExit) {
  mks::SetupHeader h;
  load(h);  // no bar records
  uint32_t count;
  const uint8_t* bar = bar_controls(&count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(fmt::get_u16(bar + fmt::CR_ID), 1045);
  EXPECT_EQ(fmt::get_u16(bar + 32 + fmt::CR_ID), 1);
  EXPECT_EQ(fmt::get_u16(bar + 64 + fmt::CR_ID), 2);
  EXPECT_EQ(fmt::get_i32(bar + 64 + fmt::CR_RIGHT), 480);

  mks::apply_default_layouts(h);
  // The list is filled up to four records with button 77, which makes the last one start at byte 3
  // * 32 = 96. The bar is fetched again because the second load replaced the header.
  h.bar_controls.resize(4, mks::push_button(77, {0, 0, 10, 10}));
  load(h);
  bar = bar_controls(&count);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(fmt::get_u16(bar + 96 + fmt::CR_ID), 77);
}

TEST_F(Layouts, ControlsOfEveryClassCodeAndUnknownCodesSkipped) {
  // The library must be loaded before the controls are made, since it registers their class. The
  // flag stands for version 2, and the rich texts below are then expected to be RichEdit20A.
  g_run.rich_text_library = load_system_library("RICHED20.DLL");
  g_run.rich_text_2 = g_run.rich_text_library != nullptr;
  ASSERT_TRUE(g_run.rich_text_2);
  std::vector<mks::ControlRecord> records = {
      mks::control_record(fmt::CC_STATIC, 10, WS_CHILD | WS_VISIBLE, 0, 0, {0, 0, 50, 20}),
      mks::control_record(99, 11, WS_CHILD, 0, 0, {0, 0, 50, 20}),
      mks::edit_field(12, {0, 30, 100, 50}),
      mks::push_button(13, {0, 60, 50, 80}),
      mks::check_box(14, {0, 90, 50, 110}),
      mks::radio_button(15, {0, 120, 50, 140}),
      mks::control_record(fmt::CC_GROUP_BOX, 16, WS_CHILD | BS_GROUPBOX, 0, 0, {0, 0, 10, 10}),
      mks::progress_bar(17, {0, 150, 100, 160}),
      mks::label_text(18, {0, 170, 200, 190}),
      mks::scrolling_text(19, {0, 200, 200, 280}),
  };
  // The records are laid end to end, as in a header. The one with code 99 sits second, so the
  // later controls also prove that skipping it does not end the loop.
  mks::Bytes bytes;
  for (const auto& r : records) mks::put_bytes(bytes, r.bytes.data(), r.bytes.size());
  HWND p = parent();
  create_controls(p, (uint32_t)records.size(), bytes.data(), RGB(1, 2, 3), fmt::kNoColor);
  struct Expect {
    int id;
    const char* cls;
  } expected[] = {{10, "Static"}, {12, "Edit"}, {13, "Button"}, {14, "Button"}, {15, "Button"},
                  {16, "Button"}, {17, "msctls_progress32"}, {18, "RichEdit20A"}, {19, "RichEdit20A"}};
  for (const Expect& e : expected) {
    HWND c = GetDlgItem(p, e.id);
    ASSERT_NE(c, nullptr) << e.id;
    char cls[64];
    GetClassNameA(c, cls, sizeof cls);
    EXPECT_STRCASEEQ(cls, e.cls) << e.id;
  }
  EXPECT_EQ(GetDlgItem(p, 11), nullptr) << "code 99 has no class";
  RECT r;
  // A record gives edges, not sizes: {0, 30, 100, 50} makes a control of 100 by 20 pixels.
  GetWindowRect(GetDlgItem(p, 12), &r);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 20);

  // Rich texts are subclassed; label-like ones mark themselves with ENM_SELCHANGE (the
  // subclass then swallows their WM_SETFOCUS), edit-like ones do not.
  HWND label = GetDlgItem(p, 18), edit = GetDlgItem(p, 19);
  EXPECT_NE(GetWindowLongPtrA(label, GWLP_USERDATA), 0) << "the previous procedure is kept";
  EXPECT_NE(GetWindowLongPtrA(edit, GWLP_USERDATA), 0);
  EXPECT_TRUE(SendMessageA(label, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE);
  EXPECT_TRUE(SendMessageA(label, EM_GETEVENTMASK, 0, 0) & ENM_LINK);
  EXPECT_FALSE(SendMessageA(edit, EM_GETEVENTMASK, 0, 0) & ENM_SELCHANGE);
  // The message is sent straight to the control, so the result comes from the subclass procedure
  // and not from a real change of focus.
  EXPECT_EQ(SendMessageA(label, WM_SETFOCUS, 0, 0), 0);

  // The rich texts must be gone before the library is released, because their original window
  // procedure is code inside it.
  destroy_children(p);
  EXPECT_EQ(GetWindow(p, GW_CHILD), nullptr);
  FreeLibrary(g_run.rich_text_library);
  g_run.rich_text_library = nullptr;
  g_run.rich_text_2 = 0;
}

}  // namespace
