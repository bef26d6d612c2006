/*
 * CRouteEditWnd_test.cpp — the route edit screen over the real managers on
 * a temporary "User.data": a new route stored by its first pick, the
 * 100-point and 60-route limits, the data fields (route distance, leg
 * direction and length, the kinds stored in the settings), the menu while
 * the route is navigated and F1 wrapping to the last point, moves, reverse,
 * deletions and renames as the file holds them, a store that refuses, and
 * a passed route point through the navigation controller.
 */
#include "CRouteEditWnd.h"

#include <gtest/gtest.h>

#include "CDataFieldCtrl.h"
#include "CNameInputBtn.h"
#include "CNaviSession.h"
#include "CRouteListWnd.h"
#include "CUserDataProxy.h"
#include "RouteScreenTest.h"
#include "platform/Format.h"
#include "sde/EngineHeap.h"

namespace {

class RouteEditTest : public routescreentest::RouteScreenTest {
 protected:
  void SetUp() override {
    RouteScreenTest::SetUp();
    // Due east of each other along the 47th parallel, then north.
    Add(L"A", 47.0, 9.00);
    Add(L"B", 47.0, 9.01);
    Add(L"C", 47.01, 9.01);
  }
  // The edit screen opened from the route list, as a new route or for the
  // stored route name.
  CRouteEditWnd* OpenEdit(const wchar_t* name = nullptr) {
    if (!Open<CRouteListWnd>(userscreens::kWndRouteList)) return nullptr;
    auto* list = Show<CRouteListWnd>(userscreens::kWndRouteList);
    if (!name) {
      list->OnMenuCommand(CRouteListWnd::kCmdAdd);
    } else {
      for (int i = 0; i < CRouteMgr::Instance()->GetCount(); ++i)
        if (std::wstring(CRouteMgr::Instance()->GetRoute(static_cast<unsigned>(i))->GetName()) == name)
          list->GetList()->SetCurIndex(i, 0);
      list->SetActiveControl(list->GetList(), 0);
      list->OnMenuCommand(CRouteListWnd::kCmdEdit);
    }
    return Active<CRouteEditWnd>();
  }
  // Picks the waypoint name as the waypoint list in pick mode hands it back.
  std::vector<userscreentest::Box> Pick(CRouteEditWnd* edit, const wchar_t* name, std::vector<int> answers = {}) {
    int index = WptIndex(name);
    return WithBoxes(answers, [&] {
      TNotifyMessage m{NM_VALUE_CHANGED, 0, 0, reinterpret_cast<uintptr_t>(&index)};
      edit->OnNotify(&m);
      edit->OnShow(0);  // as when the waypoint list closes
    });
  }
  std::vector<userscreentest::Box> Command(CRouteEditWnd* edit, int command, std::vector<int> answers = {}) {
    return WithBoxes(answers, [&] { edit->OnMenuCommand(static_cast<unsigned>(command)); });
  }
  static void Select(CRouteEditWnd* edit, int row) {
    edit->GetList()->SetCurIndex(row, 0);
    TNotifyMessage m{NM_ITEM_CHANGED, edit->GetList()->GetWidgetID(), 0, 0};
    edit->OnNotify(&m);
  }
  std::vector<userscreentest::Box> Rename(CRouteEditWnd* edit, const wchar_t* text, std::vector<int> answers = {}) {
    return WithBoxes(answers, [&] {
      edit->GetNameField()->SetText(text);
      TNotifyMessage m{NM_NAME_CHANGED, edit->GetNameField()->GetWidgetID(), 0, 0};
      edit->OnNotify(&m);
    });
  }
};

TEST_F(RouteEditTest, ANewRouteIsStoredByItsFirstPickUnderItsEndPointsNames) {
  CRouteEditWnd* edit = OpenEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetNameField()->GetText(), L"New Route");
  EXPECT_EQ(edit->GetList()->GetItemCount(), 1) << "the next-point row alone";
  EXPECT_TRUE(Pick(edit, L"A").empty());
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"A-A:A"});
  EXPECT_NE(edit->GetRoute().GetId(), -1);
  Select(edit, 1);
  EXPECT_TRUE(Pick(edit, L"B").empty());
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"A-B:A,B"}) << "updated, not added again";
}

