// mksetup/tool/ owns the authoring tool: project file, build, inspect.
// Pictures from .bmp files: validated (uncompressed, bottom-up, 1 to 32 bits per pixel, all
// pixel rows present), turned into the packed bitmaps of the picture list (header, colour
// table, rows) or kept as whole bitmap files for the background pictures.
#pragma once
#include <string>
#include <vector>

#include "archive_writer.h"

namespace mkt {

struct Bitmap {
  mks::Bytes file;    // the whole .bmp file, its pixel rows right after the colour table
  mks::Bytes packed;  // BITMAPINFOHEADER, colour table, pixel rows
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
};

// Reads and checks a .bmp file. Throws InputError naming the file and the fault.
Bitmap load_bitmap(const std::string& path);
// Checks the contents of a .bmp file; name is the file named in the error.
Bitmap parse_bitmap(const mks::Bytes& file, const std::string& name);
// The default side picture (1) and header band picture (2) of the default look, drawn by
// scripts/make_pictures.py and built into the tool.
std::vector<Bitmap> default_pictures();
// The picture list block: u32 count, the offsets of pictures 1..n, the packed bitmaps.
mks::Bytes build_picture_list(const std::vector<Bitmap>& pictures);

}  // namespace mkt
