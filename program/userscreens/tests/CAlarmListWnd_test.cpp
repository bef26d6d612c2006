/*
 * CAlarmListWnd_test.cpp — the alarm-point list and edit screens over the
 * real managers on a temporary "User.data": the radius column in each
 * distance unit as the edit screen's field shows it, taking the alarm off one point (the waypoint stays) and
 * all of them, the menu when the list is empty, a removal the store
 * refuses, and the edit screen: names stored trimmed, the radius never
 * below 1 m, the map showing an unstored position that F3 discards.
 */
#include "CAlarmListWnd.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "CAlarmEditWnd.h"
#include "CNameInputBtn.h"
#include "CUnitDecimalInput.h"
#include "CUserDataProxy.h"
#include "RouteScreenTest.h"

namespace {

// OpenList shows the list over a parent screen, Command sends it menu commands and collects the
// boxes, and Edit goes on to the edit screen of the selected row. Cells are read through the
// list's own Invoke, so the tests see the texts it supplies for display.
class AlarmListTest : public routescreentest::RouteScreenTest {
 protected:
  CAlarmListWnd* OpenList() {
    if (!Open<CAlarmListWnd>(userscreens::kWndAlarmList)) return nullptr;
    return Show<CAlarmListWnd>(userscreens::kWndAlarmList);
  }
  static std::wstring Cell(CAlarmListWnd* list, int row, int cell) {
    auto* text = static_cast<const wchar_t*>(list->Invoke(row, cell));
    // Invoke gives null for a cell that does not exist, and a wstring must not be built from null.
    // The marker lets a test compare a missing row like any other text.
    return text ? text : L"(none)";
  }
  std::vector<userscreentest::Box> Command(CAlarmListWnd* list, int command, std::vector<int> answers = {}) {
    return WithBoxes(answers, [&] { list->OnMenuCommand(static_cast<unsigned>(command)); });
  }
  // The edit screen of the list's selected row.
  CAlarmEditWnd* Edit(CAlarmListWnd* list) {
    list->OnMenuCommand(CAlarmListWnd::kCmdEdit);
    // Null when the command did not bring the edit screen to the top, which the callers assert on.
    return Active<CAlarmEditWnd>();
  }
  static void Type(CUnitDecimalInput* field, double value) {
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
    field->SetVal(value);
    field->MessageDispatch(WM_KEYUP, VK_RETURN, 0);
  }
};

// The radius reads in the list as on the point's own screen: the number
// its field shows (whole metres and feet, thousandths of a nautical mile)
// and the unit.
TEST_F(AlarmListTest, ShowsTheRadiusAsItsFieldDoes) {
  Add(L"Gate", 47.1, 9.5, 20);
  struct {
    int unit;
    // 20 m is 20 / 1852 = 0.0108 nm, shown as 0.011, and 20 / 0.3048 = 65.6 ft, shown as 66.
    const wchar_t* shown;
  } cases[] = {{0, L"20 m"}, {1, L"0.011 nm"}, {2, L"66 ft"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    ASSERT_TRUE(Settings().SetUnitDisSpeed(static_cast<enUnitDisSpeed>(c.unit)));
    CAlarmListWnd* list = OpenList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetList()->GetItemCount(), 1);
    EXPECT_EQ(Cell(list, 0, 1), L"Gate");
    const std::wstring radius = Cell(list, 0, 2);
    EXPECT_EQ(radius, c.shown);
    // One point is stored, so row 1 lies just past the end of the list.
    EXPECT_EQ(Cell(list, 1, 1), L"(none)");
    CAlarmEditWnd* edit = Edit(list);
    ASSERT_NE(edit, nullptr);
    const wchar_t* field = edit->GetRadiusField()->GetEditor()->GetText(0);
    ASSERT_NE(field, nullptr);
    // The field's text is read from its second character. For the cell, wcstod stops at the space
    // before the unit, so "0.011 nm" compares as 0.011.
    EXPECT_EQ(std::wcstod(field + 1, nullptr), std::wcstod(radius.c_str(), nullptr)) << "the field's number";
    mng_->CloseWnd(parent_->GetWidgetID());
  }
}

TEST_F(AlarmListTest, TakingTheAlarmOffKeepsTheWaypoints) {
  Add(L"Solo", 47.1, 9.5, 30);
  Add(L"Plain");
  CAlarmListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  // The digits describe the menu commands: 0 while there is a point to act on, 1 for disabled once
  // the list is empty.
  EXPECT_EQ(Disabled(list), "00000");
  EXPECT_TRUE(Command(list, CAlarmListWnd::kCmdRemoveOne).empty()) << "asks nothing";
  EXPECT_EQ(list->GetList()->GetItemCount(), 0);
  EXPECT_EQ(Disabled(list), "11111");
  // Taking the alarm off means setting range to 0. The row itself has to survive, as Solo does
  // here.
  EXPECT_EQ(Sql("SELECT name, range FROM wpt ORDER BY name"), (std::vector<std::wstring>{L"Plain|0", L"Solo|0"}));

  // Added out of order on purpose, so that A in row 0 shows the sorting and not the order of
  // storing.
  for (const wchar_t* name : {L"B", L"A", L"C"}) Add(name, 47, 9, 12);
  // The list is closed and opened again so that it picks up the three new points.
  mng_->CloseWnd(parent_->GetWidgetID());
  list = OpenList();
  ASSERT_EQ(list->GetList()->GetItemCount(), 3);
  EXPECT_EQ(Cell(list, 0, 1), L"A") << "by name";
  // Row 2 is C, the last one. Once it is gone index 2 no longer exists, so the selection has to
  // move up to row 1.
  list->GetList()->SetCurIndex(2, 0);
  Command(list, CAlarmListWnd::kCmdRemoveOne);
  EXPECT_EQ(list->GetList()->GetCurIndex(), 1) << "the row above";
  EXPECT_EQ(Sql("SELECT name FROM wpt WHERE range <> 0 ORDER BY name"), (std::vector<std::wstring>{L"A", L"B"}));
  EXPECT_TRUE(Command(list, CAlarmListWnd::kCmdRemoveAll).empty());
  EXPECT_EQ(list->GetList()->GetItemCount(), 0);
  // Five waypoints are left, Solo, Plain, A, B and C, and a sum of 0 means that none has kept a
  // radius.
  EXPECT_EQ(Sql("SELECT COUNT(*), SUM(range) FROM wpt"), std::vector<std::wstring>{L"5|0"});
}

TEST_F(AlarmListTest, ARefusedRemovalSaysSoAndLeavesListMapAndFile) {
  Add(L"Keep", 47.1, 9.5, 30);
  Add(L"Also", 47.1, 9.5, 40);
  // Comes after the two Add calls, which need a store that still accepts changes.
  RefuseChanges();
  Reload();
  CUserDataProxy::Instance()->LoadWptRoute();
  const std::string before = FileBytes();
  CAlarmListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  for (int command : {CAlarmListWnd::kCmdRemoveOne, CAlarmListWnd::kCmdRemoveAll}) {
    // One answer is supplied and one box expected for either command: removing all reports the
    // failure once, not once for each of the two points.
    const auto boxes = Command(list, command, {MB_BUTTON_OK});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, userscreens::PackText(9001));
    EXPECT_EQ(list->GetList()->GetItemCount(), 2);
  }
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(AlarmListTest, EditStoresTheTrimmedNameAndAtLeastOneMetre) {
  Add(L"A", 47.1, 9.5, 25);
  Add(L"Hut", 47.2, 9.6, 25);
  CAlarmListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  // The list is sorted by name, so A is row 0 and Hut is row 1.
  list->GetList()->SetCurIndex(1, 0);
  CAlarmEditWnd* edit = Edit(list);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetNameField()->GetText(), L"Hut");

