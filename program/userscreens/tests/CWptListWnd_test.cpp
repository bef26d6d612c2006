/*
 * CWptListWnd_test.cpp — the waypoint list over the real managers on a
 * temporary "User.data": the name order, the sorts and the selection kept
 * across them, the search, the menu's enabling, pick mode's hand-back, the
 * deletions with their questions (routes that use the waypoint follow),
 * and the way to the alarm radius screen.
 */
#include "CWptListWnd.h"

#include <gtest/gtest.h>

#include "platform/Format.h"

#include "CAlarmAddWnd.h"
#include "CGeoLine.h"
#include "CNameInputBtn.h"
#include "Fixwell.h"
#include "UserScreenTest.h"

namespace {

using userscreentest::RecordingScreen;

class WptListTest : public userscreentest::UserScreenTest {
 protected:
  void TearDown() override {
    CWptListWnd::ResetSortOrder();
    UserScreenTest::TearDown();
  }
  // The list opened from a parent screen (type 1) in mode.
  CWptListWnd* OpenList(int mode = CWptListWnd::kBrowse) {
    parent_ = dynamic_cast<RecordingScreen*>(mng_->ShowWnd(1, nullptr, false));
    if (!parent_) return nullptr;
    CBaseWnd* list = parent_->OpenWnd(userscreens::kWndWptList, false);
    if (list) list->SetWndMode(mode);
    parent_->SwitchToWnd(userscreens::kWndWptList, false);
    return Active<CWptListWnd>();
  }
  static std::vector<std::wstring> Rows() {
    std::vector<std::wstring> names;
    for (CWayPt* w : CWptMgr::Instance()->GetWptList()) names.push_back(w->GetName());
    return names;
  }
  static std::wstring Cell(CWptListWnd* list, int row, int cell) {
    auto* text = static_cast<const wchar_t*>(list->Invoke(row, cell));
    return text ? text : L"(none)";
  }
  static void Search(CWptListWnd* list, const wchar_t* text) {
    list->GetSearch()->SetText(text);
    TNotifyMessage m{NM_NAME_CHANGED, list->GetSearch()->GetWidgetID(), 0, 0};
    list->OnNotify(&m);
  }
  // The disabled flags of the ten entries, as a string of 0 and 1.
  static std::string Disabled(CWptListWnd* list) {
    int commands[CWptListWnd::kMenuEntries], disabled[CWptListWnd::kMenuEntries];
    list->MenuState(commands, disabled);
    std::string s;
    for (int d : disabled) s += d ? '1' : '0';
    return s;
  }
  RecordingScreen* parent_ = nullptr;
};

TEST(WptNameOrder, TextPartThenNumberThenWholeName) {
  struct {
    const wchar_t* a;
    const wchar_t* b;
  } cases[] = {
      {L"航点2", L"航点10"},       // numbers, not text
      {L"abc", L"abc1"},           // no number before a number
      {L"Camp", L"camp"},          // code units: upper case first
      {L"a01", L"a1"},             // same text and number: the whole name
      {L"\U0001F600", L"\uFF01"},  // a surrogate pair sorts below U+FF01
      {L"航点9", L"营地1"},
  };
  for (const auto& c : cases) {
    CWayPt a, b;
    a.SetName(c.a);
    b.SetName(c.b);
    EXPECT_TRUE(CWptListWnd::NameLess(&a, &b))
        << platform::WideToUtf8(c.a) << " < " << platform::WideToUtf8(c.b);
    EXPECT_FALSE(CWptListWnd::NameLess(&b, &a))
        << platform::WideToUtf8(c.b) << " < " << platform::WideToUtf8(c.a);
  }
}

TEST_F(WptListTest, SortsKeepTheSelectionAndTheOrderOutlivesTheScreen) {
  // Times run against the names; distances from the fix at 47.14, 9.52.
  Add(L"航点10", 47.15, 9.52, 0, 300);
  Add(L"航点2", 47.20, 9.52, 0, 200);
  Add(L"Camp", 47.141, 9.52, 0, 100);
  SetFix(true);
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Camp", L"航点2", L"航点10"}));
  EXPECT_EQ(list->GetList()->GetItemCount(), 3);
  EXPECT_EQ(Cell(list, 1, 1), L"航点2");
  EXPECT_NE(Cell(list, 1, 2), L"N/A");

  list->OnMenuCommand(CWptListWnd::kCmdSortTime);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Camp", L"航点2", L"航点10"}));
  list->OnMenuCommand(CWptListWnd::kCmdSortDistance);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Camp", L"航点10", L"航点2"}));
  EXPECT_EQ(list->GetList()->GetCurIndex(), 0);

  // Coming back to the list keeps the selected waypoint selected.
  list->GetList()->SetCurIndex(2, 0);
  list->OnShow(0);
  EXPECT_EQ(CWptMgr::Instance()->GetWpt(list->GetList()->GetCurIndex())->GetName(), std::wstring(L"航点2"));

  mng_->CloseWnd(list->GetWidgetID());
  EXPECT_EQ(CWptListWnd::GetSortOrder(), CWptListWnd::kSortDistance);
  list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Camp", L"航点10", L"航点2"}))
      << "a new list sorts as the last";
}

TEST_F(WptListTest, WithoutAFixDistancesReadNotAvailableUntilTheNextFix) {
  Add(L"a", 47.15, 9.52);
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Cell(list, 0, 2), L"N/A");
  EXPECT_TRUE(list->DistancesStale());
  SetFix(true);
  list->MessageDispatch(WM_GPS_FIX_NOTIFY, 0, 0);
  EXPECT_FALSE(list->DistancesStale());
  EXPECT_NEAR(CWptMgr::Instance()->GetWpt(0)->GetDistance(), 1100, 80);
  EXPECT_EQ(Cell(list, 5, 1), L"(none)") << "a row without a waypoint";
}

