// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// Reads from the file data area across data volumes, positions reads at a file's data
// position, and streams stored file contents into output files.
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
  DWORD last_pump;               // tick count when window messages were last processed
};
extern StreamState g_stream;

// Results of extract_to_file.
enum ExtractResult {
  EXTRACT_OK = 0,
  EXTRACT_BAD_DATA = 1,    // stream error or unknown method
  EXTRACT_NO_MEMORY = 2,
  EXTRACT_READ_ERROR = 3,
  EXTRACT_WRITE_ERROR = 4,
  EXTRACT_DISK_FULL = 5,   // a write stored fewer bytes than asked, or the disk is full
  EXTRACT_TOO_LONG = 6     // the stream decodes to more bytes than the limit
};

// Decompression status classes of extraction; the low byte is the library's result code.
enum ExtractStatus {
  STATUS_EXTRACT_INFLATE_INIT = 0x1000,
  STATUS_EXTRACT_INFLATE = 0x1100,
  STATUS_EXTRACT_BZIP2_INIT = 0x2000,
  STATUS_EXTRACT_BZIP2 = 0x2100
};

/* Reads n bytes; on the archive handle the read continues into further volumes and leaves the
   new handle in *holder. Processes pending window messages when they are due (below).
   Returns 0, or 1 when the bytes could not be read. */
int read_data(HANDLE* holder, void* buffer, uint32_t n);
/* Positions the archive handle at a data position (counted from the first data byte of the
   file data area), opening further volumes as needed. Returns 0; 15 when the user gave up a
   disk request; 18 when the volume cannot be opened and disk requests are off (its path is
   then the error file name) or the position lies in a volume already left behind. */
int seek_data(uint32_t position);
/* 1 when 20 ms or more have passed since window messages were last due (and from now on they
   count as processed): often enough for a responsive window, rarely enough to cost nothing. */
int messages_due();
/* Processes pending window messages when they are due. */
void pump_messages_when_due();
/* Closes the open volume and opens the next one (g_run.archive_path gets its name), reading its
   size word. With disk requests on (option DEL) a missing volume is asked for. Returns the new
   archive handle, or INVALID_HANDLE_VALUE. */
HANDLE open_next_volume();
/* Replaces path's extension (from its last '.' when no backslash follows it; else appends) by
   ".D" and counter as two digits. Returns 0, or 1 when the result would not fit in 260 bytes. */
int volume_file_name(char* path, uint32_t counter);
/* Decodes stored contents (method byte and stream; stored counts both, 0 = up to the end of the
   file behind the holder) at the current read position into the open output file. At most
   limit bytes (the record's file size) are written: a stream that decodes to more ends with
   EXTRACT_TOO_LONG as soon as its output passes the limit. count and sum (either may be 0)
   receive the bytes written and their checksum. Returns an ExtractResult; failures of the
   decoders set g_archive.decompression_status (ExtractStatus class + the library code's low
   byte), a successful deflate decode sets it to 0. */
int extract_to_file(HANDLE output, HANDLE* holder, uint32_t stored, uint32_t limit, uint32_t* count,
                    uint32_t* sum);
/* Frees what extract_to_file keeps from one file to the next (buffers, decoder memory); not
   while an extraction is running (it is then left for the next call). */
void release_decoders();
