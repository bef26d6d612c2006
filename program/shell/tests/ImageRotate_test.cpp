// The bilinear turn of 32-bit pixel blocks: no turn and the quarter turns
// move pixels exactly; seeded random turns of random pictures bit for bit
// against the per-pixel integer rule and against a floating-point bilinear
// reference taken from the sample positions the turn is defined by; a
// smooth picture against ImageMagick's own turn; no read outside the source
// for thin and tiny blocks (ASan); the bitmap copy into a 32-bit top-down
// section; the turned and blended bitmap, from any kind of bitmap onto any
// kind of surface, equals the middle of the whole turn blended.
#include "ImageRotate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/TempDeviceRoot.h"

namespace {

struct Turned {
  std::unique_ptr<uint32_t[]> pixels;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

Turned Turn(const std::vector<uint32_t>& src, int w, int h, double angle) {
  uint32_t* out = nullptr;
  Turned t;
  EXPECT_TRUE(RotateImageBilinear(src.data(), w, h, &out, &t.w, &t.h, angle));
  t.pixels.reset(out);
  return t;
}

std::vector<uint32_t> Noise(std::mt19937& rng, int w, int h) {
  std::vector<uint32_t> v(static_cast<size_t>(w) * h);
  for (uint32_t& p : v) p = rng();
  return v;
}

int Channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 255); }

TEST(ImageRotate, NoTurnAndQuarterTurnsMovePixelsExactly) {
  std::mt19937 rng(7);
  const int w = 13, h = 6;
  const std::vector<uint32_t> src = Noise(rng, w, h);
  auto S = [&](int x, int y) { return src[static_cast<size_t>(y) * w + x]; };
  const struct {
    const char* legend;
    double angle;
    int tw, th;  // the turned picture's size
    // The source pixel at (x, y) of the turned picture.
    uint32_t (*from)(const std::function<uint32_t(int, int)>&, int, int, int, int);
  } turns[] = {
      {"none", 0, w, h,
       [](const std::function<uint32_t(int, int)>& s, int x, int y, int, int) { return s(x, y); }},
      {"quarter (top to the right)", M_PI / 2, h, w,
       [](const std::function<uint32_t(int, int)>& s, int x, int y, int, int hh) {
         return s(y, hh - 1 - x);
       }},
      {"half", M_PI, w, h,
       [](const std::function<uint32_t(int, int)>& s, int x, int y, int ww, int hh) {
         return s(ww - 1 - x, hh - 1 - y);
       }},
      {"three quarters", 3 * M_PI / 2, h, w,
       [](const std::function<uint32_t(int, int)>& s, int x, int y, int ww, int) {
         return s(ww - 1 - y, x);
       }},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.legend);
    const Turned out = Turn(src, w, h, t.angle);
    // The turned rectangle's extent plus one, as the size rule gives it.
    ASSERT_EQ(out.w, t.tw + 1);
    ASSERT_EQ(out.h, t.th + 1);
    // The picture sits whole at one of the four offsets the rounding of
    // the extent allows; everything else is the background.
    bool placed = false;
    for (int dy = 0; dy <= 1 && !placed; ++dy)
      for (int dx = 0; dx <= 1 && !placed; ++dx) {
        bool all = true;
        for (int y = 0; y < out.h && all; ++y)
          for (int x = 0; x < out.w && all; ++x) {
            const bool inside = x >= dx && x < dx + t.tw && y >= dy && y < dy + t.th;
            const uint32_t want = inside ? t.from(S, x - dx, y - dy, w, h) : src[0];
            all = out.at(x, y) == want;
          }
        placed = all;
      }
    EXPECT_TRUE(placed);
  }
}

