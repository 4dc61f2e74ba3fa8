// Reads from the file data area across data volumes, and streams stored file contents.
#pragma once
#include <windows.h>
#include <stdint.h>

struct StreamState {
  uint32_t data_area_position;   // offset in the setup file of volume 0's size word
  uint32_t volume_data_size;     // data bytes of the open volume
  uint32_t remaining;            // data bytes of the open volume after the read position
  uint32_t earlier_volumes;      // data bytes of the volumes before the open one
  uint32_t volume_counter;       // 0 = the setup file
  HANDLE archive;                // the open volume, or INVALID_HANDLE_VALUE
  int32_t pump_budget;           // bytes left before pending window messages are processed
};
extern StreamState g_stream;

/* Reads n bytes; on the archive handle the read continues into further volumes and leaves the
   new handle in *holder. Processes pending window messages every 4096 bytes asked for.
   Returns 0, or 1 when the bytes could not be read. */
int read_data(HANDLE* holder, void* buffer, uint32_t n);
/* Closes the open volume and opens the next one (g_run.archive_path gets its name), reading its
   size word. Returns the new archive handle, or INVALID_HANDLE_VALUE. */
HANDLE open_next_volume();
/* Replaces path's extension (from its last '.' when no backslash follows it; else appends) by
   ".D" and counter as two digits. Returns 0, or 1 when the result would not fit in 260 bytes. */
int volume_file_name(char* path, uint32_t counter);
