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

/* Returns 1 and records the position of the first block head (g_archive.first_block), or 0. */
int find_archive(HANDLE file);
/* Returns 1 when the archive was read, a data set selected and the archive is complete. */
int read_archive();
/* Frees everything read_archive kept (unloading the extension module first). */
void release_archive();
/* Reads the payload of the block whose head was just read. Returns 0 with a new buffer in *out;
   1 read failed; 5 no memory; 31 decompression failed. *out_length (when given) receives the
   unpacked (or stored) size even when the read fails afterwards. */
int read_block(HANDLE* file, const BlockHead* head, uint8_t** out, uint32_t* out_length);
/* Decodes method byte + stream from *file into destination (room for unpacked bytes); stored
   counts the method byte and the stream, 0 = to the end of the file. Returns 0 success, 1 stream
   error or unknown method, 2 out of memory, 3 read error. */
int decompress_to_memory(uint8_t* destination, HANDLE* file, uint32_t unpacked, uint32_t stored);
/* The 0-based entry of a resolution list (u32 count, count x {i32 w, i32 h}) chosen for a
   width x height screen, or -1 for an empty list. Pure. */
int choose_resolution(const uint8_t* list, uint32_t length, int width, int height);