// The reference: each output pixel's source position in 16.16 fixed point
// from the truncated sine and cosine, its fractions in 1/256 steps, and a
// plain floating-point blend of the four neighbours per channel.
uint32_t Reference(const std::vector<uint32_t>& src, int w, int h, double angle, int x, int y) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double xs[] = {0, w * c, w * c - h * s, -h * s}, ys[] = {0, w * s, w * s + h * c, h * c};
  const double x0 = std::trunc(*std::min_element(xs, xs + 4)), y0 = std::trunc(*std::min_element(ys, ys + 4));
  const double C = std::trunc(c * 65536) / 65536, S = std::trunc(s * 65536) / 65536;
  const double u = (x0 + x) * C + (y0 + y) * S, v = (y0 + y) * C - (x0 + x) * S;
  const double ix = std::floor(u), iy = std::floor(v);
  if (u < 0 || v < 0 || ix >= w || iy >= h) return src[0];
  const double fx = std::floor((u - ix) * 256) / 256, fy = std::floor((v - iy) * 256) / 256;
  auto at = [&](double px, double py) {
    return px < w && py < h ? src[static_cast<size_t>(py) * w + static_cast<size_t>(px)] : src[0];
  };
  const uint32_t p[4] = {at(ix, iy), at(ix + 1, iy), at(ix, iy + 1), at(ix + 1, iy + 1)};
  const double k[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  uint32_t result = 0;
  for (int ch = 0; ch < 4; ++ch) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += k[i] * Channel(p[i], ch);
    result |= static_cast<uint32_t>(std::lround(std::min(sum, 255.0))) << (8 * ch);
  }
  return result;
}

// The turn's integer rule, one pixel at a time with every bound tested:
// what the row walk with its inner runs must give bit for bit.
uint32_t IntegerRule(const std::vector<uint32_t>& src, int w, int h, double angle, int x, int y) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double xs[] = {0, w * c, w * c - h * s, -h * s}, ys[] = {0, w * s, w * s + h * c, h * c};
  const int64_t x0 = static_cast<int>(*std::min_element(xs, xs + 4)),
                y0 = static_cast<int>(*std::min_element(ys, ys + 4));
  const int64_t C = static_cast<int>(c * 65536), S = static_cast<int>(s * 65536);
  const int64_t u = (x0 + x) * C + (y0 + y) * S, v = (y0 + y) * C - (x0 + x) * S;
  const int64_t ix = u >> 16, iy = v >> 16;
  if (u < 0 || v < 0 || ix >= w || iy >= h) return src[0];
  auto at = [&](int64_t px, int64_t py) {
    return px < w && py < h ? src[static_cast<size_t>(py * w + px)] : src[0];
  };
  const uint32_t p[4] = {at(ix, iy), at(ix + 1, iy), at(ix, iy + 1), at(ix + 1, iy + 1)};
  const uint32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  const uint32_t k[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
  uint32_t result = 0;
  for (int ch = 0; ch < 4; ++ch) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += k[i] * static_cast<uint32_t>(Channel(p[i], ch));
    result |= std::min<uint32_t>(sum >> 16, 255) << (8 * ch);
  }
  return result;
}

TEST(ImageRotate, SeededTurnsMatchTheIntegerRuleAndAFloatingPointReference) {
  std::mt19937 rng(20261213);
  std::uniform_real_distribution<double> angles(-2 * M_PI, 2 * M_PI);
  std::uniform_int_distribution<int> sides(1, 40);
  int worst = 0;
  for (int n = 0; n < 500; ++n) {
    const int w = sides(rng), h = sides(rng);
    // The first turns step along the axes and diagonals, where a row's
    // step has a zero or equal part.
    const double angle = n < 48 ? (n % 16 - 8) * M_PI / 4 : angles(rng);
    const std::vector<uint32_t> src = Noise(rng, w, h);
    const Turned out = Turn(src, w, h, angle);
    const double c = std::cos(angle), s = std::sin(angle);
    const double xs[] = {0, w * c, w * c - h * s, -h * s}, ys[] = {0, w * s, w * s + h * c, h * c};
    ASSERT_EQ(out.w,
              std::abs(static_cast<int>(*std::min_element(xs, xs + 4) - *std::max_element(xs, xs + 4))) + 1);
    ASSERT_EQ(out.h,
              std::abs(static_cast<int>(*std::min_element(ys, ys + 4) - *std::max_element(ys, ys + 4))) + 1);
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        const uint32_t want = Reference(src, w, h, angle, x, y), got = out.at(x, y);
        for (int ch = 0; ch < 4; ++ch)
          worst = std::max(worst, std::abs(Channel(got, ch) - Channel(want, ch)));
        ASSERT_EQ(got, IntegerRule(src, w, h, angle, x, y))
            << "turn " << n << ": " << w << " x " << h << " by " << angle << " at " << x << ", " << y;
      }
    ASSERT_LE(worst, 1) << "turn " << n << ": " << w << " x " << h << " by " << angle;
  }
}

