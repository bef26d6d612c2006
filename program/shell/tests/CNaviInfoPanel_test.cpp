/*
 * CNaviInfoPanel_test.cpp — the navigation panel: its cells' places, the
 * cells shown with and without a navigation, the items' texts (receiver
 * state, target, distances, the turn distance in m, tenths of a km and km)
 * and the titles of titled items.
 */
#include "CNaviInfoPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "CBaseWnd.h"
#include "CGpsDataHub.h"
#include "CReskeeper.h"
#include "GuiDraw.h"
#include "ShellTestSupport.h"
#include "Text.h"
#include "UApplication.h"
#include "UWnd.h"
#include "platform/Cp936.h"
#include "platform/Display.h"
#include "platform/testing/Dib.h"

namespace {

struct FakeSession : INaviSession {
  int GetState() override { return started ? 1 : 0; }
  bool IsStarted() override { return started; }
  double GetSpeed() override { return 10; }
  bool GetTargetDistance(double& m) override { return m = 999.9, true; }
  int GetTurnType() override { return turn; }
  double GetTipDis() override { return tip; }
  std::wstring GetTipStr() override { return tipText; }
  std::wstring GetCurName() override { return L"长安街"; }
  std::wstring GetCurDesName() override { return L"WP3"; }
  bool started = false;
  int turn = 2;
  double tip = 0;
  std::wstring tipText = L"前方右转";
};

GPSInfo g_fix;
int FakeRead(GPSInfo& info) {
  info = g_fix;
  return 1;
}
int FakeMask() { return 7; }

class NaviPanelTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    GPSClear(g_fix);
    CGpsDataHub::SetReceiver(&FakeRead, &FakeMask);
    CBaseWnd::SetNaviSession(&session_);
  }
  void TearDown() override {
    CBaseWnd::SetNaviSession(nullptr);
    ReleaseGpsDataHub();
    CGpsDataHub::SetReceiver(nullptr, nullptr);
    ShellTest::TearDown();
  }
  void Fix(int mode) {
    g_fix.fixMode = mode;
    g_fix.fixQuality = mode > 1 ? 1 : 0;
    g_fix.latitude = 47;
    g_fix.longitude = 9;
    CGpsDataHub::Instance()->Update();
  }
  static std::wstring Text(CNaviInfoPanel& p, int cell) { return p.GetCell(cell)->GetItem()->Text(); }
  // The white ink of the turn cell's picture for a turn type, drawn on the
  // header's black (the distance needs the frame's font: none is drawn).
  std::vector<std::vector<bool>> DrawTurnInk(int turn, int w = 60, int h = 50) {
    session_.turn = turn;
    std::vector<std::vector<bool>> ink(h, std::vector<bool>(w));
    void* bits = nullptr;
    HBITMAP surface = platform::testing::MakeDib(w, h, 16, &bits);
    if (!surface) return ink;
    std::memset(bits, 0, static_cast<size_t>(w) * h * 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    {
      std::unique_ptr<CNaviInfoItem> item(CNaviInfoItem::Create(CNaviInfoItem::TURN));
      item->Draw(dc, RECT{0, 0, w, h});
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint16_t p = static_cast<const uint16_t*>(bits)[y * w + x];
        ink[y][x] = (p >> 11) >= 26 && ((p >> 5) & 63) >= 52 && (p & 31) >= 26;
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(surface);
    return ink;
  }
  FakeSession session_;
};

TEST_F(NaviPanelTest, CellsFollowTheNavigationState) {
  CNaviInfoPanel panel;
  panel.Create(nullptr, RECT{0, 26, 240, 90});
  // All three inside the 50-pixel header: nothing hangs below it.
  const RECT want[3] = {{0, 26, 240, 76}, {0, 26, 60, 76}, {60, 26, 240, 76}};
  for (int i = 0; i < 3; ++i) {
    RECT r;
    panel.GetCell(i)->GetRect(r);
    EXPECT_TRUE(r.left == want[i].left && r.top == want[i].top && r.right == want[i].right &&
                r.bottom == want[i].bottom)
        << "cell " << i;
  }
  EXPECT_EQ(panel.GetContainer()->GetControlNum(), 3) << "cells 3-5 are never placed";
  // The header is never blank: the turn and the prompt as far as the
  // navigator gives them, the prompt across the header without a turn,
  // else the title.
  Fix(3);
  const struct {
    const char* legend;
    bool navigating;
    int turn;
    const wchar_t* tip;
    int visible[3];
    int tipLeft;
  } states[] = {{"idle", false, 2, L"前方右转", {1, 0, 0}, 60},
                {"a turn and its prompt", true, 2, L"前方右转", {0, 1, 1}, 60},
                {"a straight line: no turn, no prompt", true, -1, L"", {1, 0, 0}, 60},
                {"a status without a turn", true, -1, L"正在计算 30%", {0, 0, 1}, 0},
                {"a turn without a prompt: the header stays one band", true, 3, L"", {0, 1, 1}, 60},
                {"a turn type outside the table", true, 13, L"", {1, 0, 0}, 0},
                {"the prompt back beside the turn", true, 2, L"前方右转", {0, 1, 1}, 60},
                {"stopped", false, -1, L"", {1, 0, 0}, 0}};
  for (const auto& s : states) {
    SCOPED_TRACE(s.legend);
    session_.started = s.navigating;
    session_.turn = s.turn;
    session_.tipText = s.tip;
    panel.Refresh();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(panel.GetCell(i)->GetState(WS_STATE_VISIBLE), s.visible[i]) << i;
    if (!s.visible[2]) continue;
    RECT r;
    panel.GetCell(2)->GetRect(r);
    EXPECT_TRUE(r.left == s.tipLeft && r.top == 26 && r.right == 240 && r.bottom == 76) << r.left;
  }
  const int kinds[6] = {1, 4, 5, 0, 3, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(panel.GetCell(i)->GetItem()->GetKind(), kinds[i]) << i;
  EXPECT_EQ(panel.GetCell(1)->GetTitle()->GetState(WS_STATE_VISIBLE), 0) << "the turn item has no title";
  std::wstring title;
  panel.GetCell(0)->GetTitle()->GetTitle(title);
  EXPECT_FALSE(title.empty());
  EXPECT_EQ(panel.GetCell(0)->GetTitle()->GetState(WS_STATE_VISIBLE), 1);
}

// Long prompts under the route's summary, drawn with the UI font in the
// tip beside the turn: the manoeuvre's own words are shown whole whatever
// gives way (the road's name in its middle, the second manoeuvre, the
// side), and a road's name shortened keeps at least six of its letters
// (the dots are none).  Each header is left as a screenshot in
// test-output.
TEST_F(NaviPanelTest, ALongPromptUnderTheRouteSummaryKeepsItsFirstWords) {
  const char* font = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << font << " is not installed (fonts-wqy-microhei)";
  std::filesystem::create_directories(device_.Host("cfg"));
  std::filesystem::copy_file(font, device_.Host("cfg/YH2312E.ttf"));
  auto* app = new shelltest::BareApp();
  ASSERT_EQ(app->Create(nullptr, L"t", L"NaviPanelPromptClass", nullptr), 1);
  IUMainFrame* frame = GetMainFrame();
  ASSERT_EQ(FT_SetFontPath(L"\\cfg\\YH2312E.ttf"), 1);
  const std::string output = std::filesystem::path(CORVANE_BIN_DIR).parent_path().string() + "/test-output/";
  std::filesystem::create_directories(output);
  const struct {
    const char* name;
    const wchar_t* tip;
    const wchar_t* first;  // what is never cut
  } cases[] = {
      {"uturn-en", L"Route 1.032 km, 2 min\nMake a U-turn onto Feldkircher Strasse", L"Make a U-turn onto "},
      {"uturn-zh", L"路线 1.032 km，约 2 分钟\n请掉头驶入 Feldkircher Strasse", L"请掉头驶入 "},
      {"then-en", L"Route 3.479 km, 5 min\nTurn sharp left onto Bartlegroschstrasse, then turn right onto Egertastrasse",
       L"Turn sharp left onto "},
      {"side-en", L"Route 1.032 km, 2 min\nArrive at the destination, on the left", L"Arrive at the destination"},
  };
  Fix(3);
  CUWnd parent;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_.started = true;
    session_.turn = 9;
    session_.tipText = c.tip;
    CNaviInfoPanel panel;
    panel.Create(&parent, RECT{0, 0, 240, 50});
    HDC dc = frame->GetDC();
    PatBlt(dc, 0, 0, 240, 320, BLACKNESS);
    panel.Paint(dc);
    const std::wstring shown = panel.GetCell(2)->GetItem()->Shown();
    const std::wstring words = shown.substr(shown.find(L'\n') + 1);
    EXPECT_EQ(0u, words.find(c.first)) << platform::WideToUtf8(shown);
    const std::wstring road = words.substr(std::min(words.size(), std::wcslen(c.first)));
    const size_t dots = road.find(L"...");
    if (dots != std::wstring::npos) {
      EXPECT_GE(road.size() - 3, 6u) << "letters of the road's name kept: " << platform::WideToUtf8(words);
    }
    frame->UpdateScreen(0, 0);
    std::string error;
    EXPECT_TRUE(platform::display::SaveScreenshot(output + "navipanel_" + c.name + ".png", &error)) << error;
  }
  shelltest::EndApplication(app, frame);
}

TEST_F(NaviPanelTest, ItemTexts) {
  CNaviInfoPanel panel;
  panel.Create(nullptr, RECT{0, 26, 240, 90});
  panel.Refresh();
  Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(5));
  Fix(1);
  EXPECT_EQ(Text(panel, 0), L"GPS未打开");
  EXPECT_EQ(Text(panel, 2), L"GPS未打开");
  Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(0));
  Fix(1);
  EXPECT_EQ(Text(panel, 0), L"GPS未定位");
  Fix(4);
  EXPECT_EQ(Text(panel, 0), L"模拟GPS不可导航");
  Fix(3);
  EXPECT_EQ(Text(panel, 0), L"WP3") << "the current target once the receiver is fine";
  EXPECT_EQ(Text(panel, 4), L"长安街");
  EXPECT_EQ(Text(panel, 3), L"36.0km/h");
  EXPECT_EQ(Text(panel, 5), L"") << "no distance while not navigating";
  EXPECT_EQ(Text(panel, 1), L"") << "no turn while not navigating";

  session_.started = true;
  EXPECT_EQ(Text(panel, 2), L"前方右转");
  EXPECT_EQ(Text(panel, 5), L"999.9 m");
  const struct {
    int turn;
    double metres;
    const wchar_t* text;
  } turns[] = {{2, 0, L"0m"},        {2, 999.9, L"999m"},   {12, 1000, L"1.0km"},  {0, 1000.5, L"1.0km"},
               {3, 1099, L"1.0km"},   {3, 1100, L"1.1km"},   {3, 1999, L"1.9km"},   {3, 5050, L"5.0km"},
               {3, 9999.9, L"9.9km"}, {3, 10000, L"10km"},   {3, 25300, L"25km"},   {13, 300, L""},
               {-1, 300, L""}};
  for (const auto& t : turns) {
    session_.turn = t.turn;
    session_.tip = t.metres;
    EXPECT_EQ(Text(panel, 1), t.text) << t.turn << " " << t.metres;
  }
  // The other unit systems, as short: whole feet, then miles; nautical miles.
  const struct {
    int unit;
    double metres;
    const wchar_t* text;
  } units[] = {{2, 54.0, L"177ft"}, {2, 304, L"997ft"},    {2, 305, L"0.2mi"}, {2, 20000, L"12mi"},
               {1, 100, L"0.05nm"}, {1, 18000, L"9.72nm"}, {1, 20000, L"11nm"}};
  session_.turn = 7;
  for (const auto& u : units) {
    Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(u.unit));
    session_.tip = u.metres;
    EXPECT_EQ(Text(panel, 1), u.text) << u.unit << " " << u.metres;
  }
  Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(0));
  EXPECT_EQ(CNaviInfoItem::Create(6), nullptr);
  EXPECT_EQ(CNaviInfoItem::Create(-1), nullptr);
}

