// The picture writers of the compiler: BMP heads and rows against bytes
// worked out by hand, the pack frame, and the checks of rules/icons.tsv.
#include <unistd.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Pictures.h"

namespace mapmaker {
namespace {

// The tests call the picture writers with small inputs and compare the returned bytes with
// literals, field by field. Le32 reads the little-endian words of the BMP, pack and road network
// heads; it checks no bounds, so size assertions come before the reads that depend on them. The
// sample raster feeds the BMP cases, while the icon rules and SVG tests first write their input
// into a temporary directory named after the process id. Refused input must surface as BuildError.
uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// 3 × 2: top row red, green, blue; bottom row white, black, red.
Raster Sample() {
  Raster r(3, 2);
  // Each pixel is red, green, blue, alpha. Blue has alpha 128 and black alpha 0, so a 32-bit
  // writer that drops or forces alpha fails, while the other depths ignore it.
  const uint8_t px[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128},
                            {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}};
  // The list runs row by row from the top: i = 4 lands at x = 1, y = 1, the black pixel.
  for (int i = 0; i < 6; ++i) std::copy(px[i], px[i] + 4, r.At(i % 3, i / 3));
  return r;
}

TEST(WriteBmp, HeadsAndRowsOfEveryDepth) {
  struct {
    int bits;
    // Palette entries expected in the file, 0 for the depths that carry no palette. Each entry
    // takes 4 bytes and so moves the pixel data.
    uint32_t colours;
    std::vector<uint8_t> rows;  // bottom row first, padded to 4 bytes
  } cases[] = {
      // Palette sorted by 0xRRGGBB: black 0, blue 1, green 2, red 3, white 4.
      {8, 5, {4, 0, 3, 0, 3, 2, 1, 0}},
      // 5-5-5: white 0x7FFF, black 0, red 0x7C00 | green 0x03E0, blue 0x001F.
      {16, 0, {0xFF, 0x7F, 0, 0, 0x00, 0x7C, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}},
      {24, 0, {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
      {32, 0, {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128}},
  };
  for (const auto& c : cases) {
    const Bytes b = WriteBmp(Sample(), c.bits);
    // 54 is the 14-byte file header plus the 40-byte info header. With 5 colours the rows start at
    // 54 + 20 = 74.
    const uint32_t offset = 54 + 4 * c.colours;
    // This stops the test on a wrong length, because the slice from offset to the end below would
    // otherwise leave the buffer.
    ASSERT_EQ(b.size(), offset + c.rows.size()) << c.bits;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), b.size()) << c.bits;
    EXPECT_EQ(Le32(b, 10), offset) << c.bits;
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), 3u);
    EXPECT_EQ(Le32(b, 22), 2u) << "positive height: rows bottom-up";
    EXPECT_EQ(b[28], c.bits);
    EXPECT_EQ(Le32(b, 30), 0u) << "no compression";
    EXPECT_EQ(Le32(b, 46), c.colours) << c.bits;
    EXPECT_EQ(Bytes(b.begin() + offset, b.end()), c.rows) << c.bits;
  }
  // The table above checks only palette indexes, so the palette's own bytes are compared here: 5
  // entries of 4 bytes, from 54 up to 74.
  const Bytes eight = WriteBmp(Sample(), 8);
  EXPECT_EQ(Bytes(eight.begin() + 54, eight.begin() + 74),
            (Bytes{0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0}))
      << "palette entries are blue, green, red, 0";

  EXPECT_THROW(WriteBmp(Sample(), 15), BuildError);
  EXPECT_THROW(WriteBmp(Raster(0, 4), 24), BuildError);
  Raster many(300, 1);
  // The low byte of x goes to red and the high byte to green, which keeps all 300 colours
  // distinct: x = 0 gives (0, 0), x = 256 gives (0, 1).
  for (int x = 0; x < 300; ++x) many.At(x, 0)[0] = static_cast<uint8_t>(x), many.At(x, 0)[1] = static_cast<uint8_t>(x >> 8);
  EXPECT_THROW(WriteBmp(many, 8), BuildError) << "more than 256 colours";
}

