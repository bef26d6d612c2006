/*
 * TextureCodec_test.cpp — the ETC1 and PVRTC decoders: hand-computed
 * blocks, ETC1 against etc1tool's decode, PVRTC against the Python decoder
 * of tools/mapmaker/verify on seeded random blocks, and the size limits.
 */
#include "mapdata/grid/TextureCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Imaging.h"
#include "platform/testing/ProgramRun.h"

namespace {

using sde::texture::DecodeEtc1;
using sde::texture::DecodePvrtc;

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::string Px(const uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

TEST(TextureCodec, Etc1HandComputedBlock) {
  // Individual mode: red 5 | 10, green 0 | 0, blue 15 | 0; tables 0 and 7;
  // every index 0 (+a).
  const uint8_t block[8] = {0x5A, 0x00, 0xF0, 0x1C, 0, 0, 0, 0};
  uint8_t out[4 * 16];
  ASSERT_TRUE(DecodeEtc1(block, 8, 4, 4, out));
  EXPECT_EQ(Px(out), "87,2,255,255") << "left sub-block: 85 + 2, 0 + 2, 255 + 2 clamped";
  EXPECT_EQ(Px(out + 4 * 2), "217,47,47,255") << "right sub-block: 170 + 47";
  // Differential mode, flipped: red 31 with −1, table 1 above, 0 below;
  // pixel (0, 0) index 3 (−b), the others 0.
  const uint8_t diff[8] = {0xFF, 0x00, 0x00, 0x23, 0x00, 0x01, 0x00, 0x01};
  ASSERT_TRUE(DecodeEtc1(diff, 8, 4, 4, out));
  EXPECT_EQ(Px(out), "238,0,0,255") << "255 − 17";
  EXPECT_EQ(Px(out + 4 * 1), "255,5,5,255");
  EXPECT_EQ(Px(out + 4 * 8), "249,2,2,255") << "lower half: 30 widened to 247, + 2";
}

/* ETC1 data of random blocks decoded by us and by etc1tool (PKM → PNG). */
TEST(TextureCodec, Etc1EqualsEtc1tool) {
  if (std::system("command -v etc1tool >/dev/null 2>&1") != 0) GTEST_SKIP() << "etc1tool is not installed";
  platform::testing::ScratchDir dir("etc1-");
  const int sizes[][2] = {{64, 32}, {4, 4}, {2, 3}, {12, 8}, {256, 256}};
  unsigned seed = 1;
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const size_t n = sde::texture::Etc1Size(w, h);
    ASSERT_GT(n, 0u);
    const std::vector<uint8_t> data = RandomBytes(n, seed++);
    std::string pkm = "PKM 10";
    auto be16 = [&](int v) {
      pkm.push_back(static_cast<char>(v >> 8));
      pkm.push_back(static_cast<char>(v & 0xFF));
    };
    be16(0);
    be16((w + 3) / 4 * 4);
    be16((h + 3) / 4 * 4);
    be16(w);
    be16(h);
    pkm.append(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string in = std::string(dir) + "/t.pkm", out = std::string(dir) + "/t.png";
    platform::testing::WriteTextFile(in, pkm);
    ASSERT_TRUE(platform::testing::Shell("etc1tool '" + in + "' --decode -o '" + out + "' >/dev/null 2>&1"));
    platform::Image ref;
    ASSERT_TRUE(platform::testing::ReadPng(out, &ref));
    ASSERT_EQ(ref.width(), w);
    ASSERT_EQ(ref.height(), h);
    std::vector<uint8_t> ours(static_cast<size_t>(w) * h * 4);
    ASSERT_TRUE(DecodeEtc1(data.data(), data.size(), w, h, ours.data()));
    int diffs = 0;
    for (size_t i = 0; i < ours.size(); ++i) diffs += ours[i] != ref.rgba()[i];
    EXPECT_EQ(diffs, 0);
  }
}

/* A PVRTC texture of equal blocks. */
std::vector<uint8_t> Uniform(int blocks, uint32_t modulation, uint32_t colour) {
  std::vector<uint8_t> d;
  for (int b = 0; b < blocks; ++b)
    for (uint32_t w : {modulation, colour})
      for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return d;
}

constexpr uint32_t kRedA = 0x8000 | 31u << 10;                    // opaque A: red
constexpr uint32_t kCyanB = 0x80000000u | 31u << 21 | 31u << 16;  // opaque B: cyan

TEST(TextureCodec, PvrtcHandComputedColours) {
  uint8_t out[16 * 8 * 4];
  // 4 bpp, every pixel's value (x + y) % 4: weights 0, 3, 5, 8 of B.
  uint32_t mod = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) mod |= static_cast<uint32_t>((x + y) % 4) << (2 * (y * 4 + x));
  std::vector<uint8_t> d = Uniform(4, mod, kCyanB | kRedA);
  ASSERT_TRUE(DecodePvrtc(d.data(), d.size(), 8, 8, 4, out));
  const char* standard[4] = {"255,0,0,255", "159,95,95,255", "95,159,159,255", "0,255,255,255"};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(out + 4 * (y * 8 + x)), standard[(x + y) % 4]) << x << "," << y;

