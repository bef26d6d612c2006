/*
 * Grid step, degree labels, the arrow walk along a line and the compass
 * needle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "sde/CMapViewDrawer.h"

namespace {

using sde::CMapViewDrawer;

// Checks the drawer's static helpers with fixed tables and hand-worked positions, without building
// a view or a state. Degree labels are also checked by a round trip: Label formats a value,
// ParseDms reads the text back, and the two must agree within half a second of arc. The constant
// is the number of map units in a degree and scales both the expected steps and the parsed labels.
constexpr double kDeg = 100000.0;

TEST(GridStep, TableOfSpans) {
  struct Case {
    int min, max, divisions;
    sde::EN_GridLabelMode mode;
    double step;
  };
  // The rows go down through the levels of the search, from whole degrees to minutes, seconds and
  // decimals. For 10.8 seconds the whole part is 10 and the remainder 0.8 raises the key to 11, so
  // 10 is the first entry below it and 15 is the step.
  const Case cases[] = {
      {0, 305000, 1, sde::EN_GRID_DMS, 4 * kDeg},       // 3.05°
      {0, 320000, 1, sde::EN_GRID_DMS, 4 * kDeg},       // 3.2°: nudged up
      {0, 105000, 1, sde::EN_GRID_DMS, 1 * kDeg},       // 1.05°
      {0, 4000000, 1, sde::EN_GRID_DMS, 60 * kDeg},     // 40°: above 30
      {0, 2400000, 2, sde::EN_GRID_DMS, 12 * kDeg},     // 12° a division
      {0, 2600000, 2, sde::EN_GRID_DMS, 15 * kDeg},     // 13°
      {0, 60000, 1, sde::EN_GRID_DMS, kDeg},            // 0.6°: one degree
      {0, 30000, 1, sde::EN_GRID_DEG, 0.5 * kDeg},      // 0.3°
      {0, 30000, 1, sde::EN_GRID_DMS, 20 * kDeg / 60},  // 18'
      {0, 30000, 1, sde::EN_GRID_DM, 20 * kDeg / 60},
      {0, 500, 1, sde::EN_GRID_DM, 0.5 * kDeg / 60},    // 0.3'
      {0, 1000, 1, sde::EN_GRID_DMS, kDeg / 60},        // 0.6' above half a minute
      {0, 300, 1, sde::EN_GRID_DMS, 15 * kDeg / 3600},  // 10.8"
      {0, 300, 1, sde::EN_GRID_DM, 0.2 * kDeg / 60},    // 0.18'
      {0, 10, 1, sde::EN_GRID_DMS, kDeg / 3600},        // 0.36": one second
      {-320000, 0, 1, sde::EN_GRID_DMS, 4 * kDeg},      // negative coordinates
      {320000, 0, 1, sde::EN_GRID_DMS, 4 * kDeg},       // reversed span
      {0, 320000, 0, sde::EN_GRID_DMS, 4 * kDeg},       // zero divisions count as one
      {0, 320000, -3, sde::EN_GRID_DMS, 4 * kDeg},
      {5, 5, 1, sde::EN_GRID_DMS, kDeg / 3600},  // no span: finest step, never 0
      {5, 5, 1, sde::EN_GRID_DM, 0.01 * kDeg / 60},
      {5, 5, 1, sde::EN_GRID_DEG, 0.0001 * kDeg},
  };
  for (const Case& c : cases) {
    const double step = CMapViewDrawer::GridStepForMode(c.min, c.max, c.divisions, c.mode);
    // A tolerance is needed because steps in minutes and seconds are divisions that need not come
    // out exact.
    EXPECT_NEAR(c.step, step, 1e-6) << c.min << ".." << c.max << " / " << c.divisions << " mode " << c.mode;
    // FirstGridLine divides by the step, so zero would leave the grid without a usable first line.
    EXPECT_GT(step, 0);
  }
}

TEST(GridStep, PickStepTakesTheEntryBeforeTheFirstOneExceeded) {
  const double table[] = {0.5, 0.2, 0.1};
  // 0.2 is the first entry that 0.3 exceeds, so the one before it, 0.5, is taken.
  EXPECT_EQ(0.5, CMapViewDrawer::PickStep(0.3, table, 3));
  EXPECT_EQ(0.2, CMapViewDrawer::PickStep(0.15, table, 3));
  EXPECT_EQ(0.1, CMapViewDrawer::PickStep(0.1, table, 3));  // exceeds none
  EXPECT_EQ(0.1, CMapViewDrawer::PickStep(0, table, 3));
  // Even far above the table the answer is capped at its first entry.
  EXPECT_EQ(0.5, CMapViewDrawer::PickStep(9, table, 3));
}

// Formats into a buffer longer than the labels tested here and optionally hands back the return
// code, which is 0 only when fractional seconds were printed.
std::wstring Label(int value, sde::EN_GridLabelMode mode, int* result = nullptr) {
  wchar_t text[64];
  const int r = CMapViewDrawer::FormatDegreeLabelForMode(value, text, 64, mode);
  if (result) *result = r;
  return text;
}

TEST(FormatDegreeLabel, TableOfValues) {
  struct Case {
    int value;
    sde::EN_GridLabelMode mode;
    const wchar_t* text;
    int result;
  };
  // Map units limit what a row can express: 12.5 seconds rounds to 347 units, which is 12.492
  // seconds, so that row leaves its text null and checks the return code alone.
  const Case cases[] = {
      {11650000, sde::EN_GRID_DEG, L"116.5\u00B0", 1},
      {11650000, sde::EN_GRID_DM, L"116\u00B030'", 1},
      {11650000, sde::EN_GRID_DMS, L"116\u00B030'", 1},
      {11600000, sde::EN_GRID_DEG, L"116\u00B0", 1},
      {11600000, sde::EN_GRID_DMS, L"116\u00B0", 1},
      {11612345, sde::EN_GRID_DEG, L"116.1235\u00B0", 1},
      {11610000, sde::EN_GRID_DM, L"116\u00B006'", 1},
      {11612345, sde::EN_GRID_DM, L"116\u00B007.41'", 1},
      {11610500, sde::EN_GRID_DMS, L"116\u00B006'18\"", 1},
      // 12.5 seconds: the fraction form, result 0.
      {static_cast<int>(std::lround(12.5 / 3600 * kDeg)), sde::EN_GRID_DMS, nullptr, 0},
      // Negative values: one sign in front, the magnitude as for positive.
      {-11650000, sde::EN_GRID_DM, L"-116\u00B030'", 1},
      {-11650000, sde::EN_GRID_DMS, L"-116\u00B030'", 1},
      {-11650000, sde::EN_GRID_DEG, L"-116.5\u00B0", 1},
      {-11610500, sde::EN_GRID_DMS, L"-116\u00B006'18\"", 1},
      {-50000, sde::EN_GRID_DEG, L"-0.5\u00B0", 1},
      {0, sde::EN_GRID_DMS, L"0\u00B0", 1},
      {0, sde::EN_GRID_DEG, L"0\u00B0", 1},
      {-1, sde::EN_GRID_DM, L"0\u00B0", 1},  // too small to show: no "-0°"
  };
  for (const Case& c : cases) {
    int result = -1;
    const std::wstring text = Label(c.value, c.mode, &result);
    if (c.text) {
      EXPECT_EQ(std::wstring(c.text), text) << c.value << " mode " << c.mode;
    }
    EXPECT_EQ(c.result, result) << c.value << " mode " << c.mode;
  }
  EXPECT_EQ(0u, Label(347, sde::EN_GRID_DMS).find(L"0\u00B00'12.49"));
}

TEST(FormatDegreeLabel, ShortBufferIsCutAndTerminated) {
  // Filled with a visible character so that a missing terminator would show. Four places hold
  // three characters and the terminator, which cuts the label before its degree sign.
  wchar_t text[4] = {L'x', L'x', L'x', L'x'};
  CMapViewDrawer::FormatDegreeLabelForMode(11650000, text, 4, sde::EN_GRID_DMS);
  EXPECT_EQ(std::wstring(L"116"), text);
}

// Reads "[-]D°M'S.sss\"" back into 1e-5 degree.
double ParseDms(const std::wstring& s) {
  double sign = 1, deg = 0, min = 0, sec = 0;
  size_t i = 0;
  if (i < s.size() && s[i] == L'-') sign = -1, ++i;
  // The text must contain a degree sign, since everything before it is read as the whole degrees.
  const size_t d = s.find(L'\u00B0');
  deg = std::stod(s.substr(i, d - i));
  const size_t m = s.find(L'\'', d);
  // Minutes and seconds are optional, because the formatter leaves out trailing parts that are
  // zero; an absent part counts as 0.
  if (m != std::wstring::npos) {
    min = std::stod(s.substr(d + 1, m - d - 1));
    const size_t q = s.find(L'"', m);
    if (q != std::wstring::npos) sec = std::stod(s.substr(m + 1, q - m - 1));
  }
  return sign * (deg + min / 60 + sec / 3600) * kDeg;
}

TEST(FormatDegreeLabel, SecondsLabelsParseBackWithinHalfASecond) {
  // The fixed seed makes the generator produce the same sequence on each run.
  std::mt19937 rng(25);
  // The range is 180 degrees either way in map units.
  std::uniform_int_distribution<int> any(-18000000, 18000000);
  // Picked by hand for the edges: zero and its neighbours, both signs of a half degree, and values
  // one unit away from a whole degree, where a carry between parts could go wrong.
  std::vector<int> values = {0, 1, -1, 11650000, -11650000, 17999999, -17999999, 99999, 100001};
  for (int i = 0; i < 2000; ++i) values.push_back(any(rng));
  for (int v : values) {
    const std::wstring text = Label(v, sde::EN_GRID_DMS);
    // Half a second is about 13.9 units. The formatter drops less than a tenth of a second, about
    // 2.8 units, so the bound leaves some slack.
    EXPECT_NEAR(v, ParseDms(text), 0.5 / 3600 * kDeg) << v;
  }
}

TEST(ArrowsAlongLine, EveryFortyPixelsAcrossSegmentsAndParts) {
  // A point marks a break only when both of its coordinates hold this value.
  const int32_t B = 0x7FFFFFFF;
  struct Arrow {
    int x, y, angle;
  };
  // Collects the arrows in the order they are drawn, which the index-based checks below depend on.
  auto walk = [](std::vector<sde::tagMPOINT> pts) {
    std::vector<Arrow> out;
    CMapViewDrawer::WalkArrowsAlongLine(pts.data(), static_cast<int>(pts.size()), [&](int x, int y, int a) {
      out.push_back({x, y, a});
    });
    return out;
  };
  EXPECT_TRUE(walk({{0, 0}, {39, 0}}).empty());  // shorter than 40
  EXPECT_TRUE(walk({{0, 0}, {40, 0}}).empty());  // exactly 40: the arrow would sit on the end
  // A single point has no segment, so the walk returns before drawing.
  EXPECT_TRUE(walk({{5, 5}}).empty());

  // 100 pixels right then 100 down: 40, 80 on the first; 120 is 20 down the second.
  auto a = walk({{0, 0}, {100, 0}, {100, 100}});
  ASSERT_EQ(4u, a.size());
  EXPECT_EQ(40, a[0].x);
  EXPECT_EQ(80, a[1].x);
  EXPECT_EQ(100, a[2].x);
  EXPECT_EQ(20, a[2].y);
  EXPECT_EQ(60, a[3].y);
  // The angle is computed once for each segment, so arrows on one segment share it; the test
  // compares angles without fixing their convention.
  EXPECT_EQ(a[0].angle, a[1].angle);
  EXPECT_NE(a[1].angle, a[2].angle);

  // A break ends the part; the distance carries over into the next part.
  auto b = walk({{0, 0}, {30, 0}, {B, B}, {200, 200}, {200, 230}});
  // The first part uses 30 of the 40 pixels, which puts the arrow 10 pixels into the second part,
  // at y 210.
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(200, b[0].x);
  EXPECT_EQ(210, b[0].y);
}

TEST(CompassNeedle, TurnsAboutTheBoxCentre) {
  sde::tagMPOINT p[4];
  CMapViewDrawer::RotateCompassNeedle(0, p);
  EXPECT_EQ(21, p[0].x);
  EXPECT_EQ(2, p[0].y);
  EXPECT_EQ(8, p[3].x);
  CMapViewDrawer::RotateCompassNeedle(90, p);
  EXPECT_EQ(40, p[0].x);  // the tip points right on the screen
  // The cosine of 90 degrees is not exactly zero in floating point, and truncation could then cost
  // a pixel.
  EXPECT_NEAR(21, p[0].y, 1);
  CMapViewDrawer::RotateCompassNeedle(180, p);
  // The tip starts 19 pixels above the centre, so half a turn puts it 19 below, at y 40.
  EXPECT_EQ(21, p[0].x);
  EXPECT_EQ(40, p[0].y);
  CMapViewDrawer::RotateCompassNeedle(45, p);
  EXPECT_EQ(34, p[0].x);  // 21 + 19 sin 45°, truncated
  EXPECT_EQ(7, p[0].y);   // 21 - 19 cos 45°, truncated toward zero
}

}  // namespace