// ImageMagick's own bilinear turn (-distort SRT with point filtering and
// bilinear interpolation) of a smooth picture, placed on the same output
// grid: ImageMagick counts pixel centres at +0.5, the turn here at the
// pixel's corner.  Inside the turned picture, away from its edges, every
// channel agrees within 3 (the turn's sine and cosine and its fractions
// are 16.16 and 8-bit fixed point).
TEST(ImageRotate, SmoothPictureMatchesImageMagick) {
  if (!platform::testing::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  const int w = 64, h = 40;
  std::vector<uint32_t> src(static_cast<size_t>(w) * h);
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = 40 + 3 * x, g = 30 + 5 * y, b = 128 + static_cast<int>(60 * std::sin((x + y) / 9.0));
      src[static_cast<size_t>(y) * w + x] = 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
      ppm += static_cast<char>(r);
      ppm += static_cast<char>(g);
      ppm += static_cast<char>(b);
    }
  // Files of this process only: other test programs run beside it.
  const std::string dir = ::testing::TempDir() + "p" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/smooth.ppm", std::ios::binary) << ppm;
  for (double degrees : {17.0, 90.0, 133.5, 200.0, 301.0}) {
    SCOPED_TRACE(degrees);
    const double angle = degrees * M_PI / 180;
    const Turned out = Turn(src, w, h, angle);
    const double c = std::cos(angle), s = std::sin(angle);
    const double xs[] = {0, w * c, w * c - h * s, -h * s}, ys[] = {0, w * s, w * s + h * c, h * c};
    const double x0 = std::trunc(*std::min_element(xs, xs + 4)),
                 y0 = std::trunc(*std::min_element(ys, ys + 4));
    // Where the source's centre lands, in ImageMagick's coordinates.
    const double cu = w / 2.0 - 0.5, cv = h / 2.0 - 0.5;
    const double ox = cu * c - cv * s - x0 + 0.5, oy = cu * s + cv * c - y0 + 0.5;
    char srt[160];
    std::snprintf(srt, sizeof srt, "%.6f,%.6f 1 %.6f %.6f,%.6f", w / 2.0, h / 2.0, degrees, ox, oy);
    const std::string result = dir + "/turned.ppm";
    ASSERT_TRUE(platform::testing::RunCommand("convert " + dir +
                                                  "/smooth.ppm -filter point -interpolate bilinear "
                                                  "-define distort:viewport=" +
                                                  std::to_string(out.w) + "x" + std::to_string(out.h) +
                                                  "+0+0 -distort SRT '" + srt + "' " + result,
                                              nullptr) == 0);
    std::ifstream in(result, std::ios::binary);
    std::string magic;
    int rw = 0, rh = 0, maxval = 0;
    in >> magic >> rw >> rh >> maxval;
    in.get();
    ASSERT_EQ(rw, out.w);
    ASSERT_EQ(rh, out.h);
    std::vector<unsigned char> ref(static_cast<size_t>(rw) * rh * 3);
    in.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size()));
    int compared = 0, worst = 0;
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        const double u = (x0 + x) * c + (y0 + y) * s, v = (y0 + y) * c - (x0 + x) * s;
        if (u < 2 || v < 2 || u > w - 3 || v > h - 3) continue;
        ++compared;
        const uint32_t p = out.at(x, y);
        for (int ch = 0; ch < 3; ++ch)
          worst =
              std::max(worst, std::abs(Channel(p, 2 - ch) - ref[(static_cast<size_t>(y) * rw + x) * 3 + ch]));
      }
    EXPECT_GT(compared, w * h / 2);
    EXPECT_LE(worst, 3);
  }
}

TEST(ImageRotate, ThinAndTinyBlocksAreReadInsideOnly) {
  // Each block is allocated to its exact size, so a read past it fails
  // under the address sanitizer.
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {1, 300}, {300, 1}, {3, 3}, {300, 7}, {7, 300}, {64, 5}};
  const double angles[] = {0, 0.01, 0.5, M_PI / 2, 2.0, M_PI, 4.0, 3 * M_PI / 2, 6.28, -0.7};
  std::mt19937 rng(3);
  for (const auto& size : sizes)
    for (double angle : angles) {
      const std::vector<uint32_t> src = Noise(rng, size[0], size[1]);
      std::unique_ptr<uint32_t[]> exact(new uint32_t[src.size()]);
      std::copy(src.begin(), src.end(), exact.get());
      uint32_t* out = nullptr;
      int w = 0, h = 0;
      ASSERT_TRUE(RotateImageBilinear(exact.get(), size[0], size[1], &out, &w, &h, angle));
      std::unique_ptr<uint32_t[]> keep(out);
      EXPECT_GE(w, 1);
      EXPECT_GE(h, 1);
    }
  uint32_t one = 5, *out = &one;
  int w = 0, h = 0;
  EXPECT_FALSE(RotateImageBilinear(nullptr, 3, 3, &out, &w, &h, 1));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(RotateImageBilinear(&one, 0, 1, &out, &w, &h, 1));
  EXPECT_FALSE(RotateImageBilinear(&one, 1, 1, &out, &w, &h, NAN));
}

