// Route store: queries against the sqlite3 shell on a copy of the fixture
// (a waypoint twice in a route, a membership whose waypoint is gone), and
// adding, updating and removing routes as whole transactions.
#include "CRoutePersistence.h"

#include <gtest/gtest.h>

#include <memory>

#include "sde/EngineHeap.h"
#include "tabulon/CSqliteDB.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using userdatatest::Lit;
using userdatatest::UserDataTest;

// Checks the route store by asking it and the sqlite3 shell the same questions about one database
// and comparing the answers. PointIds and Join bring both sides to plain lists of waypoint ids, so
// order and repeats count. The tests call MakeFixture first, since their expected ids and counts
// rest on its four routes and fourteen waypoints. Those for failing writes add a trigger that
// makes SQLite refuse a statement midway, then look for traces of the unfinished change.
std::vector<int> PointIds(const CRoute& route) {
  std::vector<int> ids;
  for (unsigned i = 0; i < static_cast<unsigned>(route.GetWptCount()); ++i) ids.push_back(route.GetWptID(i));
  return ids;
}

// The inner join gives a waypoint once per membership and drops memberships whose waypoint row is
// gone, which is what the store must do when it reads points.
const char kJoin[] =
    "SELECT wpt.id FROM route,routePts,wpt WHERE route.id=%d AND route.id=routePts.route_id AND "
    "wpt.id=routePts.wpt_id ORDER BY routePts.ord";

std::string Join(int id) {
  // The query has fewer than 150 characters and an int adds at most 11, so it is not cut off.
  char sql[256];
  std::snprintf(sql, sizeof sql, kJoin, id);
  return sql;
}

