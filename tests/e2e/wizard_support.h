// What the wizard tests share: driving the running setup's main window through the window
// driver (pages, texts, buttons, message boxes, control states) and a small stored file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e::wiz {

constexpr char kMain[] = "VandelClass";  // the window class of the setup's main window
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

/* The window driver on the main window (e2e::wizard), and the wait for a page (e2e::on_page). */
inline e2e::RunResult drive(std::vector<std::string> args) { return e2e::wizard(std::move(args)); }
using e2e::on_page;
/* The text of control id, without its line end. */
std::string text_of(const std::string& id);
/* Presses the button what (a control id). */
bool press(const std::string& what);
/* Answers the message box that shows text with button id (waiting up to 15 s for it). */
e2e::RunResult answer(const std::string& text, int id);

/* A control from the driver's control list ("id class visible enabled checked"). */
struct ControlState {
  bool found = false, visible = false, enabled = false;
  int checked = 0;
};
/* The state of control id; of two with that id, the visible one. */
ControlState state_of(int id);

/* A data set installing into folder (a Windows path) with the English texts of every standard
   page and the questions of the directory page and of leaving. */
mks::DataSetRecord wizard_data_set(const std::string& folder);

/* A file record of the install folder named name, with 3000 stored bytes 'a'. */
mks::FileRecord stored_file(mks::ArchiveWriter& writer, const std::string& name);

}  // namespace e2e::wiz
