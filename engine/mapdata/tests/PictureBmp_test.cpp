/*
 * PictureBmp_test.cpp — BMP checks, conversion of backgrounds to 24 bits,
 * the arrow overlay and pack entries, including damaged packs and BMPs.
 */
#include "mapdata/PictureBmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureFixture.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/CMFile.h"
#include "sde/EngineHeap.h"

namespace {

using mapdata_test::Bmp;
using mapdata_test::Bytes;
using mapdata_test::Pack;
using mapdata_test::PixelAt;

bool Check(const std::string& bmp, sde::stBmpInfo& info) {
  return sde::CheckBmp(reinterpret_cast<const unsigned char*>(bmp.data()), bmp.size(), info);
}

/* The 24-bit image of a checked BMP as 0xRRGGBB per pixel, stored order. */
std::vector<uint32_t> Colours(const std::vector<unsigned char>& rgb, int width, int height) {
  std::vector<uint32_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgb[static_cast<size_t>(y) * sde::Stride24(width) + 3 * x];
      out.push_back(static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]);
    }
  return out;
}

struct ParseCase {
  const char* name;
  int bits, width, height;
  PixelAt pixel;
  std::vector<uint32_t> palette;
  std::function<uint32_t(int, int)> expect;  // 0xRRGGBB
};

TEST(PictureBmp, ParseBitmapConvertsEveryDepth) {
  const std::vector<uint32_t> palette = {0x102030, 0xFF00FF, 0xA0B0C0};
  const ParseCase cases[] = {
      {"8 bits, odd width", 8, 3, 2, [](int x, int y) { return (x + y) % 3; }, palette,
       [&](int x, int y) { return palette[(x + y) % 3]; }},
      {"16 bits 5-5-5", 16, 5, 2, [](int x, int y) { return x == 0 ? 0x7FFFu : (0x421u * x + y); }, {},
       [](int x, int y) {
         const uint32_t v = x == 0 ? 0x7FFFu : (0x421u * x + y);
         return (((v >> 7) & 0xF8) << 16) | (((v >> 2) & 0xF8) << 8) | ((v & 0x1F) << 3);
       }},
      {"24 bits, width 1", 24, 1, 3, [](int, int y) { return 0x010203u * (y + 1); }, {},
       [](int, int y) { return 0x010203u * (y + 1); }},
      {"24 bits, odd width", 24, 5, 2, [](int x, int y) { return 0x112233u + x * 7 + y * 0x10000; }, {},
       [](int x, int y) { return 0x112233u + x * 7 + y * 0x10000; }},
      {"32 bits, alpha ignored", 32, 3, 2, [](int x, int) { return ((x * 0x40u) << 24) | (0x445566u + x); }, {},
       [](int x, int) { return 0x445566u + x; }},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Bmp(c.width, c.height, c.bits, c.pixel, c.palette);
    sde::stBmpInfo info;
    ASSERT_TRUE(Check(file, info));
    std::vector<unsigned char> rgb(static_cast<size_t>(sde::Stride24(c.width)) * c.height, 0xEE);
    ASSERT_TRUE(sde::ParseBitmap(info, rgb.data()));
    const std::vector<uint32_t> got = Colours(rgb, c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(got[y * c.width + x], c.expect(x, y)) << x << "," << y;
  }
}

struct OverlayCase {
  const char* name;
  int bits;
  PixelAt pixel;  // over a 4 × 2 white background
  std::vector<uint32_t> palette;
  std::vector<uint32_t> expect;  // row 0 then row 1
};

TEST(PictureBmp, OverlaySkipsTheKeyAndBlendsAlpha) {
  constexpr uint32_t W = 0xFFFFFF;
  const auto blend = [](uint32_t v) { return (127 * 255 + 128 * v) / 255; };
  const OverlayCase cases[] = {
      {"8-bit key", 8, [](int x, int) { return x % 2; }, {0xFF00FF, 0x123456},
       {W, 0x123456, W, 0x123456, W, 0x123456, W, 0x123456}},
      {"16-bit key", 16, [](int x, int) { return x % 2 ? 0x7C1Fu : 0x0421u; }, {},
       {0x080808, W, 0x080808, W, 0x080808, W, 0x080808, W}},
      {"24-bit key", 24, [](int x, int y) { return x == y ? 0xFF00FFu : 0x00FE00u; }, {},
       {W, 0x00FE00, 0x00FE00, 0x00FE00, 0x00FE00, W, 0x00FE00, 0x00FE00}},
      {"32-bit alpha 0, 128, 255", 32,
       [](int x, int) { return x == 0 ? 0x00000000u : x == 1 ? 0x80102030u : x == 2 ? 0xFF102030u : 0x80FF00FFu; },
       {},
       {W, blend(0x10) << 16 | blend(0x20) << 8 | blend(0x30), 0x102030, 0xFF7FFF,
        W, blend(0x10) << 16 | blend(0x20) << 8 | blend(0x30), 0x102030, 0xFF7FFF}},
  };
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Bmp(4, 2, c.bits, c.pixel, c.palette);
    sde::stBmpInfo info;
    ASSERT_TRUE(Check(file, info));
    std::vector<unsigned char> rgb(static_cast<size_t>(sde::Stride24(4)) * 2, 0xFF);
    ASSERT_TRUE(sde::DrawIconAll(info, rgb.data(), 4, 2));
    EXPECT_EQ(Colours(rgb, 4, 2), c.expect);
  }
}

