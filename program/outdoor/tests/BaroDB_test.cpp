/*
 * BaroDB_test.cpp — the barometer's history database: pressure to
 * altitude against the standard atmosphere, trimming and the narrowed
 * select on a generated day and a half of samples, gap filling, and
 * recovery from damaged files and failed inserts (read back with sqlite3).
 */
#include "BaroDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OutdoorTestSupport.h"
#include "platform/DamagedFiles.h"

namespace {

using outdoortest::kSecond;
using outdoortest::kT0;

// The function covers 30000 to 119999 Pa and gives 0 outside it, so the loop walks exactly that
// range, one pascal at a time. A step further at either end would compare a 0 with a real
// altitude.
TEST(PressureToAltitude, EdgesAndTheStandardAtmosphere) {
  EXPECT_EQ(0.0, PressureToAltitude(120000));
  EXPECT_EQ(0.0, PressureToAltitude(29999));
  EXPECT_EQ(0.0, PressureToAltitude(0));
  EXPECT_NEAR(9150.9, PressureToAltitude(30000), 0.5) << "the 300-350 hPa band";
  EXPECT_NEAR(0.0, PressureToAltitude(101325), 1.0);
  EXPECT_NEAR(5567.0, PressureToAltitude(50000), 2.0);
  double worst = 0, worstJump = 0;
  for (int pa = 30000; pa <= 119999; ++pa) {
    const double h = PressureToAltitude(static_cast<float>(pa));
    // The closed formula of the standard atmosphere is the yardstick. At 50000 Pa it gives about
    // 5574 m while the value expected above is 5567 m, so agreement is judged within 15 m and not
    // exactly.
    const double reference = 44330.77 * (1.0 - std::pow(pa / 101325.0, 0.190263));
    worst = std::max(worst, std::fabs(h - reference));
    // 30000 is left out because its lower neighbour, 29999, is out of range and returns 0, which
    // would count as a step of some 9150 m.
    if (pa % 5000 == 0 && pa > 30000) {
      // The step at a band edge beyond the curve's own slope.
      const double below = PressureToAltitude(static_cast<float>(pa - 1));
      // Altitude falls as pressure rises, so neighbours differ even without a step. The change
      // from pa-2 to pa-1 is carried on by one more pascal, and only what is left over at pa
      // counts as a jump.
      const double slope = below - PressureToAltitude(static_cast<float>(pa - 2));
      worstJump = std::max(worstJump, std::fabs(h - (below + slope)));
    }
  }
  EXPECT_LT(worst, 15.0);
  EXPECT_LT(worstJump, 0.5);
}

class BaroDBTest : public outdoortest::OutdoorTest {
 protected:
  void SetUp() override {
    OutdoorTest::SetUp();
    if (!platform::testing::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
  }
  // A test cut short by an ASSERT still holds its references, so they are dropped one by one until
  // the database is closed. This also runs after a skip, when nothing was opened.
  void TearDown() override {
    while (BaroDB_IsOpen()) BaroDB_Release();
    OutdoorTest::TearDown();
  }
  // The four tables over [kT0, kT0 + seconds): one row a second, a row
  // every 10 s, every minute and every 10 minutes, in one transaction.
  void Generate(int seconds) {
    // Opening and closing once creates the file with its tables, which the sqlite3 tool then fills
    // while no connection is held here.
    ASSERT_NE(nullptr, BaroDB_Acquire());
    BaroDB_Release();
    std::ostringstream sql;
    sql << "BEGIN;";
    const std::pair<const char*, int> tables[] = {
        {"barometer", 1}, {"tenbarometer", 10}, {"minbarometer", 60}, {"tenminbarometer", 600}};
    for (const auto& t : tables) {
      // The recursion adds the table's step while the result stays below seconds. With 150000 s
      // and a step of 600, i runs 0, 600 and on to 149400, which makes 250 rows.
      sql << "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+" << t.second << " FROM k WHERE i+" << t.second
          << "<" << seconds << ") INSERT INTO " << t.first
          << "(time,pressure,barometerheight,longitude,latitude,altitude) SELECT " << kT0 << "+i*" << kSecond
          << ",90000+i%1000,i*0.5,9.5,47.1,0 FROM k;";
    }
    sql << "COMMIT;";
    Sqlite(sql.str());
  }
  static std::vector<std::pair<int64_t, int>> Rows(const BaroCache& cache) {
    std::vector<std::pair<int64_t, int>> rows;
    for (const auto& s : cache) rows.emplace_back(s->time, s->pressure);
    return rows;
  }
  // The expected rows come from the sqlite3 tool, independent of the code under test. The window
  // includes from and excludes to, and each output line reads time|pressure, split at the bar.
  std::vector<std::pair<int64_t, int>> ReferenceRows(int64_t from, int64_t to) {
    std::istringstream out(Sqlite("SELECT time, pressure FROM barometer WHERE time>=" + std::to_string(from) +
                                  " AND time<" + std::to_string(to) + " ORDER BY time"));
    std::vector<std::pair<int64_t, int>> rows;
    for (std::string line; std::getline(out, line);) {
      const size_t bar = line.find('|');
      rows.emplace_back(std::stoll(line.substr(0, bar)), std::stoi(line.substr(bar + 1)));
    }
    return rows;
  }
};

TEST_F(BaroDBTest, TrimKeepsTheOneSecondTableBelowItsSpanAndTheOthersToItsTimes) {
  Generate(150000);
  ASSERT_NE(nullptr, BaroDB_Acquire());
  // The argument counts ids of the one-second table: 1 to 1200 go, so the first row kept lies at
  // 1200 s. The other tables are cut at that time, not by 1200 rows of their own: the 10 s table
  // starts at id 1200/10+1 = 121, the minute table at 1200/60+1 = 21 and the ten-minute table at
  // 1200/600+1 = 3.
  ASSERT_EQ(1, BaroDB_Trim(1200));
  const int64_t t0 = kT0 + 1200 * kSecond;
  struct Expect {
    const char* table;
    const char* ids;
  } expects[] = {{"barometer", "1201|150000"},
                 {"tenbarometer", "121|15000"},
                 {"minbarometer", "21|2500"},
                 {"tenminbarometer", "3|250"}};
  for (const Expect& e : expects) {
    EXPECT_EQ(std::string(e.ids) + "\n", Sqlite(std::string("SELECT min(id), max(id) FROM ") + e.table)) << e.table;
    EXPECT_EQ(std::to_string(t0) + "\n", Sqlite(std::string("SELECT min(time) FROM ") + e.table)) << e.table;
  }

  // A span of 99 999 ids is kept whole; 100 000 trims again.
  Sqlite("DELETE FROM barometer WHERE id<50001");
  // The span is the highest id minus the lowest: ids 50001 to 150000 are 100000 rows but a span of
  // 99999. The insert below takes id 150001, the span reaches 100000, and a trim of 600 moves the
  // first id to 50601.
  EXPECT_EQ(99999, BaroDB_IdSpan(L"barometer"));
  EXPECT_EQ(0, BaroDB_Trim(1200));
  EXPECT_EQ(100000, Count("barometer"));
  tagBaroSample s{kT0 + 150000 * kSecond, 90000, 0, 0, 0, 0};
  ASSERT_EQ(1, BaroDB_Insert(s, 1));
  EXPECT_EQ(1, BaroDB_Trim(600));
  EXPECT_EQ("50601|150001\n", Sqlite("SELECT min(id), max(id) FROM barometer"));
  BaroDB_Release();
}

TEST_F(BaroDBTest, NarrowedSelectReadsTheSameWindowAsAPlainSelect) {
  Generate(150000);
  ASSERT_NE(nullptr, BaroDB_Acquire());
  // Windows at both ends, in the middle, wider than the margins, and one
  // the table does not hold.
  const std::pair<int, int> windows[] = {{70000, 240}, {5, 300}, {149600, 400}, {149759, 241}, {20000, 2160},
                                         {90000, 7200}};
  for (const auto& w : windows) {
    const int64_t from = kT0 + w.first * kSecond, to = from + w.second * kSecond;
    BaroCache narrowed, selected;
    ASSERT_EQ(1, BaroDB_SelectWindow(from, to, narrowed));
    ASSERT_EQ(1, BaroDB_Select(from, to, 1, selected));  // local = UTC here
    const auto reference = ReferenceRows(from, to);
    // With one row a second and each window inside the generated 150000 s, the length in seconds
    // is the row count. This keeps the comparisons below from passing on empty lists.
    EXPECT_EQ(static_cast<size_t>(w.second), reference.size());
    EXPECT_EQ(reference, Rows(narrowed)) << w.first << "+" << w.second;
    EXPECT_EQ(reference, Rows(selected)) << w.first << "+" << w.second;
  }
  BaroCache none;
  // A window without rows is a success with an empty cache, so the return value does not tell
  // whether anything was found.
  EXPECT_EQ(1, BaroDB_SelectWindow(kT0 - 1000 * kSecond, kT0 - 10 * kSecond, none));
  EXPECT_TRUE(none.empty());
  BaroDB_Release();
}

TEST_F(BaroDBTest, GapsOfTwoToFourSecondsAreFilled) {
  ASSERT_NE(nullptr, BaroDB_Acquire());
  // Rows at 0, 2, 5, 9 and 14 s: gaps of 2, 3, 4 and 5 s.
  int pressure = 1000;
  for (int at : {0, 2, 5, 9, 14}) {
    // The height is a tenth of the pressure, so its interpolation can be checked too: halfway
    // between 100 and 112 the filled sample gets 106.
    tagBaroSample s{kT0 + at * kSecond, pressure, static_cast<float>(pressure) / 10, 9.5, 47.1, 0};
    ASSERT_EQ(1, BaroDB_Insert(s, 1));
    pressure += 120;
  }
  BaroCache cache;
  ASSERT_EQ(1, BaroDB_Select(kT0, kT0 + 20 * kSecond, 1, cache));
  std::vector<int> seconds, pressures;
  for (const auto& s : cache) {
    seconds.push_back(static_cast<int>((s->time - kT0) / kSecond));
    pressures.push_back(s->pressure);
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14}), seconds);
  // A filled gap follows a straight line between its ends: 1120 to 1240 over 3 s gives 1160 and
  // 1200, and 1240 to 1360 over 4 s gives 1270, 1300 and 1330. The 5 s gap gets nothing, so 1480
  // follows 1360 directly.
  EXPECT_EQ((std::vector<int>{1000, 1060, 1120, 1160, 1200, 1240, 1270, 1300, 1330, 1360, 1480}), pressures);
  EXPECT_EQ(0.0, cache[1]->longitude) << "filled samples have no position";
  EXPECT_EQ(9.5, cache[2]->longitude);
  EXPECT_FLOAT_EQ(106.0f, cache[1]->barometerHeight);
  BaroDB_Release();
}