// The screen-text dump names what the cells draw: the target with its
// title, or the turn symbol (type and bitmap) with its distance and the tip.
TEST_F(NaviPanelTest, DescribesWhatTheCellsShow) {
  CNaviInfoPanel panel;
  panel.Create(nullptr, RECT{0, 26, 240, 90});
  panel.Refresh();
  panel.SetStateVisable(1);
  Fix(3);
  EXPECT_EQ(DescribeAsJson(panel),
            "{\"kind\":\"group\",\"texts\":[],\"children\":[{\"kind\":\"navicell\",\"texts\":[\"目标指示\",\"WP3\"]}]}\n");
  session_.started = true;
  session_.turn = 4;
  session_.tip = 312.6;
  panel.Refresh();
  EXPECT_EQ(DescribeAsJson(panel),
            "{\"kind\":\"group\",\"texts\":[],\"children\":[{\"kind\":\"navicell\",\"texts\":[\"620\",\"312m\"],"
            "\"current\":4},{\"kind\":\"navicell\",\"texts\":[\"前方右转\"]}]}\n");
  session_.turn = 13;
  panel.Refresh();
  EXPECT_EQ(DescribeAsJson(panel),
            "{\"kind\":\"group\",\"texts\":[],\"children\":[{\"kind\":\"navicell\",\"texts\":[\"前方右转\"]}]}\n")
      << "no symbol for a turn type outside the table: the prompt alone";
}