TEST(ImageRotate, BitmapCopiesIntoATopDown32BitSection) {
  const int w = 5, h = 3;
  std::vector<uint32_t> bgra(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = 0x80000000u | static_cast<uint32_t>(i * 0x010203);
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, bgra.data());
  ASSERT_NE(bitmap, nullptr);
  int cw = 0, chh = 0;
  HBITMAP section = nullptr;
  auto* pixels = static_cast<uint32_t*>(CreateDib32FromBitmap(bitmap, &cw, &chh, 32, &section));
  ASSERT_NE(pixels, nullptr);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(cw, w);
  EXPECT_EQ(chh, h);
  for (size_t i = 0; i < bgra.size(); ++i) EXPECT_EQ(pixels[i] & 0xFFFFFF, bgra[i] & 0xFFFFFF) << i;
  DeleteObject(section);
  DeleteObject(bitmap);
  EXPECT_EQ(CreateDib32FromBitmap(nullptr, &cw, &chh, 32, &section), nullptr);
  EXPECT_EQ(section, nullptr);
  // A bitmap selected into a DC cannot be read by another: a failure, not
  // a blank copy, and nothing is drawn from it.
  HBITMAP held = CreateBitmap(w, h, 1, 32, bgra.data());
  HDC holder = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(holder, held);
  EXPECT_EQ(CreateDib32FromBitmap(held, &cw, &chh, 32, &section), nullptr);
  EXPECT_EQ(section, nullptr);
  EXPECT_FALSE(BlendRotatedBitmap(holder, held, 0, 0, 0.5));
  SelectObject(holder, old);
  DeleteDC(holder);
  DeleteObject(held);
}

// A 240 x 320 surface of one pixel format, filled with a pattern, and its
// DC.
struct Format {
  const char* legend;
  int bpp;
  bool r565;  // 16 bits as R5G6B5 (else X1R5G5B5)
  bool bottomUp;
  int turns;  // how many turns each case is drawn at
};

struct Frame {
  HDC dc = nullptr;
  HBITMAP dib = nullptr;
  void* bits = nullptr;
  int bpp;
  explicit Frame(const Format& f) : bpp(f.bpp) {
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } bmi{};
    bmi.h.biSize = sizeof(BITMAPINFOHEADER);
    bmi.h.biWidth = 240;
    bmi.h.biHeight = f.bottomUp ? 320 : -320;
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = static_cast<WORD>(bpp);
    bmi.h.biCompression = bpp == 16 && f.r565 ? BI_BITFIELDS : BI_RGB;
    bmi.masks[0] = 0xF800, bmi.masks[1] = 0x07E0, bmi.masks[2] = 0x001F;
    dc = CreateCompatibleDC(nullptr);
    dib = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, dib);
    auto* bytes = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < Size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 480);
  }
  ~Frame() {
    DeleteDC(dc);
    DeleteObject(dib);
  }
  size_t Size() const { return static_cast<size_t>(240) * 320 * bpp / 8; }
};

enum class Source { Bitmap, TopDownDib, BottomUpDib };

// The picture as a plain bitmap (copied before the turn) or as a 32-bit
// DIB section either way up (read in place, as the resource pack's bitmaps
// are).
HBITMAP MakeSource(Source kind, const std::vector<uint32_t>& src, int w, int h) {
  if (kind == Source::Bitmap) return CreateBitmap(w, h, 1, 32, src.data());
  BITMAPINFO bmi = TopDownDibInfo(w, h, 32);
  if (kind == Source::BottomUpDib) bmi.bmiHeader.biHeight = h;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return nullptr;
  for (int y = 0; y < h; ++y)
    std::copy_n(
        &src[static_cast<size_t>(y) * w], w,
        static_cast<uint32_t*>(bits) + static_cast<size_t>(kind == Source::BottomUpDib ? h - 1 - y : y) * w);
  return dib;
}

