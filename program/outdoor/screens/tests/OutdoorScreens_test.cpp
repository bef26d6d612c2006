// The tool menu and the compass settings under the window manager: the
// menu's icons of the full and the reduced model and where each leads, a
// type without a screen opening nothing; the compass settings stored on
// leaving (read back with xmllint) and taken by the GNSS data hub at once,
// the restore showing the factory rule.
#include "OutdoorScreens.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CBaroService.h"
#include "CCompassSetWnd.h"
#include "CGpsDataHub.h"
#include "CToolMenuWnd.h"
#include "CUnitDecimalInput.h"
#include "ListCtrl.h"
#include "OutdoorScreenTest.h"

namespace {

using outdoorscreentest::OutdoorScreenTest;

// The tool menu page of one model: its icons in order, all on one page of
// the grid, and the screen each opens.
void CheckToolMenu(CWndMng* mng, const std::function<int()>& activeType, const std::vector<int>& types) {
  mng->AddWindow(WND_ID_TOOL);
  auto* menu = dynamic_cast<CToolMenuWnd*>(mng->GoToPage(WND_ID_TOOL, false));
  ASSERT_NE(menu, nullptr);
  CListCtrl* grid = menu->GetGrid();
  ASSERT_EQ(grid->GetItemCount(), static_cast<int>(types.size()));
  EXPECT_EQ(grid->GetLoopState(), 0);
  grid->SetCurIndex(static_cast<int>(types.size()) - 1);
  EXPECT_EQ(grid->GetTopRow(), 0) << "every icon on the first page";
  for (size_t i = 0; i < types.size(); ++i) {
    mng->GoToPage(WND_ID_TOOL, false);
    grid->SetCurIndex(static_cast<int>(i));
    grid->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(activeType(), types[i]) << "icon " << i;
  }
}

TEST_F(OutdoorScreenTest, ToolMenuOfTheFullModelOpensNineScreens) {
  CBaroService barometer;  // the barometer screen needs its service
  CheckToolMenu(mng_, [this] { return ActiveType(); }, {47, 46, 52, 48, 49, 50, 51, 53, 18});
}

TEST_F(OutdoorScreenTest, ToolMenuOfTheReducedModelLeavesOutTheBarometer) {
  g_modelClassC = true;
  CheckToolMenu(mng_, [this] { return ActiveType(); }, {47, 46, 52, 49, 50, 51, 53, 18});
}

TEST_F(OutdoorScreenTest, ToolIconOfATypeWithoutScreenOpensNothing) {
  RegisterWndCreator(46, nullptr);
  mng_->AddWindow(WND_ID_TOOL);
  auto* menu = dynamic_cast<CToolMenuWnd*>(mng_->GoToPage(WND_ID_TOOL, false));
  ASSERT_NE(menu, nullptr);
  menu->GetGrid()->SetCurIndex(1);
  menu->GetGrid()->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(ActiveType(), WND_ID_TOOL);
}

TEST_F(OutdoorScreenTest, CompassSettingsStoreOnLeavingAndTheHubTakesThemAtOnce) {
  ASSERT_TRUE(platform::testing::HaveTool("xmllint"));
  const struct {
    const char* legend;
    const char* stored;  // Config.xml elements
    int speed, time;     // shown
  } cases[] = {{"missing keys", "", 10, 5},
               {"stored", "<CompassSwitch><SwitchSpeed>25</SwitchSpeed><SwitchTime>40</SwitchTime></CompassSwitch>\n",
                25, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Config(c.stored);
    auto* w = dynamic_cast<CCompassSetWnd*>(mng_->ShowWnd(44, nullptr, false));
    ASSERT_NE(w, nullptr);
    double speed = 0, time = 0;
    ASSERT_TRUE(w->GetSpeedEntry()->GetValue(speed));
    ASSERT_TRUE(w->GetTimeEntry()->GetValue(time));
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(time, c.time);
    EXPECT_EQ(w->GetTimeEntry()->GetKind(), UNIT_TIME);
    EXPECT_EQ(w->GetSpeedEntry()->GetKind(), UNIT_SPEED);
    w->GetSpeedEntry()->SetValue(3, UNIT_SPEED);
    w->GetTimeEntry()->SetValue(12, UNIT_TIME);
    mng_->CloseWnd(w->GetWidgetID());
    EXPECT_EQ(OnDisk("CompassSwitch/SwitchSpeed"), "3");
    EXPECT_EQ(OnDisk("CompassSwitch/SwitchTime"), "12");
    EXPECT_EQ(CGpsDataHub::Instance()->GetCompassSwitchSpeed(), 3) << "no restart needed";
    EXPECT_EQ(CGpsDataHub::Instance()->GetCompassSwitchTime(), 12);
  }
}

TEST_F(OutdoorScreenTest, CompassSettingsRestoreShowsTheFactoryRuleAtOnce) {
  Config("<CompassSwitch><SwitchSpeed>70</SwitchSpeed><SwitchTime>9</SwitchTime></CompassSwitch>\n");
  auto* w = dynamic_cast<CCompassSetWnd*>(mng_->ShowWnd(44, nullptr, false));
  ASSERT_NE(w, nullptr);
  for (int answer : {8, 1}) {
    ports_.answer = answer;
    w->OnMenuCommand(kRestoreCommand);
    double speed = 0, time = 0;
    w->GetSpeedEntry()->GetValue(speed);
    w->GetTimeEntry()->GetValue(time);
    EXPECT_EQ(speed, answer == 1 ? 10 : 70) << answer;
    EXPECT_EQ(time, answer == 1 ? 5 : 9) << answer;
  }
  EXPECT_EQ(OnDisk("CompassSwitch/SwitchSpeed"), "10");
  mng_->CloseWnd(w->GetWidgetID());
  EXPECT_EQ(OnDisk("CompassSwitch/SwitchTime"), "5");
  EXPECT_EQ(CGpsDataHub::Instance()->GetCompassSwitchTime(), 5);
}

}  // namespace
