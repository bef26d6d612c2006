// Waypoint store: every query against the sqlite3 shell running the same SQL
// with literal values on a copy of the fixture, texts that look like SQL
// stored and read back unchanged, the atomic deletions and the factory.
#include "CWptPersistence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tabulon/CSqliteDB.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using userdatatest::Lit;
using userdatatest::UserDataTest;

// Runs the waypoint store on a database that each test prepares first, then checks its answers
// against rows read by the sqlite3 shell or against fixed values. The store takes no connection:
// it shares the one held by CGisDataDB, which lets a test disturb the schema or open a transaction
// behind its back. Lists come back as pointers the caller must delete, and this holder does that
// for the list test. Later tests change rows and therefore check the neighbouring tables as well.
struct Owned {
  std::vector<CWayPt*> v;
  // Runs also when a failed ASSERT leaves the test early, so the waypoints fetched so far are
  // freed.
  ~Owned() {
    for (CWayPt* w : v) delete w;
  }
};

TEST_F(UserDataTest, WaypointListsMatchTheShell) {
  MakeFixture();
  CWptPersistence store;
  struct {
    const wchar_t* filter;
    OrderType order;
    int count, start;
  } cases[] = {
      {L"a_b", ORDER_BY_NAME, -1, 0},
      {L"%", ORDER_BY_NAME, -1, 0},
      {L"_", ORDER_BY_DISTANCE, -1, 0},
      {L"~", ORDER_BY_NAME, -1, 0},
      {L"O'Neil", ORDER_BY_NAME, -1, 0},
      {L"\x8def\x70b9", ORDER_BY_DISTANCE, -1, 0},
      {L"", ORDER_BY_NAME, -1, 0},
      {L"", ORDER_BY_DISTANCE, -1, 0},
      {L"", ORDER_BY_NAME, 3, 2},
      {L"", ORDER_BY_DISTANCE, 4, 5},
      {L"", static_cast<OrderType>(2), 100, 0},
      {L"", ORDER_BY_NAME, 5, 14},
      {L"", ORDER_BY_NAME, -1, 40},  // offsets past the end
      {L"a", ORDER_BY_DISTANCE, 2, 1},
      {L"'); DROP", ORDER_BY_NAME, -1, 0},
      {L"nothing like it", ORDER_BY_NAME, -1, 0},
  };
  for (const auto& c : cases) {
    // The filter is plain text, so its own % and _ are escaped, and the escape character passed
    // here must be the one named after ESCAPE. Unescaped, a_b would also match axb. An empty
    // filter drops the condition altogether.
    const std::string where =
        *c.filter ? " WHERE name LIKE " + Lit(CGisDataDB::FormatLikeExpr(c.filter, L'~')) + " ESCAPE '~'"
                  : "";
    // Any order other than distance falls back to the name, which the case with order 2 relies on.
    const std::string order = c.order == ORDER_BY_DISTANCE ? " ORDER BY distance ASC" : " ORDER BY name";
    const std::string legend = platform::WideToUtf8(c.filter) + order + " " + std::to_string(c.count) + "," +
                               std::to_string(c.start);
    // In SQLite's comma form the offset comes first and the row limit second, and a negative limit
    // means no limit. With 14 rows in the fixture, count 5 from start 14 gives an empty list.
    const userdatatest::Rows ref =
        Cli("SELECT id,name,note,latitude,distance,range,icon FROM wpt" + where + order + " LIMIT " +
            std::to_string(c.start) + "," + std::to_string(c.count));
    Owned got;
    EXPECT_EQ(0, store.GetWptList(got.v, c.order, c.filter, c.count, c.start));
    // Must stop the test on a mismatch, since the loop below indexes both lists by the shell's row
    // count.
    ASSERT_EQ(ref.size(), got.v.size()) << legend;
    for (size_t i = 0; i < ref.size(); ++i) {
      CWayPt& w = *got.v[i];
      EXPECT_EQ(std::stoi(ref[i][0]), w.GetId()) << legend;
      EXPECT_EQ(ref[i][1], w.GetName()) << legend;
      EXPECT_EQ(ref[i][2], w.GetNote()) << legend;
      double lat, lon;
      w.GetGpsPos(lat, lon);
      EXPECT_EQ(std::stod(ref[i][3]), lat) << legend;
      // Distances are narrowed to single precision when read, so the shell's value takes the same
      // detour before an exact comparison.
      EXPECT_EQ(static_cast<double>(static_cast<float>(std::stod(ref[i][4]))), w.GetDistance()) << legend;
      EXPECT_EQ(std::stoi(ref[i][5]), w.GetPoiAlarmRadius()) << legend;
    }
    // The count follows the filter alone and ignores the window: count 3 from start 2 without a
    // filter still reports all 14 rows.
    EXPECT_EQ(CliInt("SELECT COUNT(*) FROM wpt" + where), store.GetWptListCount(c.order, c.filter)) << legend;
  }
  EXPECT_EQ(14, store.GetCount());
  std::vector<CWayPt*> untouched;
  // This overload returns 0 yet adds nothing, so its result says nothing about rows found.
  EXPECT_EQ(0, store.GetWptList(untouched, L"a", 1, 2, 3));
  EXPECT_TRUE(untouched.empty());
}

