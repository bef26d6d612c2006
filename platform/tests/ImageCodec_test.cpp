// The picture decoder: size limits checked from the header, the four
// formats in every component count, the BMP reader's layouts, GIF frames on
// the logical screen, and broken files refused.  Fixtures in tests/data:
// the 4 × 2 pictures of the imaging test, a 34-byte GIF and a 72-byte BMP
// claiming huge sizes, a 10-byte JPEG with an overflowing code table and a
// 35-byte JPEG claiming 65,000 × 65,000.

#include "platform/ImageCodec.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/PngBytes.h"
#include "platform/testing/WithinChild.h"

namespace {

using platform::ImageDecoder;

const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/platform/tests/data/";

std::string Slurp(const std::string& name) {
  std::ifstream in(kData + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/* Decodes all of `bytes`; empty on failure, with the reason in *why. */
std::vector<uint8_t> Decode(const std::string& bytes, int comp, ImageDecoder* dec,
                            std::string* why = nullptr) {
  std::vector<uint8_t> px;
  if (dec->Open(bytes.data(), bytes.size(), comp)) {
    px.resize(dec->bytes());
    if (!dec->Decode(px.data())) px.clear();
  }
  if (why) *why = dec->error();
  return px;
}

void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

/* A BMP with a 40-byte header; rows are given top first and written bottom
   up (or top down when height is negative), padded to 4 bytes. */
std::string Bmp(int w, int h, int bits, const std::vector<uint32_t>& palette,
                const std::vector<std::string>& rows, uint32_t compression = 0,
                const std::vector<uint32_t>& masks = {}) {
  std::string body;
  const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  const int n = h < 0 ? -h : h;
  for (int i = 0; i < n; ++i) {
    std::string r = rows[h < 0 ? i : n - 1 - i];
    r.resize(stride, '\0');
    body += r;
  }
  std::string extra;
  for (uint32_t m : masks) Put32(extra, m);
  for (uint32_t c : palette) Put32(extra, c);  // 0x00RRGGBB is B, G, R, 0 in the file
  std::string s = "BM";
  Put32(s, uint32_t(54 + extra.size() + body.size()));
  Put32(s, 0);
  Put32(s, uint32_t(54 + extra.size()));
  Put32(s, 40);
  Put32(s, uint32_t(w));
  Put32(s, uint32_t(h));
  Put16(s, 1);
  Put16(s, uint32_t(bits));
  Put32(s, compression);
  Put32(s, uint32_t(body.size()));
  Put32(s, 2835), Put32(s, 2835), Put32(s, 0), Put32(s, 0);
  return s + extra + body;
}

/* A PNG signature, an IHDR of w × h RGB, an ancillary chunk of `pad`
   bytes and an empty IDAT: enough for the header to be read, in a file of
   the size a real one would need. */
std::string PngHeader(uint32_t w, uint32_t h, size_t pad = 0) {
  auto crc = [](const std::string& d) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(uint32_t(data.size())) + type + data + be32(crc(type + data));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\0\0\0", 5)) +
         (pad ? chunk("teSt", std::string(pad, '\0')) : std::string()) + chunk("IDAT", "");
}

/* A GIF made with giflib's encoder: a 4-colour screen of sw × sh with
   background index bg, one frame at (left, top) of fw × fh whose pixel
   (x, y) has index (x + y) % 4, index 3 transparent. */
std::string Gif(int sw, int sh, int bg, int left, int top, int fw, int fh, bool interlace) {
  std::string out;
  auto write = [](GifFileType* g, const GifByteType* d, int n) {
    static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(d), size_t(n));
    return n;
  };
  int err = 0;
  GifFileType* g = EGifOpen(&out, write, &err);
  const GifColorType colours[4] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, sw, sh, 2, bg, map);
  const GifByteType gce[4] = {0x01, 0, 0, 3};
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  EGifPutImageDesc(g, left, top, fw, fh, interlace, nullptr);
  std::vector<int> order;
  if (interlace) {
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < fh; y += kStep[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < fh; ++y) order.push_back(y);
  }
  for (int y : order) {
    std::vector<GifPixelType> line(fw);
    for (int x = 0; x < fw; ++x) line[x] = GifPixelType((x + y) % 4);
    EGifPutLine(g, line.data(), fw);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

TEST(ImageCodec, HugeSizesAreRefusedFromTheHeader) {
  const struct {
    const char* file;
    const char* why;
  } fixtures[] = {
      {"oversize_screen.gif", "too large"},  // 34 bytes, 17,993 × 24,632
      {"oversize.bmp", "too large"},         // 72 bytes, 60,000 × 30,000
      {"oversize_sof.jpg", "too large"},     // 35 bytes, 65,000 × 65,000
      {"dht_overflow.jpg", "JPEG"},          // 10 bytes, 765 codes in a table
  };
  for (const auto& f : fixtures) {
    ImageDecoder dec;
    const std::string bytes = Slurp(f.file);
    ASSERT_FALSE(bytes.empty()) << f.file;
    EXPECT_FALSE(dec.Open(bytes.data(), bytes.size())) << f.file;
    EXPECT_NE(dec.error().find(f.why), std::string::npos) << f.file << ": " << dec.error();
  }

  // The limits themselves: 16384 a side and 16 M pixels, in files long
  // enough to hold what they declare; and a size no file of that length
  // can hold (at most 8256 pixels a byte in a PNG).
  using platform::ImageFailure;
  const struct {
    uint32_t w, h;
    bool padded;
    ImageFailure failure;
  } sizes[] = {
      {16384, 1024, true, ImageFailure::kNone},      {1, 16384, true, ImageFailure::kNone},
      {4096, 4096, true, ImageFailure::kNone},       {16385, 1, true, ImageFailure::kTooLarge},
      {4097, 4096, true, ImageFailure::kTooLarge},   {8192, 8192, true, ImageFailure::kTooLarge},
      {100000, 1, true, ImageFailure::kTooLarge},    {0x7FFFFFFF, 0x7FFFFFFF, true, ImageFailure::kTooLarge},
      {0, 5, true, ImageFailure::kDamaged},          {4096, 4096, false, ImageFailure::kDamaged},
  };
  for (const auto& s : sizes) {
    ImageDecoder dec;
    const uint64_t pixels = uint64_t{s.w} * s.h;
    const size_t pad = s.padded ? static_cast<size_t>(std::min<uint64_t>(pixels / 8256 + 1, 1u << 16)) : 0;
    const std::string png = PngHeader(s.w, s.h, pad);
    EXPECT_EQ(dec.Open(png.data(), png.size()), s.failure == ImageFailure::kNone)
        << s.w << " x " << s.h << ": " << dec.error();
    EXPECT_EQ(dec.failure(), s.failure) << s.w << " x " << s.h << ": " << dec.error();
  }
}

TEST(ImageCodec, EveryFormatInEveryComponentCount) {
  // Pixel 0 of each fixture is opaque red; pixel 3 of the PNG is transparent.
  const struct {
    const char* file;
    int own;
  } files[] = {{"image_rgba.png", 4}, {"image_rgb.bmp", 3}, {"image_rgb.gif", 4}};
  const uint8_t kRedGrey = (255 * 77) >> 8;
  const std::vector<uint8_t> want[5] = {{}, {kRedGrey}, {kRedGrey, 255}, {255, 0, 0}, {255, 0, 0, 255}};
  for (const auto& f : files) {
    for (int comp = 0; comp <= 4; ++comp) {
      ImageDecoder dec;
      const std::vector<uint8_t> px = Decode(Slurp(f.file), comp, &dec);
      ASSERT_FALSE(px.empty()) << f.file << " comp " << comp << ": " << dec.error();
      const int c = comp ? comp : f.own;
      ASSERT_EQ(dec.comp(), c) << f.file;
      ASSERT_EQ(px.size(), size_t(4 * 2 * c));
      EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + c), want[c]) << f.file << " comp " << comp;
      // Row 1 starts white in every fixture.
      EXPECT_EQ(px[4 * c], 255) << f.file << " comp " << comp;
    }
  }
  ImageDecoder dec;
  const std::vector<uint8_t> ga = Decode(Slurp("image_rgba.png"), 2, &dec);
  EXPECT_EQ(ga[3 * 2 + 1], 0) << "the transparent pixel keeps alpha 0";

  // A colour JPEG asked for in grey comes out as its luma; as RGBA, opaque.
  const std::string jpg = Slurp("image_rgb.jpg");
  const std::vector<uint8_t> grey = Decode(jpg, 1, &dec);
  ASSERT_EQ(grey.size(), size_t(32 * 16));
  EXPECT_NEAR(grey[3 * 32 + 3], kRedGrey, 12);
  const std::vector<uint8_t> rgba = Decode(jpg, 4, &dec);
  ASSERT_EQ(rgba.size(), size_t(32 * 16 * 4));
  EXPECT_EQ(rgba[3], 255);
  EXPECT_FALSE(dec.Open(jpg.data(), jpg.size(), 5)) << "no such component count";
}

TEST(ImageCodec, BmpLayouts) {
  const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
  auto rgb = [](uint32_t c) { return std::vector<uint8_t>{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; };
  const struct {
    const char* legend;
    std::string file;
    int x, y, comp;
    std::vector<uint8_t> want;
  } cases[] = {
      // 9 pixels of 1 bit: the first bit is the leftmost pixel, row padded.
      {"1 bit, 9th pixel", Bmp(9, 2, 1, {0, kWhite}, {"\x80\x80", "\x00\x00"}), 8, 0, 3, rgb(kWhite)},
      {"1 bit, 8th pixel", Bmp(9, 2, 1, {0, kWhite}, {"\x80\x80", "\x00\x00"}), 7, 0, 3, rgb(0)},
      {"4 bits, high nibble first", Bmp(3, 1, 4, {kRed, kGreen, kBlue}, {"\x12\x00"}), 0, 0, 3, rgb(kGreen)},
      {"4 bits, index past the palette", Bmp(3, 1, 4, {kRed, kGreen, kBlue}, {"\x12\xF0"}), 2, 0, 3, rgb(0)},
      {"8 bits, bottom up", Bmp(2, 2, 8, {kRed, kBlue}, {"\x01\x00", "\x00\x00"}), 0, 0, 3, rgb(kBlue)},
      {"8 bits, top down", Bmp(2, -2, 8, {kRed, kBlue}, {"\x01\x00", "\x00\x00"}), 0, 0, 3, rgb(kBlue)},
      {"24 bits",
       Bmp(1, 2, 24, {}, {std::string("\x01\x02\x03", 3), std::string("\0\0\0", 3)}),
       0,
       0,
       3,
       {3, 2, 1}},
      // 5-5-5 by default; 5 bits widen by repeating their top bits.
      {"16 bits 555", Bmp(2, 1, 16, {}, {std::string("\x00\x7C\x01\x00", 4)}), 1, 0, 3, {0, 0, 8}},
      {"16 bits 565 masks",
       Bmp(1, 1, 16, {}, {std::string("\xE0\x07", 2)}, 3, {0xF800, 0x07E0, 0x001F}),
       0,
       0,
       3,
       {0, 255, 0}},
      // A 32-bit alpha that is 0 everywhere reads as opaque; any other is kept.
      {"32 bits, alpha all 0",
       Bmp(2, 1, 32, {}, {std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)}),
       1,
       0,
       4,
       {6, 5, 4, 255}},
      {"32 bits, alpha kept",
       Bmp(2, 1, 32, {}, {std::string("\x01\x02\x03\x00\x04\x05\x06\x80", 8)}),
       1,
       0,
       4,
       {6, 5, 4, 128}},
      {"32 bits, masks without alpha",
       Bmp(1, 1, 32, {}, {std::string("\x01\x02\x03\x04", 4)}, 3, {0xFF0000, 0xFF00, 0xFF}),
       0,
       0,
       3,
       {3, 2, 1}},
  };
  for (const auto& c : cases) {
    ImageDecoder dec;
    const std::vector<uint8_t> px = Decode(c.file, 0, &dec);
    ASSERT_FALSE(px.empty()) << c.legend << ": " << dec.error();
    ASSERT_EQ(dec.comp(), c.comp) << c.legend;
    const size_t at = (size_t(c.y) * dec.width() + c.x) * c.comp;
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + at, px.begin() + at + c.comp), c.want) << c.legend;
  }

  std::string rle = Bmp(2, 1, 8, {kRed}, {"\x00\x00"}, 1);
  std::string planes = Bmp(2, 1, 24, {}, {"......"});
  planes[26] = 2;
  std::string core64 = Bmp(2, 1, 24, {}, {"......"});
  core64[14] = 64;
  const std::string full =
      Bmp(4, 4, 24, {}, {"............", "............", "............", "............"});
  const struct {
    const char* legend;
    std::string file;
    const char* why;
  } broken[] = {
      {"RLE", rle, "RLE"},
      {"two planes", planes, "plane"},
      {"unknown header size", core64, "header"},
      {"no palette", Bmp(2, 1, 8, {}, {"\x00\x00"}), "palette"},
      {"pixels cut short", full.substr(0, full.size() - 13), "truncated"},
      {"header cut short", full.substr(0, 30), "truncated"},
  };
  for (const auto& b : broken) {
    ImageDecoder dec;
    EXPECT_TRUE(Decode(b.file, 0, &dec).empty()) << b.legend;
    EXPECT_NE(dec.error().find(b.why), std::string::npos) << b.legend << ": " << dec.error();
  }
}