TEST_F(WptListTest, MenuEnablingFollowsRowsFocusSearchAndFix) {
  // Entries: add, edit, alarm, map, navigate, by distance, by name, by
  // time, delete one, delete all.
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Disabled(list), "0111111111") << "empty store";

  Add(L"Hut");
  Refresh();
  list->UpdateItemCount();
  EXPECT_EQ(Disabled(list), "0000010000") << "no fix: not by distance";
  SetFix(true);
  EXPECT_EQ(Disabled(list), "0000000000");
  list->SetActiveControl(list->GetSearch(), 0);
  EXPECT_EQ(Disabled(list), "0111100010") << "search field focused";
  list->SetActiveControl(list->GetList(), 0);
  Search(list, L"zz");
  EXPECT_EQ(list->GetList()->GetItemCount(), 0);
  EXPECT_EQ(Disabled(list), "0111111111") << "a search that matches nothing";
  Search(list, L"u");
  EXPECT_EQ(list->GetList()->GetItemCount(), 1);
  ASSERT_TRUE(Settings().SetSystemGPSMode(static_cast<enSystemGPSMode>(5)));
  EXPECT_EQ(Disabled(list), "0000010000") << "receiver off";
  EXPECT_EQ(Cell(list, 0, 2), L"N/A");
}

TEST_F(WptListTest, PickModeHandsTheIndexBackAndCloses) {
  CWptListWnd* list = OpenList(CWptListWnd::kPick);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetMode(), CWptListWnd::kPick);
  TNotifyMessage chosen{NM_ITEM_CHOSEN, list->GetList()->GetWidgetID(), 0, 0};
  list->OnNotify(&chosen);
  EXPECT_TRUE(parent_->values.empty()) << "an empty list hands nothing";
  EXPECT_EQ(ActiveType(), userscreens::kWndWptList);

  Add(L"b");
  Add(L"a");
  Add(L"c");
  Refresh();
  list->UpdateItemCount();
  list->GetList()->SetCurIndex(1, 0);
  list->OnNotify(&chosen);
  EXPECT_EQ(parent_->values, std::vector<int>{1});
  EXPECT_EQ(parent_->closes, 1);
  EXPECT_NE(ActiveType(), userscreens::kWndWptList);
}

TEST_F(WptListTest, DeleteOneAsksUpdatesBothRoutesAndSelectsTheRowAbove) {
  const int shared = Add(L"b");
  Add(L"a");
  Add(L"c");
  for (const wchar_t* name : {L"R1", L"R2"}) {
    CRoute route;
    route.SetName(name);
    auto* w = new CWayPt();
    CWptMgr::Instance()->GetWptByName(L"b", *w);
    ASSERT_EQ(w->GetId(), shared);
    route.Insert(w, -1);  // the route takes it over
    ASSERT_GE(CRouteMgr::Instance()->AddRoute(route, 0), 0);
  }
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  list->GetList()->SetCurIndex(1, 0);

  std::vector<userscreentest::Box> boxes =
      WithBoxes({MB_BUTTON_CANCEL}, [&] { list->OnMenuCommand(CWptListWnd::kCmdDeleteOne); });
  ASSERT_EQ(boxes.size(), 1u);
  // The question names the waypoint and says a route uses it.
  EXPECT_EQ(boxes[0].text,
            platform::FormatW(userscreens::PackText(2522).c_str(), L"b") + L"\n" + userscreens::PackText(2526));
  EXPECT_EQ(boxes[0].buttons, MB_BUTTON_OK | MB_BUTTON_CANCEL);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"3"}) << "declined: nothing changes";

  boxes = WithBoxes({MB_BUTTON_OK}, [&] { list->OnMenuCommand(CWptListWnd::kCmdDeleteOne); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Sql("SELECT name FROM wpt ORDER BY name"), (std::vector<std::wstring>{L"a", L"c"}));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM routePts"), std::vector<std::wstring>{L"0"})
      << "both routes lost the point";
  for (int i = 0; i < CRouteMgr::Instance()->GetCount(); ++i)
    EXPECT_EQ(CRouteMgr::Instance()->GetRoute(static_cast<unsigned>(i))->GetWptCount(), 0);
  EXPECT_EQ(list->GetList()->GetCurIndex(), 0) << "the row above";

  // The last row: the new last row; without routes the question names it
  // alone.
  list->GetList()->SetCurIndex(1, 0);
  boxes = WithBoxes({MB_BUTTON_OK}, [&] { list->OnMenuCommand(CWptListWnd::kCmdDeleteOne); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(2522).c_str(), L"c"));
  EXPECT_EQ(list->GetList()->GetItemCount(), 1);
  EXPECT_EQ(list->GetList()->GetCurIndex(), 0);
}

