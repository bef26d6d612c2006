/*
 * CNaviInfoPanel_test.cpp — the navigation panel: its cells' places, the
 * cells shown with and without a navigation, the items' texts (receiver
 * state, target, distances, the turn distance in m and km) and the titles
 * of titled items.
 */
#include "CNaviInfoPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "CBaseWnd.h"
#include "CGpsDataHub.h"
#include "ShellTestSupport.h"
#include "Text.h"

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
  FakeSession session_;
};

TEST_F(NaviPanelTest, CellsFollowTheNavigationState) {
  CNaviInfoPanel panel;
  panel.Create(nullptr, RECT{0, 26, 240, 90});
  const RECT want[3] = {{0, 26, 240, 76}, {0, 26, 60, 86}, {60, 26, 240, 76}};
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
  } turns[] = {{2, 0, L"0m"},      {2, 999.9, L"999m"},  {12, 1000, L"1000m"}, {0, 1000.5, L"1000m"},
               {3, 1999, L"1km"},  {3, 25300, L"25km"}, {13, 300, L""},      {-1, 300, L""}};
  for (const auto& t : turns) {
    session_.turn = t.turn;
    session_.tip = t.metres;
    EXPECT_EQ(Text(panel, 1), t.text) << t.turn << " " << t.metres;
  }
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
            "{\"kind\":\"group\",\"texts\":[],\"children\":[{\"kind\":\"navicell\",\"texts\":[\"621\",\"312m\"],"
            "\"current\":4},{\"kind\":\"navicell\",\"texts\":[\"前方右转\"]}]}\n");
  session_.turn = 13;
  panel.Refresh();
  EXPECT_EQ(DescribeAsJson(panel),
            "{\"kind\":\"group\",\"texts\":[],\"children\":[{\"kind\":\"navicell\",\"texts\":[\"前方右转\"]}]}\n")
      << "no symbol for a turn type outside the table: the prompt alone";
}

}  // namespace
