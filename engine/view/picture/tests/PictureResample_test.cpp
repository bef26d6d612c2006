/*
 * Picture resampling: placement of the fitting modes, bilinear scaling at
 * unit scale and against Pillow's enlargements, row orders, refusals.
 */
#include "sde/PictureResample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "view/tests/ViewGolden.h"

namespace {

using sde::tagRECT_I;
using sde::tagUIDRAW;

// Draws small in-memory pictures onto an in-memory screen and judges the result from the pixels.
// Sources are stored bottom row first with padded rows, the usual screen top row first without
// padding, so each drawing also tests the change of row order. Placement and refusal tests use
// solid colours and the bounding box of changed pixels; quality tests compare channel by channel
// with the source or with stored reference enlargements.
const std::string kDataDir = CORVANE_SOURCE_DIR "/engine/view/picture/tests/data";

/* A picture in the picture loader's layout: rows padded to 4 bytes, the
 * bottom row first in memory. */
struct Picture {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> memory;
  // The result points into this picture's memory, so the Picture has to outlive it and must not be
  // resized meanwhile.
  tagUIDRAW Draw() { return tagUIDRAW{width, height, 24, stride, memory.data()}; }
};

Picture FromTopDown(const viewtest::Bgr24& img) {
  Picture p;
  p.width = img.width;
  p.height = img.height;
  // Rounds the row up to a multiple of 4 bytes: a width of 50 needs 150 bytes and gets 152.
  p.stride = (img.width * 3 + 3) & ~3;
  p.memory.assign(static_cast<size_t>(p.stride) * img.height, 0);
  // Row y goes to memory row height - 1 - y, which puts the top row last. Only the pixel bytes are
  // copied; the padding stays 0.
  for (int y = 0; y < img.height; ++y)
    std::copy_n(&img.pixels[static_cast<size_t>(y) * img.width * 3], img.width * 3,
                &p.memory[static_cast<size_t>(img.height - 1 - y) * p.stride]);
  return p;
}

// The colour is given in memory order: blue, green, red.
Picture Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  viewtest::Bgr24 img;
  img.width = w;
  img.height = h;
  for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {b, g, r});
  return FromTopDown(img);
}

/* A top-down 24-bit screen filled with one grey. */
struct Screen {
  viewtest::Bgr24 img;
  Screen(int w, int h, uint8_t fill = 0) {
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h * 3, fill);
  }
  // A positive pitch with the pointer at the top row makes this a top-down target. It borrows the
  // image's memory, as in Picture.
  tagUIDRAW Draw() { return tagUIDRAW{img.width, img.height, 24, img.width * 3, img.pixels.data()}; }
  const uint8_t* At(int x, int y) const { return &img.pixels[(static_cast<size_t>(y) * img.width + x) * 3]; }
  /* Bounding box of the pixels that are no longer `fill`; all zero when none. */
  tagRECT_I Changed(uint8_t fill = 0) const {
    // Starts inside out, so the first changed pixel sets all four sides. Right and bottom lie one
    // past the last changed pixel, which makes them comparable with the rectangles passed to the
    // drawing calls.
    tagRECT_I box{img.width, img.height, 0, 0};
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = At(x, y);
        if (p[0] == fill && p[1] == fill && p[2] == fill) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    // Any changed pixel makes right at least 1, so 0 means that nothing changed. A pixel drawn in
    // exactly the fill colour goes unnoticed, so tests draw in other colours.
    return box.right ? box : tagRECT_I{0, 0, 0, 0};
  }
};

const int kExpand = -1;  // DrawExpandImage in the table below

void DrawMode(tagUIDRAW* target, const tagRECT_I& r, const tagUIDRAW* src, int mode) {
  if (mode == kExpand)
    sde::DrawExpandImage(target, r.left, r.top, r.right, r.bottom, src);
  else
    sde::DrawCrossImage(target, r.left, r.top, r.right, r.bottom, src, mode);
}

