// The wizard tests' shared driving helpers.
#include "wizard_support.h"

#include <cstdio>

namespace e2e::wiz {

// Strips the trailing CR and LF characters so that tests can compare with the bare string. The
// driver's exit code is dropped here, so a failed call can be noticed only by the text that comes
// back.
std::string text_of(const std::string& id) {
  std::string out = drive({"text", id}).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Folds the exit code into true or false; a test that must know why a press was refused calls
// drive itself and looks at the code.
bool press(const std::string& what) { return drive({"press", what}).exit_code == 0; }

// Goes through e2e::driver and not drive, because the box is a window of its own and not the main
// window that drive addresses.
e2e::RunResult answer(const std::string& text, int id) {
  return e2e::driver({"answer", "15000", text, std::to_string(id)});
}

// Reads the whole control list and picks out id. An id that is not listed gives the default state,
// with found, visible and enabled all false, so only found tells a missing control from a hidden
// one.
ControlState state_of(int id) {
  std::string list = drive({"controls"}).output;
  ControlState s;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    // The last line may lack its line feed: find then gives npos, the rest of the list is taken
    // and at moves to the end, which stops the loop.
    std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? list.size() : end + 1;
    char cls[64];
    int cid, v, e, c;
    // The width 63 leaves room in cls for the terminating null. A line that does not yield five
    // fields is skipped.
    if (std::sscanf(line.c_str(), "%d %63s %d %d %d", &cid, cls, &v, &e, &c) == 5 && cid == id) {
      // A hidden entry never replaces one already found, while a visible entry overwrites a hidden
      // one, so the order of the two in the list does not matter.
      if (s.found && !v) continue;  // the visible one wins
      s = {true, v != 0, e != 0, c};
    }
  }
  return s;
}

mks::DataSetRecord wizard_data_set(const std::string& folder) {
  mks::DataSetRecord d = e2e::minimal_data_set();
  d.flags = fmt::DSF_FOLDER_CHANGEABLE;
  d.default_folder = folder;
  d.page_sequence = {fmt::PAGE_WELCOME, fmt::PAGE_DIRECTORY, fmt::PAGE_CONFIRMATION, fmt::PAGE_PROGRESS,
                     fmt::PAGE_END};
  auto& g = d.groups;
  // The order of the strings in a group is their text number, which the tests check control by
  // control; a string put in between shifts the ones after it.
  g[0] = {"Welcome", "Welcome to the E2E Product setup program.",
          "This program installs E2E Product on your computer.", "Click Next to continue, or Exit to leave."};
  g[1] = {"Information", "Please read the following information.", "What is new in this version:", "&Continue >",
          "Version 2 brings a new look and faster start-up.", "Click Continue when you have read it."};
  g[2] = {"Licence Agreement", "Please read the licence agreement carefully.",
          "Please read the agreement and select the agree button to continue.",
          "You may use this program on any number of computers. There is no warranty.",
          "I agree with the above terms and conditions", "I do not agree"};
  g[3] = {"Destination Directory", "Select the directory where E2E Product will be installed.",
          "The program will be installed into the following directory. Click the button to browse.",
          "Click Next to continue.", "", "", "Disk space needed :", "Available disk space :", "%d Mb"};
  g[4] = {"Ready to Install", "The wizard is ready to install E2E Product.", "Click Start to begin.",
          "E2E Product will be installed in %s."};
  g[5] = {"Installing", "Installation in progress, please wait.", "File :", "", "Downloading files, please wait.", ""};
  g[6] = {"Installation Complete", "The wizard has finished.", "E2E Product has been installed successfully.",
          "", "", "The installation did not complete: %s"};
  g[13] = {"Language", "Choose the language of the setup.", "Please select your language :"};
  g[10] = {"Choose the Version", "Select the version of your host application.",
           "Which version of the host application do you use?"};
  auto& general = g[fmt::GRP_GENERAL];
  general[1] = "Please select a directory";
  general[4] = "Checking...";
  general[5] = "Invalid directory.";
  general[6] = "The destination directory doesn't exist. Do you want it to be created?";
  general[10] = "The following file is in use: %s";
  general[11] = "There is not enough disk space in the target directory. Do you want to try anyway?";
  general[13] = "Are you sure you want to cancel?";
  general[14] = "Install has not completed. Are you sure you want to exit?";
  // Text 35 belongs to error state 35: the failed preparation test expects this sentence on the
  // end page and 35 as the exit code.
  general[35] = "Cannot install this program, a required file is missing.";
  g[fmt::GRP_BUTTONS] = {"< &Back", "&Next >", "E&xit", "&Start", "OK", "&Cancel", "&Restart"};
  return d;
}

// Adds the compressed bytes to writer and returns the record that points at them, so the record
// belongs in a file list of that same writer.
mks::FileRecord stored_file(mks::ArchiveWriter& writer, const std::string& name) {
  const mks::Bytes contents(3000, 'a');
  mks::FileRecord file;
  file.data_position = (int32_t)writer.add_file_data(mks::stored_contents(contents, {mks::Method::Deflate, 9}));
  // Size and checksum describe the 3000 bytes before compression, not the stored form.
  file.file_size = (uint32_t)contents.size();
  file.checksum = mks::checksum(contents);
  file.folder_code = fmt::FC_INSTALL_TREE;
  file.strings = {name};
  return file;
}

}  // namespace e2e::wiz
