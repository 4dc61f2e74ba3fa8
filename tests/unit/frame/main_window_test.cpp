// The main window of the wizard course: its class, its size and place around the frame, the
// frame dialog inside it, the single-instance query (also from another process), the close
// box ending the wizard's loop, and the quit message of its destruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive_state.h"
#include "archive/container.h"
#include "base/run_state.h"
#include "frame/startup.h"
#include "frame_fixtures.h"
#include "support/unit_support.h"
#include "wizard/main_window.h"
#include "wizard/pump.h"
#include "wizard/wizard.h"
#include "wizard/wizard_state.h"

namespace {

// The query counts only together with wparam 1 and lparam 2. The window then answers with the hash
// of the program's path, and with 0 otherwise.
const UINT kInstanceQuery = WM_APP + 1;

// Removes every message waiting for this thread (quit messages included).
void drain_queue() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The window class belongs to the process and is registered once for the suite, while each test
// gets a new run state and an archive read from a real file. The tests call create_main_window
// themselves, so they can change the screen size or drop the archive first.
class MainWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A class left registered by another suite in this process would make the registration below
    // fail. When there is none, the call simply fails and changes nothing.
    UnregisterClassA("VandelClass", GetModuleHandleA(nullptr));
    g_run.context.instance = GetModuleHandleA(nullptr);
    ASSERT_NE(register_window_class(), 0);
  }
  static void TearDownTestSuite() { UnregisterClassA("VandelClass", GetModuleHandleA(nullptr)); }

  void SetUp() override {
    reset_run_state();
    g_wizard = WizardState{};
    g_run.context.instance = GetModuleHandleA(nullptr);
    // A fixed screen size, not that of the real display, lets the tests calculate the window's
    // place.
    g_run.screen_width = 1024;
    g_run.screen_height = 768;
    g_run.program_path_hash = 0x12345678;
    mks::SetupHeader header;
    header.frame_width = 490;
    header.frame_height = 364;
    mks::DataSetRecord data_set;
    data_set.page_sequence = {0};
    data_set.groups[7] = {"Frame Test Setup"};
    mks::ArchiveWriter writer;
    writer.add_header(header);
    writer.add_data_set(data_set);
    const std::string path = temp_path("frame_window_setup.exe");
    write_setup_file(path, writer);
    // The path is copied into the buffer behind source_path, so reset_run_state has to come before
    // this, and read_archive after it.
    std::strcpy(g_run.context.source_path, path.c_str());
    ASSERT_EQ(read_archive(), 1);
  }
  void TearDown() override {
    // The order matters: destroying the window posts a quit message, and the drain removes it
    // before it can end a loop of the next test. The handle is null when the test made no window
    // or has already destroyed it.
    if (g_run.context.main_window) DestroyWindow(g_run.context.main_window);
    drain_queue();
    release_archive();
  }
};

TEST_F(MainWindow, ClassIsRegisteredAsTheWizardNeedsIt) {
  WNDCLASSA found;
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "VandelClass", &found));
  EXPECT_EQ(found.style, (UINT)(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(found.hbrBackground, (HBRUSH)GetStockObject(NULL_BRUSH));
  EXPECT_EQ(found.hCursor, LoadCursorA(nullptr, (LPCSTR)IDC_ARROW));
  EXPECT_NE(found.hIcon, nullptr);  // icon 800 of the program's resources
  EXPECT_EQ(found.lpszMenuName, nullptr);
  EXPECT_EQ(found.cbClsExtra, 0);
  EXPECT_EQ(found.cbWndExtra, 0);
  EXPECT_EQ(register_window_class(), 0);  // a second registration fails
}

TEST_F(MainWindow, WindowedModeHoldsTheFrameCentredOnTheScreen) {
  ASSERT_EQ(create_main_window(), 1);
  HWND window = g_run.context.main_window;
  HWND frame = g_run.context.frame_dialog;
  ASSERT_NE(window, nullptr);
  ASSERT_NE(frame, nullptr);

  char title[64];
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Frame Test Setup");
  const DWORD style = (DWORD)GetWindowLongA(window, GWL_STYLE);
  // WS_CAPTION consists of two bits, so the masked style is compared with the whole mask; a test
  // for nonzero would pass with a border alone.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), (DWORD)(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_POPUP), 0u);
  EXPECT_TRUE(IsWindowVisible(window));

  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 490);
  EXPECT_EQ(client.bottom, 364);
  // AdjustWindowRectEx grows the client rectangle outward, so left and top become negative and the
  // outer size is the difference of the edges.
  RECT outer = {0, 0, 490, 364};
  AdjustWindowRectEx(&outer, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, 0);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  // The client area, not the outer edge, starts at the centred offset. With an outer width of 496,
  // for example, its left edge would be at (1024 - 496) / 2 = 264.
  EXPECT_EQ(origin.x, (1024 - (outer.right - outer.left)) / 2);
  EXPECT_EQ(origin.y, (768 - (outer.bottom - outer.top)) / 2);
  EXPECT_EQ(g_wizard.half_screen_width, 512);
  EXPECT_EQ(g_wizard.half_screen_height, 384);

  // The frame dialog (resource 112) is a child filling the client area.
  EXPECT_EQ(GetParent(frame), window);
  EXPECT_TRUE(GetWindowLongA(frame, GWL_STYLE) & WS_CHILD);
  RECT placed;
  GetWindowRect(frame, &placed);
  // Two points are the two corners of the rectangle, moved here from screen to client coordinates
  // so that they compare with 0, 0 and the frame size.
  MapWindowPoints(nullptr, window, (POINT*)&placed, 2);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, 0);
  EXPECT_EQ(placed.right, 490);
  EXPECT_EQ(placed.bottom, 364);
}

