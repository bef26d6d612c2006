// Route manager: automatic names and their counter, the automatic-name
// test, renaming when waypoints go, and the cache after refused changes.
#include "CRouteMgr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CWptMgr.h"
#include "sde/EngineHeap.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

// Checks how the route manager names, lists and stores routes, working through the waypoint and
// route singletons on the database its base class prepares. SetUp stores four waypoints and keeps
// their ids, Through builds unsaved routes from them, and Save stores routes without points so
// that their names are taken. The tests compare what the manager returns with what it lists in
// memory and, in places, with what a reload brings back. The singletons outlive a test object, so
// TearDown releases them before the base class takes down its own state.
class RouteMgrTest : public userdatatest::UserDataTest {
 protected:
  void SetUp() override {
    UserDataTest::SetUp();
    for (const wchar_t* name : {L"Home", L"Lake", L"Mid", L"Peak"}) {
      CWayPt w;
      w.SetName(name);
      w.SetGpsPos(47.14, 9.52, false);
      ids_[name] = CWptMgr::Instance()->AddWpt(&w, 0);
      ASSERT_GE(ids_[name], 0);
    }
  }
  void TearDown() override {
    CRouteMgr::ReleaseInstance();
    CWptMgr::ReleaseInstance();
    UserDataTest::TearDown();
  }
  // A route through the named stored waypoints.
  CRoute Through(std::initializer_list<const wchar_t*> names, const wchar_t* routeName = L"New Route") {
    CRoute route;
    route.SetName(routeName);
    for (const wchar_t* name : names) {
      // Insert hands the point to the route, so nothing here frees it. Inserting at the current
      // count appends, which keeps the points in the order of the names.
      CWayPt* w = new CWayPt();
      CWptMgr::Instance()->GetWptByName(name, *w);
      route.Insert(w, route.GetWptCount());
    }
    return route;
  }
  // Stores a route of that name without points.
  static int Save(const std::wstring& name) {
    CRoute route;
    route.SetName(name.c_str());
    return CRouteMgr::Instance()->AddRoute(route, 0);
  }
  std::map<std::wstring, int> ids_;
};

TEST_F(RouteMgrTest, AutomaticNamesCountUpWhileTaken) {
  CRouteMgr* mgr = CRouteMgr::Instance();
  CRoute route = Through({L"Home", L"Mid", L"Lake"});
  // Only the end points make the name; Mid leaves no trace in it.
  EXPECT_EQ(L"Home-Lake", mgr->GetRouteName(&route));
  ASSERT_GE(Save(L"Home-Lake"), 0);
  // Within the name field's ten characters, the counter kept whole.
  EXPECT_EQ(L"Home-L (2)", mgr->GetRouteName(&route));
  // With this name stored too, the search goes on to the next number instead of adding a second
  // counter to the name.
  ASSERT_GE(Save(L"Home-L (2)"), 0);
  EXPECT_EQ(L"Home-L (3)", mgr->GetRouteName(&route));

  // The route that has the name keeps it.
  route.SetId(mgr->GetRouteIDByName(L"Home-Lake"));
  EXPECT_EQ(L"Home-Lake", mgr->GetRouteName(&route));

  // A single point is both the first and the last, so its name appears twice.
  CRoute single = Through({L"Home"});
  EXPECT_EQ(L"Home-Home", mgr->GetRouteName(&single));

  // Without points the route's own name is the base, and it gets a counter in the same way when
  // another route has it.
  CRoute empty;
  empty.SetName(L"Walk");
  EXPECT_EQ(L"Walk", mgr->GetRouteName(&empty));
  ASSERT_GE(Save(L"Walk"), 0);
  EXPECT_EQ(L"Walk (2)", mgr->GetRouteName(&empty));

  std::wstring name = L"New Route";
  mgr->SetAutoName(&empty, name);
  EXPECT_EQ(L"New Route", name);  // no points: left alone
  // The route still carries the id of the stored Home-Lake, so that name does not count as taken
  // and comes back without a counter.
  mgr->SetAutoName(&route, name);
  EXPECT_EQ(L"Home-Lake", name);
}

TEST_F(RouteMgrTest, CounterStopsAtSixty) {
  CRouteMgr* mgr = CRouteMgr::Instance();
  ASSERT_GE(Save(L"Home-Peak"), 0);
  // The cut depends on the counter's width: " (9)" takes four of ten characters and leaves Home-P,
  // while " (10)" takes five and leaves Home-. The stored names must follow this exactly, or the
  // search would find a free one early.
  for (int k = 2; k <= 9; ++k) ASSERT_GE(Save(L"Home-P (" + std::to_wstring(k) + L")"), 0);
  for (int k = 10; k <= 60; ++k) ASSERT_GE(Save(L"Home- (" + std::to_wstring(k) + L")"), 0);
  CRoute route = Through({L"Home", L"Peak"});
  // Home-Peak and all the numbers from 2 to 60 are taken, so the search ends with the last name it
  // tried, although a route already has it.
  EXPECT_EQ(L"Home- (60)", mgr->GetRouteName(&route));
}

