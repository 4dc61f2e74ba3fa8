// download/ owns stored contents fetched at install time and their verification.
// The private temporary download folder of fetched stored contents.
#pragma once

/* Creates the folder on first use: for n = 1..998 the folder for temporary files with
   "qvtmp%d"; a name under which anything exists already is skipped, so a folder planted there
   beforehand is never taken for ours: only a folder this call created is used. Returns 0
   (g_download_folder holds the name); 12 no memory for the name; 17 every name exists or the
   folder cannot be created (error file name: the name tried last). */
int create_download_folder();
/* Deletes the fetched files ("*.bin", not folders) and the folder; once, when the program
   shuts down. Other files in the folder keep it from being removed. Frees the folder's name. */
void remove_download_folder();
