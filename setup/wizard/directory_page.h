// wizard/ owns the windows: main window, frame dialog, pages, pump, progress display.
// The directory page's helpers: the disk-space display and its arithmetic, the default folder
// name appended after browsing, and the shell's folder browser.
#pragma once
#include <windows.h>
#include <stdint.h>

/* Whole megabytes of a free-space value in KB, rounded up (0xFFFFFFFF unknown counts as 0;
   0xFFFFFFFE, 4 TiB or more, gives 4194304). Pure. */
uint32_t free_space_megabytes(uint32_t kb);
/* Whole megabytes of a byte count, rounded up. Pure. */
uint32_t bytes_to_megabytes(uint64_t bytes);
/* Appends "\" and name to folder (size bytes) unless name is empty or folder already ends with
   name (compared without regard to case). Pure. */
void append_folder_name(char* folder, uint32_t size, const char* name);
/* Shows the space needed (1016) and available (1019) for the install folder on page. */
void update_disk_space(HWND page);
/* The shell's folder browser owned by owner; path (260) holds the start folder and receives the
   chosen one. Returns 1 when a folder with a file-system path was chosen, else 0. */
int browse_for_folder(HWND owner, char* path);