TEST_F(BaroDBTest, DamagedFilesAreSetAsideAndASoundOneIsKept) {
  // A history of three rows, copied as the damaged variants start from.
  ASSERT_NE(nullptr, BaroDB_Acquire());
  for (int i = 0; i < 3; ++i) {
    tagBaroSample s{kT0 + i * kSecond, 90000, 0, 0, 0, 0};
    ASSERT_EQ(1, BaroDB_Insert(s, 1));
  }
  // The filler brings the file to more than 200 kB, so that cutting it in half or blanking 4096
  // bytes destroys real content.
  Sqlite("CREATE TABLE filler(x); WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM k WHERE i<2000) "
         "INSERT INTO filler SELECT randomblob(100) FROM k;");
  BaroDB_Release();
  const std::string sound = device_.Read("APP/barometer.db");
  ASSERT_GT(sound.size(), 100000u);

  // The first case carries no flag, so content that is not a database must be noticed without one.
  // The last sets the flag on a sound file: the flag alone must not cost the history.
  struct Case {
    const char* legend;
    std::string bytes;
    bool flagged;  // a failed insert was recorded
    bool kept;
  } cases[] = {
      {"not SQLite", std::string(5000, 'x'), false, false},
      {"truncated", sound.substr(0, sound.size() / 2), true, false},
      {"zeroed page", sound.substr(0, 8192) + std::string(4096, '\0') + sound.substr(12288), true, false},
      {"sound, after a failed insert", sound, true, true},
  };
  for (const Case& c : cases) {
    // A file set aside by the previous case would otherwise be taken for the result of this one.
    std::remove(device_.Host("APP/barometer.db.bad").c_str());
    device_.Put("APP/barometer.db", c.bytes);
    CControlCenter::Instance()->SetBarometerDBError(c.flagged ? 1 : 0);
    ASSERT_NE(nullptr, BaroDB_Acquire()) << c.legend;
    EXPECT_TRUE(BaroDB_IsOpen()) << c.legend;
    int flag = -1;
    CControlCenter::Instance()->GetBarometerDBError(flag);
    EXPECT_EQ(0, flag) << c.legend;
    BaroDB_Release();
    // A damaged file is replaced by a new one with an empty table, hence a count of 0 and not a
    // failed query.
    EXPECT_EQ(c.kept ? 3 : 0, Count("barometer")) << c.legend;
    if (c.kept) {
      EXPECT_FALSE(device_.Exists("APP/barometer.db.bad")) << c.legend;
    } else {
      EXPECT_EQ(c.bytes, device_.Read("APP/barometer.db.bad")) << c.legend << ": set aside, never deleted";
    }
  }
}

