// The page walk without windows: navigation results applied to page sequences, the jump to a
// page type, the button masks pages end up with, and where the frame dialog is placed.
#include <gtest/gtest.h>

#include <vector>

#include "archive/archive_state.h"
#include "archive/data_sets.h"
#include "archive_writer.h"
#include "format/archive_format.h"
#include "base/run_state.h"
#include "support/unit_support.h"
#include "wizard/frame_dialog.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace {

class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    g_wizard = WizardState{};
  }
  // Makes a data set with sequence and wizard flags current.
  void use_sequence(const std::vector<uint8_t>& sequence, uint32_t wizard_flags = 0) {
    mks::DataSetRecord d;
    d.page_sequence = sequence;
    d.wizard_flags = wizard_flags;
    record_ = mks::build_data_set(d);
    ASSERT_EQ(load_data_set_record(record_.data(), (uint32_t)record_.size()), 0);
    g_current.record = record_.data();
  }
  mks::Bytes record_;
};

TEST_F(Navigation, NextBackAndExitMoveThroughTheSequence) {
  use_sequence({0, 3, 4, 5, 6});
  struct Step {
    int page_type, result, go_on, index_after;
  } steps[] = {
      {0, NAV_BACK, 1, 0},   // Back never goes below the first page
      {0, NAV_NEXT, 1, 1},   {3, NAV_NEXT, 1, 2},  {4, NAV_BACK, 1, 1},
      {3, 0, 1, 1},          // no decision: the same page again
      {3, NAV_NEXT, 1, 2},   {4, NAV_NEXT, 1, 3},  {5, NAV_NEXT, 1, 4},
      {6, NAV_NEXT, 0, 5},   // past the last page the wizard ends
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "page " << s.page_type << " result " << s.result);
    ASSERT_EQ(page_sequence_at(g_wizard.sequence_index), s.page_type);
    g_wizard.page_type = s.page_type;
    EXPECT_EQ(apply_navigation(s.result), s.go_on);
    EXPECT_EQ(g_wizard.sequence_index, s.index_after);
  }
  g_wizard.sequence_index = 2;
  EXPECT_EQ(apply_navigation(NAV_EXIT), 0);
  EXPECT_EQ(g_wizard.sequence_index, 2);
}

TEST_F(Navigation, SkipEndPageOnlyAfterASuccessfulInstallation) {
  use_sequence({0, 5, 6}, fmt::WF_SKIP_END_PAGE);
  g_wizard.sequence_index = 1;
  g_wizard.page_type = 5;
  EXPECT_EQ(apply_navigation(NAV_NEXT), 0) << "success: the end page is skipped";

  g_wizard.sequence_index = 1;
  g_run.context.error_state = 11;
  EXPECT_EQ(apply_navigation(NAV_NEXT), 1) << "a failure is shown on the end page";
  EXPECT_EQ(page_sequence_at(g_wizard.sequence_index), 6);
}

TEST_F(Navigation, SequencePositionsOutsideTheRecordReadAsTheEnd) {
  use_sequence({0, 3});
  EXPECT_EQ(page_sequence_at(1), 3);
  EXPECT_EQ(page_sequence_at(2), 255);
  EXPECT_EQ(page_sequence_at(-1), 255);
  EXPECT_EQ(page_sequence_at((int)fmt::kPageSequenceSize), 255);
  g_current.record = nullptr;
  EXPECT_EQ(page_sequence_at(0), 255);
}

TEST_F(Navigation, GoToPageTypeStandsJustBeforeItsFirstOccurrence) {
  use_sequence({0, 10, 3, 6, 4, 6});
  g_wizard.sequence_index = 4;
  go_to_page_type(6);
  EXPECT_EQ(g_wizard.sequence_index, 2);
  EXPECT_EQ(g_run.navigation_result, NAV_NEXT);
  EXPECT_EQ(apply_navigation(g_run.navigation_result), 1);
  EXPECT_EQ(page_sequence_at(g_wizard.sequence_index), 6);

  g_run.navigation_result = NAV_NONE;
  go_to_page_type(5);  // not in the sequence: nothing changes
  EXPECT_EQ(g_wizard.sequence_index, 3);
  EXPECT_EQ(g_run.navigation_result, NAV_NONE);
}

TEST(ButtonMask, FirstPageLosesBackAndForcedPageLeavesWithoutQuestion) {
  struct Case {
    uint32_t mask;
    int forced, index;
    uint32_t applied;
  } cases[] = {
      {0x7, 0, 0, 0x6},   {0x7, 0, 2, 0x7},   {0x5, 0, 1, 0x5},
      {0x7, 1, 0, 0x106}, {0x4, 1, 3, 0x104}, {0x104, 0, 0, 0x104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask << " forced " << c.forced << " index " << c.index);
    EXPECT_EQ(effective_button_mask(c.mask, c.forced, c.index), c.applied);
  }
}

TEST(FramePosition, CentredOnTheScreenButInsideTheMainWindow) {
  struct Case {
    int half_w, half_h, main_w, main_h, w, h, x, y;
  } cases[] = {
      {512, 384, 1024, 768, 496, 390, 264, 189},  // centred
      {512, 384, 600, 500, 496, 390, 104, 110},   // pushed back inside a smaller main window
      {150, 100, 300, 200, 496, 390, 0, 0},       // never above or left of it
      {511, 383, 1023, 767, 497, 391, 263, 188},  // halves truncated
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    frame_position(c.half_w, c.half_h, c.main_w, c.main_h, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.main_w;
    EXPECT_EQ(y, c.y) << c.main_h;
  }
}

}  // namespace
