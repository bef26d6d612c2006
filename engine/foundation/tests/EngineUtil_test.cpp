/*
 * EngineUtil_test.cpp — the engine's utility functions against outside
 * references: independent distance and angle formulas, the platform's iconv
 * code page 936, and zlib's and LZO's own compressors.
 */
#include "sde/EngineUtil.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Cp936.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

/* Haversine on a sphere of the given metres per radian, in long double. */
double Haversine(double lon1, double lat1, double lon2, double lat2, long double metresPerRadian) {
  // The inputs count 1e-5 of a degree, so k turns them straight into radians: 100000 units are 1
  // degree, about 0.01745 rad.
  const long double k = 1e-5L * kPi / 180;
  const long double p1 = lat1 * k, p2 = lat2 * k, dl = (lon2 - lon1) * k;
  // Squared sines of half the differences keep their precision for short arcs, where a formula
  // built on a cosine near 1 loses digits. That makes this a fit reference for the near pairs
  // below.
  const long double h = std::pow(std::sin((p2 - p1) / 2), 2) + std::cos(p1) * std::cos(p2) * std::pow(std::sin(dl / 2), 2);
  return static_cast<double>(2 * std::asin(std::sqrt(h)) * metresPerRadian);
}

TEST(EngineUtil, ParsingAndRounding) {
  int i = 0;
  float f = 0;
  double d = 0;
  // The return value says whether a number was read, not whether the whole text was one: the
  // trailing "abc" is ignored.
  EXPECT_EQ(sde::CharToInt(" -42abc", i), 1);
  EXPECT_EQ(i, -42);
  // Reading stops at the x, yet the leading 0 counts as a number, so the result is 1 with value 0.
  EXPECT_EQ(sde::CharToInt("0x10", i), 1);
  EXPECT_EQ(i, 0) << "hexadecimal reads as 0";
  EXPECT_EQ(sde::CharToInt("abc", i), 0);
  EXPECT_EQ(sde::CharToInt(nullptr, i), 0);
  EXPECT_EQ(sde::CharToF32("2.5", f), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_EQ(sde::CharToF64("1e-3", d), 1);
  EXPECT_DOUBLE_EQ(d, 1e-3);

  // Halves round away from zero, values outside the int range stop at its ends, and NaN gives 0.
  struct {
    double x;
    int want;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {0, 0}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}, {NAN, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(sde::Rounding(c.x), c.want) << c.x;
    // NaN compares false here, so the float form is checked for neither NaN nor the huge values.
    if (std::fabs(c.x) < 1e6) {
      EXPECT_EQ(sde::Rounding(static_cast<float>(c.x)), c.want) << c.x;
    }
  }
}

TEST(EngineUtil, DistancesAgreeWithAnIndependentFormula) {
  EXPECT_EQ(sde::CalcDist(1234567, 3456789, 1234567, 3456789), 0);
  // 100000 units along the equator are one degree, which CalcDist takes as 111230 metres.
  EXPECT_NEAR(sde::CalcDist(0, 0, 100000, 0), 111230, 1e-6);
  // A 3-4-5 triangle: this form is plain planar distance in the units of its input.
  EXPECT_NEAR(sde::CalcDistV3(0, 0, 3, 4), 5, 1e-12);

  // The fixed seed repeats the same generator output on every run, so the index printed on failure
  // leads back to the same pair.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> lon(-18000000, 18000000), lat(-8500000, 8500000), step(-200000, 200000);
  for (int i = 0; i < 2000; ++i) {
    const double x1 = lon(rng), y1 = lat(rng);
    // Odd rounds take two unrelated points. Even rounds take a near one, at most 2 degrees of
    // longitude and 1 of latitude away, so latitude stays within 86 degrees.
    const double x2 = i % 2 ? lon(rng) : x1 + step(rng), y2 = i % 2 ? lat(rng) : y1 + step(rng) / 2;
    // Law of cosines in double loses precision for short arcs: about 1e-8 rad.
    const double ref = Haversine(x1, y1, x2, y2, 111230.0L * 180 / kPi);
    // The reference radius is 111230 * 180 / pi, about 6373010 metres, to match the 111230 metres
    // per degree checked above.
    EXPECT_NEAR(sde::CalcDist(x1, y1, x2, y2), ref, 1.0 + ref * 1e-9) << i;
    // Single precision: about 1e-6 relative, plus the float rounding of the inputs.
    const double ref2 = Haversine(x1, y1, x2, y2, 6366707.019493715L);
    // CalcDistV2 takes latitude before longitude, the reverse of CalcDist, and is measured against
    // a slightly smaller sphere.
    EXPECT_NEAR(sde::CalcDistV2(y1, x1, y2, x2), ref2, 30.0 + ref2 * 2e-6) << i;
    EXPECT_NEAR(sde::CalcDistV2(y1, x1, y2, x2), sde::CalcDistV2(y2, x2, y1, x1), 30.0) << i;
  }
  EXPECT_EQ(sde::CalcDistV2(100, 100, 100, 100), 0);
}

TEST(EngineUtil, DirectionsAgreeWithAtan2) {
  EXPECT_EQ(sde::CalcAngle(10.0, 5.0, 10.0, 5.0), 0);
  // The angle is that of the first point seen from the second, counterclockwise from the positive
  // x axis: (10, 8) lies straight above (10, 5), hence pi / 2.
  EXPECT_NEAR(sde::CalcAngle(10.0, 8.0, 10.0, 5.0), kPi / 2, 1e-12);
  EXPECT_NEAR(sde::CalcAngle(10.0, 2.0, 10.0, 5.0), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(sde::CalcAngle(7.0, 5.0, 10.0, 5.0), kPi, 1e-12);
  EXPECT_NEAR(sde::CalcAngle(-1, -1, 0, 0), 5 * kPi / 4, 1e-6);

  // CalcAngleV2 runs clockwise and drops the fraction. From the origin, (10, 5) stands at 26.57
  // degrees counterclockwise, so 360 - 26.57 = 333.43 gives 333.
  struct {
    int x1, y1, x2, y2, want;
  } v2[] = {{5, 5, 0, 5, 0},   {0, 5, 5, 5, 180},   {5, 0, 5, 5, 90},    {5, 10, 5, 5, 270},
            {10, 5, 0, 0, 333},  {-10, 5, 0, 0, 206}, {-10, -5, 0, 0, 153}, {10, -5, 0, 0, 26}};
  for (const auto& c : v2) EXPECT_EQ(sde::CalcAngleV2(c.x1, c.y1, c.x2, c.y2), c.want);

  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) {
    const int x1 = static_cast<int>(rng() % 2001) - 1000, y1 = static_cast<int>(rng() % 2001) - 1000;
    const int x2 = static_cast<int>(rng() % 2001) - 1000, y2 = static_cast<int>(rng() % 2001) - 1000;
    double ref = std::atan2(static_cast<double>(y1 - y2), static_cast<double>(x1 - x2));
    // atan2 returns values down to -pi, while CalcAngle is expected in [0, 2 pi).
    if (ref < 0) ref += 2 * kPi;
    // Fixes the expected result for coincident points at 0, along with points level and to the
    // right.
    if (y1 == y2 && x1 >= x2) ref = 0;
    const double got = sde::CalcAngle(static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                                      static_cast<double>(y2));
    EXPECT_NEAR(got, ref, 1e-9) << x1 << "," << y1 << " from " << x2 << "," << y2;
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 2 * kPi);
    // The clockwise whole-degree form mirrors it, cut to the whole degree
    // below (cyclically, with room for rounding at a whole degree).
    if (y1 != y2 || x1 != x2) {
      // The outer fmod matters when ref is 0: 360 - 0 has to become 0, not 360.
      const double cw = std::fmod(360.0 - ref * 180 / kPi, 360.0);
      const int v = sde::CalcAngleV2(x1, y1, x2, y2);
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 360);
      // Adding 720 keeps the fmod argument positive. With cw 333.43 and v 333 the sum is 720.43,
      // leaving 0.43; a v that rounding pushed just above cw leaves a value close to 360 instead.
      const double below = std::fmod(cw - v + 720.0, 360.0);  // cw − v in [0, 360)
      EXPECT_TRUE(below < 1.0 + 1e-9 || below > 360.0 - 1e-9) << v << " vs " << cw;
    }
  }

  // The result is the shorter way round, from 0 to 180: 350 and 10 differ by 340 one way and 20
  // the other. Full turns drop out, so 720.5 against 0 leaves half a degree, which gives 0.
  struct {
    double a, b;
    int want;
  } dif[] = {{350, 10, 20}, {10, 190, 180}, {0, 0, 0}, {720.5, 0, 0}, {-90, 90, 180}, {10, 200, 170}};
  for (const auto& c : dif) EXPECT_EQ(sde::DifAngle(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(EngineUtil, DegreeForms) {
  // The packed forms put minutes and seconds in the decimal places: 12.3015 is 12 degrees, 30
  // minutes, 15 seconds. Any fraction of a second follows those digits, so 1.2345 seconds past 1
  // degree is 1.00012345.
  struct {
    const char* legend;
    double (*fn)(double);
    double in, want;
  } cases[] = {
      {"DDD to DMM", sde::DDDToDMM, 12.5, 12.30},
      {"DDD to DMM negative", sde::DDDToDMM, -12.5, -12.30},
      {"DMM to DDD", sde::DMMToDDD, 12.30, 12.5},
      {"DMS to DDD", sde::DMSToDDD, 12.3015, 12.0 + 30 / 60.0 + 15 / 3600.0},
      {"DMS to DDD negative", sde::DMSToDDD, -12.3015, -(12.0 + 30 / 60.0 + 15 / 3600.0)},
      {"DDD to DMS", sde::DDDToDMS, 12.0 + 30 / 60.0 + 15 / 3600.0, 12.3015},
      {"DDD to DMS fraction", sde::DDDToDMS, 1.0 + 1.2345 / 3600.0, 1.00012345},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.fn(c.in), c.want, 1e-9) << c.legend;
  // Round trips over the whole range.
  for (double x = -179.99; x < 180; x += 0.7311) {
    EXPECT_NEAR(sde::DMMToDDD(sde::DDDToDMM(x)), x, 1e-9) << x;
    EXPECT_NEAR(sde::DMSToDDD(sde::DDDToDMS(x)), x, 1e-7) << x;
  }
}

TEST(EngineUtil, CodePage936AgreesWithIconv) {
  // Every double-byte code the table holds converts as iconv's CP936 does
  // and converts back to the same bytes.
  int pairs = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      // 0x7F is not a valid second byte in code page 936.
      if (trail == 0x7F) continue;
      const char in[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      wchar_t wide[3] = {};
      // The count includes the terminator, so one converted pair gives 2 and a text that ends at
      // once gives 1.
      const int n = sde::CharToUnicode(in, wide);
      const std::wstring ref = platform::Cp936ToWide(in);
      if (n == 1) continue;  // a pair the table lacks ends the text
      ASSERT_EQ(n, 2) << std::hex << lead << trail;
      EXPECT_EQ(std::wstring(wide), ref) << std::hex << lead << " " << trail;
      char back[8] = {};
      EXPECT_EQ(sde::UnicodeToChar(wide, back), 2);
      EXPECT_STREQ(back, in) << std::hex << lead << " " << trail;
      ++pairs;
    }
  // Pairs the table lacks are skipped above, so without this floor a nearly empty table would pass
  // the loop.
  EXPECT_GT(pairs, 21000);

  // Degree sign, Latin letters with a GBK form, and units without one.
  struct {
    const char* legend;
    std::wstring in;
    std::string bytes;
    int result;
  } cases[] = {
      {"digits and the degree sign", L"20\u00B0", "20\xA1\xE3", 4},
      {"e acute has a GBK form", L"\u00E9t", "\xA8\xA6t", 3},
      {"U+0080 and U+00FF stay single bytes", L"\u0080\u00FF", "\x80\xFF", 3},
      {"a Latin-1 unit without a GBK form ends the text", L"a\u00C0b", "a", 2},
      {"a unit beyond the table ends the text", L"a\U0001F600b", "a", 2},
      {"empty", L"", "", 1},
  };
  for (const auto& c : cases) {
    char out[32] = {};
    EXPECT_EQ(sde::UnicodeToChar(c.in.c_str(), out), c.result) << c.legend;
    EXPECT_EQ(std::string(out), c.bytes) << c.legend;
  }

  wchar_t w[8];
  // With no second byte to join, 0xB1 passes through as the single unit U+00B1.
  EXPECT_EQ(sde::CharToUnicode("a\xB1", w), 3) << "a lone lead byte at the end";
  EXPECT_EQ(std::wstring(w), L"a\u00B1");
  EXPECT_EQ(sde::CharToUnicode("\x80\xFF", w), 3);
  EXPECT_EQ(std::wstring(w), L"\u0080\u00FF");
  EXPECT_EQ(sde::CharToUnicode(nullptr, w), -1);
  EXPECT_EQ(sde::UnicodeToChar(L"x", nullptr), -1);

  // Bounded forms stop at the capacity, always terminated.
  wchar_t small[3];
  // Two characters and the terminator use up all three units, so "xyz" is dropped.
  EXPECT_EQ(sde::CharToUnicode("\xB1\xB1\xBE\xA9xyz", small, 3), 3);
  EXPECT_EQ(std::wstring(small), L"\x5317\x4EAC");
  char narrow[4];
  // The first pair and a terminator need 3 of the 4 bytes. Half a pair is never written, so the
  // last byte stays unused.
  EXPECT_EQ(sde::UnicodeToChar(L"\x5317\x4EAC", narrow, 4), 2) << "the second pair does not fit";
  EXPECT_STREQ(narrow, "\xB1\xB1");
}

TEST(EngineUtil, ZlibAndLzoRoundTrips) {
  std::vector<unsigned char> plain(30000);
  std::mt19937 rng(1);
  // A repeating seven-letter run with a random byte at every eleventh position: it compresses
  // well, but also forces literal bytes between matches.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i % 11 ? 'a' + i % 7 : rng());

  uLongf zlen = compressBound(plain.size());
  std::vector<unsigned char> z(zlen);
  ASSERT_EQ(compress2(z.data(), &zlen, plain.data(), plain.size(), 9), Z_OK);
  z.resize(zlen);
  std::vector<unsigned char> out(plain.size());
  // len carries the capacity in and the size produced out, so it is set again before every call.
  unsigned long len = out.size();
  ASSERT_EQ(sde::Zlib_uncompress(out.data(), len, z.data(), z.size()), 1);
  EXPECT_EQ(len, plain.size());
  EXPECT_EQ(out, plain);
  len = out.size() - 1;
  EXPECT_EQ(sde::Zlib_uncompress(out.data(), len, z.data(), z.size()), 0) << "destination too small";
  len = out.size();
  EXPECT_EQ(sde::Zlib_uncompress(out.data(), len, z.data(), z.size() / 2), 0) << "truncated";

  ASSERT_EQ(lzo_init(), LZO_E_OK);
  // Room for LZO's worst-case growth on incompressible data: 30000 + 1875 + 67 = 31942 bytes.
  std::vector<unsigned char> l(plain.size() + plain.size() / 16 + 67);
  std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint llen = l.size();
  ASSERT_EQ(lzo1x_999_compress(plain.data(), plain.size(), l.data(), &llen, work.data()), LZO_E_OK);
  len = out.size();
  // out still holds the zlib result, which would hide an LZO call that wrote nothing.
  std::fill(out.begin(), out.end(), 0);
  ASSERT_EQ(sde::Lzo_uncompress(out.data(), len, l.data(), llen), 1);
  EXPECT_EQ(len, plain.size());
  EXPECT_EQ(out, plain);
  len = out.size();
  EXPECT_EQ(sde::Lzo_uncompress(out.data(), len, l.data(), llen / 3), 0) << "truncated";
}

TEST(EngineUtil, FreadNeverLeavesTheBuffer) {
  const unsigned char buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  unsigned char dst[16];
  // The item form copies what is left and counts whole items. With 10 bytes left and items of 4 it
  // returns 2, yet the position moves by all 10. The huge count checks that size times count does
  // not overflow.
  struct {
    const char* legend;
    int pos, size, count;
    int result, posAfter;
  } items[] = {
      {"3 items of 4 with 10 bytes left", 0, 4, 3, 2, 10},
      {"whole items", 2, 2, 2, 2, 6},
      {"at the end", 10, 1, 1, 0, 10},
      {"past the end", 12, 1, 1, 0, 12},
      {"negative position", -1, 1, 1, 0, -1},
      {"zero item size", 0, 0, 3, 0, 0},
      {"huge count", 0, 4, 0x7FFFFFFF, 2, 10},
  };
  for (const auto& c : items) {
    int pos = c.pos;
    EXPECT_EQ(sde::Fread(buf, 10, pos, dst, c.size, c.count), c.result) << c.legend;
    EXPECT_EQ(pos, c.posAfter) << c.legend;
  }
  int pos = 0;
  EXPECT_EQ(sde::Fread(nullptr, 10, pos, dst, 1, 1), 0);

  // The length form is all or nothing: a request that does not fit returns 0 and leaves the
  // position where it was.
  struct {
    const char* legend;
    int pos, length, result, posAfter;
  } exact[] = {
      {"inside", 2, 5, 1, 7},   {"up to the end", 6, 4, 1, 10}, {"one byte too many", 6, 5, 0, 6},
      {"overflowing length", 6, 0x7FFFFFFF, 0, 6}, {"negative length", 0, -1, 0, 0}, {"position past the end", 11, 0, 0, 11},
  };
  for (const auto& c : exact) {
    int p = c.pos;
    EXPECT_EQ(sde::Fread(buf, 10, p, dst, c.length), c.result) << c.legend;
    EXPECT_EQ(p, c.posAfter) << c.legend;
  }
  pos = 2;
  sde::Fread(buf, 10, pos, dst, 3);
  EXPECT_EQ(std::memcmp(dst, buf + 2, 3), 0);
}

TEST(EngineUtil, PathsAndStrings) {
  // Both slashes separate, only the last dot of the final part is cut, and a name without a dot
  // gives an empty result.
  struct {
    const char* path;
    const char* name;
  } names[] = {{"\\SDMMC\\map\\data.f1", "data"}, {"a/b.c/file.tar.gz", "file.tar"}, {"plain.txt", "plain"},
               {"dir.d\\noext", ""},           {"noext", ""},                  {"mix/a\\b.x", "b"}};
  for (const auto& c : names) {
    char out[64] = {};
    sde::GetFileNameByPath(c.path, out);
    EXPECT_STREQ(out, c.name) << c.path;
  }
  EXPECT_EQ(sde::MCmpRStr("map.DAT", ".dat"), 1);
  // The text must be longer than the suffix; an equal one does not match. Case is ignored, as the
  // line above shows.
  EXPECT_EQ(sde::MCmpRStr(".dat", ".dat"), 0);
  EXPECT_EQ(sde::MCmpRStr("map.dat", ".da"), 0);
  const char* text = "abcabc";
  EXPECT_EQ(sde::MStrRstr(text, "bc"), text + 4);
  EXPECT_EQ(sde::MStrRstr(text, "x"), nullptr);

  // Filled without any terminator, so the first comparison depends on the copy writing its own.
  wchar_t dst[4] = {L'#', L'#', L'#', L'#'};
  sde::Mwstrcopy_s(dst, L"ab", 4);
  EXPECT_EQ(std::wstring(dst), L"ab");
  // Capacity 4 leaves three characters and the terminator.
  sde::Mwstrcopy_s(dst, L"abcdef", 4);
  EXPECT_EQ(std::wstring(dst), L"abc");
  sde::Mwstrcopy_s(dst, L"zz", 0);  // no room at all: untouched
  EXPECT_EQ(std::wstring(dst), L"abc");
}

}  // namespace