TEST(ImageCodec, GifFrameOnTheScreen) {
  // A 4 × 3 frame at (2, 1) of an 8 × 6 screen; background index 1 (red).
  for (bool interlace : {false, true}) {
    ImageDecoder dec;
    const std::vector<uint8_t> px = Decode(Gif(8, 6, 1, 2, 1, 4, 3, interlace), 4, &dec);
    ASSERT_EQ(px.size(), size_t(8 * 6 * 4)) << dec.error();
    auto at = [&](int x, int y) {
      return std::vector<uint8_t>(&px[(y * 8 + x) * 4], &px[(y * 8 + x) * 4 + 4]);
    };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{200, 0, 0, 255})) << "background outside the frame";
    EXPECT_EQ(at(7, 5), (std::vector<uint8_t>{200, 0, 0, 255}));
    EXPECT_EQ(at(2, 1), (std::vector<uint8_t>{10, 20, 30, 255})) << "frame pixel (0, 0): index 0";
    EXPECT_EQ(at(3, 2), (std::vector<uint8_t>{0, 200, 0, 255})) << "frame pixel (1, 1): index 2";
    EXPECT_EQ(at(5, 1), (std::vector<uint8_t>{0, 0, 0, 0})) << "frame pixel (3, 0): index 3, transparent";
    EXPECT_EQ(at(5, 3), (std::vector<uint8_t>{200, 0, 0, 255})) << "frame pixel (3, 2): index 1";
  }
  // Without a background index the uncovered screen is transparent.
  ImageDecoder dec;
  const std::vector<uint8_t> px = Decode(Gif(4, 4, 0, 1, 1, 2, 2, false), 4, &dec);
  ASSERT_EQ(px.size(), size_t(4 * 4 * 4));
  EXPECT_EQ(px[3], 0);
}