TEST_F(UserDataTest, WaypointLookupsMatchTheShell) {
  MakeFixture();
  CWptPersistence store;
  const wchar_t* names[] = {L"Alpha",
                            L"alpha",
                            L"O'Neil",
                            L"\x8def\x70b9"
                            L"1",
                            L"'); DROP TABLE wpt;--",
                            L"semi;colon",
                            L"missing",
                            L"a_b",
                            L""};
  for (const wchar_t* name : names) {
    const std::string legend = platform::WideToUtf8(name);
    const std::vector<int> ids = CliIds("select id from wpt where name=" + Lit(name));
    EXPECT_EQ(ids.empty() ? -1 : ids[0], store.GetWptIDByName(name)) << legend;
    EXPECT_EQ(ids.empty() ? 0 : 1, store.WptExist(name)) << legend;
    CWayPt w;
    // A marker that shows whether a failed lookup writes to the waypoint: on a miss the note must
    // survive, and the id keeps its default of -1.
    w.SetNote(L"unchanged");
    store.GetWptByName(name, w);
    EXPECT_EQ(ids.empty() ? -1 : ids[0], w.GetId()) << legend;
    if (!ids.empty()) {
      EXPECT_STREQ(name, w.GetName()) << legend;
      EXPECT_EQ(Cli("select note from wpt where name=" + Lit(name)).at(0).at(0), w.GetNote()) << legend;
    } else {
      EXPECT_STREQ(L"unchanged", w.GetNote()) << legend;
    }
  }
  EXPECT_EQ(1, store.WptExist(7));
  EXPECT_EQ(0, store.WptExist(99));
  // Last means the highest id, not the last name in order.
  EXPECT_EQ(Cli("SELECT name FROM wpt order by id desc").at(0).at(0), store.GetLastWptName());

  CWayPt alpha;
  store.GetWptByName(L"Alpha", alpha);
  EXPECT_EQ(1367626150, alpha.GetTime());
  EXPECT_EQ(static_cast<double>(1234.5678f), alpha.GetDistance());  // single precision
  EXPECT_EQ(1.5, alpha.GetPrecision());
  EXPECT_EQ(455.5, alpha.GetAltitude());
  EXPECT_EQ(323, alpha.GetResIcon());
  // Map units are cut, not rounded, so a product just below 952090 would land on 952089; hence the
  // tolerance of one.
  EXPECT_NEAR(952090, alpha.GetPoint().x, 1);  // placed on the map as read
}

TEST_F(UserDataTest, TextsThatLookLikeSqlAreStoredUnchanged) {
  // Starts without the fixture's rows, so the ids handed out below begin at 1.
  ASSERT_EQ(0, CGisDataDB::LoadDB());
  CWptPersistence store;
  const wchar_t* texts[] = {L"O'Neil",      L"a;b; c",     L"'); DROP TABLE wpt;--",
                            L"\"quoted\"",  L"50% a_b ~",  L"\x8def\x70b9\x4e2d\x6587",
                            L"back\\slash", L"line\nbreak"};
  int expectedId = 0;
  for (const wchar_t* text : texts) {
    CWayPt w;
    w.SetName(text);
    w.SetNote(text);
    w.SetGpsPos(47.123456789012, 9.987654321098, false);
    w.SetDistance(0.1);
    ASSERT_EQ(++expectedId, store.AddWpt(&w)) << platform::WideToUtf8(text);
    EXPECT_EQ(expectedId, w.GetId());
    // The refused second insert uses up no id: the next text still gets the following number.
    EXPECT_EQ(-1, store.AddWpt(&w)) << "a name taken";
  }
  EXPECT_EQ(8, store.GetCount());
  for (const wchar_t* text : texts) {
    const auto ref = Cli("select name,note,latitude,longitude,distance from wpt where name=" + Lit(text));
    ASSERT_EQ(1u, ref.size()) << platform::WideToUtf8(text);
    EXPECT_EQ(text, ref[0][0]);
    EXPECT_EQ(text, ref[0][1]);
    EXPECT_EQ("47.123456789012", platform::WideToUtf8(ref[0][2]));  // full precision, no "%f" rounding
    // Writing keeps the full double; narrowed to a float first, the value would print as
    // 0.100000001490116.
    EXPECT_EQ("0.1", platform::WideToUtf8(ref[0][4]));
  }
  // The table is still there, so the DROP TABLE inside one of the names was stored as text and not
  // run.
  EXPECT_EQ(1, CliInt("SELECT COUNT(*) FROM sqlite_master WHERE name='wpt'"));
}