  struct {
    const wchar_t* typed;
    // The name is trimmed before it is judged: blanks alone count as empty (184), and "A "
    // collides with the stored A (186). The accepted name must come last, because storing it
    // closes the screen that the other rounds share.
    int box;  // the refusal's string, 0 stored
  } names[] = {{L"   ", 184}, {L"a/b", 185}, {L"A ", 186}, {L"  Cabin ", 0}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.typed);
    edit->GetNameField()->SetText(n.typed);
    // Typed again in each round. In the last one the 0.2 m must reach the store as 1, since 0
    // would take the alarm off.
    Type(edit->GetRadiusField(), 0.2);
    // An answer is queued only for the rounds that should show a box; the accepted name must show
    // none.
    const auto boxes = WithBoxes(n.box ? std::vector<int>{MB_BUTTON_OK} : std::vector<int>{},
                                 [&] { Pressed(edit, edit->GetOkButton()); });
    if (n.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, userscreens::PackText(n.box));
      // A refused name keeps the edit screen on top, which is why edit can be used again in the
      // next round.
      EXPECT_EQ(ActiveType(), userscreens::kWndAlarmEdit);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(ActiveType(), userscreens::kWndAlarmList) << "closes";
    }
  }
  // Ordered by id, so Cabin in second place shows that Hut's own row was renamed. A keeps its 25.
  EXPECT_EQ(Sql("SELECT name, range FROM wpt ORDER BY id"), (std::vector<std::wstring>{L"A|25", L"Cabin|1"}));
}

