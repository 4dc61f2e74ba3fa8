// The download folder: downloads are not written yet, so there is never a folder to remove.
#include "download/download_folder.h"

void remove_download_folder() {}
