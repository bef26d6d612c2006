/*
 * CUnitFormat_test.cpp — the unit texts: the worked cases by hand, then a
 * table of seeded values whose texts were computed apart from this code
 * (tools/unitformat-reference/make_reference.py: Python's formatting, and
 * exact fractions for degrees and minutes), clock formats, direction
 * sector bounds and area conversions between every pair of units.
 */
#include "CUnitFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/Clock.h"

namespace {

using shelltest::ShellTest;

// Decodes UTF-8 into one wchar_t per character. The lead byte gives the sequence length n and
// keeps its low bits through 0x3F >> (n - 1), then each following byte adds six bits. For "²",
// bytes C2 B2, n is 2, C2 leaves 2, and (2 << 6) | 0x32 gives 0xB2. Following bytes are not
// checked, so the input must be well-formed.
std::wstring Wide(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    wchar_t w = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) w = (w << 6) | (utf8[i + k] & 0x3F);
    out += w;
    i += n;
  }
  return out;
}

// The helpers take plain ints so that tests can also store unit numbers outside the enums. They
// return void because ASSERT_EQ needs it, and a failed assertion leaves only the helper, not the
// calling test.
class UnitFormatTest : public ShellTest {
 protected:
  CUnitFormat& F() { return *CUnitFormat::Instance(); }
  void Distance(int u) { ASSERT_EQ(Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(u)), 1); }
  void Height(int u) { ASSERT_EQ(Settings().SetUnitHeight(static_cast<enUnitHeight>(u)), 1); }
  void Angle(int u) { ASSERT_EQ(Settings().SetCordinateUnit(static_cast<enUnitAngle>(u)), 1); }
  void Clock12(bool twelve) { ASSERT_EQ(Settings().SetTimeFormate(static_cast<enTimeFormate>(twelve ? 0 : 1)), 1); }
};

TEST_F(UnitFormatTest, WorkedCases) {
  std::wstring s;
  // With the flag true, metres give way to kilometres from 1000 on, with fewer decimals as the
  // number grows. With false the text stays in metres at any size. These lines expect metric
  // texts, so they must come before Distance(1).
  EXPECT_EQ(F().FormatDistance(s, 999.9, true), L"999.9 m");
  EXPECT_EQ(F().FormatDistance(s, 1000.0, true), L"1.000 km");
  EXPECT_EQ(F().FormatDistance(s, 123456.0, true), L"123.46 km");
  EXPECT_EQ(F().FormatDistance(s, 123456.0, false), L"123456.0 m");

  struct Dur {
    int s;
    // Under an hour the text has minutes and seconds, from 3600 s hours and minutes. 3600000 s is
    // 1000 hours, where the minutes are dropped.
    const wchar_t* text;
  } durations[] = {{3599, L"59m:59s"}, {3600, L"01h:00m"}, {360000, L"100h:00m"}, {3600000, L"1000h"}};
  for (const Dur& d : durations) {
    F().FormatDuration(d.s, s);
    EXPECT_EQ(s, d.text) << d.s;
  }

  F().FormatArea(s, 10000.0, 0, false, 4);
  EXPECT_EQ(s, L"1.000 ha");
  F().FormatArea(s, 10000.0, 0, false, 1);
  EXPECT_EQ(s, L"0.0100 km²");

  Distance(1);
  F().FormatSpeed(10.0, s);
  // 10 m/s is 36 km/h, times 0.53996 gives 19.44 knots, shown with one decimal.
  EXPECT_EQ(s, L"19.4kn");
}

TEST_F(UnitFormatTest, UnknownUnitsLeaveTextsEmptyAndValuesUntouched) {
  // Both numbers lie just past the units the other tests use, and the setters still accept them.
  // The old texts and the -1 bounds below are markers that tell a cleared output from one left
  // alone: the Format calls clear theirs, while the name, value and range calls write nothing.
  Distance(3);
  Height(2);
  std::wstring s = L"old";
  EXPECT_EQ(F().FormatDistance(s, 5.0, true), L"");
  s = L"old";
  F().FormatSpeed(5.0, s);
  EXPECT_EQ(s, L"");
  s = L"old";
  F().FormatHeight(s, 5.0);
  EXPECT_EQ(s, L"");
  std::wstring name = L"keep";
  F().DistanceUnitName(name);
  EXPECT_EQ(name, L"keep");
  double v = 5.0;
  F().SpeedUnitValue(v, name);
  EXPECT_EQ(v, 5.0);
  double lo = -1, hi = -1;
  F().GetDistanceRange(lo, hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, -1);
  // An area index outside the table counts as square metres.
  F().AreaUnitName(name, false, 12);
  EXPECT_EQ(name, L"m²");
  // Index -1 also counts as square metres, so this converts square metres to themselves.
  EXPECT_EQ(F().ConvertArea(7.0, -1, false, 0), 7.0);
}

