// The temporary download folder of fetched file contents.
#pragma once

/* Deletes the fetched files and the folder; once, when the program shuts down. */
void remove_download_folder();