  // Punch-through mode: value 2 is weight 4 with alpha 0.
  d = Uniform(4, mod, kCyanB | kRedA | 1);
  ASSERT_TRUE(DecodePvrtc(d.data(), d.size(), 8, 8, 4, out));
  const char* punch[4] = {"255,0,0,255", "127,127,127,255", "127,127,127,0", "0,255,255,255"};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(out + 4 * (y * 8 + x)), punch[(x + y) % 4]) << x << "," << y;

  // 2 bpp direct: one bit a pixel picks A or B.
  d = Uniform(4, 0xA5A5A5A5u, kCyanB | kRedA);
  ASSERT_TRUE(DecodePvrtc(d.data(), d.size(), 16, 8, 2, out));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool b = (0xA5A5A5A5u >> ((y % 4) * 8 + x % 8)) & 1;
      EXPECT_EQ(Px(out + 4 * (y * 16 + x)), b ? "0,255,255,255" : "255,0,0,255") << x << "," << y;
    }
}

TEST(TextureCodec, PvrtcTwoBitInterpolationModes) {
  // Stored values: rows 0 and 2 weight 8, rows 1 and 3 weight 0.  A pixel
  // between them averages its neighbours in both directions (4), only
  // along its row, or only along its column.
  struct Row {
    const char* legend;
    uint32_t mod;
    int row0, row1;  // weights of the unstored pixels in rows 0 and 1
  } rows[] = {
      {"both directions", 0x00FF00FEu, 4, 4},
      {"horizontal", 0x00EF00FFu, 8, 0},
      {"vertical", 0x00FF00FFu, 0, 8},
  };
  uint8_t out[16 * 8 * 4];
  auto colour = [](int w) {
    const int r = 255 * (8 - w) / 8, gb = 255 * w / 8;
    return std::to_string(r) + "," + std::to_string(gb) + "," + std::to_string(gb) + ",255";
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const std::vector<uint8_t> d = Uniform(4, r.mod, kCyanB | kRedA | 1);
    ASSERT_TRUE(DecodePvrtc(d.data(), d.size(), 16, 8, 2, out));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool stored = ((x ^ y) & 1) == 0;
        const int w = stored ? (y % 2 == 0 ? 8 : 0) : (y % 2 == 0 ? r.row0 : r.row1);
        EXPECT_EQ(Px(out + 4 * (y * 16 + x)), colour(w)) << x << "," << y;
      }
  }
}

