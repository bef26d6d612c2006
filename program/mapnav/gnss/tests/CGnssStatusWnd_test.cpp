// The GNSS status page: its drawings probed on the 565 surface against a
// layout written apart in Python (bars per row, bar heights, icon places
// north up and course up), the table of used satellites, the status line's
// two pages, the system texts of every GPS mode, the banner's states, the
// menu of each model and its receiver commands with the GPS mode they
// store (read back from Config.xml), and hostile fix records under the
// sanitizers.
#include "gnss/CGnssStatusWnd.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../../../shell/tests/ShellTestSupport.h"
#include "CAppMainFrame.h"
#include "CControlCenter.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "CUnitDecimalInput.h"
#include "CWndMng.h"
#include "DeviceProfile.h"
#include "Fixwell.h"
#include "GuiDraw.h"
#include "Text.h"
#include "UApplication.h"
#include "gnss/CGnssControls.h"
#include "../../../../gnss/CNmeaParser.h"
#include "platform/Serial.h"
#include "platform/Window.h"
#include "platform/testing/ProgramRun.h"
#include "tests/AppTestSupport.h"

namespace {

using namespace gnssstatus;

GPSInfo g_fix;
int g_mask = 1;
int g_starts = 0, g_closes = 0;
int ReadFix(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int Mask() { return g_mask; }
int FakeStart() { return ++g_starts; }
int FakeClose() {
  ++g_closes;
  return 1;
}

class Plain : public CBaseWnd {
 public:
  Plain(CUWnd* parent, int type) : CBaseWnd(parent, type) {}
  int CreateMenu() override { return 0; }
};

// Answers of the Python layout for these request lines, one per line.
std::vector<std::string> Oracle(const std::string& requests) {
  // Files of this process only: other test programs run beside it.
  const std::string dir = ::testing::TempDir() + "p" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string in = dir + "/gnss_oracle_in.txt";
  std::ofstream(in) << requests;
  std::string out;
  EXPECT_EQ(
      0, platform::testing::RunCommand(
             "/usr/bin/python3 " CORVANE_SOURCE_DIR "/program/mapnav/gnss/tests/data/gnss_oracle.py < " + in,
             &out));
  std::vector<std::string> lines;
  std::istringstream s(out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::vector<int> Numbers(const std::string& line) {
  std::istringstream s(line);
  std::vector<int> v;
  for (int x; s >> x;) v.push_back(x);
  return v;
}

// A satellite mark's colour: strong and saturated, unlike the sky plot's
// dark ground and grey rings.
bool Mark(COLORREF c) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
  return hi >= 150 && hi - lo >= 60;
}
bool Black(COLORREF c) { return (c & 0xFFFFFF) == 0; }
// The white of a satellite's number on its disc, or its edge blended into
// the disc.
bool Light(COLORREF c) { return std::min(GetRValue(c), std::min(GetGValue(c), GetBValue(c))) >= 150; }

// A group of n satellites in view, PRNs first, first+1, …, all used.
void FillGroup(GPSSatGroup& g, int n, int first, int snr) {
  std::memset(&g, 0, sizeof g);
  g.inViewCount = static_cast<unsigned char>(n);
  g.usedCount = static_cast<unsigned char>(n);
  for (int i = 0; i < n && i < 20; ++i) {
    g.sats[i] = GPSSatInfo{first + i, 45.0, 10.0 * i, snr};
    g.usedPrn[i] = static_cast<unsigned char>(first + i);
  }
}

class GnssStatusTest : public shelltest::ShellTest {
 protected:
  static constexpr const char* kConfig = "ResidentFlash/UserData/Config/Config.xml";

  void SetUp() override {
    ShellTest::SetUp();
    std::ifstream pack(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", std::ios::binary);
    device_.Put("APP/Language/Respack.rpk", std::string(std::istreambuf_iterator<char>(pack), {}));
    ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
    std::filesystem::create_directories(device_.Host("cfg"));
    std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                               device_.Host("cfg/YH2312E.ttf"));
    g_modelClassA = g_modelClassB = g_modelClassC = false;
    g_gnssModuleKind = 0;
    gui::SetPauseHook([](DWORD) {});
    for (int t = 1; t <= 58; ++t)
      RegisterWndCreator(t, [](CUWnd* p, int type) -> CBaseWnd* { return new Plain(p, type); });
    RegisterGnssScreens();
    static std::atomic<int> n{0};
    app_ = new CApp();
    ASSERT_EQ(app_->Create(nullptr, L"gnss", (L"GnssStatusTest" + std::to_wstring(++n)).c_str(), nullptr), 1);
    frame_ = static_cast<CAppMainFrame*>(GetMainFrame());
    mng_ = static_cast<CWndMng*>(frame_->GetWndMng());
    ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
    std::memset(&g_fix, 0, sizeof g_fix);
    g_fix.fixMode = 1;
    g_mask = 7;
    g_starts = g_closes = 0;
    CGpsDataHub::SetReceiver(&ReadFix, &Mask);
    CGnssStatusWnd::SetReceiverOps(&FakeStart, &FakeClose);
  }
  void TearDown() override {
    CGnssStatusWnd::SetReceiverOps(nullptr, nullptr);
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    g_modelClassA = g_modelClassB = g_modelClassC = false;
    g_gnssModuleKind = 0;
    shelltest::EndApplication(app_, frame_);
    ReleaseGpsDataHub();
    CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
    for (int t = 1; t <= 58; ++t) RegisterWndCreator(t, nullptr);
    gui::SetPauseHook(nullptr);
    ShellTest::TearDown();
  }

  void SetMode(int mode) { Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(mode)); }
  // The receiver's record becomes the hub's; moving fast, so the hub keeps
  // the receiver's course (a few updates fill its speed history).
  void Publish() {
    g_fix.speed = 20;
    for (int i = 0; i < 8; ++i) CGpsDataHub::Instance()->Update();
  }
  CGnssStatusWnd* Show() {
    auto* w = dynamic_cast<CGnssStatusWnd*>(mng_->ShowWnd(WND_ID_EPHEMERIS, nullptr, false));
    EXPECT_NE(w, nullptr);
    return w;
  }
  HDC Blank() {
    HDC dc = frame_->GetDC();
    const RECT all{0, 0, 240, 320};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, black);
    DeleteObject(black);
    return dc;
  }
  std::string OnDisk(const std::string& path) {
    std::string out;
    platform::testing::RunCommand(
        "xmllint --xpath 'string(/config/" + path + ")' '" + device_.Host(kConfig) + "' 2>/dev/null", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  CApp* app_ = nullptr;
  CAppMainFrame* frame_ = nullptr;
  CWndMng* mng_ = nullptr;
};

TEST_F(GnssStatusTest, BarsPerRowAndColumnsFollowTheUsedCount) {
  const int counts[] = {24, 25, 30, 40};
  std::string requests;
  for (int c : counts) requests += "bars " + std::to_string(c) + "\n";
  const std::vector<std::string> want = Oracle(requests);
  ASSERT_EQ(want.size(), 4u);
  SetMode(kModeGpsBeidou);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  for (size_t k = 0; k < 4; ++k) {
    const int count = counts[k];
    SCOPED_TRACE(count);
    const std::vector<int> layout = Numbers(want[k]);
    ASSERT_FALSE(layout.empty());
    const int n = layout[0];
    // Bars grow along each row (SNR 2, 4, 6, …), so the left column of a
    // bar is topped by that bar and the column before it is lower.
    auto snrAt = [n](int i) { return 2 * ((i < n ? i : i - n) + 1); };
    FillGroup(g_fix.gps, count / 2, 1, 0);
    FillGroup(g_fix.beidou, count - count / 2, 201, 0);
    for (int i = 0; i < count; ++i)
      (i < count / 2 ? g_fix.gps.sats[i] : g_fix.beidou.sats[i - count / 2]).snr = snrAt(i);
    g_fix.fixMode = 3;
    g_fix.fixQuality = 1;
    Publish();
    EXPECT_EQ(CGnssSignalBars::BarsPerRow(count), n);
    HDC dc = Blank();
    w->GetSignalBars()->Paint(dc);
    ASSERT_EQ(w->GetSignalBars()->GetCount(), count);
    auto run = [dc](int x, int bottom) {
      int h = 0;
      while (h < 40 && !Black(GetPixel(dc, x, bottom - h))) ++h;
      return h;
    };
    const int width = layout[1];
    for (int i = 0; i < count; ++i) {
      const bool row1 = i < n;
      const int x = layout[2 + (row1 ? i : i - n)], bottom = row1 ? 259 : 303;
      const int h = CGnssSignalBars::BarHeight(snrAt(i));
      EXPECT_EQ(run(x, bottom), h) << "bar " << i << " at x " << x;
      EXPECT_EQ(run(x + width - 1, bottom), h) << "bar " << i << " is " << width << " wide";
      // A gap on both sides, even beside a bar of nearly its height.
      EXPECT_EQ(run(x - 1, bottom), 0) << "bar " << i << " starts at x " << x;
      EXPECT_EQ(run(x + width, bottom), 0) << "bar " << i << " ends before x " << x + width;
    }
    const int rowTwo = count - n;
    if (layout[1 + rowTwo] + width < 240) {
      EXPECT_EQ(run(layout[1 + rowTwo] + width, 303), 0) << "row 2 ends after its bars";
    }
  }
}

TEST_F(GnssStatusTest, BarHeightFollowsTheSignalToNoiseRatio) {
  const int snrs[] = {0, 1, 2, 49, 50, 255, -5, INT_MAX, INT_MIN};
  std::string requests;
  for (int s : snrs) requests += "height " + std::to_string(s) + "\n";
  const std::vector<std::string> want = Oracle(requests + "bars 1\n");
  ASSERT_EQ(want.size(), std::size(snrs) + 1);
  const int left = Numbers(want.back()).at(2);
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  for (size_t k = 0; k < std::size(snrs); ++k) {
    SCOPED_TRACE(snrs[k]);
    FillGroup(g_fix.gps, 1, 7, snrs[k]);
    g_fix.fixMode = 3;
    Publish();
    HDC dc = Blank();
    w->GetSignalBars()->Paint(dc);
    // The bar's left frame column, from its bottom row up.
    int h = 0;
    while (h < 40 && !Black(GetPixel(dc, left, 259 - h))) ++h;
    EXPECT_EQ(h, std::stoi(want[k]));
    EXPECT_EQ(CGnssSignalBars::BarHeight(snrs[k]), std::stoi(want[k]));
  }
}

TEST_F(GnssStatusTest, LabelsAndMarksUnderTheBars) {
  const struct {
    int prn, system;
    const wchar_t* label;
  } labels[] = {{40, kSysGps, L"127"},   {33, kSysGps, L"120"},   {32, kSysGps, L"32"},
                {1, kSysGps, L"01"},     {40, kSysBeidou, L"40"}, {206, kSysBeidou, L"206"},
                {70, kSysGlonass, L"70"}};
  for (const auto& l : labels) EXPECT_EQ(CGnssSignalBars::Label(l.prn, l.system), l.label) << l.prn;

  // "D " for a differential fix and "SI " for a simulated one: white text
  // over the bar's column, above a 1-pixel bar.
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  const struct {
    int fixMode, quality;
    bool marked;
  } marks[] = {{3, 1, false}, {3, 2, true}, {4, 1, true}};
  for (const auto& m : marks) {
    FillGroup(g_fix.gps, 1, 7, 0);
    g_fix.fixMode = m.fixMode;
    g_fix.fixQuality = m.quality;
    Publish();
    HDC dc = Blank();
    w->GetSignalBars()->Paint(dc);
    int white = 0;
    for (int y = 220; y < 258; ++y)
      for (int x = 15; x < 33; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        white += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200 ? 1 : 0;
      }
    EXPECT_EQ(white > 0, m.marked) << m.fixMode << "/" << m.quality;
  }
}

TEST_F(GnssStatusTest, UsedSatellitesOfTheShownGroupsFillTheTable) {
  FillGroup(g_fix.gps, 20, 1, 40);
  FillGroup(g_fix.beidou, 20, 201, 40);
  FillGroup(g_fix.glonass, 5, 65, 40);
  // GPS: PRN 3 used but not in view, PRN 4 in view but not used, a PRN 0
  // slot listed as used.
  g_fix.gps.sats[3].prn = 0;
  g_fix.gps.usedPrn[3] = 0;
  g_fix.gps.usedPrn[4] = 99;
  const struct {
    int mode;
    int count;
    int firstSystem, lastSystem, lastPrn;
  } cases[] = {{kModeGpsBeidou, 38, kSysGps, kSysBeidou, 220},
               {kModeGpsGlonass, 23, kSysGps, kSysGlonass, 69},
               {kModeGps, 18, kSysGps, kSysGps, 20},
               {kModeSim, 18, kSysGps, kSysGps, 20},
               {kModeBeidou, 20, kSysBeidou, kSysBeidou, 220}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CGnssSignalBars bars;
    bars.SetMode(c.mode);
    ASSERT_EQ(bars.Rebuild(g_fix), c.count);
    EXPECT_EQ(bars.GetSat(0).system, c.firstSystem);
    EXPECT_EQ(bars.GetSat(c.count - 1).system, c.lastSystem);
    EXPECT_EQ(bars.GetSat(c.count - 1).prn, c.lastPrn);
    for (int i = 0; i < c.count; ++i) EXPECT_NE(bars.GetSat(i).prn, 0);
  }
  CGnssSignalBars bars;
  bars.SetMode(kModeGps);
  bars.Rebuild(g_fix);
  EXPECT_EQ(bars.GetSat(2).prn, 3) << "in the group's order";
  EXPECT_EQ(bars.GetSat(3).prn, 6) << "4 unused and 5 out of view left out";
}

TEST_F(GnssStatusTest, SkyPlotPlacesUsedSatellitesNorthUpAndCourseUp) {
  const RECT plot{80, 96, 200, 216};
  const struct {
    double elevation, azimuth, heading;
  } cases[] = {{0, 90, 90},  {0, 90, 0},  {90, 45, 0}, {0, 0, 0},      {0, 180, 0},
               {30, 225, 0}, {-10, 0, 0}, {95, 0, 0},  {45, 300, 123}, {60, 10, 350}};
  std::string requests;
  for (const auto& c : cases)
    requests += "sky 80 96 200 216 " + std::to_string(c.elevation) + " " + std::to_string(c.azimuth) + " " +
                std::to_string(c.heading) + "\n";
  const std::vector<std::string> want = Oracle(requests);
  ASSERT_EQ(want.size(), std::size(cases));
  for (size_t k = 0; k < want.size(); ++k) {
    const POINT p = CGnssSkyPlot::Position(plot, cases[k].elevation, cases[k].azimuth, cases[k].heading);
    EXPECT_EQ(std::to_string(p.x) + " " + std::to_string(p.y), want[k]) << k;
  }
  // Damaged angles put the satellite on the centre.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  for (const auto& bad : {std::make_pair(inf, 0.0), std::make_pair(0.0, inf), std::make_pair(nan, 10.0)}) {
    const POINT p = CGnssSkyPlot::Position(plot, bad.first, bad.second, 0);
    EXPECT_EQ(p.x, 140);
    EXPECT_EQ(p.y, 156);
  }
  // Course 90: a satellite at azimuth 90 straight above the centre; north
  // up straight right of it.  The icon (24 x 24, magenta frame) is centred
  // on the place.
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  std::memset(&g_fix.gps, 0, sizeof g_fix.gps);
  g_fix.gps.usedCount = 1;
  g_fix.gps.inViewCount = 2;
  g_fix.gps.usedPrn[0] = 5;
  g_fix.gps.sats[0] = GPSSatInfo{5, 0, 90, 40};
  g_fix.gps.sats[1] = GPSSatInfo{6, 0, 270, 40};  // in view, not used: no icon
  g_fix.fixMode = 3;
  g_fix.fixQuality = 1;
  g_fix.course = 90;
  Publish();
  for (int courseUp : {1, 0}) {
    SCOPED_TRACE(courseUp);
    w->OnMenuCommand(courseUp ? CGnssStatusWnd::kCmdCourseUp : CGnssStatusWnd::kCmdNorthUp);
    EXPECT_EQ(w->GetSkyPlot()->GetCourseUp(), courseUp);
    HDC dc = Blank();
    w->GetSkyPlot()->Paint(dc);
    const POINT at = courseUp ? POINT{140, 101} : POINT{195, 156};
    const POINT unused = courseUp ? POINT{140, 211} : POINT{85, 156};
    // The disc about its place (its outer part cut by the dial's edge),
    // its number "05" white inside its light rim, moved in to be whole on
    // the dial.
    auto count = [dc](POINT p, int radius, bool (*is)(COLORREF)) {
      int n = 0;
      for (int y = p.y - radius; y <= p.y + radius; ++y)
        for (int x = p.x - radius; x <= p.x + radius; ++x)
          n += (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= radius * radius && is(GetPixel(dc, x, y)) ? 1 : 0;
      return n;
    };
    EXPECT_GT(count(at, 12, Mark), 150) << "the icon";
    EXPECT_GT(count(at, 8, Light), 10) << "the satellite's number on its icon";
    EXPECT_EQ(count(unused, 12, Mark), 0) << "no icon for an unused satellite";
  }
}

TEST_F(GnssStatusTest, CourseUpTurnsTheBackgroundOnlyWithAFix) {
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  w->OnMenuCommand(CGnssStatusWnd::kCmdCourseUp);
  auto paint = [&](int fixMode, float course) {
    g_fix.fixMode = fixMode;
    g_fix.fixQuality = 1;
    g_fix.course = course;
    Publish();
    HDC dc = Blank();
    w->GetSkyPlot()->PaintBackground(dc, CGpsDataHub::Instance()->GetFix());
    std::vector<COLORREF> px;
    for (int y = 96; y < 216; y += 3)
      for (int x = 80; x < 200; x += 3) px.push_back(GetPixel(dc, x, y));
    return px;
  };
  const std::vector<COLORREF> upright = paint(3, 0);
  EXPECT_NE(paint(3, 90), upright) << "turned by the course";
  EXPECT_EQ(paint(1, 90), upright) << "without a fix the background stands";
}

TEST_F(GnssStatusTest, StatusLineShowsBothPages) {
  const std::wstring state = PackText(1006), precision = PackText(1002), height = PackText(1001),
                     sats = PackText(1003), course = PackText(1005), speed = PackText(1004);
  ASSERT_FALSE(state.empty());
  GPSInfo fix{};
  FillGroup(fix.gps, 7, 1, 40);
  fix.gps.inViewCount = 11;
  FillGroup(fix.beidou, 4, 201, 40);
  FillGroup(fix.glonass, 3, 65, 40);
  fix.altitude = 455;
  fix.speed = 10;
  fix.course = 89.6f;
  fix.horizontalAccuracy = 150;
  const struct {
    int mode, fixMode, quality;
    const wchar_t *stateText, *satellites, *accuracy;
  } cases[] = {
      {kModeGps, 3, 1, L"3D", L"7/11", L"99m"},           {kModeGpsBeidou, 2, 1, L"2D", L"11/15", L"99m"},
      {kModeGpsGlonass, 3, 2, L"DGPS", L"10/14", L"99m"}, {kModeBeidou, 4, 1, L"Sim", L"4/4", L"99m"},
      {kModeGps, 7, 1, L"No", L"7/11", L"99m"},           {kModeOff, 3, 1, L"No", L"0/0", L"--"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fix.fixMode = c.fixMode;
    fix.fixQuality = c.quality;
    const bool off = c.mode == kModeOff;
    EXPECT_EQ(CGnssStatusLine::Text(fix, c.mode, 0), state + L":" + c.stateText + L"  " + precision + L":" +
                                                         c.accuracy + L"  " + height + L":" +
                                                         (off ? L"0.0m" : L"455.0m"));
    EXPECT_EQ(CGnssStatusLine::Text(fix, c.mode, 1), sats + L":" + c.satellites + L"  " + course + L":" +
                                                         (off ? L"0" : L"90") + L"\u00b0 " + speed + L":" +
                                                         (off ? L"0" : L"36") + L"km/h");
  }
  // Whole metres: an estimate has no tenths to show.
  fix.horizontalAccuracy = 12.34f;
  EXPECT_NE(CGnssStatusLine::Text(fix, kModeGps, 0).find(precision + L":12m  "), std::wstring::npos);
  // A receiver that never reports its accuracy: unknown, never 0.0 m.
  for (float unknown : {0.0f, -1.0f}) {
    fix.horizontalAccuracy = unknown;
    EXPECT_NE(CGnssStatusLine::Text(fix, kModeGps, 0).find(precision + L":--  "), std::wstring::npos) << unknown;
  }
}

// Logs of two receivers through the receiver parser and the hub: one that
// sends GGA and RMC only at 10 Hz shows a 3-D fix from its first epoch, one
// that sends GSV every 5 s never shows an empty sky while it holds a fix.
TEST_F(GnssStatusTest, ReceiverLogsShowTheirFixAndSky) {
  SetMode(kModeGps);
  const std::wstring state = PackText(1006), sats = PackText(1003);
  const struct {
    const char* file;
    const wchar_t* satellites;
  } logs[] = {{"gga-rmc-10hz.nmea", L"0/0"}, {"gsv-every-5s.nmea", L"7/8"}};
  for (const auto& log : logs) {
    SCOPED_TRACE(log.file);
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/gnss/tests/data/" + log.file, std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<GPSInfo> epochs;
    CNmeaParser parser;
    parser.SetEpochCallback([](GPSInfo* info, void* out) { static_cast<std::vector<GPSInfo>*>(out)->push_back(*info); },
                            &epochs);
    parser.Input(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    parser.Flush();
    ASSERT_GE(epochs.size(), 12u);
    for (size_t i = 0; i < epochs.size(); ++i) {
      g_fix = epochs[i];
      CGpsDataHub::Instance()->Update();
      ASSERT_TRUE(CGpsDataHub::Instance()->IsFixValid()) << i;
      const GPSInfo& fix = CGpsDataHub::Instance()->GetFix();
      EXPECT_NE(CGnssStatusLine::Text(fix, kModeGps, 0).find(state + L":3D  "), std::wstring::npos) << i;
      EXPECT_NE(CGnssStatusLine::Text(fix, kModeGps, 1).find(sats + L":" + log.satellites + L"  "), std::wstring::npos)
          << i;
    }
  }
}

TEST_F(GnssStatusTest, ArrowsSwitchTheStatusPageAndReachTheLine) {
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetStatusLine()->GetPage(), 0);
  const UINT keys[] = {VK_RIGHT, VK_LEFT, VK_UP, VK_DOWN};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(w->MessageProc(WM_KEYDOWN, keys[i], 0), 0);
    EXPECT_EQ(w->GetStatusLine()->GetPage(), (i + 1) % 2);
  }
  EXPECT_EQ(w->MessageProc(WM_KEYDOWN, VK_RETURN, 0), 0) << "other keys pass";
  EXPECT_EQ(w->GetStatusLine()->GetPage(), 0);
}

TEST_F(GnssStatusTest, SystemTextsFollowTheGpsMode) {
  const std::wstring plus = PackText(1593), beidou = PackText(1590), glonass = PackText(1591),
                     gps = PackText(1589), sim = PackText(136);
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  const struct {
    int mode;
    std::wstring first, second;
    int secondShown;
  } cases[] = {{0, plus, beidou, 1}, {2, gps, beidou, 0}, {1, plus, glonass, 1}, {3, beidou, glonass, 0},
               {4, sim, glonass, 0}, {5, L"", L"", 0},    {0, plus, beidou, 1},  {5, L"", L"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SetMode(c.mode);
    w->ShowSystems();
    EXPECT_EQ(w->GetMode(), c.mode);
    std::wstring first, second;
    w->GetSystemText(0)->GetTitle(first);
    w->GetSystemText(1)->GetTitle(second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(w->GetSystemText(1)->GetStateVisable(), c.secondShown) << "mode 5 leaves it as it was";
  }
  SetMode(9);
  w->ShowSystems();
  EXPECT_EQ(w->GetMode(), 5) << "a value off the table changes nothing";
}

TEST_F(GnssStatusTest, BannerSaysWhyThereIsNoPosition) {
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  g_fix.fixMode = 3;
  g_fix.fixQuality = 1;
  g_fix.latitude = 47.15;
  g_fix.longitude = 9.51;
  Publish();
  // Two timer notifications: one of them acts.
  auto tick = [&] {
    for (int i = 0; i < 2; ++i) w->MessageProc(UM_TIMER, 0, UM_APP_TICK_ID);
  };
  const struct {
    int mode, fixMode;
    bool shown;
    int title;
  } cases[] = {{kModeGps, 3, false, 0},
               {kModeGps, 1, true, 1400},
               {kModeGps, 3, false, 0},
               {kModeOff, 3, true, 1401},
               {kModeGps, 1, true, 1400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    SetMode(c.mode);
    g_fix.fixMode = c.fixMode;
    Publish();
    w->MessageProc(UM_GPS_FIX, 0, 0);
    tick();
    EXPECT_EQ(w->GetBanner()->GetStateVisable(), c.shown ? 1 : 0);
    std::wstring title;
    w->GetBanner()->GetTitle(title);
    if (c.shown) {
      EXPECT_EQ(title, PackText(c.title));
    }
    double values[2] = {1, 1};
    w->GetCoordBox()->GetValues(values, 2);
    if (c.shown) {
      EXPECT_EQ(values[0], 0.0) << "coordinates cleared";
      EXPECT_EQ(values[1], 0.0);
    } else {
      EXPECT_NEAR(values[0], 9.51, 1e-6);
      EXPECT_NEAR(values[1], 47.15, 1e-6);
    }
  }
}

TEST_F(GnssStatusTest, MenuOfEachModelAndState) {
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  using V = std::vector<int>;
  EXPECT_EQ(w->MenuCommands(), (V{1541, 1523, 1542, 1544}));
  w->OnMenuCommand(CGnssStatusWnd::kCmdCourseUp);
  SetMode(kModeOff);
  EXPECT_EQ(w->MenuCommands(), (V{1540, 1522, 1542, 1544}));
  g_modelClassC = true;
  EXPECT_EQ(w->MenuCommands(), (V{1540, 1522, 1544})) << "no GPS altitude without barometer and compass";
}

TEST_F(GnssStatusTest, ReceiverCommandsStoreTheModeTheyLeave) {
  SetMode(kModeGps);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  // Every mask after switching on and after a restart, on a multi-system
  // receiver.  A mask naming neither GPS nor BeiDou keeps the receiver on.
  const int modeOfMask[8] = {2, 2, 3, 0, 1, 1, 3, 0};
  g_gnssModuleKind = 2;
  for (int command : {CGnssStatusWnd::kCmdStart, CGnssStatusWnd::kCmdRestart}) {
    for (int mask = 0; mask < 8; ++mask) {
      SCOPED_TRACE(std::to_string(command) + " mask " + std::to_string(mask));
      SetMode(kModeOff);
      g_mask = mask;
      const int starts = g_starts, closes = g_closes;
      w->OnMenuCommand(command);
      EXPECT_EQ(g_starts, starts + 1);
      EXPECT_EQ(g_closes, closes + (command == CGnssStatusWnd::kCmdRestart ? 1 : 0));
      EXPECT_EQ(CGnssStatusWnd::ModeOfMask(mask), modeOfMask[mask]);
      EXPECT_EQ(OnDisk("System/GPSMode"), std::to_string(modeOfMask[mask]));
      EXPECT_EQ(w->GetMode(), modeOfMask[mask]);
      EXPECT_TRUE(CGpsDataHub::Instance()->IsGpsOn());
    }
  }
  // Another receiver kind: GPS alone, whatever the mask.
  g_gnssModuleKind = 0;
  g_mask = 7;
  w->OnMenuCommand(CGnssStatusWnd::kCmdStart);
  EXPECT_EQ(OnDisk("System/GPSMode"), "2");
  w->OnMenuCommand(CGnssStatusWnd::kCmdClose);
  EXPECT_EQ(OnDisk("System/GPSMode"), "5");
  EXPECT_FALSE(CGpsDataHub::Instance()->IsGpsOn());
  std::wstring first;
  w->GetSystemText(0)->GetTitle(first);
  EXPECT_EQ(first, L"");
  const int closes = g_closes;
  w->OnMenuCommand(CGnssStatusWnd::kCmdAltitude);
  EXPECT_EQ(g_closes, closes) << "the altitude entry only repaints";
  EXPECT_EQ(OnDisk("System/GPSMode"), "5");
}

TEST_F(GnssStatusTest, HostileRecordsDrawWithoutFault) {
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  GPSInfo cases[5];
  std::memset(cases, 0, sizeof cases);  // the last: a record of all zeros
  // 40 used, 20 a group.
  FillGroup(cases[0].gps, 20, 1, 40);
  FillGroup(cases[0].beidou, 20, 201, 40);
  cases[0].fixMode = 3;
  // Used counts far above what is in view, used PRNs not in view.
  FillGroup(cases[1].gps, 3, 1, 40);
  cases[1].gps.usedCount = 255;
  cases[1].beidou.usedCount = 255;
  for (int i = 3; i < 20; ++i) cases[1].gps.usedPrn[i] = static_cast<unsigned char>(100 + i);
  cases[1].fixMode = 4;
  cases[1].fixQuality = 2;
  // PRN 0 listed as used, SNR out of range, elevations out of range.
  FillGroup(cases[2].gps, 4, 0, 255);
  cases[2].gps.sats[1].snr = -5;
  cases[2].gps.sats[2].elevation = -10;
  cases[2].gps.sats[3].elevation = 95;
  cases[2].fixMode = 3;
  cases[2].course = -720;
  cases[2].horizontalAccuracy = -1;
  // Nonsense fix state and values.
  FillGroup(cases[3].glonass, 20, 65, 40);
  cases[3].fixMode = -3;
  cases[3].fixQuality = 99;
  cases[3].course = 1e9f;
  for (int mode = 0; mode <= 5; ++mode) {
    for (const GPSInfo& c : cases) {
      SetMode(mode);
      g_fix = c;
      Publish();
      w->ShowSystems();
      w->OnMenuCommand(mode % 2 ? CGnssStatusWnd::kCmdCourseUp : CGnssStatusWnd::kCmdNorthUp);
      w->MessageProc(UM_GPS_FIX, 0, 0);
      w->MessageProc(UM_TIMER, 0, UM_APP_TICK_ID);
      w->MessageProc(WM_KEYDOWN, VK_RIGHT, 0);
      w->Paint(frame_->GetDC());
      CGnssSignalBars bars;
      bars.SetMode(mode);
      EXPECT_LE(bars.Rebuild(CGpsDataHub::Instance()->GetFix()), CGnssSignalBars::kMaxSats);
    }
  }
}

// The receiver library on a pseudo-terminal playing a multi-system
// receiver: it answers the constellation read-back (CFG-GNSS) with a mask,
// or never; the page stores the GPS mode that mask names after "打开GPS"
// and "初始化GPS".  Then one epoch of the key script's replay (GPS,
// BeiDou and GLONASS) read through the library puts every used satellite's
// icon where a Python reading of the sentences puts it.
class GnssReceiverTest : public GnssStatusTest {
 protected:
  static constexpr int kPort = 7;
  void SetUp() override {
    GnssStatusTest::SetUp();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    platform::serial::MapPort(kPort, ptsname(master_));
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    CGnssStatusWnd::SetReceiverOps(nullptr, nullptr);
    g_gnssModuleKind = 2;
    ConfigGNSSModule(1);
    ASSERT_EQ(ConfigGpsCom(kPort, 9600), 1);
  }
  void TearDown() override {
    CloseGps();
    ConfigGNSSModule(0);
    platform::serial::MapPort(kPort, "");
    if (master_ >= 0) close(master_);
    GnssStatusTest::TearDown();
  }
  void Send(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  // Reads and drops what the library sent to the receiver.
  void Drain() {
    char buffer[512];
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }
  // A UBX frame: B5 62, class, id, length, payload, Fletcher checksum.
  static std::string Frame(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> body = {cls, id, static_cast<uint8_t>(payload.size()), 0};
    body.insert(body.end(), payload.begin(), payload.end());
    uint8_t a = 0, b = 0;
    for (uint8_t v : body) {
      a = static_cast<uint8_t>(a + v);
      b = static_cast<uint8_t>(b + a);
    }
    std::string frame = "\xB5\x62";
    frame.append(body.begin(), body.end());
    frame.push_back(static_cast<char>(a));
    frame.push_back(static_cast<char>(b));
    return frame;
  }
  // The receiver's answer: it acknowledges the constellation setting the
  // library may have sent at a start (ACK-ACK of 06 3E), then reports the
  // systems of mask enabled (CFG-GNSS; GPS id 0, BeiDou 3, GLONASS 6).
  static std::string GnssReply(int mask) {
    std::vector<uint8_t> payload = {0, 32, 32, 3};
    const int ids[3] = {0, 3, 6};
    for (int i = 0; i < 3; ++i) {
      const uint8_t block[8] = {static_cast<uint8_t>(ids[i]),          8, 16, 0,
                                static_cast<uint8_t>((mask >> i) & 1), 0, 1,  1};
      payload.insert(payload.end(), block, block + 8);
    }
    return Frame(0x05, 0x01, {0x06, 0x3E}) + Frame(0x06, 0x3E, payload);
  }
  template <class Cond>
  bool Within(Cond cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Drain();
      usleep(2000);
    }
    return true;
  }
  int master_ = -1;
};

TEST_F(GnssReceiverTest, StartingStoresTheModeOfTheMaskReadBack) {
  SetMode(kModeOff);
  CGnssStatusWnd* w = Show();
  ASSERT_NE(w, nullptr);
  // A receiver that never answers: the library holds no mask; the started
  // receiver counts as on with GPS.
  w->OnMenuCommand(CGnssStatusWnd::kCmdStart);
  EXPECT_EQ(GetLocationSystemMask(), 0);
  EXPECT_EQ(OnDisk("System/GPSMode"), "2");
  const int modeOfMask[8] = {2, 2, 3, 0, 1, 1, 3, 0};
  for (int mask : {1, 2, 3, 4, 5, 6, 7, 0}) {
    for (int command : {CGnssStatusWnd::kCmdStart, CGnssStatusWnd::kCmdRestart}) {
      SCOPED_TRACE(std::to_string(command) + " mask " + std::to_string(mask));
      Send(GnssReply(mask));
      ASSERT_TRUE(Within([mask] { return GetLocationSystemMask() == mask; })) << "read back";
      SetMode(kModeOff);
      w->OnMenuCommand(command);
      EXPECT_EQ(OnDisk("System/GPSMode"), std::to_string(modeOfMask[mask]));
      EXPECT_TRUE(CGpsDataHub::Instance()->IsGpsOn());
    }
  }
}

TEST_F(GnssReceiverTest, IconsOfAReplayedEpochStandWhereItsSentencesPutThem) {
  const std::string replay = CORVANE_SOURCE_DIR "/program/mapnav/gnss/tests/data/gnss-sky.nmea";
  std::ifstream in(replay, std::ios::binary);
  std::string epochs, line;
  // The first epoch and the start of the second, which ends it.
  for (int n = 0; n < 11 && std::getline(in, line);) epochs += line + "\n", ++n;
  ASSERT_EQ(GPSStart(), 1);
  const struct {
    int mask, mode;
    std::vector<int> systems;  // as the sentences number them: 1 GPS, 4 BeiDou, 2 GLONASS
  } cases[] = {{3, kModeGpsBeidou, {1, 4}}, {5, kModeGpsGlonass, {1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Send(GnssReply(c.mask));
    ASSERT_TRUE(Within([&c] { return GetLocationSystemMask() == c.mask; }));
    Send(epochs);
    GPSInfo fix{};
    ASSERT_TRUE(Within([&fix] { return ReadGPS(fix) && fix.gps.usedCount == 9 && fix.fixMode == 3; }));
    SetMode(c.mode);
    CGpsDataHub::Instance()->Update();
    std::string requests;
    for (int system : c.systems)
      requests += "epoch " + replay + " " + std::to_string(system) + " 80 96 200 216 0\n";
    const std::vector<std::string> answers = Oracle(requests);
    ASSERT_EQ(answers.size(), c.systems.size());
    // Icon centres with the icon's own size (GPS 24, BeiDou 12, GLONASS
    // 20 pixels): each is drawn at its own size from (x - 12, y - 12).
    struct Icon {
      int x, y, size;
    };
    std::vector<Icon> icons;
    for (size_t k = 0; k < answers.size(); ++k) {
      const std::vector<int> v = Numbers(answers[k]);
      const int size = c.systems[k] == 1 ? 24 : c.systems[k] == 4 ? 12 : 20;
      for (size_t i = 0; i + 1 < v.size(); i += 2) icons.push_back({v[i], v[i + 1], size});
    }
    ASSERT_GT(icons.size(), 9u) << "GPS and a second group";
    CGnssStatusWnd* w = Show();
    ASSERT_NE(w, nullptr);
    w->ShowSystems();
    w->GetSkyPlot()->SetCourseUp(0);
    HDC dc = Blank();
    w->GetSkyPlot()->Paint(dc);
    // Icons drawn later may cover an earlier icon.
    for (size_t i = 0; i < icons.size(); ++i) {
      const int left = icons[i].x - 12, top = icons[i].y - 12, n = icons[i].size;
      auto covered = [&](int px, int py) {
        for (size_t k = i + 1; k < icons.size(); ++k) {
          const int l = icons[k].x - 12, t = icons[k].y - 12;
          if (px >= l && px < l + icons[k].size && py >= t && py < t + icons[k].size) return true;
        }
        return false;
      };
      // The mark fills the middle of its own square, where that lies on
      // the dial (radius 59 about 140,156): nothing of it shows outside.
      auto onDial = [](const POINT& e) {
        const double dx = e.x + 0.5 - 140, dy = e.y + 0.5 - 156;
        return dx * dx + dy * dy <= 59.0 * 59.0;
      };
      // Its number may lie over it: white, or blended into the disc.
      const POINT inside[] = {{left + n / 2, top + n / 2}, {left + n / 4 + 1, top + n / 2}};
      for (const POINT& e : inside)
        if (!covered(e.x, e.y)) {
          const COLORREF c = GetPixel(dc, e.x, e.y);
          EXPECT_EQ(Mark(c) || Light(c), onDial(e))
              << "icon " << i << " at " << icons[i].x << "," << icons[i].y << ", point " << e.x << "," << e.y;
        }
    }
    Send(GnssReply(0));
    ASSERT_TRUE(Within([] { return GetLocationSystemMask() == 0; }));
  }
}

}  // namespace
