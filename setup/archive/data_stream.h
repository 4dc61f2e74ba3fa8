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
   new handle in *holder. Returns 0, or 1 when the bytes could not be read. */
int read_data(HANDLE* holder, void* buffer, uint32_t n);