// The rectangle is 200 x 200. A 100 x 50 picture has factors 2 and 4; the smaller gives a height
// of 100, placed at the top (20 to 120) by mode 2 and centred (70 to 170) by mode 1. A 50 x 100
// picture gets a width of 100, centred at 60 to 160 by both. Mode 0 fills the rectangle, and
// unknown modes draw nothing.
TEST(PictureResample, EachModePlacesThePictureWhereExpected) {
  struct Case {
    int w, h, mode;
    tagRECT_I want;  // all zero: nothing drawn
  } cases[] = {
      {100, 50, kExpand, {10, 20, 210, 120}}, {100, 50, 2, {10, 20, 210, 120}},
      {100, 50, 1, {10, 70, 210, 170}},       {100, 50, 0, {10, 20, 210, 220}},
      {50, 100, kExpand, {60, 20, 160, 220}}, {50, 100, 2, {60, 20, 160, 220}},
      {50, 100, 1, {60, 20, 160, 220}},       {50, 100, 0, {10, 20, 210, 220}},
      {100, 50, 3, {0, 0, 0, 0}},             {50, 100, -2, {0, 0, 0, 0}},
  };
  const tagRECT_I rect{10, 20, 210, 220};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " mode " + std::to_string(c.mode));
    // Three different channel values, so swapped colours would show at the midpoint.
    Picture pic = Solid(c.w, c.h, 0x10, 0x80, 0xF0);
    tagUIDRAW src = pic.Draw();
    Screen screen(240, 240);
    tagUIDRAW target = screen.Draw();
    DrawMode(&target, rect, &src, c.mode);
    const tagRECT_I got = screen.Changed();
    EXPECT_EQ(got.left, c.want.left);
    EXPECT_EQ(got.top, c.want.top);
    EXPECT_EQ(got.right, c.want.right);
    EXPECT_EQ(got.bottom, c.want.bottom);
    if (c.want.right) {
      const uint8_t* mid = screen.At((c.want.left + c.want.right) / 2, (c.want.top + c.want.bottom) / 2);
      EXPECT_EQ(mid[0], 0x10);
      EXPECT_EQ(mid[1], 0x80);
      EXPECT_EQ(mid[2], 0xF0);
    }
  }
}

/* Largest channel difference and share of pixels within `tolerance`. */
struct Agreement {
  int worst = 0;
  double within = 0;
};

// Indexes both images by the size of the wanted one, so the other must be at least as large and
// equally wide.
Agreement Compare(const viewtest::Bgr24& got, const viewtest::Bgr24& want, int tolerance) {
  Agreement a;
  size_t ok = 0, n = static_cast<size_t>(want.width) * want.height;
  for (size_t i = 0; i < n; ++i) {
    int pixelWorst = 0;
    for (int c = 0; c < 3; ++c)
      pixelWorst = std::max(pixelWorst, std::abs(int(got.pixels[i * 3 + c]) - int(want.pixels[i * 3 + c])));
    a.worst = std::max(a.worst, pixelWorst);
    if (pixelWorst <= tolerance) ++ok;
  }
  // An empty reference counts as no agreement, so it cannot pass a check on the share.
  a.within = n ? double(ok) / double(n) : 0;
  return a;
}

viewtest::Bgr24 Source() {
  viewtest::Bgr24 img;
  // A failed read is reported here but does not stop the caller, which therefore asserts a
  // positive width before using the image.
  EXPECT_TRUE(viewtest::ReadPpm(kDataDir + "/resample-source.ppm", &img));
  return img;
}

TEST(PictureResample, UnitScaleKeepsThePictureUpright) {
  const viewtest::Bgr24 img = Source();
  ASSERT_GT(img.width, 0);
  Picture pic = FromTopDown(img);
  tagUIDRAW src = pic.Draw();
  // The rectangle has the size of the picture, so the factors are 1 and each mode should reproduce
  // it. One step per channel is left for filter rounding; an upside-down picture would differ far
  // more.
  for (int mode : {kExpand, 0, 1, 2}) {
    SCOPED_TRACE(mode);
    // The grey fill of 7 makes pixels that were never drawn count as differences wherever the
    // picture has another colour.
    Screen screen(img.width, img.height, 7);
    tagUIDRAW target = screen.Draw();
    DrawMode(&target, tagRECT_I{0, 0, img.width, img.height}, &src, mode);
    const Agreement a = Compare(screen.img, img, 1);
    EXPECT_LE(a.worst, 1);
  }
}