TEST_F(UnitFormatTest, NamesValuesAndRangesFollowTheUnits) {
  struct Case {
    int unit;
    const wchar_t *dist, *speed;
    // Speeds go in as m/s, so 10 becomes 36 km/h before the unit factor applies. The lower bound
    // is about 10 m in each unit: 0.0054 nm is 10.0008 m and 32.8 ft is 9.997 m. The upper bound
    // is the same number in all three and is not converted.
    double speedOf10, min;
  } cases[] = {{0, L"m", L"km/h", 36.0, 10.0}, {1, L"nm", L"kn", 36.0 * 0.5399568034557235, 0.0054},
               {2, L"ft", L"mi/h", 36.0 * 0.6215040397762586, 32.8}};
  for (const Case& c : cases) {
    Distance(c.unit);
    std::wstring name;
    F().DistanceUnitName(name);
    EXPECT_EQ(name, c.dist);
    double v = 10.0;
    F().SpeedUnitValue(v, name);
    EXPECT_EQ(name, c.speed);
    EXPECT_DOUBLE_EQ(v, c.speedOf10);
    double lo = 0, hi = 0;
    F().GetDistanceRange(lo, hi);
    EXPECT_EQ(lo, c.min);
    EXPECT_EQ(hi, 99999.0);
  }
  Height(1);
  double h = 100.0;
  std::wstring name;
  F().HeightUnitValue(h, name);
  EXPECT_EQ(name, L"ft");
  EXPECT_DOUBLE_EQ(h, 328.0839895013123);
  std::wstring s;
  F().FormatAltitude(100.0, s);
  EXPECT_EQ(s, L"328.1ft");
}

// An accuracy estimate reads in whole units of the height setting: never
// tenths ("0.0ft"), never 0 for a positive one, "--" for none.
TEST_F(UnitFormatTest, AccuracyInWholeUnits) {
  // Rounding is to the nearest whole unit after conversion: 10 m is 32.8 ft and reads 33. A
  // positive value that would round to 0 is raised to 1, as 0.05 m (0.16 ft) shows. Zero, negative
  // and NaN count as no estimate.
  const struct {
    int unit;
    double metres;
    const wchar_t* text;
  } cases[] = {
      {0, 4.4, L"4m"},   {0, 4.6, L"5m"},    {0, 0.3, L"1m"},     {0, 99.9, L"100m"},
      {1, 1.0, L"3ft"},  {1, 0.05, L"1ft"},  {1, 10.0, L"33ft"},  {1, 0.0, L"--"},
      {0, 0.0, L"--"},   {0, -2.0, L"--"},   {0, std::nan(""), L"--"},
      {2, 5.0, L""},  // an unknown unit setting
  };
  for (const auto& c : cases) {
    Height(c.unit);
    std::wstring s = L"old";
    F().FormatAccuracy(s, c.metres);
    EXPECT_EQ(s, c.text) << "unit " << c.unit << ", " << c.metres << " m";
  }
}

// The seeded table: every row's text equals the one computed apart.
TEST_F(UnitFormatTest, SeededValuesMatchTheReferenceTexts) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/program/shell/tests/data/unitformat_reference.txt");
  ASSERT_TRUE(in) << "reference table missing";
  std::string line;
  int rows = 0;
  // Settings are written through to the file: change them only between
  // groups of rows.
  int distance = -1, height = -1, angle = -1;
  // Stores the wanted unit and calls the setter only when it differs from the current one.
  // Distance and speed rows share one variable because they depend on the same setting.
  auto setOnce = [](int& current, int wanted, const std::function<void(int)>& set) {
    if (current != wanted) set(current = wanted);
  };
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    // Columns are split at tabs, so spaces inside a text survive. The kind comes first and the
    // expected text last; that text must not be empty, since getline yields no part after a
    // trailing tab.
    for (std::string part; std::getline(ss, part, '\t');) f.push_back(part);
    // Three columns is the shortest row, a duration: kind, seconds, text. Distance and area rows
    // carry five.
    ASSERT_GE(f.size(), 3u) << line;
    const std::wstring want = Wide(f.back());
    std::wstring got;
    if (f[0] == "distance") {
      setOnce(distance, std::stoi(f[1]), [&](int u) { Distance(u); });
      F().FormatDistance(got, std::stod(f[3]), f[2] == "1");
    } else if (f[0] == "speed") {
      setOnce(distance, std::stoi(f[1]), [&](int u) { Distance(u); });
      F().FormatSpeed(std::stod(f[2]), got);
    } else if (f[0] == "height") {
      setOnce(height, std::stoi(f[1]), [&](int u) { Height(u); });
      F().FormatHeight(got, std::stod(f[2]));
    } else if (f[0] == "area") {
      F().FormatArea(got, std::stod(f[3]), std::stoi(f[1]), false, std::stoi(f[2]));
    } else if (f[0] == "duration") {
      F().FormatDuration(std::stoi(f[1]), got);
    } else if (f[0] == "coord") {
      setOnce(angle, std::stoi(f[1]), [&](int u) { Angle(u); });
      F().FormatCoord(std::stod(f[2]), got);
    } else {
      FAIL() << "unknown row " << line;
    }
    EXPECT_EQ(got, want) << line;
    ++rows;
  }
  // Without a minimum, an empty or cut-off table would pass with little or nothing compared.
  EXPECT_GE(rows, 700);
}