TEST(PictureBmp, OverlayDrawsOnlyWhereThePicturesOverlap) {
  // A larger arrow over a 3 × 2 background: no byte past the buffer (the
  // sanitizers watch the exact-size allocation), the overlap replaced.
  const std::string big = Bmp(9, 7, 24, [](int, int) { return 0x010203u; });
  sde::stBmpInfo info;
  ASSERT_TRUE(Check(big, info));
  const size_t bytes = static_cast<size_t>(sde::Stride24(3)) * 2;
  std::unique_ptr<unsigned char[]> rgb(new unsigned char[bytes]);
  std::fill(rgb.get(), rgb.get() + bytes, 0xFF);
  ASSERT_TRUE(sde::DrawIconAll(info, rgb.get(), 3, 2));
  EXPECT_EQ(Colours(std::vector<unsigned char>(rgb.get(), rgb.get() + bytes), 3, 2),
            std::vector<uint32_t>(6, 0x010203));
  // A smaller arrow covers the top-left corner only.
  const std::string small = Bmp(1, 1, 24, [](int, int) { return 0x0A0B0Cu; });
  ASSERT_TRUE(Check(small, info));
  std::vector<unsigned char> white(bytes, 0xFF);
  ASSERT_TRUE(sde::DrawIconAll(info, white.data(), 3, 2));
  EXPECT_EQ(Colours(white, 3, 2), (std::vector<uint32_t>{0x0A0B0C, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
}

TEST(PictureBmp, SixteenBitsWithACompressionFieldIsNotDrawn) {
  const std::string file = Bmp(2, 2, 16, [](int, int) { return 0u; }, {}, 3);
  sde::stBmpInfo info;
  ASSERT_TRUE(Check(file, info));
  std::vector<unsigned char> rgb(static_cast<size_t>(sde::Stride24(2)) * 2, 0x55);
  EXPECT_FALSE(sde::ParseBitmap(info, rgb.data()));
  EXPECT_FALSE(sde::DrawIconAll(info, rgb.data(), 2, 2));
  EXPECT_EQ(rgb, std::vector<unsigned char>(rgb.size(), 0x55));
}

TEST(PictureBmp, DamagedHeadsAreRefused) {
  const std::string good = Bmp(3, 2, 8, [](int x, int) { return x; }, {1, 2, 3});
  sde::stBmpInfo info;
  ASSERT_TRUE(Check(good, info));
  const auto with32 = [&](size_t at, uint32_t v) {
    Bytes b{good};
    b.put32(at, v);
    return b.s;
  };
  const auto with16 = [&](size_t at, unsigned v) {
    std::string s = good;
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"magic", "XM" + good.substr(2)},
      {"short head", good.substr(0, 53)},
      {"info head of 12 bytes", with32(14, 12)},
      {"width 0", with32(18, 0)},
      {"negative height", with32(22, static_cast<uint32_t>(-2))},
      {"huge width", with32(18, 0x7FFFFFFF)},
      {"huge height", with32(22, 0x40000000)},
      {"4 bits", with16(28, 4)},
      {"palette above 256", with32(46, 300)},
      {"rows elsewhere", with32(10, 54 + 12 + 4)},
      {"rows cut", good.substr(0, good.size() - 1)},
      {"index past the palette", good.substr(0, good.size() - 8) + std::string("\x03\x00\x00\x00", 4) +
                                     good.substr(good.size() - 4)},
      {"compressed 24 bits", Bmp(2, 2, 24, [](int, int) { return 0u; }, {}, 1)},
  };
  for (const auto& c : cases) EXPECT_FALSE(Check(c.file, info)) << c.name;
}

class PackTest : public platform::testing::DeviceRootTest {
 protected:
  /* Loads entry `index` of a pack file; its BMP bytes, or "null". */
  std::string Load(const std::string& pack, int index) {
    device_.Put("SDMMC/pack.bin", pack);
    sde::CMFile file;
    EXPECT_TRUE(file.Open("\\SDMMC\\pack.bin"));
    sde::stPicture pic = sde::LoadPackEntry(file, index);
    if (!pic.pBuffer) return "null";
    std::string out(reinterpret_cast<const char*>(pic.Bmp()), pic.nSize);
    EngineHeapFree(pic.pBuffer);
    return out;
  }
};

TEST_F(PackTest, EntriesLoadByIndex) {
  const std::string a = Bmp(2, 2, 24, [](int, int) { return 1u; }), b = Bmp(1, 1, 8, [](int, int) { return 0u; }, {5});
  const std::string pack = Pack({{10, a}, {11, b}});
  EXPECT_EQ(Load(pack, 0), a);
  EXPECT_EQ(Load(pack, 1), b);
  EXPECT_EQ(Load(pack, 2), "null");  // equal to the count
  EXPECT_EQ(Load(pack, -1), "null");
}

TEST_F(PackTest, DamagedEntriesGiveNull) {
  const std::string pic = Bmp(4, 4, 24, [](int x, int y) { return 0x10101u * (x + y); });
  const std::string pack = Pack({{1, pic}});
  const auto with32 = [&](size_t at, uint32_t v) {
    Bytes b{pack};
    b.put32(at, v);
    return b.s;
  };
  std::string garbled = pack;
  garbled[30] = static_cast<char>(garbled[30] ^ 0x5A);
  const struct {
    const char* name;
    std::string pack;
  } cases[] = {
      {"count past the file", with32(0, 0x10000000)},
      {"offset past the end", with32(12, static_cast<uint32_t>(pack.size()))},
      {"compressed size past the end", with32(16, static_cast<uint32_t>(pack.size()))},
      {"size claimed smaller", with32(20, static_cast<uint32_t>(pic.size() - 1))},
      {"size claimed larger", with32(20, static_cast<uint32_t>(pic.size() + 1))},
      {"above 16 MiB", with32(20, (16u << 20) + 1)},
      {"zero size", with32(20, 0)},
      {"garbled data", garbled},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.pack, 0), "null") << c.name;
  for (size_t cut = 0; cut < pack.size(); ++cut) EXPECT_EQ(Load(pack.substr(0, cut), 0), "null") << cut;
}

TEST_F(PackTest, AnEntryInflatingFarBeyondItsClaimIsRefused) {
  // 64 MiB of zeros deflate to some 64 KiB; the entry claims 1 GiB.
  const std::string zeros(64u << 20, '\0');
  Bytes b;
  const std::string packed = mapdata_test::Deflate(zeros);
  b.u32(1).u32(0).u32(0).u32(24).u32(static_cast<uint32_t>(packed.size())).u32(1u << 30).raw(packed);
  EXPECT_EQ(Load(b.s, 0), "null");
  b.put32(20, 1u << 20);  // a claim within bounds that the data overruns
  EXPECT_EQ(Load(b.s, 0), "null");
}

}  // namespace