TEST(PictureResample, EnlargementsAgreeWithPillowsBilinear) {
  const viewtest::Bgr24 img = Source();
  ASSERT_GT(img.width, 0);
  Picture pic = FromTopDown(img);
  tagUIDRAW src = pic.Draw();
  for (const char* name : {"resample-pil-2x", "resample-pil-3.5x"}) {
    SCOPED_TRACE(name);
    viewtest::Bgr24 want;
    ASSERT_TRUE(viewtest::ReadPpm(kDataDir + "/" + name + ".ppm", &want));
    Screen screen(want.width, want.height);
    tagUIDRAW target = screen.Draw();
    sde::DrawExpandImage(&target, 0, 0, want.width, want.height, &src);
    // Rounding and edge handling may differ between the two filters, so 2 percent of the pixels
    // may be off by more than 4.
    const Agreement a = Compare(screen.img, want, 4);
    EXPECT_GE(a.within, 0.98) << "worst channel difference " << a.worst;
  }
}

TEST(PictureResample, BottomUpTargetGetsTheSamePicture) {
  const viewtest::Bgr24 img = Source();
  ASSERT_GT(img.width, 0);
  Picture pic = FromTopDown(img);
  tagUIDRAW src = pic.Draw();
  const int w = 100, h = 90;
  Screen topDown(w, h);
  tagUIDRAW a = topDown.Draw();
  sde::DrawCrossImage(&a, 5, 7, 95, 80, &src, 1);
  std::vector<uint8_t> memory(static_cast<size_t>(w) * h * 3, 0);
  // The pointer is at the last row in memory, which is the top of the picture, and the negative
  // pitch steps back from there. Row y is thus memory row h - 1 - y, as the comparison below reads
  // it.
  tagUIDRAW b{w, h, 24, -w * 3, memory.data() + static_cast<size_t>(h - 1) * w * 3};
  sde::DrawCrossImage(&b, 5, 7, 95, 80, &src, 1);
  for (int y = 0; y < h; ++y)
    ASSERT_TRUE(std::equal(topDown.At(0, y), topDown.At(0, y) + w * 3, &memory[static_cast<size_t>(h - 1 - y) * w * 3]))
        << "row " << y;
}

// Each row breaks one condition and leaves the others good. Sizes and depths are refused first,
// then far coordinates, then an area without width or height.
TEST(PictureResample, NothingIsDrawnWithoutAreaOrWithAWrongDepth) {
  Picture pic = Solid(8, 6, 200, 200, 200);
  struct Case {
    const char* what;
    tagRECT_I rect;
    int srcW, srcH, srcBpp, targetBpp;
  } cases[] = {
      {"zero width", {20, 20, 20, 60}, 8, 6, 24, 24},
      {"zero height", {20, 20, 60, 20}, 8, 6, 24, 24},
      {"inverted", {60, 60, 20, 20}, 8, 6, 24, 24},
      {"picture without width", {0, 0, 60, 60}, 0, 6, 24, 24},
      {"picture without rows", {0, 0, 60, 60}, 8, 0, 24, 24},
      {"32-bit picture", {0, 0, 60, 60}, 8, 6, 32, 24},
      {"16-bit target", {0, 0, 60, 60}, 8, 6, 24, 16},
      {"far outside", {-(1 << 30), 0, 1 << 30, 60}, 8, 6, 24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Memory and stride stay those of the real 8 x 6 picture; only the described size or depth is
    // changed.
    tagUIDRAW src{c.srcW, c.srcH, c.srcBpp, pic.stride, pic.memory.data()};
    Screen screen(64, 64);
    tagUIDRAW target = screen.Draw();
    target.bpp = c.targetBpp;
    for (int mode : {kExpand, 0, 1, 2}) DrawMode(&target, c.rect, &src, mode);
    const tagRECT_I got = screen.Changed();
    EXPECT_EQ(got.right, 0);
  }
}

// The area reaches from -100 to 200, well within the permitted coordinates, so it is drawn and cut
// to the 40 x 30 screen. The box must cover the whole screen, edges included.
TEST(PictureResample, APictureLargerThanTheScreenIsClipped) {
  Picture pic = Solid(50, 50, 1, 2, 3);
  tagUIDRAW src = pic.Draw();
  Screen screen(40, 30);
  tagUIDRAW target = screen.Draw();
  sde::DrawCrossImage(&target, -100, -100, 200, 200, &src, 0);
  const tagRECT_I got = screen.Changed();
  EXPECT_EQ(got.left, 0);
  EXPECT_EQ(got.top, 0);
  EXPECT_EQ(got.right, 40);
  EXPECT_EQ(got.bottom, 30);
}

}  // namespace
