// archive/ owns the setup archive: blocks, header, data sets, texts, file-data streams.
// The setup archive inside the program's own file: finding it, walking its blocks, reading
// and decompressing each block into memory, the completeness test, and freeing it all.
#pragma once
#include <windows.h>
#include <stdint.h>

struct BlockHead {
  uint16_t id;
  uint16_t flags;
  uint32_t stored_size;
};

/* Returns 1 and records the position of the first block head (g_archive.first_block), or 0.
   Reads the search window into g_archive.search_buffer, which is kept and reused. */
int find_archive(HANDLE file);
/* The file offset of the marker in a search window of got bytes read from file offset 1012,
   or -1 when the whole marker lies nowhere between offset 1020 and the end of what was read.
   Pure. */
int32_t find_marker(const uint8_t* window, uint32_t got);
/* Completeness of the archive from its end head: data area position + 4 + volume size within
   the file; in an after-restart run the file must end right after the size word. Pure. */
int archive_complete(uint32_t data_area_position, uint32_t volume_size, uint32_t file_size,
                     int after_restart);
/* Reads the setup archive from the file named by the source path. Returns 1 when the archive
   was read, a data set selected and the archive is complete; 0 otherwise (an incomplete
   archive shows text 7/31 first unless silent). Call release_archive afterwards either way. */
int read_archive();
/* Frees everything read_archive kept (unloading the extension module first). Safe to call
   after a failed read_archive and more than once. */
void release_archive();
/* Reads the payload of the block whose head was just read. Returns 0 with a new buffer in *out;
   1 read failed; 5 no memory; 31 decompression failed. *out_length (when given) receives the
   unpacked (or stored) size even when the read fails afterwards. The buffer holds one zero
   byte more than the length, so a text block always ends in a NUL. */
int read_block(HANDLE* file, const BlockHead* head, uint8_t** out, uint32_t* out_length);
/* Decodes method byte + stream from *file into destination (room for unpacked bytes); stored
   counts the method byte and the stream, 0 = to the end of the file. Returns 0 success, 1 stream
   error, unknown method or a stream that cannot go on (cut short, output full), 2 out of
   memory, 3 read error. Failures set g_archive.decompression_status (0x3000/0x3100 deflate,
   0x4000/0x4100 bzip2, + the library code's low byte); deflate success sets it to 0. */
int decompress_to_memory(uint8_t* destination, HANDLE* file, uint32_t unpacked, uint32_t stored);
/* The 0-based entry of a resolution list (u32 count, count x {i32 w, i32 h}) chosen for a
   width x height screen, or -1 for an empty list or one whose count does not fit its length.
   Pure. */
int choose_resolution(const uint8_t* list, uint32_t length, int width, int height);
