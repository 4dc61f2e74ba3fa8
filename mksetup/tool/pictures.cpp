// Bitmap files for the wizard's pictures and the background.
#include "pictures.h"

#include "format/bytes.h"
#include "project.h"

namespace mkt {

namespace {

constexpr uint32_t kFileHeaderSize = 14, kInfoHeaderSize = 40;

}  // namespace

Bitmap load_bitmap(const std::string& path) {
  mks::Bytes f;
  try {
    f = mks::read_file(path);
  } catch (const std::exception&) {
    throw InputError("cannot read the picture " + path);
  }
  return parse_bitmap(f, path);
}

Bitmap parse_bitmap(const mks::Bytes& f, const std::string& path) {
  auto bad = [&](const std::string& why) { return InputError(path + ": " + why); };
  if (f.size() < kFileHeaderSize + kInfoHeaderSize || f[0] != 'B' || f[1] != 'M')
    throw bad("not a bitmap (.bmp) file");
  uint32_t bits_at = fmt::get_u32(&f[10]);
  uint32_t header = fmt::get_u32(&f[14]);
  Bitmap b;
  b.width = static_cast<int32_t>(fmt::get_u32(&f[18]));
  b.height = static_cast<int32_t>(fmt::get_u32(&f[22]));
  uint16_t planes = fmt::get_u16(&f[26]);
  b.bits = fmt::get_u16(&f[28]);
  uint32_t compression = fmt::get_u32(&f[30]);
  uint32_t used = fmt::get_u32(&f[46]);
  if (header != kInfoHeaderSize) throw bad("only bitmaps with the 40-byte BITMAPINFOHEADER are supported");
  if (b.width <= 0 || b.height <= 0) throw bad("the picture must be a bottom-up bitmap with positive width and height");
  if (planes != 1) throw bad("the bitmap must have one plane");
  if (b.bits != 1 && b.bits != 4 && b.bits != 8 && b.bits != 16 && b.bits != 24 && b.bits != 32)
    throw bad("unsupported bits per pixel: " + std::to_string(b.bits));
  if (compression != 0) throw bad("the bitmap must be uncompressed (BI_RGB)");
  uint64_t colours = used ? used : (b.bits <= 8 ? (1u << b.bits) : 0);
  if (b.bits <= 8 && colours > (1u << b.bits)) throw bad("the colour table is larger than the bit depth allows");
  uint64_t table = colours * 4;
  uint64_t stride = ((static_cast<uint64_t>(b.width) * b.bits + 31) / 32) * 4;
  uint64_t rows = stride * static_cast<uint64_t>(b.height);
  if (kFileHeaderSize + kInfoHeaderSize + table > f.size() || bits_at < kFileHeaderSize + kInfoHeaderSize + table)
    throw bad("the colour table runs off the file");
  if (bits_at + rows > f.size()) throw bad("the pixel rows run off the file");
  // The packed form: header and colour table, then the rows (wherever the file put them).
  b.packed.assign(f.begin() + kFileHeaderSize, f.begin() + kFileHeaderSize + kInfoHeaderSize + table);
  b.packed.insert(b.packed.end(), f.begin() + bits_at, f.begin() + bits_at + rows);
  // The file form with its rows right after the colour table, so readers of either form agree.
  b.file.assign(f.begin(), f.begin() + kFileHeaderSize);
  fmt::set_u32(&b.file[2], static_cast<uint32_t>(kFileHeaderSize + b.packed.size()));
  fmt::set_u32(&b.file[10], static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + table));
  b.file.insert(b.file.end(), b.packed.begin(), b.packed.end());
  return b;
}

extern const unsigned char kDefaultSidePicture[], kDefaultBandPicture[];
extern const unsigned long kDefaultSidePicture_size, kDefaultBandPicture_size;

std::vector<Bitmap> default_pictures() {
  return {parse_bitmap(mks::Bytes(kDefaultSidePicture, kDefaultSidePicture + kDefaultSidePicture_size), "side.bmp"),
          parse_bitmap(mks::Bytes(kDefaultBandPicture, kDefaultBandPicture + kDefaultBandPicture_size), "band.bmp")};
}

mks::Bytes build_picture_list(const std::vector<Bitmap>& pictures) {
  mks::Bytes out;
  mks::put_u32(out, static_cast<uint32_t>(pictures.size()));
  uint32_t at = 4 + 4 * static_cast<uint32_t>(pictures.size());
  for (const Bitmap& p : pictures) {
    mks::put_u32(out, at);
    at += static_cast<uint32_t>(p.packed.size());
  }
  for (const Bitmap& p : pictures) out.insert(out.end(), p.packed.begin(), p.packed.end());
  return out;
}

}  // namespace mkt
