/*
 * CRouteListWnd_test.cpp — the saved-route list over the real managers on
 * a temporary "User.data": the menu's enabling rules as one table, copy
 * naming, navigation forwards and in reverse through a recording session,
 * length and area beside GeographicLib, deletions with their question, and
 * copy or delete refused by the store.
 */
#include "CRouteListWnd.h"

#include <gtest/gtest.h>

#include "platform/Format.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "CRouteEditWnd.h"
#include "CUserDataProxy.h"
#include "RouteScreenTest.h"
#include "platform/testing/ProgramRun.h"
#include "sde/EngineHeap.h"

namespace {

// Fixture for the route list. Three waypoints are in the store before a test begins, and a test
// adds the routes it needs before it opens the list. A test that needs a fresh list closes parent_
// and calls OpenList again.
class RouteListTest : public routescreentest::RouteScreenTest {
 protected:
  // A and C share a longitude and lie 0.02° apart, with B east of them at the latitude halfway
  // between, so A, B, C form a real triangle. The length and area test repeats these coordinates
  // as literals, so change both together.
  void SetUp() override {
    RouteScreenTest::SetUp();
    Add(L"A", 47.10, 9.50);
    Add(L"B", 47.11, 9.52);
    Add(L"C", 47.12, 9.50);
  }
  // Returns null when the window cannot be opened. Otherwise the list is shown as well, and menu
  // commands and focus changes can follow.
  CRouteListWnd* OpenList() {
    if (!Open<CRouteListWnd>(userscreens::kWndRouteList)) return nullptr;
    return Show<CRouteListWnd>(userscreens::kWndRouteList);
  }
  // Returns the message boxes the command raised, in order. A box is recorded even when no answer
  // was supplied for it, which the heap test relies on.
  std::vector<userscreentest::Box> Command(CRouteListWnd* list, int command, std::vector<int> answers = {}) {
    return WithBoxes(answers, [&] { list->OnMenuCommand(static_cast<unsigned>(command)); });
  }
  // Stops at the first token that is not a number, so output from a tool that failed gives a short
  // or empty vector. Callers check the size before they index it.
  static std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
};

TEST_F(RouteListTest, MenuEnablingFollowsRoutesFocusAndNavigation) {
  struct {
    bool routes, onList, navigating, selectedNavigated;
    // Character i stands for entry i, and 1 means disabled. In "0100000110" entries 1, 7 and 8 are
    // disabled. Entries 0 and 9 stay enabled in all the cases.
    const char* disabled;  // entries 0-9
  } cases[] = {
      {false, true, false, false, "0111111110"}, {false, false, false, false, "0111111110"},
      {true, false, false, false, "0111111100"}, {true, true, false, false, "0000000000"},
      {true, true, true, false, "0000000010"},   {true, true, true, true, "0100000110"},
      {true, false, true, true, "0111111110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disabled);
    // The rows are deleted behind the manager's back, so the manager is released too. Otherwise it
    // could go on serving the previous case's route.
    SqlExec("DELETE FROM route; DELETE FROM routePts;");
    CRouteMgr::ReleaseInstance();
    if (c.routes) {
      ASSERT_GE(StoreRoute(L"R", {L"A", L"B"}), 0);
    }
    // The mark is set on the route object the manager holds, so it has to come after the release
    // above and before the list opens.
    if (c.selectedNavigated) CRouteMgr::Instance()->GetRoute(0)->SetNaviOn(1);
    routes_.started = c.navigating;
    // 2 is the kind the session records when the list starts a route, as the navigation test below
    // expects.
    routes_.destKind = c.navigating ? 2 : 0;
    CRouteListWnd* list = OpenList();
    ASSERT_NE(list, nullptr);
    // The cast gives both branches of the conditional one pointer type.
    list->SetActiveControl(c.onList ? static_cast<CControl*>(list->GetList()) : list->GetNewButton(), 0);
    EXPECT_EQ(Disabled(list), c.disabled);
    mng_->CloseWnd(parent_->GetWidgetID());
  }
}

// The points are stored as A, C, B, which is neither sorted nor the same when reversed, so a copy
// that changed their order would fail. The plain name is taken, so the first free one is "A-B
// (2)".
TEST_F(RouteListTest, CopyIsStoredUnderTheNextFreeNameAndOpensForEditing) {
  ASSERT_GE(StoreRoute(L"A-B", {L"A", L"C", L"B"}), 0);
  CRouteListWnd* list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  EXPECT_TRUE(Command(list, CRouteListWnd::kCmdCopy).empty());
  auto* edit = Active<CRouteEditWnd>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(std::wstring(edit->GetRoute().GetName()), L"A-B (2)");
  // An id other than -1 shows that the copy was stored before the editor opened on it.
  EXPECT_NE(edit->GetRoute().GetId(), -1);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(RoutesInFile(), (std::vector<std::wstring>{L"A-B:A,C,B", L"A-B (2):A,C,B"}));
}

// The engine heap refusing any one allocation of an edit, a copy or a
// navigation: the edit screen opens on the whole route (the navigation
// follows it whole), or a box names the route and the list stays; the
// file keeps the route, and a copy is stored whole or not.
TEST_F(RouteListTest, EditCopyOrNavigationTheHeapCannotHoldIsWholeOrRefused) {
  ASSERT_GE(StoreRoute(L"A-B", {L"A", L"C", L"B"}), 0);
  for (int command : {CRouteListWnd::kCmdEdit, CRouteListWnd::kCmdCopy, CRouteListWnd::kCmdNavigate}) {
    bool reachedTheEnd = false;
    // Pass n refuses the n-th allocation. If a command makes five, passes 1 to 5 each lose one,
    // and pass 6 runs undisturbed and ends the loop. The bound of 1000 stops a command that never
    // gets that far.
    for (unsigned n = 1; !reachedTheEnd && n < 1000; ++n) {
      SCOPED_TRACE(platform::FormatW(L"command %d, allocation %u", command, n));
      CRouteListWnd* list = OpenList();
      ASSERT_NE(list, nullptr);
      list->SetActiveControl(list->GetList(), 0);
      // Armed after the list is open, so that the count covers the command's own allocations and
      // not those of opening the screen.
      EngineHeapFailAllocation(n);
      const auto boxes = Command(list, command);
      // Zero disarms the failure. A nonzero result means it was still pending, so the command
      // finished with fewer than n allocations.
      reachedTheEnd = EngineHeapFailAllocation(0) != 0;
      const auto file = RoutesInFile();
      const bool copied = file.size() == 2;
      EXPECT_EQ(file.front(), L"A-B:A,C,B");
      if (copied) EXPECT_EQ(file.back(), L"A-B (2):A,C,B");
      // A second route in the file is acceptable after a copy, never after an edit or a
      // navigation.
      EXPECT_TRUE(command == CRouteListWnd::kCmdCopy || !copied);
      if (command == CRouteListWnd::kCmdNavigate && boxes.empty()) {
        EXPECT_EQ(routes_.starts, 1);
        ASSERT_NE(routes_.route, nullptr);
        EXPECT_EQ(routes_.route->GetWptCount(), 3);
      } else if (auto* edit = Active<CRouteEditWnd>()) {
        EXPECT_TRUE(boxes.empty());
        const CRoute& held = edit->GetRoute();
        // Built in the form RoutesInFile uses, name, colon, points. A null name becomes empty
        // text, so a name lost to the refused allocation shows as a mismatch instead of a crash.
        std::wstring text = held.GetName() ? held.GetName() : L"";
        for (int i = 0; i < held.GetWptCount(); ++i) {
          const wchar_t* point = held.GetWpt(static_cast<unsigned>(i))->GetName();
          text += (i ? L"," : L":") + std::wstring(point ? point : L"");
        }
        // The last route in the file is the copy after a copy, and the original after an edit.
        EXPECT_EQ(text, file.back()) << "the screen holds the route as stored";
      } else {
        // With no allocation refused the command has to succeed, so this branch is an error on the
        // final pass.
        EXPECT_FALSE(reachedTheEnd);
        ASSERT_EQ(boxes.size(), 1u);
        const std::wstring tooLarge = userscreens::PackText(userscreens::kStrRouteTooLarge);
        // A copy can be stored and the editor still fail to hold it. The box then names "A-B (2)",
        // the route that could not be opened.
        EXPECT_EQ(boxes[0].text, platform::FormatW(tooLarge.c_str(), copied ? L"A-B (2)" : L"A-B"));
        EXPECT_EQ(ActiveType(), userscreens::kWndRouteList);
        EXPECT_EQ(routes_.starts, 0);
      }
      // The recorder and the store go back to their starting state. A copy left behind would make
      // the next one "A-B (3)" and break the test for two routes.
      routes_.route.reset();
      routes_.starts = 0;
      routes_.started = false;
      mng_->CloseWnd(parent_->GetWidgetID());
      // Points go first, because their routes are found by name in the route table. With those
      // rows gone the subquery would match nothing.
      SqlExec("DELETE FROM routePts WHERE route_id IN (SELECT id FROM route WHERE name <> 'A-B');"
              "DELETE FROM route WHERE name <> 'A-B';");
      CRouteMgr::ReleaseInstance();
      // Stops at the first failing pass, so that one fault is not reported again for the remaining
      // values of n.
      if (HasFailure()) return;
    }
    EXPECT_TRUE(reachedTheEnd);
  }
}

TEST_F(RouteListTest, NavigatesForwardsAndInReverseWithoutMarkingAStoredRoute) {
  const int id = StoreRoute(L"A-B", {L"A", L"B"});
  ASSERT_GE(StoreRoute(L"Solo", {L"C"}), 0);
  CRouteListWnd* list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  Command(list, CRouteListWnd::kCmdNavigate);
  ASSERT_NE(routes_.route, nullptr);
  EXPECT_EQ(routes_.destId, id);
  EXPECT_EQ(routes_.destKind, 2);
  EXPECT_EQ(routes_.startIndex, -1);
  EXPECT_EQ(std::wstring(routes_.route->GetWpt(0)->GetName()), L"A");

  mng_->CloseWnd(parent_->GetWidgetID());
  list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  Command(list, CRouteListWnd::kCmdReverse);
  ASSERT_NE(routes_.route, nullptr);
  // Reverse navigation runs on a separate route with id -1, so the session is not tied to the
  // stored one, which keeps its order.
  EXPECT_EQ(routes_.destId, -1);
  EXPECT_EQ(routes_.route->GetId(), -1);
  EXPECT_EQ(std::wstring(routes_.route->GetWpt(0)->GetName()), L"B");
  EXPECT_EQ(std::wstring(routes_.route->GetWpt(1)->GetName()), L"A");
  for (int i = 0; i < CRouteMgr::Instance()->GetCount(); ++i)
    EXPECT_FALSE(CRouteMgr::Instance()->GetRoute(static_cast<unsigned>(i))->IsNaviOn());

  // A one-point route is navigated to as a point.
  mng_->CloseWnd(parent_->GetWidgetID());
  list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  list->GetList()->SetCurIndex(1, 0);
  Command(list, CRouteListWnd::kCmdNavigate);
  // The session gets the waypoint's name, not the route's name "Solo".
  EXPECT_EQ(routes_.pointName, L"C");
  // The recorder was not reset in between: one start forwards, one in reverse, one to the point.
  EXPECT_EQ(routes_.starts, 3);
}

TEST_F(RouteListTest, LengthAndAreaAgreeWithGeographicLib) {
  ASSERT_GE(StoreRoute(L"Tri", {L"A", L"B", L"C"}), 0);
  ASSERT_GE(StoreRoute(L"Two", {L"A", L"B"}), 0);
  CRouteListWnd* list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  CRoute* tri = CRouteMgr::Instance()->GetMemoryRouteByName(L"Tri");
  ASSERT_NE(tri, nullptr);
  CRouteMgr::Instance()->GetRoutePts(tri);
  // The sphere on which an arc-minute is 1852 m.
  const double radius = 1852.0 * 60 * 180 / M_PI;
  char cmd[400];
  double sum = 0;
  const double pts[4][2] = {{47.10, 9.50}, {47.11, 9.52}, {47.12, 9.50}};
  // Two legs, A to B and B to C. The length is that of the open path, without the way back to A.
  for (int i = 0; i < 2; ++i) {
    // The inverse problem prints two azimuths and then the distance, hence index 2. A flattening
    // of 0 makes the ellipsoid a sphere, which allows the tight tolerance below.
    std::snprintf(cmd, sizeof cmd, "echo '%.6f %.6f %.6f %.6f' | GeodSolve -i -p 9 -e %.6f 0", pts[i][0], pts[i][1],
                  pts[i + 1][0], pts[i + 1][1], radius);
    const auto geod = Numbers(platform::testing::Capture(cmd));
    ASSERT_GE(geod.size(), 3u);
    sum += geod[2];
  }
  EXPECT_NEAR(tri->CalRouteLength(), sum, sum * 1e-9);
  std::snprintf(cmd, sizeof cmd, "printf '47.10 9.50\\n47.11 9.52\\n47.12 9.50\\n' | Planimeter");
  const auto area = Numbers(platform::testing::Capture(cmd));
  ASSERT_GE(area.size(), 3u);
  // Planimeter prints the point count, the perimeter and the area, whose sign depends on the
  // direction of travel. It works on its default ellipsoid and not on the sphere, so half a
  // percent is allowed, roughly 8,000 m² on about 1.7 km².
  EXPECT_NEAR(tri->CalRouteArea(), std::fabs(area[2]), std::fabs(area[2]) * 0.005);

  const std::wstring text = list->MeasureText();
  EXPECT_NE(text.find(userscreens::PackText(783)), std::wstring::npos) << text;
  EXPECT_NE(text.find(L'\n'), std::wstring::npos);
  list->GetList()->SetCurIndex(1, 0);
  const std::wstring two = list->MeasureText();
  // The area is on the second line. Two points enclose nothing, so its label is followed by 0.
  const std::wstring areaPart = two.substr(two.find(L'\n') + 1);
  EXPECT_EQ(areaPart.find(userscreens::PackText(784) + L"0"), 0u) << two;
}

// Points whose waypoint was lost with a damaged file are counted beside
// the route's others, as the route editor tells them: a route whose points
// were all lost never reads as an empty one.
TEST_F(RouteListTest, PointsLostWithADamagedFileAreCounted) {
  ASSERT_GE(StoreRoute(L"Trip", {L"A", L"B"}), 0);
  ASSERT_GE(StoreRoute(L"Gone", {L"C"}), 0);
  ASSERT_GE(StoreRoute(L"Whole", {L"A", L"C"}), 0);
  // No waypoint has the id 500 or 501. Trip keeps its two points and gains a lost one, while Gone
  // has its single point redirected and is left with none.
  SqlExec("INSERT INTO routePts(route_id, wpt_id, ord) SELECT id, 500, 2 FROM route WHERE name = 'Trip';"
          "UPDATE routePts SET wpt_id = 501 WHERE route_id = (SELECT id FROM route WHERE name = 'Gone')");
  // The rows were changed by plain SQL, so the manager has to read them again.
  CRouteMgr::Instance()->Update();
  CRouteListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  std::map<std::wstring, std::wstring> counts;
  for (int row = 0; row < list->GetList()->GetItemCount(); ++row) {
    const std::wstring name = static_cast<const wchar_t*>(list->Invoke(row, 1));
    // Keyed by name, so the comparison does not depend on the order of the rows.
    counts[name] = static_cast<const wchar_t*>(list->Invoke(row, 2));
  }
  const std::wstring withLost = userscreens::PackText(2559);
  // Without placeholders both sides of the comparison below would be the same fixed text, and
  // wrong counts would go unnoticed.
  ASSERT_NE(withLost.find(L"%d"), std::wstring::npos) << "the text of a count with points lost";
  EXPECT_EQ(counts, (std::map<std::wstring, std::wstring>{{L"Trip", platform::FormatW(withLost.c_str(), 2, 1)},
                                                          {L"Gone", platform::FormatW(withLost.c_str(), 0, 1)},
                                                          {L"Whole", L"2"}}));
}

TEST_F(RouteListTest, DeletionsAskAndKeepTheSelectionInside) {
  for (const wchar_t* name : {L"R1", L"R2", L"R3"}) ASSERT_GE(StoreRoute(name, {L"A"}), 0);
  CRouteListWnd* list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  auto boxes = Command(list, CRouteListWnd::kCmdDeleteOne, {MB_BUTTON_CANCEL});
  ASSERT_EQ(boxes.size(), 1u);
  // The question names the selected route.
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(2524).c_str(), L"R1"));
  EXPECT_EQ(RoutesInFile().size(), 3u) << "Cancel keeps";
  Command(list, CRouteListWnd::kCmdDeleteOne, {MB_BUTTON_OK});
  // The row after the deleted one moves up, so index 0 is now R2.
  EXPECT_EQ(list->GetList()->GetCurIndex(), 0);
  EXPECT_EQ(RoutesInFile(), (std::vector<std::wstring>{L"R2:A", L"R3:A"}));
  boxes = Command(list, CRouteListWnd::kCmdDeleteAll, {MB_BUTTON_OK});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::FormatW(userscreens::PackText(2525).c_str(), 2)) << "all, counted";
  EXPECT_EQ(list->GetList()->GetItemCount(), 0);
  EXPECT_TRUE(RoutesInFile().empty());
}