TEST_F(MainWindow, ScreenSmallerThanTheWindowPutsTheClientAreaAtTheCorner) {
  // Centring would give a negative offset here, at most (300 - 490) / 2 = -95 across. The client
  // area has to start at 0 instead.
  g_run.screen_width = 300;
  g_run.screen_height = 200;
  ASSERT_EQ(create_main_window(), 1);
  POINT origin = {0, 0};
  ClientToScreen(g_run.context.main_window, &origin);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
}

TEST_F(MainWindow, AnswersTheSingleInstanceQueryOnlyWithItsArguments) {
  ASSERT_EQ(create_main_window(), 1);
  HWND window = g_run.context.main_window;
  EXPECT_EQ((uint32_t)SendMessageA(window, kInstanceQuery, 1, 2), 0x12345678u);
  EXPECT_EQ(SendMessageA(window, kInstanceQuery, 1, 3), 0);
  EXPECT_EQ(SendMessageA(window, kInstanceQuery, 2, 2), 0);
}

TEST_F(MainWindow, WithoutSetupHeaderNoWindowIsMade) {
  // TearDown releases the archive again after this, so release_archive has to bear a second call.
  release_archive();
  ASSERT_EQ(g_archive.header, nullptr);
  EXPECT_EQ(create_main_window(), 0);
  EXPECT_EQ(g_run.context.main_window, nullptr);
  EXPECT_EQ(FindWindowA("VandelClass", nullptr), nullptr);
}

TEST_F(MainWindow, CloseEndsTheWizardLoopButLeavesTheWindow) {
  ASSERT_EQ(create_main_window(), 1);
  HWND window = g_run.context.main_window;
  // Both ways of closing are covered: the plain close message and the close command of the system
  // menu.
  struct Case {
    UINT message;
    WPARAM wparam;
  } closes[] = {{WM_CLOSE, 0}, {WM_SYSCOMMAND, SC_CLOSE}};
  for (const Case& c : closes) {
    SCOPED_TRACE(c.message);
    // Cleared for each case, or the 1 left by the first close would satisfy the check for the
    // second.
    g_run.cancelled = 0;
    PostMessageA(window, c.message, c.wparam, 0);
    run_wizard();
    EXPECT_EQ(g_run.cancelled, 1u);
    EXPECT_EQ(g_run.navigation_result, NAV_EXIT);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(g_run.context.main_window, window);
  }
}

TEST_F(MainWindow, DestructionPostsQuitAndForgetsTheWindows) {
  ASSERT_EQ(create_main_window(), 1);
  // Removes a quit message that is already waiting, so the one found at the end comes from the
  // destruction.
  drain_queue();
  DestroyWindow(g_run.context.main_window);
  EXPECT_EQ(g_run.context.main_window, nullptr);
  EXPECT_EQ(g_run.context.frame_dialog, nullptr);
  MSG message;
  EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MainWindow, PumpHandlesPendingMessagesAndLeavesTheQuitForTheOwner) {
  ASSERT_EQ(create_main_window(), 1);
  drain_queue();
  pump_dialog_messages();  // nothing pending: returns at once
  PostMessageA(g_run.context.main_window, WM_CLOSE, 0, 0);
  // Windows delivers the quit only when no other posted message is left, so the pump meets the
  // close first. It must then put the quit back with its exit code 7 for the outer loop.
  PostQuitMessage(7);
  pump_dialog_messages();
  EXPECT_EQ(g_run.navigation_result, NAV_EXIT);  // the close was handled
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

// Another process starting the same program finds this window and brings it back.
TEST_F(MainWindow, SecondStartOfTheSameProgramFindsTheFirst) {
  const std::string probe = "\"" + tools_path("frame_probe.exe") + "\"";
  std::string output;
  // The probe reports the hash of its own path, which this window must later give as its answer to
  // pass for a running instance of the probe.
  ASSERT_EQ(run_child(probe + " hash", &output), 0);
  unsigned probe_hash = 0;
  ASSERT_EQ(std::sscanf(output.c_str(), "hash=%x", &probe_hash), 1) << output;

  ASSERT_EQ(create_main_window(), 1);
  HWND window = g_run.context.main_window;

  // The window still answers the query, but with another hash, so the probe has to carry on with
  // its start and print 1.
  g_run.program_path_hash = probe_hash + 1;  // a different setup program: not an instance of it
  ASSERT_EQ(run_child(probe + " startup", &output), 0);
  EXPECT_EQ(output.substr(0, 9), "startup=1");

  g_run.program_path_hash = probe_hash;
  // Minimized first, so that a restored window proves that the probe acted on it. The window
  // belongs to this thread, which has to serve sent messages while the child runs.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));
  ASSERT_EQ(run_child(probe + " startup", &output), 0);
  EXPECT_EQ(output.substr(0, 9), "startup=0");
  EXPECT_FALSE(IsIconic(window));  // restored by the second start
}

}  // namespace