// What a turn picture drawn white on black shows: where its ink lies beside
// the way in (the ink of its lowest rows, where every arrow comes in from
// the bottom).  side: the ink above those rows, right of the way in
// (positive) or left (negative), in pixels; back: the widest reach of ink
// to either side of the way in in the picture's lower half, as the way out
// of a sharp turn or a U-turn comes back down there.
struct TurnInk {
  int pixels = 0, height = 0;
  double side = 0;
  int backLeft = 0, backRight = 0;
};

TurnInk ReadTurnInk(const std::vector<std::vector<bool>>& ink) {
  TurnInk out;
  const int h = static_cast<int>(ink.size()), w = h ? static_cast<int>(ink[0].size()) : 0;
  int top = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ink[y][x]) {
        if (top < 0) top = y;
        bottom = y;
        ++out.pixels;
      }
  if (!out.pixels) return out;
  out.height = bottom - top + 1;
  double baseX = 0, upperX = 0;
  int base = 0, upper = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < w; ++x) {
      if (!ink[y][x]) continue;
      if (y > bottom - 3) {
        baseX += x, ++base;
      } else {
        upperX += x, ++upper;
      }
    }
  baseX /= base;
  out.side = upper ? upperX / upper - baseX : 0;
  // The way in's half width, from its lowest row.
  int half = 0;
  for (int x = 0; x < w; ++x)
    if (ink[bottom][x]) half = std::max(half, static_cast<int>(std::fabs(x - baseX)));
  for (int y = (top + bottom) / 2; y <= bottom; ++y)
    for (int x = 0; x < w; ++x) {
      if (!ink[y][x]) continue;
      const int reach = static_cast<int>(std::fabs(x - baseX)) - half;
      if (x < baseX) {
        out.backLeft = std::max(out.backLeft, reach);
      } else {
        out.backRight = std::max(out.backRight, reach);
      }
    }
  return out;
}

