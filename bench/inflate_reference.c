/* The reference for extraction speed: inflates one zlib stream from a file into another file
   with plain reads and writes of BUFFER bytes, nothing else. Built natively and for Windows, so
   the setup program's extraction can be set against both.
   usage: inflate_reference STREAM OUTPUT [BUFFER]   (exit 0 when the stream ended well) */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: inflate_reference STREAM OUTPUT [BUFFER]\n");
    return 2;
  }
  size_t size = argc > 3 ? (size_t)strtoul(argv[3], 0, 10) : 262144;
  FILE* in = fopen(argv[1], "rb");
  FILE* out = fopen(argv[2], "wb");
  unsigned char* input = malloc(size);
  unsigned char* output = malloc(size);
  if (!in || !out || !input || !output) return 2;
  setvbuf(in, 0, _IONBF, 0);
  setvbuf(out, 0, _IONBF, 0);
  z_stream zs = {0};
  if (inflateInit(&zs) != Z_OK) return 2;
  int zr = Z_OK;
  while (zr != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      zs.avail_in = (uInt)fread(input, 1, size, in);
      zs.next_in = input;
      if (zs.avail_in == 0) break;
    }
    zs.next_out = output;
    zs.avail_out = (uInt)size;
    zr = inflate(&zs, Z_NO_FLUSH);
    if (zr != Z_OK && zr != Z_STREAM_END) break;
    size_t n = size - zs.avail_out;
    if (n && fwrite(output, 1, n, out) != n) return 1;
  }
  inflateEnd(&zs);
  fclose(out);
  return zr == Z_STREAM_END ? 0 : 1;
}