/* The filtered rows (filter byte 0) of a w × h RGBA picture whose pixel
   (x, y) is (x, y, x ^ y, 255), as a plain PNG stores them, or pass by pass
   as an interlaced (Adam7) one does. */
std::string RgbaRows(int w, int h, bool interlaced) {
  static const int kX0[] = {0, 4, 0, 2, 0, 1, 0}, kY0[] = {0, 0, 4, 0, 2, 0, 1};
  static const int kDx[] = {8, 8, 4, 4, 2, 2, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
  std::string raw;
  auto row = [&](int y, int x0, int dx) {
    raw.push_back('\0');
    for (int x = x0; x < w; x += dx) raw += std::string{char(x), char(y), char(x ^ y), char(255)};
  };
  if (!interlaced)
    for (int y = 0; y < h; ++y) row(y, 0, 1);
  for (int pass = 0; interlaced && pass < 7; ++pass)
    if (w > kX0[pass])
      for (int y = kY0[pass]; y < h; y += kDy[pass]) row(y, kX0[pass], kDx[pass]);
  return raw;
}

// Compressed data after a picture's rows is passed over, never inflated: a
// 64 x 64 PNG whose stream goes on for 16 GiB of zeros (a 16 MB file, so
// within the limit of every picture) decodes to its rows, plain or
// interlaced, within a bound (a child's five seconds, for what takes a
// tenth of one) far below what inflating the rest takes (about a minute
// here).  A stream cut before its last row is still refused.
TEST(ImageCodec, DataAfterTheRowsIsNeverInflated) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const std::string depthEtc = std::string("\x08\x06\0\0", 4) + char(interlaced ? 1 : 0);
    const std::string png =
        platform::testing::PaddedPng(64, 64, depthEtc, RgbaRows(64, 64, interlaced), 16ull << 30);
    ASSERT_LT(png.size(), platform::kMaxImageFileBytes);
    const int answer = platform::testing::InChildWithin(5000, [&png] {
      ImageDecoder dec;
      const std::vector<uint8_t> px = Decode(png, 4, &dec);
      if (px.size() != 64 * 64 * 4) return 1;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint8_t* p = &px[(size_t(y) * 64 + x) * 4];
          if (p[0] != x || p[1] != y || p[2] != (x ^ y) || p[3] != 255) return 2;
        }
      return 0;
    });
    EXPECT_EQ(answer, 0) << "-1: not done within the bound; 1: not decoded; 2: other pixels";
    const std::string rows = RgbaRows(64, 64, interlaced);
    const std::string cut =
        platform::testing::PaddedPng(64, 64, depthEtc, rows.substr(0, rows.size() - 9), 0);
    ImageDecoder dec;
    EXPECT_TRUE(Decode(cut, 4, &dec).empty());
    EXPECT_FALSE(dec.error().empty());
  }
}