TEST(TextureCodec, PvrtcInterpolatesBetweenBlockCentresAndWraps) {
  // 8 × 8 at 4 bpp: the east column of blocks (twiddled numbers 2 and 3)
  // white, the west black; colour A only.
  const uint32_t black = 0x8000, white = 0xFFFE;
  std::vector<uint8_t> d = Uniform(4, 0, black);
  for (int b : {2, 3})
    for (int i = 0; i < 4; ++i) d[8 * b + 4 + i] = static_cast<uint8_t>(white >> (8 * i));
  uint8_t out[8 * 8 * 4];
  ASSERT_TRUE(DecodePvrtc(d.data(), d.size(), 8, 8, 4, out));
  const int want[8] = {127, 63, 0, 63, 127, 191, 255, 191};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[4 * (y * 8 + x)], want[x]) << x << "," << y;
  EXPECT_EQ(sde::texture::PvrtcTwiddle(4, 2, 3, 1), 7u);
  EXPECT_EQ(sde::texture::PvrtcTwiddle(2, 4, 1, 3), 7u);
  EXPECT_EQ(sde::texture::PvrtcTwiddle(4, 2, 2, 0), 4u) << "the wider side's high bit above";
}

/* Random PVRTC data decoded here and by the Python decoder written from the
 * same definition. */
TEST(TextureCodec, PvrtcEqualsThePythonDecoder) {
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/verify/texture.py";
  if (std::system("/usr/bin/python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  platform::testing::ScratchDir dir("pvrtc-");
  const int cases[][3] = {{8, 8, 4}, {32, 16, 4}, {16, 64, 4}, {16, 8, 2}, {64, 32, 2}, {32, 64, 2}};
  unsigned seed = 100;
  for (const auto& c : cases) {
    const int w = c[0], h = c[1], bpp = c[2];
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(bpp));
    const std::vector<uint8_t> data = RandomBytes(sde::texture::PvrtcSize(w, h, bpp), seed++);
    const std::string in = std::string(dir) + "/t.pvr", out = std::string(dir) + "/t.rgba";
    platform::testing::WriteTextFile(in, std::string(data.begin(), data.end()));
    ASSERT_TRUE(platform::testing::Shell("/usr/bin/python3 '" + script + "' pvrtc " + std::to_string(w) +
                                         " " + std::to_string(h) + " " + std::to_string(bpp) + " '" + in +
                                         "' '" + out + "'"));
    std::ifstream f(out, std::ios::binary);
    const std::string ref((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> ours(static_cast<size_t>(w) * h * 4);
    ASSERT_TRUE(DecodePvrtc(data.data(), data.size(), w, h, bpp, ours.data()));
    ASSERT_EQ(ref.size(), ours.size());
    EXPECT_EQ(ref, std::string(ours.begin(), ours.end()));
  }
}

TEST(TextureCodec, RefusesTexturesOutsideTheLimits) {
  struct Row {
    const char* legend;
    int kind;  // 1 ETC1, 2 or 4 PVRTC bpp
    int w, h;
    size_t size;  // 0: refused
  } rows[] = {
      {"ETC1 4 × 4", 1, 4, 4, 8},
      {"ETC1 below 4 is padded", 1, 2, 3, 8},
      {"ETC1 sides of 6 are not multiples of 4", 1, 6, 8, 0},
      {"ETC1 zero side", 1, 0, 8, 0},
      {"PVRTC 4 bpp 8 × 8", 4, 8, 8, 32},
      {"PVRTC 4 bpp 4 × 8 too narrow", 4, 4, 8, 0},
      {"PVRTC 4 bpp 12 × 8 not a power of two", 4, 12, 8, 0},
      {"PVRTC 2 bpp 16 × 8", 2, 16, 8, 32},
      {"PVRTC 2 bpp 8 × 8 too narrow", 2, 8, 8, 0},
      {"PVRTC 2 bpp 16 × 4 too low", 2, 16, 4, 0},
  };
  std::vector<uint8_t> data(64, 0), out(64 * 64 * 4);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const size_t size =
        r.kind == 1 ? sde::texture::Etc1Size(r.w, r.h) : sde::texture::PvrtcSize(r.w, r.h, r.kind);
    EXPECT_EQ(size, r.size);
    if (!size) continue;
    // Data one byte short is refused; exactly enough is decoded.
    auto decode = [&](size_t n) {
      return r.kind == 1 ? DecodeEtc1(data.data(), n, r.w, r.h, out.data())
                         : DecodePvrtc(data.data(), n, r.w, r.h, r.kind, out.data());
    };
    EXPECT_FALSE(decode(size - 1));
    EXPECT_TRUE(decode(size));
  }
}

}  // namespace