// A failed insert is also told as a failed save, once until a write works.
TEST_F(BaroDBTest, AFailedInsertSetsTheFlagAndLosesNoEarlierRow) {
  ASSERT_NE(nullptr, BaroDB_Acquire());
  tagBaroSample s{kT0, 90000, 1.5f, 9.5, 47.1, 0};
  ASSERT_EQ(1, BaroDB_Insert(s, 1));
  Sqlite("CREATE TRIGGER full BEFORE INSERT ON barometer BEGIN SELECT RAISE(FAIL,'disk full'); END;");
  s.time += kSecond;
  platform::damaged::Clear();
  EXPECT_EQ(0, BaroDB_Insert(s, 1));
  EXPECT_EQ(0, BaroDB_Insert(s, 1));
  const std::vector<platform::damaged::Report> told = platform::damaged::Take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, L"\\APP\\barometer.db");
  EXPECT_EQ(told[0].action, platform::damaged::Action::NotWritten);
  int flag = 0;
  CControlCenter::Instance()->GetBarometerDBError(flag);
  EXPECT_EQ(1, flag);
  Sqlite("DROP TRIGGER full;");
  s.time += kSecond;
  EXPECT_EQ(1, BaroDB_Insert(s, 1));
  CControlCenter::Instance()->GetBarometerDBError(flag);
  EXPECT_EQ(0, flag) << "a later success clears it";
  Sqlite("CREATE TRIGGER full BEFORE INSERT ON barometer BEGIN SELECT RAISE(FAIL,'disk full'); END;");
  EXPECT_EQ(0, BaroDB_Insert(s, 1));
  EXPECT_EQ(platform::damaged::Take().size(), 1u) << "told again after a write that worked";
  platform::damaged::Clear();
  BaroDB_Release();
  Sqlite("DROP TRIGGER full;");

  // The next start checks the file and keeps the history.
  ASSERT_NE(nullptr, BaroDB_Acquire());
  BaroDB_Release();
  // The two failures at 1 s left nothing, 2 s was stored while the trigger was gone, and the last
  // failure reused the time of 2 s, so exactly two rows remain.
  EXPECT_EQ(std::to_string(kT0) + "|90000|1.5\n" + std::to_string(kT0 + 2 * kSecond) + "|90000|1.5\n",
            Sqlite("SELECT time, pressure, barometerheight FROM barometer ORDER BY id"));
  EXPECT_FALSE(device_.Exists("APP/barometer.db.bad"));
}

