// English defaults of groups 7 and 8. The numbers of group 7 are also the installation's error
// states, so every error state has its message; "%s" takes the error file name, "%d" the disk.
#include "default_texts.h"

namespace mkt {

std::vector<std::string> default_general_texts(const std::string& title) {
  std::vector<std::string> t(36);
  t[0] = title;
  t[1] = "Please select a directory";
  t[4] = "Checking...";
  t[5] = "Invalid directory.";
  t[6] = "The destination directory doesn't exist. Do you want it to be created?";
  t[7] = "One or more files are write-protected. Do you want to overwrite them anyway?";
  t[10] = "The following file is in use:\n%s\n\nPlease close the program that uses it and try again.";
  t[11] = "There is not enough disk space in the target directory. Do you want to try anyway?";
  t[12] = "There is not enough memory to continue the installation.";
  t[13] =
      "The installation is not finished.\nIf you cancel now, the program will not be installed."
      "\nAre you sure you want to cancel?";
  t[14] = "Are you sure you want to exit the setup?";
  t[15] = "The Install wizard did not complete the installation successfully.";
  t[16] = "The following file could not be opened:\n%s";
  t[17] = "The following temporary file could not be created:\n%s";
  t[18] = "The following file could not be read:\n%s";
  t[19] = "The following file could not be written:\n%s";
  t[20] = "The disk is full. The following file could not be written:\n%s";
  t[21] = "The following file was not installed correctly (wrong size or checksum):\n%s";
  t[22] = "Access denied. The following file could not be replaced:\n%s";
  t[28] = "Please insert disk number %d.";
  t[29] =
      "%s\n\nThe installed file is newer than the file to install.\n\n"
      "Do you want to overwrite the installed version anyway?";
  t[30] =
      "%s\n\nThis file exists and is a different language than the file to install.\n\n"
      "Do you want to overwrite the installed version anyway?";
  t[31] = "This file contains invalid data.";
  t[32] = "Data error in the following file:\n%s\n\nDo you want to continue anyway?";
  t[33] = "Do you want to run %s?";
  t[34] = "Do you want to view %s?";
  t[35] = "Cannot install this program, a required file is missing.";
  // Numbers 2, 3, 8, 9 and 23 to 27 are no message the program shows; an error state of one of
  // them still gets a text rather than an empty end page.
  for (int n : {2, 3, 8, 9, 23, 24, 25, 26, 27})
    t[n] = "The installation could not be completed (error " + std::to_string(n) + ").";
  return t;
}

std::vector<std::string> default_button_labels() {
  return {"< &Back", "&Next >", "E&xit", "&Start", "&Finish", "&Cancel", "&Restart"};
}

std::vector<std::string> default_page_texts(int page_type, const std::string& product) {
  const std::string& p = product;
  switch (page_type) {
    case 0:
      return {"Welcome", "Welcome to the setup of " + p + ".",
              "This wizard installs " + p + " on your computer.\n\n"
              "Click Next to continue, or Exit to leave the setup."};
    case 1:
      return {"Information", "Please read the following information."};
    case 2:
      return {"Licence Agreement", "Please read the licence agreement.",
              "Please read the following licence agreement. You must accept its terms to "
              "continue.",
              "", "I agree with the above terms and conditions", "I do not agree"};
    case 3:
      return {"Destination Folder", "Where should " + p + " be installed?",
              "The setup will install " + p + " into the following folder. To install it "
              "elsewhere, click Browse and choose another folder.",
              "", "", "", "Disk space needed :", "Available disk space :", "%d Mb"};
    case 4:
      return {"Ready to Install", "The setup is ready to install " + p + ".",
              "Click Start to install the program into this folder:", "%s"};
    case 5:
      return {"Installing", "Installation in progress, please wait.", "File :", "",
              "Downloading files, please wait."};
    case 6:
      // 6/9 stays empty: a text there would ask for a restart after every installation.
      return {"Setup Complete",
              p + " has been installed.",
              "The setup has installed " + p + " on your computer. Click Exit to close the "
              "wizard.",
              "",
              "",
              "The installation could not be completed:\n%s",
              "&Launch " + p,
              "Run " + p + " now",
              "You need to restart Windows so that all installed options can take effect. "
              "Click 'Restart' if you want to restart Windows immediately.",
              "",
              "Files are in use by running applications. You have to close these applications "
              "and restart them so that all the changes can take effect."};
    case 10:
      return {"Select Version", "Which version do you want to install?",
              "Please select the version of " + p + " to install:"};
    case 13:
      return {"Language", "Select the language of the setup.", "Please select your language :"};
    default:
      return {};
  }
}

}  // namespace mkt