TEST_F(RouteMgrTest, ProposedNamesFitTheNameField) {
  const std::wstring longName(300, L'x');
  CWayPt w;
  w.SetName(longName.c_str());
  ASSERT_GE(CWptMgr::Instance()->AddWpt(&w, 0), 0);
  CRoute route = Through({longName.c_str(), L"Lake"});
  // The ten characters are used up by the first waypoint's name, so the hyphen and Lake are cut
  // off. With the counter, six of them remain.
  EXPECT_EQ(longName.substr(0, 10), CRouteMgr::Instance()->GetRouteName(&route));
  ASSERT_GE(Save(longName.substr(0, 10)), 0);
  EXPECT_EQ(longName.substr(0, 6) + L" (2)", CRouteMgr::Instance()->GetRouteName(&route));
}

TEST_F(RouteMgrTest, AutomaticNameTest) {
  // A name is automatic when it is empty, is the default, or joins two stored waypoints with a
  // hyphen, with or without a counter. Trip is not a stored waypoint, and the comparison heeds
  // case.
  struct {
    const wchar_t* name;
    int automatic;
  } cases[] = {
      {L"New Route", 1}, {L"", 1},      {L"Home-Lake", 1},     {L"Home-Lake (4)", 1}, {L"Trip-Lake", 0},
      {L"Home", 0},      {L"Home-", 0}, {L"Home-Trip (2)", 0}, {L"new route", 0},     {L"Home-Lake-", 0},
  };
  for (const auto& c : cases) {
    std::wstring name = c.name;
    EXPECT_EQ(c.automatic, CRouteMgr::Instance()->IsNameAnalyzed(name)) << platform::WideToUtf8(c.name);
  }
}

TEST_F(RouteMgrTest, RemovingAWaypointRenamesAnAutomaticRoute) {
  CRoute route = Through({L"Home", L"Mid", L"Lake", L"Lake"}, L"Home-Lake");
  // Both Lake points go in one call, which leaves Home and Mid. The old name was an automatic one,
  // so the route takes a new one from its remaining ends.
  route.RemoveWptsByID(ids_[L"Lake"]);
  ASSERT_EQ(2, route.GetWptCount());
  EXPECT_STREQ(L"Home-Mid", route.GetName());

  CRoute own = Through({L"Home", L"Lake"}, L"Sunday walk");
  own.RemoveWptsByID(ids_[L"Lake"]);
  EXPECT_EQ(1, own.GetWptCount());
  EXPECT_STREQ(L"Sunday walk", own.GetName());

  CRoute last = Through({L"Lake"}, L"Lake-Lake");
  last.RemoveWptsByID(ids_[L"Lake"]);
  EXPECT_EQ(0, last.GetWptCount());
  EXPECT_STREQ(L"Lake-Lake", last.GetName());  // no point left to name it after
}

TEST_F(RouteMgrTest, UpdateRenamesAfterTheNewEndPoints) {
  CRouteMgr* mgr = CRouteMgr::Instance();
  CRoute route = Through({L"Home", L"Lake"}, L"Home-Lake");
  const int id = mgr->AddRoute(route, 0);
  ASSERT_GE(id, 0);
  route.SetId(id);
  CWayPt* peak = new CWayPt();
  CWptMgr::Instance()->GetWptByName(L"Peak", *peak);
  // Index 2 is the end of this two-point route, so Peak becomes the last point and the stored name
  // no longer fits.
  route.Insert(peak, 2);
  EXPECT_EQ(0, mgr->UpdateRoute(route, 0));
  // The update renames the caller's object as well as the listed copy and the stored row, so the
  // caller must read the name again afterwards.
  EXPECT_STREQ(L"Home-Peak", route.GetName());
  ASSERT_NE(nullptr, mgr->GetMemoryRouteByID(id));
  EXPECT_STREQ(L"Home-Peak", mgr->GetMemoryRouteByID(id)->GetName());
  EXPECT_EQ(3, mgr->GetMemoryRouteByID(id)->GetWptCount());
  EXPECT_EQ(id, mgr->GetRouteIDByName(L"Home-Peak"));
}

// A stored route whose copy the engine heap refuses anywhere is listed
// whole or not at all, never as a part of itself.
TEST_F(RouteMgrTest, AStoredRouteIsListedWholeOrNotAtAll) {
  CRouteMgr* mgr = CRouteMgr::Instance();
  bool reachedTheEnd = false;
  // Every round refuses a later allocation, until a round ends before its turn comes. The final
  // call with 0 switches the refusal off and tells whether that happened.
  for (unsigned n = 1; !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    // The route is built before the refusal is armed, so only AddRoute is under test. Its name
    // changes with the round because the routes of earlier rounds stay stored.
    CRoute route = Through({L"Home", L"Mid", L"Lake"}, (L"R" + std::to_wstring(n)).c_str());
    EngineHeapFailAllocation(n);
    const int id = mgr->AddRoute(route, 0);
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    // The row must be stored even when the copy in memory fails.
    ASSERT_GE(id, 0);
    const CRoute* listed = mgr->GetMemoryRouteByID(id);
    EXPECT_TRUE(listed == nullptr || listed->GetWptCount() == 3) << (listed ? listed->GetWptCount() : -1);
    if (listed) EXPECT_STREQ(route.GetName(), listed->GetName());
    if (reachedTheEnd) EXPECT_NE(listed, nullptr);
  }
}