TEST_F(UserDataTest, RouteQueriesMatchTheShell) {
  MakeFixture();
  CRoutePersistence store;
  // There is no route 77, so it covers the answers for a missing id.
  for (int id : {1, 2, 3, 4, 77}) {
    const std::string legend = "route " + std::to_string(id);
    CRoute route;
    route.SetId(id);
    route.Insert(new CWayPt, -1);  // replaced by GetRoutePts
    store.GetRoutePts(&route);
    EXPECT_EQ(CliIds(Join(id)), PointIds(route)) << legend;
    // This counts memberships, including one whose waypoint is gone, so it can exceed the number
    // of points read above.
    EXPECT_EQ(CliInt("SELECT COUNT(*) FROM routePts where route_id = " + std::to_string(id)),
              store.GetWptPtsCnt(id))
        << legend;
    EXPECT_EQ(CliInt("select count(*) from route where id=" + std::to_string(id)), store.RouteExist(id))
        << legend;

    CRoute byId;
    byId.Insert(new CWayPt, -1);  // kept: the detail appends
    store.GetRouteDetailByID(id, byId);
    // The point inserted beforehand has no stored id and reads as -1. It stays in front of the
    // points the call appends, and for a missing route it is the only one.
    std::vector<int> expected = {-1};
    if (store.RouteExist(id)) {
      const std::vector<int> join = CliIds(Join(id));
      expected.insert(expected.end(), join.begin(), join.end());
    }
    EXPECT_EQ(expected, PointIds(byId)) << legend;
    // The lookup by id does not bring the stored name: route 1 is stored as Tour, yet this reads
    // Route.
    EXPECT_STREQ(L"Route", byId.GetName()) << legend;
  }
  // A waypoint twice: both memberships, in order; the dangling one drops out.
  CRoute tour;
  store.GetRouteDetailByName(L"Tour", tour);
  EXPECT_EQ(1, tour.GetId());
  EXPECT_EQ((std::vector<int>{1, 2, 1}), PointIds(tour));
  EXPECT_EQ(L"Alpha", std::wstring(tour.GetWpt(2)->GetName()));
  EXPECT_EQ(1234.5678, tour.GetWpt(0)->GetDistance());  // full precision here
  EXPECT_EQ(0.0, tour.GetWpt(0)->GetPrecision());       // not read
  // A waypoint the engine heap refuses leaves the route as it was: never a
  // part of it shown, followed or saved as the whole.
  bool reachedTheEnd = false;
  // The refused allocation moves on by one in every round until the read finishes before reaching
  // it. That last round must give the complete route.
  for (unsigned n = 1; !reachedTheEnd; ++n) {
    CRoute again;
    again.SetId(1);
    EngineHeapFailAllocation(n);
    const bool read = store.GetRoutePts(&again);
    reachedTheEnd = EngineHeapFailAllocation(0) != 0;
    const std::vector<int> ids = PointIds(again);
    EXPECT_TRUE(ids.empty() || ids == (std::vector<int>{1, 2, 1})) << n;
    if (reachedTheEnd) EXPECT_EQ((std::vector<int>{1, 2, 1}), ids);
    // Names too: a nameless point would rename a route named after it.
    EXPECT_EQ(read, !ids.empty()) << n;
    if (!ids.empty()) EXPECT_STREQ(L"Alpha", again.GetWpt(2)->GetName()) << n;
  }
  CRoute oneil;
  // The apostrophe would end an SQL string early if the name went into the query unescaped.
  store.GetRouteDetailByName(L"O'Neil route", oneil);
  EXPECT_EQ((std::vector<int>{4, 7}), PointIds(oneil));
  EXPECT_STREQ(L"O'Neil route", oneil.GetName());
  CRoute none;
  store.GetRouteDetailByName(L"missing", none);
  EXPECT_EQ(-1, none.GetId());

  for (const wchar_t* name : {L"Tour", L"O'Neil route", L"\x8def\x7ebf_1", L"tour", L"missing"}) {
    const std::vector<int> ids = CliIds("select id from route where name=" + Lit(name));
    // The shell decides what is expected, so tour in lower case tests that the store compares
    // names as SQLite does.
    EXPECT_EQ(ids.empty() ? -1 : ids[0], store.GetRouteIDByName(name)) << platform::WideToUtf8(name);
    EXPECT_EQ(ids.empty() ? 0 : 1, store.RouteExist(name));
  }
  // Waypoint 1 is twice in Tour but must list that route once. Waypoint 99 has no row, yet the
  // route that names it is still found.
  for (int wpt : {1, 4, 99, 3}) {
    std::vector<int> ids;
    store.GetRouteIDsByWptID(ids, wpt);
    EXPECT_EQ(CliIds("SELECT DISTINCT route_id FROM routePts WHERE wpt_id=" + std::to_string(wpt)), ids)
        << wpt;
    std::vector<std::wstring> names;
    store.GetRouteNamesByWptID(names, wpt);
    std::vector<std::wstring> expected;
    for (const auto& r : Cli("SELECT name FROM route WHERE id IN (SELECT DISTINCT route_id FROM routePts "
                             "WHERE wpt_id=" +
                             std::to_string(wpt) + ")"))
      expected.push_back(r[0]);
    EXPECT_EQ(expected, names) << wpt;
  }
  EXPECT_EQ(4, store.GetCount());
  EXPECT_EQ(1, store.IsWptInRoute());

  // A count of -1 means no limit, and start is the number of routes skipped. With four routes, {5,
  // 3} gives one and {-1, 9} none.
  struct {
    int count, start;
  } pages[] = {{-1, 0}, {2, 1}, {5, 3}, {-1, 9}};
  for (const auto& p : pages) {
    std::vector<CRoute*> list;
    store.GetRouteList(list, p.count, p.start);
    const auto ref =
        Cli("SELECT id,name FROM route limit " + std::to_string(p.start) + "," + std::to_string(p.count));
    ASSERT_EQ(ref.size(), list.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      EXPECT_EQ(std::stoi(ref[i][0]), list[i]->GetId());
      EXPECT_EQ(ref[i][1], list[i]->GetName());
      // The list carries ids and names only; points need a separate read. The caller owns the
      // objects and must delete them.
      EXPECT_EQ(0, list[i]->GetWptCount());
      delete list[i];
    }
  }
  wchar_t like[] = L"_";
  wchar_t exact[] = L"Tour";
  wchar_t empty[] = L"";
  // An underscore in an SQL LIKE pattern matches any one character, so unescaped it would count
  // every name that is not empty.
  EXPECT_EQ(1, store.GetRouteObjCount(like, 1, -1, 0));  // only the name with an underscore
  EXPECT_EQ(1, store.GetRouteObjCount(exact, 0, -1, 0));
  // An empty or null name sets no condition, so all the routes count.
  EXPECT_EQ(4, store.GetRouteObjCount(empty, 0, -1, 0));
  EXPECT_EQ(4, store.GetRouteObjCount(nullptr, 0, 10, 0));
  EXPECT_EQ(0, store.GetRouteObjCount(nullptr, 0, 10, 1));
}