// The route manager caches routes without their points after a reload;
// removing a waypoint from such a route keeps the route's other points.
TEST_F(WptListTest, DeleteOneAfterAReloadKeepsTheRoutesOtherPoints) {
  for (const wchar_t* name : {L"a", L"b", L"c"}) Add(name);
  CRoute route;
  route.SetName(L"R");
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    auto* w = new CWayPt();
    CWptMgr::Instance()->GetWptByName(name, *w);
    route.Insert(w, -1);
  }
  ASSERT_GE(CRouteMgr::Instance()->AddRoute(route, 0), 0);
  CRouteMgr::ReleaseInstance();
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  list->GetList()->SetCurIndex(1, 0);  // "b"
  WithBoxes({MB_BUTTON_OK}, [&] { list->OnMenuCommand(CWptListWnd::kCmdDeleteOne); });
  EXPECT_EQ(Sql("SELECT w.name FROM routePts p JOIN wpt w ON w.id = p.wpt_id ORDER BY w.name"),
            (std::vector<std::wstring>{L"a", L"c"}));
}

TEST_F(WptListTest, DeleteAllEmptiesTheStoreWhateverTheSearch) {
  Add(L"a");
  Add(L"b");
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  Search(list, L"a");
  EXPECT_EQ(list->GetList()->GetItemCount(), 1);
  const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { list->OnMenuCommand(CWptListWnd::kCmdDeleteAll); });
  ASSERT_EQ(boxes.size(), 1u);
  // All of them are counted, the ones the search hides too.
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(2523).c_str(), 2));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"0"});
  EXPECT_EQ(list->GetSearch()->GetText(), L"");
  EXPECT_EQ(list->GetList()->GetItemCount(), 0);
}

// A deletion the store refuses, of one or of all, says so after the
// question; the waypoints stay listed and stored.
TEST_F(WptListTest, ARefusedDeletionSaysSoAndKeepsTheWaypoints) {
  Add(L"a");
  Add(L"b");
  SqlExec("CREATE TRIGGER refuse BEFORE DELETE ON wpt BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Reload();
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  for (int command : {CWptListWnd::kCmdDeleteOne, CWptListWnd::kCmdDeleteAll}) {
    SCOPED_TRACE(command);
    const auto boxes = WithBoxes({MB_BUTTON_OK, MB_BUTTON_OK}, [&] { list->OnMenuCommand(command); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, userscreens::PackText(userscreens::kStrSaveFailed));
    EXPECT_EQ(list->GetList()->GetItemCount(), 2);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM wpt"), std::vector<std::wstring>{L"2"});
  }
}

TEST_F(WptListTest, NavigateAndAlarmRadiusUseTheSelectedWaypoint) {
  const int id = Add(L"Hut", 47.2, 9.6);
  CWptListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);

  // A running navigation is asked about first; No keeps it.
  session_.started = true;
  session_.destName = L"Old";
  auto boxes = WithBoxes({MB_BUTTON_NO}, [&] { list->OnMenuCommand(CWptListWnd::kCmdNavigate); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(L"Old"), std::wstring::npos) << platform::WideToUtf8(boxes[0].text);
  EXPECT_EQ(boxes[0].buttons, MB_BUTTON_YES | MB_BUTTON_NO);
  EXPECT_EQ(session_.starts, 0);
  boxes = WithBoxes({MB_BUTTON_YES}, [&] { list->OnMenuCommand(CWptListWnd::kCmdNavigate); });
  EXPECT_EQ(session_.starts, 1);
  EXPECT_EQ(session_.destId, id);
  EXPECT_EQ(session_.destKind, 1);
  EXPECT_EQ(session_.pointName, L"Hut");
  EXPECT_DOUBLE_EQ(session_.latitude, 47.2);
  EXPECT_EQ(ActiveType(), WND_ID_COMPASS);

  list = OpenList();
  ASSERT_NE(list, nullptr);
  list->OnMenuCommand(CWptListWnd::kCmdAlarm);
  auto* alarm = Active<CAlarmAddWnd>();
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->GetMode(), 1);
  EXPECT_EQ(alarm->GetWaypoint().GetId(), id);
}

}  // namespace