// A stored point whose waypoint was lost with a damaged file has no place
// to show: it is not among the points, a row above the next-point row
// counts it, an edit keeps it stored and emptying the route drops it.
TEST_F(RouteEditTest, LostPointsAreShownAsLostAndKeptByEdits) {
  StoreRoute(L"Trip", {L"A", L"B", L"C"});
  SqlExec("INSERT INTO routePts(route_id, wpt_id, ord) SELECT id, 500, 1 FROM route WHERE name = 'Trip'");
  CRouteMgr::Instance()->Update();
  CRouteEditWnd* edit = OpenEdit(L"Trip");
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->GetRoute().GetWptCount(), 3);
  ASSERT_EQ(edit->GetList()->GetItemCount(), 5);
  const auto row = [edit](int i) {
    return std::wstring(static_cast<const wchar_t*>(edit->GetList()->GetItemText(i, 1)));
  };
  EXPECT_EQ(row(2), L"C");
  EXPECT_EQ(row(3), platform::FormatW(userscreens::PackText(2549).c_str(), 1));
  EXPECT_EQ(row(4), userscreens::PackText(187));
  EXPECT_EQ(edit->GetList()->GetCurIndex(), 4) << "on the next-point row";
  // Choosing the lost row opens no picker.
  edit->GetList()->SetCurIndex(3, 0);
  TNotifyMessage chosen{NM_ITEM_CHOSEN, edit->GetList()->GetWidgetID(), 0, 0};
  edit->OnNotify(&chosen);
  EXPECT_EQ(Active<CRouteEditWnd>(), edit);
  EXPECT_TRUE(Command(edit, CRouteEditWnd::kCmdReverse).empty());
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"Trip:C,B,A"});
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM routePts WHERE wpt_id = 500"), std::vector<std::wstring>{L"1"});
  EXPECT_EQ(edit->GetList()->GetItemCount(), 5);
  Command(edit, CRouteEditWnd::kCmdDeleteAll, {MB_BUTTON_OK});
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM routePts"), std::vector<std::wstring>{L"0"});
  EXPECT_EQ(edit->GetList()->GetItemCount(), 1) << "the next-point row alone";
}

TEST_F(RouteEditTest, HundredPointsRefuseAnInsertButNotAReplace) {
  std::vector<std::wstring> points(100, L"A");
  ASSERT_GE(StoreRoute(L"Long", points), 0);
  CRouteEditWnd* edit = OpenEdit(L"Long");
  ASSERT_NE(edit, nullptr);
  auto boxes = Pick(edit, L"B", {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(255));
  EXPECT_EQ(edit->GetRoute().GetWptCount(), 100);
  Select(edit, 4);
  edit->SetActiveControl(edit->GetList(), 0);
  edit->OnMenuCommand(CRouteEditWnd::kCmdReplace);
  EXPECT_EQ(ActiveType(), userscreens::kWndWptList);
  mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  edit->GetList()->SetCurIndex(4, 0);
  EXPECT_TRUE(Pick(edit, L"B").empty());
  EXPECT_EQ(Sql("SELECT w.name FROM routePts p JOIN wpt w ON w.id = p.wpt_id WHERE p.ord = 4"),
            std::vector<std::wstring>{L"B"});
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM routePts"), std::vector<std::wstring>{L"100"});
}

TEST_F(RouteEditTest, SixtyRoutesKeepThePickInTheScreenOnly) {
  for (int i = 0; i < 60; ++i) ASSERT_GE(StoreRoute((L"R" + std::to_wstring(i)).c_str(), {L"C"}), 0);
  CRouteMgr::ReleaseInstance();
  CRouteMgr::Instance()->GetCount();
  // Opened directly: the list refuses a new route at 60.
  CRouteEditWnd* edit = Open<CRouteEditWnd>(userscreens::kWndRouteEdit);
  ASSERT_NE(edit, nullptr);
  edit->SetOpenMode(CRouteEditWnd::kNew);
  edit = Show<CRouteEditWnd>(userscreens::kWndRouteEdit);
  const std::string before = FileBytes();
  auto boxes = Pick(edit, L"A", {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(253));
  EXPECT_EQ(edit->GetRoute().GetWptCount(), 1);
  EXPECT_EQ(edit->GetRoute().GetId(), -1);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(RouteEditTest, DataFieldsDescribeTheSelectedPoint) {
  ASSERT_GE(StoreRoute(L"East", {L"A", L"B", L"C"}), 0);
  ASSERT_TRUE(Settings().SetRouteInfoDataType(0));
  CRouteEditWnd* edit = OpenEdit(L"East");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetLeftField()->GetKind(), 20);
  EXPECT_EQ(edit->GetRightField()->GetKind(), 21);
  using K = CRouteEditWnd;
  Select(edit, 0);
  EXPECT_EQ(K::FieldText(K::kKindLegDirection), L"0°");
  EXPECT_EQ(K::FieldText(K::kKindLegDistance).find(L"0"), 0u);
  EXPECT_EQ(K::FieldText(K::kKindRouteDistance).find(L"0"), 0u);
  Select(edit, 1);
  EXPECT_EQ(K::FieldText(K::kKindLegDirection), L"89°") << "due east, truncated: the initial bearing is under 90°";
  const std::wstring leg = K::FieldText(K::kKindLegDistance);
  EXPECT_EQ(leg, L"757.8 m");  // 0.01° of longitude at 47° N on the 1852 m sphere
  Select(edit, 2);
  EXPECT_EQ(K::FieldText(K::kKindLegDirection), L"0°") << "due north";
  const std::wstring along = K::FieldText(K::kKindRouteDistance);
  EXPECT_EQ(along, L"1.869 km");  // 757.8 m + 1111.2 m
  Select(edit, 3);
  for (int kind : {20, 21, 22}) EXPECT_EQ(K::FieldText(kind), L"N/A") << "next-point row, kind " << kind;
  EXPECT_EQ(K::FieldText(11), CDataFieldCtrl::KindValue(11)) << "other kinds are the field's own";

  // Along the equator the great circle runs due east: 90°.
  Add(L"Q0", 0, 9.0);
  Add(L"Q1", 0, 9.01);
  Refresh();
  ASSERT_GE(StoreRoute(L"Equator", {L"Q0", L"Q1"}), 0);
  mng_->CloseWnd(parent_->GetWidgetID());
  edit = OpenEdit(L"Equator");
  ASSERT_NE(edit, nullptr);
  Select(edit, 1);
  EXPECT_EQ(K::FieldText(K::kKindLegDirection), L"90°");
}

TEST_F(RouteEditTest, StoredKindsDecodeWithDefaultsForZeroAndUnknownBytes) {
  struct {
    int stored, left, right;
  } cases[] = {{0, 20, 21}, {22 + 15 * 256, 22, 15}, {24 + 20 * 256, 20, 21}, {11 + 30 * 256, 20, 21}};
  for (const auto& c : cases) {
    int left = -1, right = -1;
    CRouteEditWnd::DecodeKinds(c.stored, left, right);
    EXPECT_EQ(left, c.left) << c.stored;
    EXPECT_EQ(right, c.right) << c.stored;
  }
  ASSERT_GE(StoreRoute(L"R", {L"A"}), 0);
  CRouteEditWnd* edit = OpenEdit(L"R");
  edit->OnMenuCommand(CRouteEditWnd::kCmdEditFields);
  EXPECT_TRUE(edit->IsEditingFields());
  edit->GetRightField()->SetKind(16, false);
  edit->MessageProc(WM_KEYUP, VK_F3, 0);
  EXPECT_FALSE(edit->IsEditingFields());
  EXPECT_EQ(ActiveType(), userscreens::kWndRouteEdit) << "F3 leaves the field edit, not the screen";
  int stored = 0;
  ASSERT_TRUE(Settings().GetRouteInfoDataType(stored));
  EXPECT_EQ(stored, 20 + 16 * 256);
}

TEST_F(RouteEditTest, WhileNavigatedOnlyTheFieldEntryIsOfferedAndF1WrapsToTheLastPoint) {
  ASSERT_GE(StoreRoute(L"Nav", {L"A", L"B", L"C"}), 0);
  CRouteEditWnd* edit = OpenEdit(L"Nav");
  ASSERT_NE(edit, nullptr);
  edit->SetActiveControl(edit->GetList(), 0);
  Select(edit, 0);
  EXPECT_EQ(Disabled(edit), "00001000") << "first point: no move up";
  Select(edit, 2);
  EXPECT_EQ(Disabled(edit), "00000100") << "last point: no move down";
  Select(edit, 3);
  EXPECT_EQ(Disabled(edit), "01011100") << "next-point row";

  routes_.naviType = 2;
  Pressed(edit, edit->GetNavigateButton());
  ASSERT_NE(routes_.route, nullptr);
  EXPECT_EQ(routes_.destKind, 2);
  routes_.started = true;
  routes_.naviTo = 0;
  mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  ASSERT_EQ(ActiveType(), userscreens::kWndRouteEdit);
  EXPECT_EQ(Disabled(edit), "11111110");
  EXPECT_EQ(edit->GetList()->GetItemCount(), 3) << "no next-point row while navigated";
  edit->MessageProc(WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(routes_.skips, std::vector<int>{-1});
  EXPECT_EQ(edit->GetList()->GetCurIndex(), 2) << "the last point is the target";
}

TEST_F(RouteEditTest, MovesReverseDeletionsAndRenamesAreStored) {
  ASSERT_GE(StoreRoute(L"Walk", {L"A", L"B", L"C"}), 0);
  CRouteEditWnd* edit = OpenEdit(L"Walk");
  ASSERT_NE(edit, nullptr);
  edit->SetActiveControl(edit->GetList(), 0);
  Select(edit, 0);
  Command(edit, CRouteEditWnd::kCmdDown);
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"Walk:B,A,C"});
  EXPECT_EQ(edit->GetList()->GetCurIndex(), 1);
  Command(edit, CRouteEditWnd::kCmdUp);
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"Walk:A,B,C"});
  Command(edit, CRouteEditWnd::kCmdReverse);
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"Walk:C,B,A"});
  Select(edit, 1);
  auto boxes = Command(edit, CRouteEditWnd::kCmdDeleteOne, {MB_BUTTON_CANCEL});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(2530).c_str(), L"B")) << "names the point";
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"Walk:C,B,A"}) << "Cancel keeps";
  Command(edit, CRouteEditWnd::kCmdDeleteOne, {MB_BUTTON_OK});
  EXPECT_EQ(RoutesInFile(), std::vector<std::wstring>{L"Walk:C,A"});

  ASSERT_GE(StoreRoute(L"Other", {L"A"}), 0);
  struct {
    const wchar_t* typed;
    int box;
    const wchar_t* stored;
  } names[] = {{L"  ", 184, L"Walk"}, {L"x|y", 185, L"Walk"}, {L"Other ", 186, L"Walk"}, {L"Loop ", 0, L"Loop"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.typed);
    boxes = Rename(edit, n.typed, n.box ? std::vector<int>{MB_BUTTON_OK} : std::vector<int>{});
    ASSERT_EQ(boxes.size(), n.box ? 1u : 0u);
    if (n.box) {
      EXPECT_EQ(boxes[0].text, userscreens::PackText(n.box));
    }
    EXPECT_EQ(edit->GetNameField()->GetText(), n.stored);
    EXPECT_EQ(Sql("SELECT name FROM route ORDER BY id LIMIT 1"), std::vector<std::wstring>{n.stored});
  }
  boxes = Command(edit, CRouteEditWnd::kCmdDeleteAll, {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(2531).c_str(), 2)) << "counts them";
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM routePts p JOIN route r ON r.id = p.route_id WHERE r.name = 'Loop'"),
            std::vector<std::wstring>{L"0"});
  EXPECT_EQ(edit->GetList()->GetItemCount(), 1);
}