TEST_F(BaroDBTest, ABatchReachesTheFileAtItsCommitAndAFailedInsertInItLosesNoOtherRow) {
  ASSERT_NE(nullptr, BaroDB_Acquire());
  // The trigger needs an existing table, so the store is opened once to create it and closed
  // before the tool changes the schema.
  BaroDB_Release();
  Sqlite("CREATE TRIGGER full BEFORE INSERT ON barometer WHEN NEW.pressure=1 BEGIN SELECT RAISE(FAIL,'disk full'); "
         "END;");
  ASSERT_NE(nullptr, BaroDB_Acquire());
  BaroDB_Batch();
  tagBaroSample s{kT0, 90000, 1.5f, 9.5, 47.1, 0};
  ASSERT_EQ(1, BaroDB_Insert(s, 1));
  s.time += kSecond;
  s.pressure = 1;
  // FAIL leaves the open transaction and the row before it in place; a rollback would lose the
  // first sample as well.
  EXPECT_EQ(0, BaroDB_Insert(s, 1));
  int flag = 0;
  CControlCenter::Instance()->GetBarometerDBError(flag);
  EXPECT_EQ(1, flag);
  s.time += kSecond;
  s.pressure = 90010;
  ASSERT_EQ(1, BaroDB_Insert(s, 1));
  // Count looks at the file from outside the store's connection, where an uncommitted transaction
  // is not visible.
  EXPECT_EQ(0, Count("barometer")) << "nothing in the file before the commit";
  EXPECT_EQ(1, BaroDB_Commit());
  EXPECT_EQ(std::to_string(kT0) + "|90000\n" + std::to_string(kT0 + 2 * kSecond) + "|90010\n",
            Sqlite("SELECT time, pressure FROM barometer ORDER BY id"));
  BaroDB_Batch();
  s.time += kSecond;
  ASSERT_EQ(1, BaroDB_Insert(s, 1));
  BaroDB_Release();
  EXPECT_EQ(3, Count("barometer")) << "the close commits the open batch";
}

}  // namespace