TEST(WritePack, EntriesPointAtTheirInflatableData) {
  // The second entry is 1000 equal bytes, which deflate shrinks greatly, so mixing up the packed
  // and the unpacked size would show.
  const Bytes a = {'B', 'M', 1, 2, 3}, b(1000, 7);
  const Bytes pack = WritePack({{11, a}, {42, b}});
  ASSERT_EQ(Le32(pack, 0), 2u);
  const Bytes* data[] = {&a, &b};
  const uint32_t ids[] = {11, 42};
  for (int i = 0; i < 2; ++i) {
    // A 4-byte count comes first, then 20 bytes per entry: id, zero, offset, packed size, unpacked
    // size. Entry 1 starts at 24.
    const size_t e = 4 + 20 * i;
    EXPECT_EQ(Le32(pack, e), ids[i]);
    EXPECT_EQ(Le32(pack, e + 4), 0u);
    const uint32_t offset = Le32(pack, e + 8), packed = Le32(pack, e + 12), size = Le32(pack, e + 16);
    EXPECT_EQ(size, data[i]->size());
    ASSERT_LE(offset + packed, pack.size());
    Bytes out(size);
    // uncompress takes the room in the buffer through n and writes back the length it produced.
    uLongf n = size;
    ASSERT_EQ(uncompress(out.data(), &n, pack.data() + offset, packed), Z_OK);
    EXPECT_EQ(out, *data[i]);
  }
  // Entry 0 keeps its offset at 4 + 8 = 12, and two entries end at 4 + 2 × 20 = 44.
  EXPECT_EQ(Le32(pack, 12), 44u) << "data right after the entries";
  EXPECT_EQ(WritePack({}), (Bytes{0, 0, 0, 0}));
  EXPECT_THROW(WritePack({{0, Bytes()}}), BuildError) << "an empty entry would end the loading of pack B";
}

TEST(IconRules, RulesFileChecks) {
  const std::string dir = testing::TempDir() + "/icon-rules-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  struct {
    const char* legend;
    const char* text;
    bool ok;
  } cases[] = {
      {"dense", "# c\n0\ta.svg\tone\n1\tb/c.svg\ttwo\n", true},
      {"gap", "0\ta.svg\tone\n2\tb.svg\ttwo\n", false},
      {"not from 0", "1\ta.svg\tone\n", false},
      {"outside the icons folder", "0\t../x.svg\tone\n", false},
      {"absolute", "0\t/etc/x.svg\tone\n", false},
      {"missing field", "0\ta.svg\n", false},
      {"not a number", "x\ta.svg\tone\n", false},
      {"empty", "# nothing\n", false},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadIconRules reads it. Opening it truncates the previous case's file.
    std::ofstream(dir + "/icons.tsv") << c.text;
    if (c.ok)
      EXPECT_EQ(LoadIconRules(dir).size(), 2u) << c.legend;
    else
      EXPECT_THROW(LoadIconRules(dir), BuildError) << c.legend;
  }
}

TEST(RenderSvgPng, SquareSymbolsOnly) {
  // Files of this process only: other test programs run beside it.
  const std::string dir = testing::TempDir() + "p" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/square.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='2' height='4' fill='#ff0000'/></svg>";
  std::ofstream(dir + "/tall.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='8'/>";
  std::ofstream(dir + "/broken.svg") << "<svg";
  const Bytes png = RenderSvgPng(dir + "/square.svg", 16);
  // 33 bytes are the 8-byte signature and the whole 25-byte IHDR chunk, which covers the indexes
  // read below.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // PNG stores numbers big-endian, so the four width bytes are handed to Le32 in reverse order.
  EXPECT_EQ(Le32(Bytes{png[19], png[18], png[17], png[16]}, 0), 16u) << "width";
  EXPECT_EQ(png[25], 6) << "colour type RGBA";
  EXPECT_THROW(RenderSvgPng(dir + "/tall.svg", 16), BuildError);
  EXPECT_THROW(RenderSvgPng(dir + "/broken.svg", 16), BuildError);
  EXPECT_THROW(RenderSvgPng(dir + "/missing.svg", 16), BuildError);
}

TEST(RoadNetworkHead, VersionWordsOnly) {
  Versions v;
  v.build = 7;
  const Bytes head = RoadNetworkHead(v);
  ASSERT_EQ(head.size(), 128u);
  EXPECT_EQ(Le32(head, 8), 0x00030000u);
  EXPECT_EQ(Le32(head, 12), (2013u << 16) | 803u);
  // Two 16-bit fields share this word: build 7 in the low half and schema 1 in the high half give
  // 0x00010007.
  EXPECT_EQ(Le32(head, 16), 7u | 1u << 16) << "build @16, schema @18";
  // Bytes 8 to 19 hold the three words checked above; everything else in the head must stay zero.
  for (size_t i = 0; i < 128; ++i) {
    if (i < 8 || i >= 20) {
      ASSERT_EQ(head[i], 0) << i;
    }
  }
}

}  // namespace
}  // namespace mapmaker
