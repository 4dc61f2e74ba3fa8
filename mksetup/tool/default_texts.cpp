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

}  // namespace mkt