TEST_F(UserDataTest, AddAndUpdateRoutesWithTheirMemberships) {
  MakeFixture();
  CRoutePersistence store;
  CWptPersistence wpts;
  CRoute route;
  // The quote and the statement after it must be stored as plain text. The table would be gone if
  // the name were run as SQL.
  route.SetName(L"x'); DROP TABLE route;--");
  for (const wchar_t* name : {L"a_b", L"Alpha", L"a_b"}) {
    CWayPt* w = new CWayPt;
    wpts.GetWptByName(name, *w);
    route.Insert(w, -1);
  }
  const int id = store.AddRoute(route);
  EXPECT_EQ(5, id);
  // AddRoute writes the new id into the caller's route, which the later UpdateRoute on the same
  // object relies on.
  EXPECT_EQ(5, route.GetId());
  EXPECT_EQ(-1, store.AddRoute(route));  // the name is taken
  EXPECT_EQ((std::vector<int>{2, 1, 2}), CliIds(Join(5)));
  EXPECT_EQ(L"x'); DROP TABLE route;--", Cli("select name from route where id=5").at(0).at(0));
  EXPECT_EQ(L"0", Cli("select time from route where id=5").at(0).at(0));

  CRoute empty;
  empty.SetName(L"no points");
  EXPECT_EQ(6, store.AddRoute(empty));
  EXPECT_EQ(0, store.GetWptPtsCnt(6));
  store.GetRoutePts(&empty);
  EXPECT_EQ(0, empty.GetWptCount());

  route.SetName(L"renamed");
  // The points 2, 1, 2 become 1, 2, 2 after the swap and 1, 2 after the removal. The update must
  // replace the three old memberships and number the new ones from 0.
  route.Swap(0, 1);
  route.Remove(2);
  EXPECT_EQ(0, store.UpdateRoute(route));
  EXPECT_EQ(L"renamed", Cli("select name from route where id=5").at(0).at(0));
  EXPECT_EQ((std::vector<int>{1, 2}), CliIds(Join(5)));
  EXPECT_EQ((std::vector<int>{0, 1}), CliIds("SELECT ord FROM routePts WHERE route_id=5 ORDER BY ord"));
}

// A route point that names a waypoint or route whose row is gone (lost
// with a damaged file) stays lost: new waypoints and routes take ids above
// every id the route points name, even above the id sequences.
TEST_F(UserDataTest, NewIdsGoAboveEveryIdARoutePointNames) {
  MakeFixture();
  // Instance must run before GetDB, since no store has been made yet to open the database. The
  // comma operator keeps that order.
  CSqliteDB* db = (CGisDataDB::Instance(), CGisDataDB::GetDB());
  ASSERT_NE(nullptr, db);
  // Neither the shell nor the store would write this: a point of route 40, which has no row.
  ASSERT_TRUE(db->Exec(L"INSERT INTO routePts(route_id, wpt_id, ord) VALUES(40, 7, 0);"));
  CWayPt w;
  w.SetName(L"new mark");
  EXPECT_EQ(100, CWptPersistence().AddWpt(&w)) << "above waypoint 99, which route 2 names";
  CRoute route;
  route.SetName(L"new route");
  EXPECT_EQ(41, CRoutePersistence().AddRoute(route)) << "above route 40, which a point names";
  // Waypoint 100 has not slipped into the place of the missing 99, so route 2 still reads as 4 and
  // 7.
  EXPECT_EQ((std::vector<int>{4, 7}), PointIds([] {
              CRoute r;
              r.SetId(2);
              CRoutePersistence().GetRoutePts(&r);
              return r;
            }()));
  CRoute two;
  two.SetId(2);
  ASSERT_TRUE(CRoutePersistence().GetRoutePts(&two));
  // The membership of waypoint 99 is not among the points, but it is counted, so a caller can tell
  // that the route is incomplete.
  EXPECT_EQ(1, two.GetLostPts());
}

