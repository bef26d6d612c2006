// Alarm store: alarm points are waypoint rows with a range; lists, counts
// and lookups against the sqlite3 shell on a copy of the fixture, windows
// by count and start, and switching alarms on and off.
#include "CAlarmPersistence.h"

#include <gtest/gtest.h>

#include "userdata/tests/UserDataTestSupport.h"

namespace {

using userdatatest::Lit;
using userdatatest::UserDataTest;

// Each case runs the same query through the store and as SQL in the shell, then compares the rows
// in order.
TEST_F(UserDataTest, AlarmListsMatchTheShell) {
  MakeFixture();
  CAlarmPersistence store;
  // A count of -1 is SQLite's LIMIT without an upper bound. The order value 2 is expected to sort
  // by name, like any order but distance. Start 3 skips all three alarm points of the fixture, so
  // that window is empty.
  struct {
    const wchar_t* filter;
    OrderType order;
    int count, start;
  } cases[] = {
      {L"", ORDER_BY_NAME, -1, 0},
      {L"", ORDER_BY_DISTANCE, -1, 0},
      {L"", static_cast<OrderType>(2), 100, 0},
      {L"", ORDER_BY_NAME, 1, 1},
      {L"", ORDER_BY_DISTANCE, 2, 1},
      {L"", ORDER_BY_NAME, 100, 3},
      {L"a~b", ORDER_BY_NAME, -1, 0},
      {L"~", ORDER_BY_NAME, -1, 0},
      {L"_", ORDER_BY_NAME, -1, 0},
      {L"A", ORDER_BY_DISTANCE, -1, 0},
      {L"O'Neil", ORDER_BY_NAME, -1, 0},
      {L"%", ORDER_BY_NAME, -1, 0},
  };
  for (const auto& c : cases) {
    // An empty filter leaves the name clause out; in both forms a nonzero range is what makes a
    // waypoint an alarm point.
    const std::string where = *c.filter
                                  ? " WHERE name LIKE " + Lit(CGisDataDB::FormatLikeExpr(c.filter, L'~')) +
                                        " ESCAPE '~' and range <>0"
                                  : " where range <>0";
    const std::string order = c.order == ORDER_BY_DISTANCE ? " ORDER BY distance ASC" : " ORDER BY name";
    const std::string legend = platform::WideToUtf8(c.filter) + order + " " + std::to_string(c.count) + "," +
                               std::to_string(c.start);
    const auto ref = Cli("SELECT id,name,range,note FROM wpt" + where + order + " LIMIT " +
                         std::to_string(c.start) + "," + std::to_string(c.count));
    std::vector<CAlarmPt*> got;
    EXPECT_EQ(0, store.GetAlarmList(got, c.order, c.filter, c.count, c.start));
    // A size mismatch ends the test here, because the loop below indexes both lists up to the size
    // of ref.
    ASSERT_EQ(ref.size(), got.size()) << legend;
    for (size_t i = 0; i < ref.size(); ++i) {
      EXPECT_EQ(std::stoi(ref[i][0]), got[i]->GetId()) << legend;
      EXPECT_EQ(ref[i][1], got[i]->GetName()) << legend;
      EXPECT_EQ(std::stoi(ref[i][2]), got[i]->GetPoiAlarmRadius()) << legend;
      EXPECT_EQ(ref[i][3], got[i]->GetNote()) << legend;
      // The list holds heap objects that the caller has to delete.
      delete got[i];
    }
    // The reference query has no LIMIT, so the count must ignore the window of 5 and 7 passed to
    // it.
    EXPECT_EQ(CliInt("SELECT COUNT(*) FROM wpt" + where), store.GetAlarmListCount(c.order, c.filter, 5, 7))
        << legend;
  }
  EXPECT_EQ(3, store.GetCount());
  std::vector<CAlarmPt*> untouched;
  EXPECT_EQ(0, store.GetAlarmList(untouched, L"", 1, 2, 3));
  EXPECT_TRUE(untouched.empty());
}

TEST_F(UserDataTest, AlarmsSwitchOnAndOffKeepingTheWaypoint) {
  MakeFixture();
  CAlarmPersistence store;
  CWptPersistence wpts;
  CWayPt w;
  wpts.GetWptByName(L"O'Neil", w);
  ASSERT_EQ(4, w.GetId());
  EXPECT_EQ(0, store.AlarmExist(4));
  EXPECT_EQ(0, store.AlarmExist(L"O'Neil"));
  // The waypoint exists, but the lookup sees alarm points only, so it gives -1.
  EXPECT_EQ(-1, store.GetAlarmIDByName(L"O'Neil"));
  // Success is 1 here, while the updates and removals below give 0. The range becomes 10 in both
  // the object and its row.
  EXPECT_EQ(1, store.SetAsAlarmPt(&w));
  EXPECT_EQ(10, w.GetPoiAlarmRadius());
  EXPECT_EQ(L"10", Cli("select range from wpt where id=4").at(0).at(0));
  EXPECT_EQ(4, store.GetCount());
  EXPECT_EQ(1, store.AlarmExist(4));
  EXPECT_EQ(1, store.AlarmExist(L"O'Neil"));
  EXPECT_EQ(4, store.GetAlarmIDByName(L"O'Neil"));

  CAlarmPt a;
  // A marker value: the row's precision is 2.0, so a lookup that loaded it would overwrite the
  // 9.0.
  a.SetPrecision(9.0);
  EXPECT_EQ(0, store.GetAlarmByID(4, a));
  EXPECT_STREQ(L"O'Neil", a.GetName());
  EXPECT_STREQ(L"it's here", a.GetNote());
  EXPECT_EQ(9.0, a.GetPrecision());  // precision is not read here
  CAlarmPt byName;
  store.GetAlarmByName(L"Gamma", byName);
  EXPECT_EQ(12, byName.GetId());
  EXPECT_EQ(25, byName.GetPoiAlarmRadius());
  EXPECT_EQ(1.5, byName.GetDistance());

  a.SetPoiAlarmRadius(55);
  a.SetNote(L"'; DROP TABLE wpt; --");
  // Differs from the 0 in the row, so the query below would show it if the update wrote the time.
  a.SetTime(99);
  EXPECT_EQ(0, store.UpdateAlarmToLib(&a));
  const auto row = Cli("select range,note,time,precision from wpt where id=4").at(0);
  EXPECT_EQ(L"55", row[0]);
  EXPECT_EQ(L"'; DROP TABLE wpt; --", row[1]);
  EXPECT_EQ(L"0", row[2]);  // time and precision are not written
  EXPECT_EQ(L"2.0", row[3]);

  // Removing an alarm must leave its waypoint in place, which WptExist confirms.
  EXPECT_EQ(0, store.RemoveAlarmByID(4));
  EXPECT_EQ(0, store.AlarmExist(4));
  EXPECT_EQ(1, wpts.WptExist(4));
  CAlarmPt gone;
  // The lookup gives 0 even when it finds no alarm, so a name set beforehand is what shows that
  // the object was left alone.
  gone.SetName(L"before");
  EXPECT_EQ(0, store.GetAlarmByID(4, gone));
  EXPECT_STREQ(L"before", gone.GetName());
  EXPECT_EQ(0, store.RemoveAlarmByName(L"beta"));
  EXPECT_EQ(0, store.AlarmExist(L"beta"));
  EXPECT_EQ(0, store.DeleteAll());
  EXPECT_EQ(0, store.GetCount());
  // DeleteAll takes away the alarms only: all 14 waypoints are still counted.
  EXPECT_EQ(14, wpts.GetCount());
}

}  // namespace