// The engine heap refusing any one allocation of an update or a reload:
// a listed route keeps its stored name (a nameless one stored back would
// be renamed after its end points) and holds its points whole or none,
// to be read again.
TEST_F(RouteMgrTest, AnUpdateOrReloadTheHeapCannotHoldKeepsListedRoutesNamed) {
  CRouteMgr* mgr = CRouteMgr::Instance();
  CRoute walk = Through({L"Home", L"Mid", L"Lake"}, L"Walk");
  const int id = mgr->AddRoute(walk, 0);
  ASSERT_GE(id, 0);
  ASSERT_GE(Save(L"Tour"), 0);
  bool reachedTheEnd = false;
  for (unsigned n = 1; !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    // A reload and a read of the points undo what the previous round left, so the update starts
    // from a fully listed route.
    mgr->Update();
    ASSERT_TRUE(mgr->GetRoutePts(mgr->GetMemoryRouteByID(id)));
    // Two points instead of the stored three in the first round let the count tell the new points
    // from stale ones.
    CRoute changed = Through({L"Lake", L"Home"}, L"Walk");
    changed.SetId(id);
    EngineHeapFailAllocation(n);
    ASSERT_EQ(0, mgr->UpdateRoute(changed, 0));
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    CRoute* listed = mgr->GetMemoryRouteByID(id);
    if (reachedTheEnd) ASSERT_NE(listed, nullptr);
    if (!listed) continue;
    EXPECT_STREQ(L"Walk", listed->GetName());
    EXPECT_TRUE(listed->GetWptCount() == 0 || listed->GetWptCount() == 2) << listed->GetWptCount();
    // The heap works again here, so reading the points must give the two that the database took.
    ASSERT_TRUE(mgr->GetRoutePts(listed));
    EXPECT_EQ(2, listed->GetWptCount());
  }
  reachedTheEnd = false;
  for (unsigned n = 1; !reachedTheEnd; ++n) {
    SCOPED_TRACE(n);
    EngineHeapFailAllocation(n);
    mgr->Update();
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    // A reload may list fewer routes, but those listed must be found under their own names. A null
    // name is looked up as an empty one, so it fails the comparison instead of crashing.
    for (int i = 0; i < mgr->GetCount(); ++i) {
      const CRoute* listed = mgr->GetRoute(static_cast<unsigned>(i));
      EXPECT_EQ(listed->GetId(), mgr->GetRouteIDByName(listed->GetName() ? listed->GetName() : L""));
    }
    if (reachedTheEnd) EXPECT_EQ(2, mgr->GetCount());
  }
}

TEST_F(RouteMgrTest, RefusedChangesLeaveTheCacheAsTheDatabase) {
  CRouteMgr* mgr = CRouteMgr::Instance();
  const int first = Save(L"Trip");
  ASSERT_GE(first, 0);
  ASSERT_GE(Save(L"Tour"), 0);
  EXPECT_EQ(-1, Save(L"Trip"));
  EXPECT_EQ(2, mgr->GetCount());
  EXPECT_EQ(nullptr, mgr->GetRoute(2));

  // Changes the database refuses leave the cached routes alone.
  std::string out;
  // The triggers make SQLite abort any update or delete of a route row, so the manager meets a
  // real database error.
  ASSERT_EQ(0,
            platform::testing::RunCommand(
                "sqlite3 " + DbHost() +
                    " \"CREATE TRIGGER refuse BEFORE UPDATE ON route BEGIN SELECT RAISE(ABORT,'no'); END;"
                    " CREATE TRIGGER refuse2 BEFORE DELETE ON route BEGIN SELECT RAISE(ABORT,'no'); END;\"",
                &out))
      << out;
  CRoute renamed;
  renamed.SetId(mgr->GetRouteIDByName(L"Tour"));
  renamed.SetName(L"Tour 2");
  EXPECT_EQ(-1, mgr->UpdateRoute(renamed, 0));
  EXPECT_NE(nullptr, mgr->GetMemoryRouteByName(L"Tour"));
  EXPECT_EQ(-1, mgr->RemoveRoute(first, 0));
  EXPECT_NE(nullptr, mgr->GetMemoryRouteByID(first));
  ASSERT_EQ(0, platform::testing::RunCommand(
                   "sqlite3 " + DbHost() + " 'DROP TRIGGER refuse; DROP TRIGGER refuse2;'", &out))
      << out;

  EXPECT_EQ(0, mgr->RemoveRoute(first, 0));
  EXPECT_EQ(nullptr, mgr->GetMemoryRouteByID(first));
  EXPECT_EQ(1, mgr->GetCount());
  // The reload shows that the row is gone from the database and not just from the list.
  mgr->Update();
  EXPECT_EQ(1, mgr->GetCount());

  EXPECT_EQ(0, mgr->DeleteAll());
  EXPECT_EQ(0, mgr->GetCount());
}

}  // namespace