TEST_F(RouteListTest, ARefusedCopyOrDeleteTouchesNeitherEditScreenNorMap) {
  ASSERT_GE(StoreRoute(L"A-B", {L"A", L"B"}), 0);
  RefuseChanges();
  CRouteMgr::ReleaseInstance();
  CUserDataProxy::Instance()->LoadWptRoute();
  const int mapRoutes = CUserDataProxy::Instance()->GetRouteCount();
  // Taken after RefuseChanges, which itself alters the file.
  const std::string before = FileBytes();
  CRouteListWnd* list = OpenList();
  list->SetActiveControl(list->GetList(), 0);
  // A copy raises just the failure notice. The deletions ask their question first, so they need
  // two answers, and the notice is the last box.
  struct {
    int command;
    std::vector<int> answers;
  } cases[] = {{CRouteListWnd::kCmdCopy, {MB_BUTTON_OK}},
               {CRouteListWnd::kCmdDeleteOne, {MB_BUTTON_OK, MB_BUTTON_OK}},
               {CRouteListWnd::kCmdDeleteAll, {MB_BUTTON_OK, MB_BUTTON_OK}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto boxes = Command(list, c.command, c.answers);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, userscreens::PackText(9001));
    EXPECT_EQ(ActiveType(), userscreens::kWndRouteList);
    EXPECT_EQ(list->GetList()->GetItemCount(), 1);
    EXPECT_EQ(CUserDataProxy::Instance()->GetRouteCount(), mapRoutes);
  }
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace

namespace {

// Another process holds "User.data" locked while the program opens it: the
// screens list nothing, a store attempt shows the saving-failed notice, and
// the file stays as it was.
TEST_F(RouteListTest, ALockedStoreListsNothingAndKeepsTheFile) {
  ASSERT_GE(StoreRoute(L"A-B", {L"A", L"B"}), 0);
  // A copy, because the manager that owns the original is released below and the store can no
  // longer supply the route.
  const CRoute route(*CRouteMgr::Instance()->GetRoute(0));
  SqlExec("UPDATE wpt SET range = 30;");
  const std::string before = FileBytes();
  const std::string locked = device_.base() + "/locked";
  platform::testing::Child holder;
  // The child creates the marker file after it holds the exclusive lock, so once the marker exists
  // the lock is in force. The sleep outlasts the test, yet ends by itself if the test dies.
  ASSERT_TRUE(holder.Start({"/usr/bin/python3", "-c",
                            "import sqlite3, sys, time\n"
                            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                            "c.execute('BEGIN EXCLUSIVE')\n"
                            "open(sys.argv[2], 'w').close()\n"
                            "time.sleep(120)\n",
                            DbHost(), locked},
                           {}));
  ASSERT_TRUE(platform::testing::WaitFor([&] { return std::filesystem::exists(locked); }, 20000));
  Reload();
  // Whatever was read before the lock is dropped, so the counts below come from the attempt to
  // open the locked store and not from memory.
  CRouteMgr::ReleaseInstance();
  CUserDataProxy::ReleaseInstance();
  CWptPersisCreator::ReleaseInstance();
  CRoutePersisCreator::ReleaseInstance();
  CGisDataDB::ReleaseInstance();
  ASSERT_NE(CGisDataDB::LoadDB(), 0) << "the lock keeps the store closed";

  CRouteListWnd* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetList()->GetItemCount(), 0);
  EXPECT_EQ(CAlarmPtMgr::Instance()->GetCount(), 0);
  EXPECT_EQ(CWptMgr::Instance()->GetCount(), 0);
  // The list has no row to edit, so the editor is opened directly and given the saved copy before
  // it is switched to.
  auto* edit = dynamic_cast<CRouteEditWnd*>(list->OpenWnd(userscreens::kWndRouteEdit, false));
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->SetRoute(route));
  list->SwitchToWnd(userscreens::kWndRouteEdit, false);
  const auto boxes = WithBoxes({MB_BUTTON_OK}, [&] { edit->OnMenuCommand(CRouteEditWnd::kCmdReverse); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, userscreens::PackText(9001));
  EXPECT_EQ(std::wstring(edit->GetRoute().GetWpt(0)->GetName()), L"A") << "the screen keeps the stored order";
  holder.Wait(0);
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace
