/*
 * The scale bar: its texts, its lines, and its printed distance against
 * the ground distance between the map points under its two ends (from
 * GeodSolve when installed).
 */
#include "sde/CScaleBar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/ProgramRun.h"
#include "sde/CMapView.h"
#include "sde/Geodesic.h"
#include "view/mapview/tests/RecordingFrame.h"

namespace {

using sde::CScaleBar;

std::wstring Text(float metres, int metric) {
  wchar_t t[48];
  CScaleBar::FormatText(metres, metric, t, 48);
  return t;
}

TEST(CScaleBar, Texts) {
  struct Case {
    float metres;
    int metric;
    const wchar_t* text;
  } cases[] = {
      {999.4f, 1, L"999 m"},
      {0.5f, 1, L"1 m"},  // halves away from zero
      {1000, 1, L"1.0 km"},
      {12345, 1, L"12.3 km"},
      {99949, 1, L"99.9 km"},
      {100000, 1, L"100 km"},
      {123456, 1, L"123 km"},
      {987 / 3.2808399f, 0, L"980 ft"},  // cut to tens
      {1000 / 3.2808399f, 0, L"1000 ft"},
      {1609.344f, 0, L"1.0 mi"},
      {99.96f * 1609.344f, 0, L"100.0 mi"},
      {150 * 1609.344f, 0, L"150 mi"},
      {500, CScaleBar::kNautical, L"0.27 nm"},
      {1852, CScaleBar::kNautical, L"1.0 nm"},
      {250 * 1852.0f, CScaleBar::kNautical, L"250 nm"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::wstring(c.text), Text(c.metres, c.metric)) << c.metres;
}

/* Metres from a text of FormatText and how far the text may lie from the
 * distance: half its rounding step, a whole step for feet (cut to tens). */
void Parse(const std::wstring& t, double* metres, double* step) {
  const double v = std::wcstod(t.c_str(), nullptr);
  const bool decimal = t.find(L'.') != std::wstring::npos;
  if (t.find(L" km") != std::wstring::npos) {
    *metres = v * 1000, *step = decimal ? 100 : 1000;
  } else if (t.find(L" mi") != std::wstring::npos) {
    *metres = v * 1609.344, *step = (decimal ? 0.1 : 1) * 1609.344;
  } else if (t.find(L" ft") != std::wstring::npos) {
    *metres = v * 0.3048, *step = 2 * 10 * 0.3048;
  } else {
    *metres = v, *step = 1;
  }
}

class ScaleBarViewTest : public ::testing::Test {
 protected:
  static constexpr int kW = 240, kH = 320;
  void SetUp() override {
    viewtest::PrepareEngine();
    view.reset(new sde::CMapView);
    sde::tagRECT_I plot = {0, 0, kW, kH};
    view->AdjustBuf(&plot);
    view->SetViewDir(sde::EN_VIEW_NORTHUP);
    view->SetZoomCenter({kW / 2, kH / 2});
  }
  viewtest::RecordingFrame frame;
  std::unique_ptr<sde::CMapView> view;
};

/* Geodesic distances (metres) between pairs of map points: from
 * GeographicLib's GeodSolve when it is installed, else from the engine's
 * own inverse problem (itself checked against GeodSolve). */
std::vector<double> GroundDistances(const std::vector<std::pair<sde::ST_GEO_PTXY, sde::ST_GEO_PTXY>>& pairs) {
  std::vector<double> out;
  if (std::system("command -v GeodSolve >/dev/null 2>&1") == 0) {
    std::ostringstream in;
    in.precision(10);
    for (const auto& p : pairs)
      in << p.first.y / 1e5 << " " << p.first.x / 1e5 << " " << p.second.y / 1e5 << " " << p.second.x / 1e5 << "\\n";
    std::istringstream reply(platform::testing::Capture("printf '" + in.str() + "' | GeodSolve -i -p 6"));
    double azi1, azi2, s12;
    while (reply >> azi1 >> azi2 >> s12) out.push_back(s12);
    EXPECT_EQ(out.size(), pairs.size()) << "GeodSolve answered every pair";
    if (out.size() == pairs.size()) return out;
    out.clear();
  }
  for (const auto& p : pairs) out.push_back(sde::VLComputeDis(p.first, p.second));
  return out;
}

// The text the bar draws, read back from the bar after drawing it, against
// the ground distance between the map points under its two ends: equal up
// to the text's rounding at every latitude (map units would be out by half
// at 60°).
TEST_F(ScaleBarViewTest, PrintedDistanceMatchesTheGroundUnderItsEnds) {
  const sde::ST_GEO_PTXY centres[] = {
      {952100, 4714100}, {1000000, 0}, {1000000, 3500000}, {1000000, 6000000}, {1000000, -6000000},
      {1840000, -3390000}, {-7400000, 4070000}};
  std::vector<uint8_t> pixels(kW * 3 * kH, 0x80);
  sde::tagUIDRAW target = {kW, kH, 24, kW * 3, pixels.data()};
  CScaleBar bar(50, 12);
  struct Bar {
    int x, y, level, metric;
    std::wstring drawn;  // the text the bar printed
  };
  std::vector<Bar> bars;
  std::vector<std::pair<sde::ST_GEO_PTXY, sde::ST_GEO_PTXY>> ends;
  for (const auto& centre : centres) {
    for (int level : {2, 6, 10, 14}) {
      view->SetScale(centre, level);
      sde::ST_GEO_PTXY a, b;
      view->XyViewToMap({kW / 2 - 25, kH / 2}, a);
      view->XyViewToMap({kW / 2 + 25, kH / 2}, b);
      for (int metric : {CScaleBar::kMetric, 0}) {
        bar.SetMetric(metric);
        bar.Draw(*view, &target, {20, 100}, 1);
        ends.push_back({a, b});
        bars.push_back({centre.x, centre.y, level, metric, bar.GetDrawnText()});
      }
    }
  }
  const std::vector<double> ground = GroundDistances(ends);
  ASSERT_EQ(ground.size(), bars.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    double printed, step;
    Parse(bars[i].drawn, &printed, &step);
    EXPECT_NEAR(ground[i], printed, step / 2 + ground[i] * 0.005)
        << bars[i].x << "," << bars[i].y << " level " << bars[i].level << " metric " << bars[i].metric << ": "
        << std::string(bars[i].drawn.begin(), bars[i].drawn.end());
  }
}

TEST_F(ScaleBarViewTest, DrawsThreeLinesOpenAtTheTop) {
  std::vector<uint8_t> pixels(kW * 3 * kH, 0x80);
  sde::tagUIDRAW target = {kW, kH, 24, kW * 3, pixels.data()};
  view->SetScale({952100, 4714100}, 8);
  const CScaleBar bar(50, 12);
  auto at = [&](int x, int y) { return pixels[y * kW * 3 + x * 3]; };
  for (int day : {1, 0}) {
    std::fill(pixels.begin(), pixels.end(), 0x80);
    bar.Draw(*view, &target, {20, 100}, day);
    const uint8_t c = day ? 0x00 : 0xFF;
    EXPECT_EQ(c, at(20, 104));  // left end
    EXPECT_EQ(c, at(70, 104));  // right end
    EXPECT_EQ(c, at(45, 108));  // bottom
    EXPECT_EQ(0x80, at(45, 101)) << "open at the top";
    EXPECT_EQ(0x80, at(20, 112)) << "nothing below the bar";
  }
  sde::tagUIDRAW wrong = {kW, kH, 16, kW * 2, pixels.data()};
  std::fill(pixels.begin(), pixels.end(), 0x80);
  bar.Draw(*view, &wrong, {20, 100}, 1);
  EXPECT_EQ(0x80, at(20, 104)) << "a 16-bit target is left alone";
}

}  // namespace