TEST_F(UserDataTest, FailedMembershipsLeaveNothingBehind) {
  MakeFixture();
  CRoutePersistence store;
  CSqliteDB* db = CGisDataDB::GetDB();
  // A membership insert that fails: the table refuses the third point.
  ASSERT_TRUE(
      db->Exec(L"CREATE TRIGGER refuse BEFORE INSERT ON routePts WHEN NEW.ord >= 2 "
               L"BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  CRoute route;
  route.SetName(L"three");
  for (int i = 0; i < 3; ++i) {
    CWayPt* w = new CWayPt;
    w->SetId(i + 1);
    route.Insert(w, -1);
  }
  EXPECT_EQ(-1, store.AddRoute(route));
  // The route row must go together with its memberships, or a route of two points would remain
  // under the name.
  EXPECT_EQ(0, store.RouteExist(L"three"));
  EXPECT_EQ(4, store.GetCount());
  const int before = CliInt("SELECT COUNT(*) FROM routePts");

  CRoute tour;
  store.GetRouteDetailByName(L"Tour", tour);
  tour.SetName(L"Tour renamed");
  tour.Reverse();
  // Tour has three points, so its update fails at the last one. The old name and all the old
  // memberships must then be back.
  EXPECT_EQ(-1, store.UpdateRoute(tour));
  EXPECT_EQ(1, store.RouteExist(L"Tour"));
  EXPECT_EQ((std::vector<int>{1, 2, 1}), CliIds(Join(1)));
  EXPECT_EQ(before, CliInt("SELECT COUNT(*) FROM routePts"));
}

TEST_F(UserDataTest, RemovalsAreAtomic) {
  MakeFixture();
  CRoutePersistence store;
  EXPECT_EQ(0, store.RemoveRoute(1));
  EXPECT_EQ(0, store.RouteExist(1));
  EXPECT_EQ(0, store.GetWptPtsCnt(1));
  EXPECT_EQ(14, CWptPersistence().GetCount());  // the waypoints stay

  CSqliteDB* db = CGisDataDB::GetDB();
  // The trigger blocks only the memberships. The route row must stay as well, or the remaining
  // memberships would name a route that is gone.
  ASSERT_TRUE(
      db->Exec(L"CREATE TRIGGER keep BEFORE DELETE ON routePts BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
  EXPECT_EQ(-1, store.RemoveRoute(2));
  EXPECT_EQ(1, store.RouteExist(2));
  EXPECT_EQ(-1, store.DeleteAll());
  // Four routes less the one removed above; the failed DeleteAll took none.
  EXPECT_EQ(3, store.GetCount());
  ASSERT_TRUE(db->Exec(L"DROP TRIGGER keep;"));
  EXPECT_EQ(0, store.DeleteAll());
  EXPECT_EQ(0, store.GetCount());
  EXPECT_EQ(0, store.IsWptInRoute());
}

// The factory owns what it creates, so the test deletes nothing and does not use an earlier
// pointer after asking for another store. An unsupported kind gives null and does not stop a later
// request from succeeding.
TEST_F(UserDataTest, RouteFactoryOwnsOneStoreAtATime) {
  MakeFixture();
  CRoutePersisCreator* factory = CRoutePersisCreator::Instance();
  IRoutePersistence* store = factory->CreatePersisObj(DATA_MANAGE_DB);
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(4, store->GetCount());
  EXPECT_EQ(nullptr, factory->CreatePersisObj(DATA_MANAGE_NONE));
  EXPECT_NE(nullptr, factory->CreatePersisObj(DATA_MANAGE_DB));
  CRoutePersisCreator::ReleaseInstance();  // frees the store it holds (ASan)
}

}  // namespace