// Every turn type's picture, as the turn cell draws it from the Chinese
// pack, points the way of the prompt the navigator gives for that type
// (worded as the map set's prompt table words it): its ink lies on the
// prompt's side of the way in, on neither for straight on; a sharp turn's
// and a U-turn's way out comes back down beside the way in, a plain or
// slight turn's does not.  The types whose prompt names no side (a
// roundabout's exit, an arrival) have pictures of their own, unlike any
// arrow.
TEST_F(NaviPanelTest, EveryTurnPictureShowsTheWayItsPromptSays) {
  std::filesystem::create_directories(device_.Host("APP/Language"));
  std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", device_.Host("APP/Language/Respack.rpk"));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
  const wchar_t* const prompts[CNaviInfoItem::kTurnTypes] = {
      L"请直行驶入 Landstrasse",      L"请直行驶入 Landstrasse",    L"请直行驶入 Landstrasse",
      L"请向左前方行驶驶入 Lochgass", L"请左转驶入 Lochgass",       L"请向左急转驶入 Lochgass",
      L"请向右前方行驶驶入 Lochgass", L"请右转驶入 Lochgass",       L"请向右急转驶入 Lochgass",
      L"请掉头驶入 Landstrasse",      L"请从第2出口驶出",          L"到达目的地",
      L"到达目的地"};
  constexpr int kW = 60, kH = 50;
  session_.started = true;
  session_.tip = 87;
  std::vector<std::vector<std::vector<bool>>> arrows;
  std::vector<std::vector<std::vector<bool>>> others;
  for (int turn = 0; turn < CNaviInfoItem::kTurnTypes; ++turn) {
    const std::wstring prompt = prompts[turn];
    SCOPED_TRACE(testing::Message() << "turn type " << turn);
    session_.turn = turn;
    void* bits = nullptr;
    HBITMAP surface = platform::testing::MakeDib(kW, kH, 16, &bits);
    ASSERT_NE(surface, nullptr);
    std::memset(bits, 0, static_cast<size_t>(kW) * kH * 2);  // the header's black
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    {
      std::unique_ptr<CNaviInfoItem> item(CNaviInfoItem::Create(CNaviInfoItem::TURN));
      item->Draw(dc, RECT{0, 0, kW, kH});
    }
    // White ink: the arrow, not its dark outline (the distance needs the
    // frame's font, so none is drawn here).
    std::vector<std::vector<bool>> ink(kH, std::vector<bool>(kW));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint16_t p = static_cast<const uint16_t*>(bits)[y * kW + x];
        ink[y][x] = (p >> 11) >= 26 && ((p >> 5) & 63) >= 52 && (p & 31) >= 26;
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(surface);
    const TurnInk got = ReadTurnInk(ink);
    // Its white alone, at least 22 of the header's 50 pixels high.
    ASSERT_GE(got.height, 22) << "a picture a driver reads at a glance";

    const bool left = prompt.find(L"左") != std::wstring::npos, right = prompt.find(L"右") != std::wstring::npos;
    const bool straight = prompt.find(L"直行") != std::wstring::npos, back = prompt.find(L"掉头") != std::wstring::npos;
    const bool sharp = prompt.find(L"急转") != std::wstring::npos;
    if (!left && !right && !straight && !back) {
      others.push_back(ink);
      continue;
    }
    arrows.push_back(ink);
    if (left) EXPECT_LT(got.side, -3) << "the way out to the left";
    if (right) EXPECT_GT(got.side, 3) << "the way out to the right";
    if (straight) EXPECT_NEAR(got.side, 0, 1) << "straight on";
    // A pixel of the way in's antialiased edge aside.
    if (straight) EXPECT_LE(std::max(got.backLeft, got.backRight), 1) << "nothing beside the way in";
    if (back) EXPECT_GT(std::max(got.backLeft, got.backRight), 8) << "the way back down beside the way in";
    if (sharp && left) EXPECT_GT(got.backLeft, 4) << "a sharp turn comes back down on its side";
    if (sharp && right) EXPECT_GT(got.backRight, 4) << "a sharp turn comes back down on its side";
    if ((left || right) && !sharp)
      EXPECT_LE(std::max(got.backLeft, got.backRight), 1) << "a plain or slight turn goes on ahead";
  }
  ASSERT_EQ(others.size(), 3u);
  for (size_t i = 0; i < others.size(); ++i)
    for (const auto& arrow : arrows) EXPECT_NE(others[i], arrow) << "picture " << i << " is an arrow";
  EXPECT_NE(others[0], others[2]) << "a roundabout is no arrival";
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

// The most runs of ink along one row of a picture: a pole and a plain
// flag make one or two, a chequered flag's squares more.
int MostInkRuns(const std::vector<std::vector<bool>>& ink) {
  int most = 0;
  for (const auto& row : ink) {
    int runs = 0;
    for (size_t x = 0; x < row.size(); ++x) runs += row[x] && (x == 0 || !row[x - 1]);
    most = std::max(most, runs);
  }
  return most;
}

// Reaching the destination (turn type 12) shows the chequered flag of a
// finish, reaching a way point on the route (11) a plain flag: a driver
// must not read the end of the journey at a way point, nor miss it at the
// destination.
TEST_F(NaviPanelTest, TheDestinationShowsTheChequeredFlagAWayPointAPlainOne) {
  std::filesystem::create_directories(device_.Host("APP/Language"));
  std::filesystem::copy_file(std::string(CORVANE_BIN_DIR) + "/Respack.rpk", device_.Host("APP/Language/Respack.rpk"));
  ASSERT_TRUE(CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\Respack.rpk", true, true));
  session_.started = true;
  session_.tip = 40;
  const std::vector<std::vector<bool>> wayPoint = DrawTurnInk(11), destination = DrawTurnInk(12);
  EXPECT_GE(MostInkRuns(destination), 3) << "chequered";
  EXPECT_LE(MostInkRuns(wayPoint), 2) << "plain";
  CReskeeper::Instance()->SetResDll(L"\\APP\\Language\\None.rpk", true, true);
}

}  // namespace