TEST_F(AlarmListTest, MapShowsTheEditedPositionUnstoredAndF3DiscardsIt) {
  Add(L"Hut", 47.2, 9.6, 25);
  CAlarmListWnd* list = OpenList();
  CAlarmEditWnd* edit = Edit(list);
  ASSERT_NE(edit, nullptr);
  // Longitude comes first in this pair, then latitude, the reverse of GetGpsPos below.
  double pair[2] = {9.7, 47.3};
  edit->GetCoordField()->SetCoordInputs(pair, 2, UNIT_COORD);
  Pressed(edit, edit->GetMapButton());
  EXPECT_EQ(ActiveType(), WND_ID_MAP);
  double lat = 0, lon = 0;
  edit->GetWaypoint().GetGpsPos(lat, lon);
  EXPECT_NEAR(lat, 47.3, 1e-6);
  EXPECT_NEAR(lon, 9.7, 1e-6);
  // The new position lives only in the screen's own waypoint so far; the database still has the
  // old one.
  EXPECT_EQ(Sql("SELECT latitude, longitude FROM wpt"), std::vector<std::wstring>{L"47.2|9.6"});
  // The map is the top of the stack. Closing it must uncover the same edit screen, because edit is
  // used again below.
  mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  ASSERT_EQ(ActiveType(), userscreens::kWndAlarmEdit);
  edit->MessageProc(WM_KEYUP, VK_F3, 0);
  EXPECT_EQ(ActiveType(), userscreens::kWndAlarmList);
  EXPECT_EQ(Sql("SELECT latitude, longitude FROM wpt"), std::vector<std::wstring>{L"47.2|9.6"});
}

TEST_F(AlarmListTest, NavigateStartsAWaypointNavigationToThePoint) {
  const int id = Add(L"Hut", 47.2, 9.6, 25);
  CAlarmListWnd* list = OpenList();
  // Presets the test's navigation session as already running to another destination, which is what
  // makes the command ask first.
  routes_.started = true;
  routes_.destName = L"Old";
  auto boxes = Command(list, CAlarmListWnd::kCmdNavigate, {MB_BUTTON_NO});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(routes_.starts, 0) << "No keeps the running navigation";
  boxes = Command(list, CAlarmListWnd::kCmdNavigate, {MB_BUTTON_YES});
  // The total over both commands: No added nothing and Yes exactly one start.
  EXPECT_EQ(routes_.starts, 1);
  EXPECT_EQ(routes_.destId, id);
  EXPECT_EQ(routes_.destKind, 1);
  EXPECT_EQ(routes_.pointName, L"Hut");
}

}  // namespace