TEST(ImageCodec, BrokenFilesAreRefused) {
  const std::string gif = Gif(8, 6, 0, 0, 0, 8, 6, false);
  const std::string jpg = Slurp("image_rgb.jpg");
  const std::string png = Slurp("image_rgba.png");
  std::string badFrame = Gif(8, 6, 0, 0, 0, 8, 6, false);
  const size_t desc = badFrame.find('\x2c', 13 + 12);  // after the screen, its table and the control block
  ASSERT_NE(desc, std::string::npos);
  badFrame[desc + 1] = 1;  // the frame now sticks out on the right
  const struct {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"GIF cut in its pixel data", gif.substr(0, gif.size() - 6)},
      {"GIF without a frame", gif.substr(0, 13 + 12) + ";"},
      {"GIF frame outside the screen", badFrame},
      {"JPEG cut in half", jpg.substr(0, jpg.size() / 2)},
      {"PNG cut in half", png.substr(0, png.size() / 2)},
      {"PNG without its end", png.substr(0, png.size() - 12)},
      {"not a picture", "GIF8 and then some text"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    ImageDecoder dec;
    EXPECT_TRUE(Decode(c.bytes, 4, &dec).empty()) << c.legend;
    EXPECT_FALSE(dec.error().empty()) << c.legend;
  }
  ImageDecoder unopened;
  uint8_t px[4];
  EXPECT_FALSE(unopened.Decode(px));
}

}  // namespace