TEST_F(UnitFormatTest, ProjectedCoordinatesAreMetres) {
  // With this coordinate type the number is printed as it stands, rounded to two decimals, instead
  // of as an angle.
  ASSERT_EQ(Settings().SetCordinateType(static_cast<enCordinateType>(1)), 1);
  std::wstring s;
  F().FormatCoord(-4419435.848124, s);
  EXPECT_EQ(s, L"-4419435.85");
}

TEST_F(UnitFormatTest, TwelveAndTwentyFourHourClocks) {
  struct Case {
    int hour, minute, second;
    const wchar_t *h24, *h12, *clock24, *clock12;
  } cases[] = {
      {0, 5, -1, L"00:05 ", L"12:05AM ", L"0:05:00", L"AM 12:05:00"},
      {11, 59, 30, L"11:59:30 ", L"11:59:30AM ", L"11:59:30", L"AM 11:59:30"},
      {12, 0, -1, L"12:00 ", L"12:00PM ", L"12:00:00", L"PM 12:00:00"},
      {13, 7, 9, L"13:07:09 ", L"01:07:09PM ", L"13:07:09", L"PM 1:07:09"},
      {23, 59, -1, L"23:59 ", L"11:59PM ", L"23:59:00", L"PM 11:59:00"},
  };
  // FormatClock is given no time and reads the clock, so each case sets the clock to the same time
  // that it passes to FormatTimeOfDay.
  platform::clock::SetManual(true);
  for (const Case& c : cases) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 6;
    t.wDay = 1;
    t.wHour = static_cast<WORD>(c.hour);
    t.wMinute = static_cast<WORD>(c.minute);
    // A second of -1 makes FormatTimeOfDay leave the seconds out. The clock text still shows them,
    // so the clock is set to 0 there.
    t.wSecond = static_cast<WORD>(c.second < 0 ? 0 : c.second);
    ASSERT_TRUE(SetLocalTime(&t));
    for (bool twelve : {false, true}) {
      Clock12(twelve);
      std::wstring s;
      F().FormatTimeOfDay(c.hour, c.minute, s, c.second);
      EXPECT_EQ(s, twelve ? c.h12 : c.h24);
      wchar_t buf[32];
      F().FormatClock(buf, 32);
      EXPECT_STREQ(buf, twelve ? c.clock12 : c.clock24);
    }
  }
}

TEST_F(UnitFormatTest, DirectionSectorsIncludeTheirUpperBound) {
  struct Case {
    double angle;
    const wchar_t* text;
  } cases[] = {{0, L"东"},       {22.5, L"东"},    {22.6, L"东北"},  {67.5, L"东北"}, {67.6, L"北"},
               {90, L"北"},      {112.5, L"北"},   {112.6, L"西北"}, {157.5, L"西北"}, {157.6, L"西"},
               {202.5, L"西"},   {202.6, L"西南"}, {247.5, L"西南"}, {247.6, L"南"},  {292.5, L"南"},
               {292.6, L"东南"}, {337.5, L"东南"}, {337.6, L"东"},   {360, L"东"}};
  for (const Case& c : cases) {
    wchar_t buf[8] = L"?";
    EXPECT_EQ(F().FormatDirection(c.angle, buf), 1);
    EXPECT_STREQ(buf, c.text) << c.angle;
  }
  // Outside 0 to 360 the buffer is not written, so the "?" stays.
  for (double outside : {-0.1, 360.1}) {
    wchar_t buf[8] = L"?";
    F().FormatDirection(outside, buf);
    EXPECT_STREQ(buf, L"?") << outside;
  }
  EXPECT_EQ(F().FormatDirection(10, nullptr), 0);
}

TEST_F(UnitFormatTest, AreaConversionsBetweenEveryPairRoundTrip) {
  // Square metres in one unit, in the order of the area unit indices. 3.5 of unit 4 in unit 1 is
  // 3.5 * 10000 / 1000000 = 0.035. The first tolerance scales with the result because results span
  // many orders of magnitude.
  const double perUnit[] = {1.0, 1000000.0, 666.66667, 4046.8648, 10000.0, 0.0929, 0.83612736, 2589998.11, 3429904.0};
  for (int from = 0; from < 9; ++from) {
    for (int to = 0; to < 9; ++to) {
      const double v = F().ConvertArea(3.5, from, false, to);
      EXPECT_NEAR(v, 3.5 * perUnit[from] / perUnit[to], 1e-12 * v) << from << "->" << to;
      EXPECT_NEAR(F().ConvertArea(v, to, false, from), 3.5, 1e-12) << from << "<->" << to;
    }
  }
  ASSERT_EQ(Settings().SetUnitArea(static_cast<enUnitArea>(4)), 1);
  // With the flag true the unit in the settings replaces the last argument: 20000 m² becomes 2 ha
  // although 0 is passed. The name below follows the same rule.
  EXPECT_DOUBLE_EQ(F().ConvertArea(20000.0, 0, true, 0), 2.0);
  std::wstring name;
  F().AreaUnitName(name, true, 0);
  EXPECT_EQ(name, L"ha");
}

}  // namespace