TEST_F(UserDataTest, UpdateWritesEverythingButTheTime) {
  MakeFixture();
  CWptPersistence store;
  CWayPt w;
  store.GetWptByName(L"O'Neil", w);
  ASSERT_EQ(4, w.GetId());
  w.SetName(L"O'Neil's hut");
  w.SetNote(L"x'); DELETE FROM wpt;--");
  // The column stays 0 below: an update does not write the time, although the waypoint carries 5.
  w.SetTime(5);
  w.SetPoiAlarmRadius(40);
  // 7.25 and -3.5 are exact in binary, so their printed text can be compared directly.
  w.SetPrecision(7.25);
  w.SetAltitude(-3.5);
  w.SetResIcon(414);
  // The row is found by id, which is why the name can change in the same call.
  EXPECT_EQ(0, store.UpdateWptToLib(&w));
  const auto ref = Cli("select name,note,time,range,precision,elevation,icon from wpt where id=4").at(0);
  EXPECT_EQ(L"O'Neil's hut", ref[0]);
  EXPECT_EQ(L"x'); DELETE FROM wpt;--", ref[1]);
  EXPECT_EQ(L"0", ref[2]);
  EXPECT_EQ(L"40", ref[3]);
  EXPECT_EQ(L"7.25", ref[4]);
  EXPECT_EQ(L"-3.5", ref[5]);
  EXPECT_EQ(L"414", ref[6]);
  EXPECT_EQ(14, store.GetCount());
}

TEST_F(UserDataTest, DeletionsAndTheirMemberships) {
  MakeFixture();
  CWptPersistence store;
  // By id: the waypoint and every membership go together.
  EXPECT_EQ(0, store.RemoveWptByID(1));
  EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM wpt WHERE id=1"));
  EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM routePts WHERE wpt_id=1"));
  // Route 1 keeps its other member, so only the rows of the deleted waypoint went.
  EXPECT_EQ(1, CliInt("SELECT COUNT(*) FROM routePts WHERE route_id=1"));
  // By name: the membership stays behind.
  EXPECT_EQ(0, store.RemoveWptByName(L"O'Neil"));
  EXPECT_EQ(-1, store.GetWptIDByName(L"O'Neil"));
  // Callers that also want the route memberships gone have to delete by id.
  EXPECT_EQ(1, CliInt("SELECT COUNT(*) FROM routePts WHERE wpt_id=4"));
  EXPECT_EQ(0, store.RemoveWptByID(12345));  // no such row: nothing to do
  EXPECT_EQ(0, store.DeleteAll());
  EXPECT_EQ(0, store.GetCount());
  // Clears the whole membership table, including the row left behind for waypoint 4, while the
  // four routes themselves stay.
  EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM routePts"));
  EXPECT_EQ(L"", store.GetLastWptName());
  EXPECT_EQ(4, CliInt("SELECT COUNT(*) FROM route"));
}

TEST_F(UserDataTest, FailedSecondDeletionRollsBackTheFirst) {
  MakeFixture();
  CWptPersistence store;
  // A membership table the second statement cannot use.
  CSqliteDB* db = CGisDataDB::GetDB();
  // With the table renamed, deleting the waypoint still works but deleting its memberships fails.
  // The -2 reports a failure inside the transaction, and waypoint 2 being found again proves the
  // rollback.
  ASSERT_TRUE(db->Exec(L"ALTER TABLE routePts RENAME TO routePtsAway;"));
  EXPECT_EQ(-2, store.RemoveWptByID(2));
  EXPECT_EQ(1, store.WptExist(2));
  EXPECT_EQ(-2, store.DeleteAll());
  EXPECT_EQ(14, store.GetCount());
  // A transaction already open elsewhere on the connection: begin fails.
  ASSERT_TRUE(db->Exec(L"ALTER TABLE routePtsAway RENAME TO routePts; BEGIN;"));
  // SQLite does not nest BEGIN, so the store gives up with -1 before deleting anything.
  EXPECT_EQ(-1, store.RemoveWptByID(2));
  // The outer transaction is still open and has to be ended here. The rename ran before BEGIN and
  // was already committed, so routePts keeps its name and the last deletion can succeed.
  ASSERT_TRUE(db->Rollback());
  EXPECT_EQ(1, store.WptExist(2));
  EXPECT_EQ(0, store.RemoveWptByID(2));
  EXPECT_EQ(0, store.WptExist(2));
}

TEST_F(UserDataTest, FactoryOwnsOneStoreAtATime) {
  MakeFixture();
  CWptPersisCreator* factory = CWptPersisCreator::Instance();
  EXPECT_EQ(factory, CWptPersisCreator::Instance());
  EXPECT_EQ(nullptr, factory->CreatePersisObj(DATA_MANAGE_NONE));
  // The factory keeps ownership: callers do not delete the store and must not use it after asking
  // for another one.
  IWptPersistence* store = factory->CreatePersisObj(DATA_MANAGE_DB);
  ASSERT_NE(nullptr, store);
  EXPECT_EQ(14, store->GetCount());
  IWptPersistence* again = factory->CreatePersisObj(DATA_MANAGE_DB);  // the first is freed (ASan)
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(14, again->GetCount());
  EXPECT_EQ(nullptr, factory->CreatePersisObj(static_cast<eDataManageType>(7)));
}

}  // namespace
