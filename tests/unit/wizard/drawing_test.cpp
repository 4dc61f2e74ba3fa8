// The arithmetic of the wizard's drawing: the quadratic gradient and its dithered bands, where
// background and band/side pictures go, the shade colours, and the checks that keep broken
// pictures and picture numbers away from GDI.
#include <gtest/gtest.h>

#include <vector>

#include "archive/archive_state.h"
#include "archive_writer.h"
#include "format/archive_format.h"
#include "support/unit_support.h"
#include "wizard/background.h"
#include "wizard/layouts.h"
#include "wizard/pictures.h"

namespace {

TEST(Gradient, RowColoursFollowTheSquareOfTheRow) {
  const COLORREF top = RGB(0, 100, 200), bottom = RGB(255, 0, 100);
  struct Case {
    int y, height;
    COLORREF colour;
  } cases[] = {
      {0, 100, RGB(0, 100, 200)},
      {100, 100, RGB(255, 0, 100)},
      {50, 100, RGB(63, 75, 175)},   // a quarter of the way at half the height
      {10, 100, RGB(2, 99, 199)},    // truncated toward zero (also for falling channels)
      {90, 100, RGB(206, 19, 119)},
      {5, 0, RGB(0, 100, 200)},      // no height: the top colour
      {50000, 70000, RGB(130, 49, 149)},  // height squared beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(gradient_row_color(top, bottom, c.y, c.height), c.colour);
  }
  // Equal colours give a uniform fill; a tall client does not overflow.
  for (int y = 0; y <= 3000; y += 250) EXPECT_EQ(gradient_row_color(RGB(9, 8, 7), RGB(9, 8, 7), y, 3000), RGB(9, 8, 7));
  EXPECT_EQ(gradient_row_color(RGB(0, 0, 0), RGB(255, 255, 255), 3000, 3000), RGB(255, 255, 255));
}

TEST(Gradient, DitherBandSamplesRowsEightApartUpToTheBottom) {
  COLORREF colours[8];
  dither_band_colors(RGB(0, 0, 0), RGB(255, 255, 255), 16, 40, colours);
  const int rows[8] = {16, 24, 32, 40, 40, 40, 40, 40};
  for (int k = 0; k < 8; k++)
    EXPECT_EQ(colours[k], gradient_row_color(RGB(0, 0, 0), RGB(255, 255, 255), rows[k], 40)) << k;
  // Every colour number appears eight times in the 8 x 8 pattern.
  int count[8] = {};
  for (int p = 0; p < 64; p++) count[dither_index(p)]++;
  for (int k = 0; k < 8; k++) EXPECT_EQ(count[k], 8) << k;
  EXPECT_EQ(dither_index(0), 0);
  EXPECT_EQ(dither_index(8), 7);
  EXPECT_EQ(dither_index(63), 7);
}

TEST(BackgroundPicture, AlignmentBitsAndCropping) {
  RECT client = {0, 0, 1024, 768};
  struct Case {
    uint32_t flags;
    int w, h, x, y;
  } cases[] = {
      {0, 200, 100, 0, 0},
      {fmt::HF_CENTER_X, 200, 100, 412, 0},
      {fmt::HF_CENTER_X | fmt::HF_RIGHT, 200, 100, 824, 0},  // right wins over centre
      {fmt::HF_CENTER_Y, 200, 101, 0, 333},
      {fmt::HF_CENTER_Y | fmt::HF_BOTTOM, 200, 100, 0, 668},
      {fmt::HF_CENTER_X | fmt::HF_CENTER_Y, 1301, 800, -138, -16},  // wider than the screen: cropped
  };
  for (const Case& c : cases) {
    int x, y;
    picture_origin(c.flags, &client, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << std::hex << c.flags;
    EXPECT_EQ(y, c.y) << std::hex << c.flags;
  }
}

TEST(PanelPictures, BandAndSideRectangles) {
  // Band 350 x 60, picture 57 x 57: centred vertically at the right with the same margin.
  RECT r = band_picture_rect(fmt::PLF_BAND_CENTER_Y | fmt::PLF_BAND_RIGHT, 350, 60, 57, 57);
  EXPECT_EQ(r.left, 350 - 57 - 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right - r.left, 57);
  r = band_picture_rect(0, 350, 60, 57, 57);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  r = band_picture_rect(fmt::PLF_BAND_CENTER_Y, 350, 40, 20, 60);  // taller than the band
  EXPECT_EQ(r.top, -10);
  EXPECT_EQ(r.left, 0);
  // Side panel 139 x 316: picture 140 x 316 centred (negative offset), or clipped at the corner.
  r = side_picture_rect(fmt::PLF_SIDE_CENTER, 139, 316, 140, 316);
  EXPECT_EQ(r.left, 0);  // (139 - 140) / 2 truncates to 0
  EXPECT_EQ(r.right, 140);
  r = side_picture_rect(0, 139, 300, 140, 316);
  EXPECT_EQ(r.right, 139);
  EXPECT_EQ(r.bottom, 300);
}

TEST(Shades, SystemOrHalvedAndWhite) {
  COLORREF dark, light;
  shade_colors(RGB(200, 101, 7), &dark, &light);
  EXPECT_EQ(dark, RGB(100, 50, 3));
  EXPECT_EQ(light, RGB(255, 255, 255));
  shade_colors(fmt::kNoColor, &dark, &light);
  EXPECT_EQ(dark, GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(light, GetSysColor(COLOR_BTNHIGHLIGHT));
}

// A packed DIB: 40-byte header, colours entries, rows of w pixels at bits per pixel.
mks::Bytes dib(int w, int h, int bits, uint32_t colours_used = 0, size_t cut = 0) {
  mks::Bytes b;
  mks::put_u32(b, 40);
  mks::put_u32(b, (uint32_t)w);
  mks::put_u32(b, (uint32_t)h);
  mks::put_u16(b, 1);
  mks::put_u16(b, (uint16_t)bits);
  mks::put_u32(b, 0);
  mks::put_u32(b, 0);
  mks::put_u32(b, 0);
  mks::put_u32(b, 0);
  mks::put_u32(b, colours_used);
  mks::put_u32(b, 0);
  uint32_t colours = colours_used ? colours_used : bits <= 8 ? (1u << bits) : 0;
  b.resize(b.size() + 4 * colours + (size_t)(((w * bits + 31) / 32) * 4) * h, 0x55);
  b.resize(b.size() - cut);
  return b;
}

TEST(Pictures, OnlyWholeUncompressedBitmapsAreDrawn) {
  struct Case {
    const char* what;
    mks::Bytes bytes;
    uint32_t offset;
  } cases[] = {
      {"8-bit with full table", dib(57, 57, 8), 40 + 1024},
      {"8-bit with 16 colours used", dib(10, 2, 8, 16), 40 + 64},
      {"24-bit without table", dib(3, 3, 24), 40},
      {"1-bit", dib(9, 1, 1), 48},
      {"rows cut short", dib(57, 57, 8, 0, 1), 0},
      {"zero width", dib(0, 5, 24), 0},
      {"odd bit count", dib(4, 4, 7), 0},
      {"table larger than 256", dib(4, 4, 8, 300), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dib_bits_offset(c.bytes.data(), (uint32_t)c.bytes.size()), c.offset) << c.what;
  mks::Bytes top_down = dib(4, 4, 24);
  top_down[8] = 0xFC;  // height -4
  top_down[9] = top_down[10] = top_down[11] = 0xFF;
  EXPECT_EQ(dib_bits_offset(top_down.data(), (uint32_t)top_down.size()), 0u);
  EXPECT_EQ(dib_bits_offset(top_down.data(), 39), 0u);
}

TEST(Pictures, NumbersBeyondTheListOrAbsentAreNoPicture) {
  reset_run_state();
  mks::Bytes first = dib(4, 4, 24), broken = dib(8, 8, 24, 0, 10);
  mks::Bytes list;
  mks::put_u32(list, 5);  // five numbers, but the table holds only four offsets
  mks::put_u32(list, 20);
  mks::put_u32(list, 0);  // absent
  mks::put_u32(list, 20 + (uint32_t)first.size());
  mks::put_u32(list, 0xFFFFFF00u);  // outside the block
  mks::put_bytes(list, first.data(), first.size());
  mks::put_bytes(list, broken.data(), broken.size());
  g_archive.pictures = list.data();
  g_archive.pictures_length = (uint32_t)list.size();
  uint32_t size = 0;
  EXPECT_EQ(picture_at(1, &size), list.data() + 20);
  EXPECT_EQ(size, list.size() - 20);
  for (uint32_t n : {0u, 2u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu}) EXPECT_EQ(picture_at(n, nullptr), nullptr) << n;
  g_archive.pictures = nullptr;
  g_archive.pictures_length = 0;
  EXPECT_EQ(picture_at(1, nullptr), nullptr);
}

}  // namespace