// What the drawing is defined as: the whole turn in a 32-bit section, its
// middle (as large as the bitmap) blended at the place.
void ModelBlend(HDC hdc, const std::vector<uint32_t>& src, int w, int h, int x, int y, double angle) {
  const Turned t = Turn(src, w, h, angle);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = t.w;
  bmi.bmiHeader.biHeight = -t.h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP image = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(image, nullptr);
  std::copy(t.pixels.get(), t.pixels.get() + static_cast<size_t>(t.w) * t.h, static_cast<uint32_t*>(bits));
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, image);
  AlphaBlend(hdc, x, y, w, h, mem, (t.w - w) / 2, (t.h - h) / 2, w, h,
             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(image);
}

void ExpectSameBytes(const Frame& got, const Frame& want) {
  const auto* a = static_cast<const uint8_t*>(got.bits);
  const auto* b = static_cast<const uint8_t*>(want.bits);
  const auto diff = std::mismatch(a, a + got.Size(), b);
  EXPECT_EQ(diff.first, a + got.Size()) << "first difference at byte " << (diff.first - a);
}

TEST(ImageRotate, BlendedTurnEqualsTheMiddleOfTheWholeTurn) {
  // The screen's 565 and 32-bit surfaces either way up are drawn on
  // directly, 555 by the platform's blend.
  const Format formats[] = {{"565", 16, true, false, 6},
                            {"565 bottom-up", 16, true, true, 3},
                            {"32", 32, false, false, 6},
                            {"555", 16, false, false, 3}};
  // Square, wide, tall and thin (whose turned block is narrower than the
  // bitmap), some partly off the frame; some drawn through a moved origin
  // and a clip box; some with a transparent first pixel (the background
  // outside the picture then adds nothing), the rest noise throughout.
  const struct {
    int w, h, x, y;
    Source source;
    bool moved, clear;
  } cases[] = {{229, 229, 5, 100, Source::BottomUpDib, false, true},
               {229, 229, 5, 100, Source::Bitmap, true, false},
               {40, 17, -10, 300, Source::TopDownDib, false, false},
               {300, 7, -20, 50, Source::BottomUpDib, true, true},
               {7, 300, 200, -5, Source::Bitmap, false, true},
               {1, 1, 0, 0, Source::TopDownDib, true, false}};
  std::mt19937 rng(11);
  for (const Format& format : formats)
    for (const auto& c : cases)
      for (int k = 0; k < format.turns; ++k) {
        const double angle = k < 2 ? k * M_PI / 2 : std::uniform_real_distribution<double>(-7, 7)(rng);
        SCOPED_TRACE(testing::Message()
                     << format.legend << ", " << c.w << " x " << c.h << ", source "
                     << static_cast<int>(c.source) << (c.moved ? ", moved" : "") << ", angle " << angle);
        std::vector<uint32_t> src = Noise(rng, c.w, c.h);
        if (c.clear) src[0] = 0;
        HBITMAP bitmap = MakeSource(c.source, src, c.w, c.h);
        ASSERT_NE(bitmap, nullptr);
        Frame got(format), want(format);
        if (c.moved)
          for (HDC dc : {got.dc, want.dc}) {
            SetViewportOrgEx(dc, 13, -21, nullptr);
            IntersectClipRect(dc, 20, 90, 190, 280);
          }
        ASSERT_TRUE(BlendRotatedBitmap(got.dc, bitmap, c.x, c.y, angle));
        ModelBlend(want.dc, src, c.w, c.h, c.x, c.y, angle);
        ExpectSameBytes(got, want);
        DeleteObject(bitmap);
      }
  // A surface turned onto itself reads the picture as it was before.
  const Format own{"32", 32, false, false, 1};
  Frame got(own), want(own);
  const auto* pixels = static_cast<const uint32_t*>(got.bits);
  const std::vector<uint32_t> before(pixels, pixels + 240 * 320);
  ASSERT_TRUE(BlendRotatedBitmap(got.dc, got.dib, 3, 4, 0.3));
  ModelBlend(want.dc, before, 240, 320, 3, 4, 0.3);
  ExpectSameBytes(got, want);
}

}  // namespace