TEST_F(RouteEditTest, ARefusedStoreSaysSoAndTheScreenKeepsTheStoredRoute) {
  ASSERT_GE(StoreRoute(L"Walk", {L"A", L"B"}), 0);
  RefuseChanges();
  CRouteMgr::ReleaseInstance();
  const std::string before = FileBytes();
  CRouteEditWnd* edit = OpenEdit(L"Walk");
  ASSERT_NE(edit, nullptr);
  edit->SetActiveControl(edit->GetList(), 0);
  Select(edit, 0);
  auto boxes = Command(edit, CRouteEditWnd::kCmdDown, {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(9001));
  EXPECT_EQ(std::wstring(edit->GetRoute().GetWpt(0)->GetName()), L"A");
  Select(edit, 2);
  boxes = Pick(edit, L"C", {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(edit->GetRoute().GetWptCount(), 2);
  boxes = Rename(edit, L"Loop", {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::wstring(edit->GetRoute().GetName()), L"Walk");
  // Another pick after the refused rename updates; it never adds the route again.
  boxes = Pick(edit, L"C", {MB_BUTTON_OK});
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(CRouteMgr::Instance()->GetCount(), 1);
}

// The engine heap refusing any one allocation of a pick that replaces a
// point: the file holds the route before or after, never less; the screen
// holds what the file holds (and a store refused next takes it back to
// that, whole), or it has left with a box naming the route.
TEST_F(RouteEditTest, APickTheHeapCannotHoldKeepsTheRouteWholeOrLeaves) {
  const std::wstring tooLarge =
      platform::FormatW(userscreens::PackText(userscreens::kStrRouteTooLarge).c_str(), L"Walk");
  const auto held = [](const CRoute& route) {
    std::wstring text = L"Walk:";
    for (unsigned i = 0; i < static_cast<unsigned>(route.GetWptCount()); ++i) {
      const wchar_t* name = route.GetWpt(i)->GetName();
      text += (i ? L"," : L"") + std::wstring(name ? name : L"");
    }
    return text;
  };
  std::string allowChanges;
  for (const char* table : {"wpt", "route", "routePts"})
    for (const char* what : {"INSERT", "UPDATE", "DELETE"})
      allowChanges += std::string("DROP TRIGGER refuse_") + what + "_" + table + "; ";
  bool reachedTheEnd = false;
  for (unsigned n = 1; !reachedTheEnd && n < 1000; ++n) {
    SCOPED_TRACE(n);
    SqlExec("DELETE FROM route; DELETE FROM routePts;");
    CRouteMgr::ReleaseInstance();
    ASSERT_GE(StoreRoute(L"Walk", {L"A", L"B"}), 0);
    CRouteEditWnd* edit = OpenEdit(L"Walk");
    ASSERT_NE(edit, nullptr);
    edit->SetActiveControl(edit->GetList(), 0);
    Select(edit, 0);
    edit->OnMenuCommand(CRouteEditWnd::kCmdReplace);
    mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
    edit->GetList()->SetCurIndex(0, 0);
    std::vector<userscreentest::Box> boxes;
    {
      // A screen that leaves is deleted when the dispatch ends.
      CWndMng::DispatchScope dispatch(*mng_);
      EngineHeapFailAllocation(n);
      boxes = Pick(edit, L"C");
      reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    }
    const std::vector<std::wstring> file = RoutesInFile();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_TRUE(file[0] == L"Walk:C,B" || file[0] == L"Walk:A,B") << file[0];
    if (ActiveType() == userscreens::kWndRouteEdit) {
      EXPECT_TRUE(boxes.empty() || (boxes.size() == 1 && boxes[0].text == tooLarge));
      EXPECT_EQ(held(edit->GetRoute()), file[0]);
      if (reachedTheEnd) EXPECT_EQ(file[0], L"Walk:C,B");
      RefuseChanges();
      Command(edit, CRouteEditWnd::kCmdReverse, {MB_BUTTON_OK});
      EXPECT_EQ(held(edit->GetRoute()), file[0]) << "back to the stored route";
      SqlExec(allowChanges);
    } else {
      EXPECT_FALSE(reachedTheEnd);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, tooLarge);
    }
    mng_->CloseWnd(parent_->GetWidgetID());
    if (HasFailure()) return;
  }
  EXPECT_TRUE(reachedTheEnd);
}

// A navigator whose events the test raises.
struct Navigator : INavigation {
  Navigator() : INavigation(NAVI_TYPE_LINE) {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, CGeoLine*, int) override {}
  void SetNaviDest(const sde::ST_GEO_PTXY&, const sde::ST_GEO_PTXY&, const wchar_t*) override {}
  void HandleData(const GPSInfo&) override {}
  void Pause() override {}
  void Stop() override {}
  void Start() override {}
  int isStart() override { return 1; }
  int GetNaviTo() override { return 0; }
  const wchar_t* GetCurDesName() override { return nullptr; }
};
Navigator* g_navigator = nullptr;
INavigation* MakeNavigator(EnNaviType) { return g_navigator = new Navigator(); }

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

// The rows that carry the navigation mark.
std::vector<int> MarkedRows(CRouteEditWnd* edit) {
  std::vector<int> rows;
  for (int i = 0; i < edit->GetList()->GetItemCount(); ++i)
    if (edit->GetList()->GetItemText(i, 0)) rows.push_back(i);
  return rows;
}

// The navigation controller with the hook the program installs: a passed
// route point, raised on the GUI thread after the navigator's event, moves
// the mark of the live screen; one raised while the screen is closing finds
// it off the stack and touches nothing, and once it is gone the fields'
// callback reads "N/A".
TEST_F(RouteEditTest, APassedRoutePointReachesTheLiveScreenThroughTheNavigationController) {
  struct Session {
    Session() {
      CNaviSession::SetNavigatorMaker(&MakeNavigator);
      CNaviSession::SetRouteEditRefresh(&RoutePointPassed);
      CNaviSession::Instance()->NaviToPoint(sde::ST_GEO_PTXY{901000, 4700000}, L"B");
    }
    ~Session() {
      CNaviSession::SetRouteEditRefresh(nullptr);
      CNaviSession::ReleaseInstance();
      CNaviSession::SetNavigatorMaker(nullptr);
    }
  } controller;
  CNaviSession* session = CNaviSession::Instance();
  ASSERT_NE(g_navigator, nullptr);
  EXPECT_EQ(CRouteEditWnd::Live(), nullptr);
  ASSERT_GE(StoreRoute(L"Nav", {L"A", L"B", L"C"}), 0);
  CRouteEditWnd* edit = OpenEdit(L"Nav");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(CRouteEditWnd::Live(), edit);
  routes_.naviType = 2;
  Pressed(edit, edit->GetNavigateButton());
  routes_.started = true;
  routes_.naviTo = 0;
  mng_->CloseWnd(mng_->GetStack().back().wnd->GetWidgetID());
  ASSERT_EQ(ActiveType(), userscreens::kWndRouteEdit);
  EXPECT_EQ(MarkedRows(edit), std::vector<int>{0});

  routes_.naviTo = 1;
  session->OnSubNotify(g_navigator, 2, nullptr);
  EXPECT_EQ(MarkedRows(edit), std::vector<int>{0}) << "raised after the navigator's event";
  Pump();
  EXPECT_EQ(MarkedRows(edit), std::vector<int>{1});
  // Other windows are not refreshed.
  RoutePointPassed(parent_);
  RoutePointPassed(nullptr);

  // Closed by F3 inside the message loop: the screen leaves the stack at
  // once and is deleted when the dispatch ends.
  routes_.naviTo = 2;
  session->OnSubNotify(g_navigator, 2, nullptr);
  {
    CWndMng::DispatchScope dispatch(*mng_);
    edit->MessageProc(WM_KEYUP, VK_F3, 0);
    ASSERT_NE(ActiveType(), userscreens::kWndRouteEdit);
    Pump();
    EXPECT_EQ(CRouteEditWnd::Live(), edit) << "not deleted yet";
    EXPECT_EQ(MarkedRows(edit), std::vector<int>{1}) << "a screen off the stack is not refreshed";
  }
  EXPECT_EQ(CRouteEditWnd::Live(), nullptr);
  session->OnSubNotify(g_navigator, 2, nullptr);
  Pump();
  for (int kind : {20, 21, 22}) EXPECT_EQ(CRouteEditWnd::FieldText(kind), L"N/A") << kind;
}

}  // namespace
