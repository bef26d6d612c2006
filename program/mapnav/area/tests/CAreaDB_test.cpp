/*
 * CAreaDB_test.cpp — the area records in "User.data", inspected with the
 * sqlite3 shell and Python's sqlite3/struct: the tables, sections and their
 * float blobs, the old-table migration, replacing and listing, names of any
 * text, damaged sections, a store without a connection, and saves killed
 * at random moments.
 */
#include "CAreaDB.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "AreaTestSupport.h"
#include "platform/Cp936.h"

namespace {

using areatest::AreaTest;

class AreaDBTest : public AreaTest {
 protected:
  // Output of the sqlite3 shell on a copy of "User.data".
  std::string Cli(const std::string& sql) {
    const std::string copy = device_.base() + "/copy.db";
    std::filesystem::copy_file(DbHost(), copy, std::filesystem::copy_options::overwrite_existing);
    // A save killed mid-transaction leaves a hot journal: it belongs to the
    // file, and the shell rolls it back on the copy as the store would.
    std::filesystem::remove(copy + "-journal");
    if (std::filesystem::exists(DbHost() + "-journal"))
      std::filesystem::copy_file(DbHost() + "-journal", copy + "-journal");
    std::ofstream(device_.base() + "/q.sql", std::ios::binary) << sql << ";\n";
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand("sqlite3 " + copy + " < " + device_.base() + "/q.sql", &out), 0)
        << out;
    return out;
  }
  // Python's reading of one record's sections: "count sections" then the
  // points, "%.9g %.9g %.9g" a line.
  std::string PyPoints(const std::wstring& name) {
    const std::string script = device_.base() + "/points.py";
    std::ofstream(script)
        << "import sqlite3, struct, sys\n"
           "db = sqlite3.connect(sys.argv[1])\n"
           "rows = db.execute('select d.ptCount, d.pts from areaData d join areas a on a.id = "
           "d.area_id where a.name = ? order by d.sectionID', (sys.argv[2],)).fetchall()\n"
           "print(sum(r[0] for r in rows), len(rows), ' '.join(str(r[0]) for r in rows))\n"
           "for n, blob in rows:\n"
           "    assert len(blob) == 12 * n\n"
           "    for i in range(n):\n"
           "        print('%.9g %.9g %.9g' % struct.unpack_from('<fff', blob, 12 * i))\n";
    std::string out;
    EXPECT_EQ(platform::testing::RunCommand(
                  "python3 " + script + " " + DbHost() + " '" + platform::WideToUtf8(name) + "'", &out),
              0)
        << out;
    return out;
  }
  static std::string Expected(const std::vector<ST_AREA_POINT>& pts, const std::string& head) {
    std::string out = head + "\n";
    char line[96];
    for (const ST_AREA_POINT& p : pts) {
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", double{p.lon}, double{p.lat}, double{p.alt});
      out += line;
    }
    return out;
  }
  // Saves a polygon of pts under name through the worker, as the screens do.
  int SaveRecord(CAreaDB& db, const wchar_t* name, const std::vector<ST_AREA_POINT>& pts) {
    CAreaPolygon polygon;
    areatest::Fill(polygon, pts);
    return db.RunWorker(true, name, &polygon, nullptr);
  }
  // Loads name into points; the result flag.
  int LoadRecord(CAreaDB& db, const wchar_t* name, std::vector<ST_AREA_POINT>& pts,
                 enUnitArea* unit = nullptr) {
    CAreaPolygon polygon;
    const int result = db.RunWorker(false, name, &polygon, nullptr);
    EXPECT_EQ(db.GetProgress(), 1.0);
    pts = polygon.GetPoints();
    if (unit) *unit = polygon.GetAreaUnit();
    return result;
  }
};

bool Same(const std::vector<ST_AREA_POINT>& a, const std::vector<ST_AREA_POINT>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].lon != b[i].lon || a[i].lat != b[i].lat || a[i].alt != b[i].alt) return false;
  }
  return true;
}

TEST_F(AreaDBTest, TablesAndDeclaredTypes) {
  CAreaDB* db = CAreaDB::Instance();
  ASSERT_TRUE(db->IsOpen());
  EXPECT_EQ(Cli(".mode list\nselect name, type, \"notnull\", quote(dflt_value), pk from "
                "pragma_table_info('areas')"),
            "id|INTEGER|0|NULL|1\nname|TEXT|1|NULL|0\ntimeCol|DATATIME|1|'0'|0\nlength|FLOAT|1|NULL|0\n"
            "area|FLOAT|1|NULL|0\ngirth|FLOAT|1|'0'|0\nprice|FLOAT|1|'0'|0\nbsloped|BIT|1|'0'|0\nareaUnit|"
            "INT|1|NULL|0\n");
  EXPECT_EQ(Cli(".mode list\nselect name, type, \"notnull\", pk from pragma_table_info('areaData')"),
            "area_id|INTEGER|1|0\nsectionID|INTEGER|1|0\nptCount|INTEGER|1|0\npts|BLOB|1|0\n");
  EXPECT_EQ(
      Cli(".mode list\nselect name, type, \"notnull\", pk from pragma_table_info('areaEnds')"),
      "area_id|INTEGER|0|1\nfirstLon|FLOAT|1|0\nfirstLat|FLOAT|1|0\nlastLon|FLOAT|1|0\nlastLat|FLOAT|1|0\n");
  EXPECT_NE(Cli("select sql from sqlite_master where name = 'areas'").find("AUTOINCREMENT"),
            std::string::npos);
  EXPECT_EQ(Cli("pragma journal_mode"), "delete\n");
}

TEST_F(AreaDBTest, SectionsOf2000PointsAsLittleEndianFloats) {
  CAreaDB* db = CAreaDB::Instance();
  struct {
    int points;
    const char* sections;
  } cases[] = {{2000, "2000 1 2000"},
               {2001, "2001 2 2000 1"},
               {4000, "4000 2 2000 2000"},
               {50000,
                "50000 25 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 2000 "
                "2000 2000 2000 2000 2000 2000 2000 2000 2000"}};
  std::vector<std::wstring> names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    const std::wstring name = L"r" + std::to_wstring(c.points);
    const auto pts = areatest::Walk(c.points, 9.52, 47.14, 0.01, 0.008, static_cast<unsigned>(c.points));
    ASSERT_EQ(SaveRecord(*db, name.c_str(), pts), 1);
    EXPECT_EQ(db->GetProgress(), 1.0);
    EXPECT_EQ(PyPoints(name), Expected(pts, c.sections));
    std::vector<ST_AREA_POINT> back;
    ASSERT_EQ(LoadRecord(*db, name.c_str(), back), 1);
    EXPECT_TRUE(Same(back, pts));
  }
  EXPECT_EQ(db->Count(), 4);
  // Length and area are stored as measured.
  CAreaPolygon polygon;
  areatest::Fill(polygon, areatest::Walk(2000, 9.52, 47.14, 0.01, 0.008, 2000));
  char expected[128];
  std::snprintf(expected, sizeof expected, "%.6f|%.6f|0|0.0|0.0|0\n", polygon.GetLength(), polygon.GetArea());
  EXPECT_EQ(
      Cli(".mode list\nselect printf('%.6f', length), printf('%.6f', area), timeCol, girth, price, bsloped "
          "from areas where name = 'r2000'"),
      expected);
}

TEST_F(AreaDBTest, OldTableGainsTheLaterColumnsOnce) {
  ASSERT_EQ(
      platform::testing::RunCommand(
          "sqlite3 " + DbHost() +
          " \"CREATE TABLE areas (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, length FLOAT NOT "
          "NULL, area FLOAT NOT NULL, areaUnit INT NOT NULL); INSERT INTO areas (name, length, area, "
          "areaUnit) "
          "VALUES ('old', 1.5, 2.5, 3)\""),
      0);
  const std::string columns =
      ".mode list\nselect group_concat(name || ' ' || type, ', ') from pragma_table_info('areas')";
  const std::string migrated =
      "id INTEGER, name TEXT, length FLOAT, area FLOAT, areaUnit INT, timeCol DATATIME, girth FLOAT, price "
      "FLOAT, "
      "bsloped BIT\n";
  for (int open = 0; open < 2; ++open) {
    CAreaDB::Instance();
    ASSERT_TRUE(CAreaDB::Instance()->IsOpen());
    CAreaDB::ReleaseInstance();
    EXPECT_EQ(Cli(columns), migrated);
  }
  EXPECT_EQ(Cli(".mode list\nselect name, length, area, areaUnit, timeCol, bsloped from areas"),
            "old|1.5|2.5|3|0|0\n");
  std::vector<std::wstring> names;
  ASSERT_EQ(CAreaDB::Instance()->List(names), 1);
  EXPECT_EQ(names, std::vector<std::wstring>{L"old"});
}

// A plot of 5 m × 4 m collected on unrounded positions and stored as floats
// (0.4 m steps of latitude) reopens with the length and area it was saved
// with, not what its rounded points give, and a point collected after it
// goes on from them; end points kept beside it that do not round to its
// stored ones are ignored; a row whose figures no float rounding explains
// (0, as other writers leave it) reopens with the figures of its points.
TEST_F(AreaDBTest, AReopenedPlotShowsTheFiguresItWasSavedWith) {
  CAreaDB* db = CAreaDB::Instance();
  const double lat = 47.14100013, lon = 9.52090007, dLat = 4 / 111319.49, dLon = 5 / (111319.49 * 0.68);
  const double ring[4][2] = {{lon, lat}, {lon + dLon, lat}, {lon + dLon, lat + dLat}, {lon, lat + dLat}};
  CAreaPolygon measured;
  for (const auto& p : ring) measured.AddPoint(areatest::Pt(p[0], p[1]), 1);
  ASSERT_EQ(db->RunWorker(true, L"plot", &measured, nullptr), 1);
  CAreaPolygon rounded;  // what the stored points alone give
  for (const ST_AREA_POINT& p : measured.GetPoints()) rounded.AddPoint(areatest::Pt(p.lon, p.lat), 1);
  ASSERT_GT(std::fabs(rounded.GetArea() - measured.GetArea()), 1e-3 * measured.GetArea())
      << "the fixture shows the rounding";

  std::vector<std::wstring> names;
  ASSERT_EQ(db->List(names), 1);
  CAreaPolygon reopened;
  ASSERT_EQ(db->RunWorker(false, L"plot", &reopened, nullptr), 1);
  EXPECT_DOUBLE_EQ(reopened.GetArea(), measured.GetArea());
  EXPECT_DOUBLE_EQ(reopened.GetLength(), measured.GetLength());
  // A point collected after it: the figures go on from the saved ones,
  // within what float rounding moves them.
  const double extra[2] = {lon + dLon / 2, lat - dLat};
  reopened.AddPoint(areatest::Pt(extra[0], extra[1]), 1);
  measured.AddPoint(areatest::Pt(extra[0], extra[1]), 1);
  EXPECT_NEAR(reopened.GetArea(), measured.GetArea(), 0.5 * measured.GetLength());
  EXPECT_NEAR(reopened.GetLength(), measured.GetLength(), 1.0);
  EXPECT_GT(reopened.GetArea(), 0);

  // End points that are not those of the stored points (a row left by
  // another record) are no measurement of them: the record is continued
  // from its float points.
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand(
                "sqlite3 " + DbHost() + " 'update areaEnds set lastLat = lastLat + 1e-4'", &out),
            0)
      << out;
  CAreaPolygon stale;
  ASSERT_EQ(db->RunWorker(false, L"plot", &stale, nullptr), 1);
  stale.AddPoint(areatest::Pt(extra[0], extra[1]), 1);
  EXPECT_NEAR(stale.GetArea(), measured.GetArea(), 0.5 * measured.GetLength());
  EXPECT_NEAR(stale.GetLength(), measured.GetLength(), 1.0);

  ASSERT_EQ(
      platform::testing::RunCommand("sqlite3 " + DbHost() + " 'update areas set length = 0, area = 0'", &out),
      0)
      << out;
  CAreaPolygon unmeasured;
  ASSERT_EQ(db->RunWorker(false, L"plot", &unmeasured, nullptr), 1);
  EXPECT_DOUBLE_EQ(unmeasured.GetArea(), rounded.GetArea());
  EXPECT_DOUBLE_EQ(unmeasured.GetLength(), rounded.GetLength());
}

TEST_F(AreaDBTest, ReplacingListingAndDeleting) {
  CAreaDB* db = CAreaDB::Instance();
  std::vector<std::wstring> names{L"stale"};
  ASSERT_EQ(db->List(names), 1);
  EXPECT_TRUE(names.empty());
  const auto a1 = areatest::Walk(30, 9.5, 47.1, 0.001, 0.001, 1);
  const auto b = areatest::Walk(40, 9.5, 47.1, 0.002, 0.001, 2);
  const auto a2 = areatest::Walk(50, 9.5, 47.1, 0.003, 0.001, 3);
  ASSERT_EQ(SaveRecord(*db, L"a", a1), 1);
  ASSERT_EQ(SaveRecord(*db, L"b", b), 1);
  ASSERT_EQ(SaveRecord(*db, L"a", a2), 1);  // cached: replaced, new id
  ASSERT_EQ(db->List(names), 1);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(Cli(".mode list\nselect count(*), count(distinct area_id) from areaData"), "2|2\n");
  EXPECT_EQ(Cli(".mode list\nselect count(*) from areaEnds where area_id in (select id from areas)"), "2\n");
  std::vector<ST_AREA_POINT> back;
  ASSERT_EQ(LoadRecord(*db, L"a", back), 1);
  EXPECT_TRUE(Same(back, a2));

  // A name the cache does not know (a new store on the same file): the old
  // row and its sections go, the new record is whole.
  CAreaDB::ReleaseInstance();
  db = CAreaDB::Instance();
  const auto b2 = areatest::Walk(4100, 9.5, 47.1, 0.004, 0.001, 4);
  ASSERT_EQ(SaveRecord(*db, L"b", b2), 1);
  EXPECT_EQ(Cli(".mode list\nselect count(*) from areas where name = 'b'"), "1\n");
  ASSERT_EQ(db->List(names), 1);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"b", L"a"}));
  ASSERT_EQ(LoadRecord(*db, L"b", back), 1);
  EXPECT_TRUE(Same(back, b2));

  // The unit of the record comes back with it.
  ASSERT_EQ(platform::testing::RunCommand("sqlite3 " + DbHost() +
                                          " \"update areas set areaUnit = 4 where name = 'a'\""),
            0);
  ASSERT_EQ(db->List(names), 1);
  enUnitArea unit;
  ASSERT_EQ(LoadRecord(*db, L"a", back, &unit), 1);
  EXPECT_EQ(unit, 4);

  // Sections missing: the record loads empty, with its unit.
  ASSERT_EQ(platform::testing::RunCommand("sqlite3 " + DbHost() +
                                          " \"delete from areaData where area_id = (select "
                                          "id from areas where name = 'a')\""),
            0);
  ASSERT_EQ(LoadRecord(*db, L"a", back, &unit), 1);
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(unit, 4);

  // Names that are not cached neither load nor delete.
  EXPECT_EQ(LoadRecord(*db, L"nobody", back), 0);
  EXPECT_EQ(db->Delete(L"nobody"), 0);
  EXPECT_EQ(db->Delete(L"b"), 1);
  EXPECT_EQ(db->Delete(L"b"), 0);
  EXPECT_EQ(Cli(".mode list\nselect count(*) from areaData"), "0\n");
  EXPECT_EQ(Cli(".mode list\nselect count(*) from areaEnds"), "1\n");
  EXPECT_EQ(db->Count(), 1);
  EXPECT_EQ(db->DeleteAll(), 1);
  EXPECT_EQ(db->Count(), 0);
  EXPECT_EQ(Cli(".mode list\nselect count(*) from areaEnds"), "0\n");
  EXPECT_EQ(LoadRecord(*db, L"a", back), 0);  // the cache went with the rows
}

TEST_F(AreaDBTest, FailedIdLookupRollsTheSaveBack) {
  CAreaDB* db = CAreaDB::Instance();
  const auto old = areatest::Walk(20, 9.5, 47.1, 0.001, 0.001, 5);
  ASSERT_EQ(SaveRecord(*db, L"x", old), 1);
  // A trigger takes the new row away as soon as it is inserted.
  ASSERT_EQ(
      platform::testing::RunCommand(
          "sqlite3 " + DbHost() +
          " \"CREATE TRIGGER vanish AFTER INSERT ON areas BEGIN DELETE FROM areas WHERE id = new.id; END\""),
      0);
  EXPECT_EQ(SaveRecord(*db, L"x", areatest::Walk(30, 9.5, 47.1, 0.002, 0.001, 6)), 0);
  EXPECT_EQ(db->GetResult(), 0);
  EXPECT_EQ(db->GetProgress(), 1.0);
  std::vector<ST_AREA_POINT> back;
  ASSERT_EQ(LoadRecord(*db, L"x", back), 1);
  EXPECT_TRUE(Same(back, old));
}

// Sections and ends of a record that was lost (a damaged file's rows copied
// without its areas row) never join a record saved later: its id goes
// above every id they name, and above the id sequence.
TEST_F(AreaDBTest, NewRecordsTakeIdsAboveEveryIdTheFileNames) {
  CAreaDB* db = CAreaDB::Instance();
  ASSERT_EQ(SaveRecord(*db, L"kept", areatest::Walk(10, 9.5, 47.1, 0.001, 0.001, 5)), 1);
  ASSERT_EQ(
      platform::testing::RunCommand(
          "sqlite3 " + DbHost() +
          " \"INSERT INTO areaData VALUES(7, 0, 1, zeroblob(12)); INSERT INTO areaEnds VALUES(9, 1, 2, 3, 4);"
          " UPDATE sqlite_sequence SET seq = 5 WHERE name = 'areas'\""),
      0);
  const auto fresh = areatest::Walk(20, 9.6, 47.2, 0.001, 0.001, 6);
  ASSERT_EQ(SaveRecord(*db, L"fresh", fresh), 1);
  EXPECT_EQ(Cli(".mode list\nselect id from areas where name = 'fresh'"), "10\n");
  std::vector<ST_AREA_POINT> back;
  ASSERT_EQ(LoadRecord(*db, L"fresh", back), 1);
  EXPECT_TRUE(Same(back, fresh));
  ASSERT_EQ(
      platform::testing::RunCommand("sqlite3 " + DbHost() + " \"DELETE FROM areaEnds WHERE area_id = 9\""),
      0);
  ASSERT_EQ(SaveRecord(*db, L"third", fresh), 1);
  EXPECT_EQ(Cli(".mode list\nselect id from areas where name = 'third'"), "11\n");
}

TEST_F(AreaDBTest, NamesOfAnyTextAreValuesNotSql) {
  ASSERT_EQ(platform::testing::RunCommand(
                "sqlite3 " + DbHost() +
                " \"CREATE TABLE waypoints (id INTEGER, name TEXT); INSERT INTO waypoints "
                "VALUES (1, 'home')\""),
            0);
  CAreaDB* db = CAreaDB::Instance();
  const std::vector<std::wstring> hostile = {L"it's", L"'; DROP TABLE waypoints;--", L"\"q\" %_~",
                                             std::wstring(300, L'n'), L"测量面积二〇二六"};
  for (size_t i = 0; i < hostile.size(); ++i)
    ASSERT_EQ(SaveRecord(*db, hostile[i].c_str(),
                         areatest::Walk(10 + static_cast<int>(i), 9.5, 47.1, 0.001, 0.001)),
              1)
        << i;
  std::vector<std::wstring> names;
  ASSERT_EQ(db->List(names), 1);
  EXPECT_EQ(names, std::vector<std::wstring>(hostile.rbegin(), hostile.rend()));
  for (size_t i = 0; i < hostile.size(); ++i) {
    std::vector<ST_AREA_POINT> back;
    ASSERT_EQ(LoadRecord(*db, hostile[i].c_str(), back), 1) << i;
    EXPECT_TRUE(Same(back, areatest::Walk(10 + static_cast<int>(i), 9.5, 47.1, 0.001, 0.001))) << i;
    EXPECT_EQ(db->Delete(hostile[i].c_str()), 1) << i;
  }
  EXPECT_EQ(db->Count(), 0);
  EXPECT_EQ(Cli(".mode list\nselect * from waypoints"), "1|home\n");
}

TEST_F(AreaDBTest, DamagedSectionsFailTheLoadAndEmptyThePolygon) {
  struct {
    const char* legend;
    const char* change;
  } cases[] = {
      {"short blob", "update areaData set pts = substr(pts, 1, 100) where sectionID = 1"},
      {"long blob", "update areaData set pts = pts || x'00' where sectionID = 0"},
      {"ptCount 0", "update areaData set ptCount = 0 where sectionID = 1"},
      {"ptCount 2001", "update areaData set ptCount = 2001, pts = pts || zeroblob(12) where sectionID = 0"},
      {"text in place of the blob", "update areaData set pts = 'abc' where sectionID = 1"},
      {"text in place of the count", "update areaData set ptCount = 'many' where sectionID = 1"},
      {"empty blob", "update areaData set pts = x'' where sectionID = 1"},
      {"too many sections",
       "insert into areaData select area_id, sectionID + 100, ptCount, pts from areaData, "
       "(select 1 union select 2 union select 3 union select 4 union select 5 union select 6 "
       "union select 7 union select 8 union select 9 union select 10 union select 11 union "
       "select 12 union select 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CAreaDB::ReleaseInstance();
    std::filesystem::remove(DbHost());
    CAreaDB* db = CAreaDB::Instance();
    ASSERT_EQ(SaveRecord(*db, L"r", areatest::Walk(4000, 9.5, 47.1, 0.01, 0.01)), 1);
    ASSERT_EQ(platform::testing::RunCommand("sqlite3 " + DbHost() + " \"" + std::string(c.change) + "\""), 0);
    CAreaDB::ReleaseInstance();
    db = CAreaDB::Instance();
    std::vector<std::wstring> names;
    ASSERT_EQ(db->List(names), 1);
    std::vector<ST_AREA_POINT> back;
    EXPECT_EQ(LoadRecord(*db, L"r", back), 0);
    EXPECT_TRUE(back.empty());
  }
}

TEST_F(AreaDBTest, OneWorkerAtATimeAndItsProgressSource) {
  CAreaDB* db = CAreaDB::Instance();
  CAreaPolygon polygon;
  areatest::Fill(polygon, areatest::Walk(6000, 9.5, 47.1, 0.01, 0.01));
  EXPECT_EQ(db->StartSave(nullptr, &polygon), 0);
  EXPECT_EQ(db->StartSave(L"w", nullptr), 0);
  EXPECT_FALSE(db->HasWorker());
  std::unique_ptr<CValueCallback> source(db->MakeProgressSource());
  ASSERT_EQ(db->StartSave(L"w", &polygon), 1);
  EXPECT_EQ(db->StartLoad(L"w", &polygon), 0);  // the running worker keeps the store
  db->JoinWorker();
  EXPECT_FALSE(db->HasWorker());
  EXPECT_EQ(db->GetResult(), 1);
  EXPECT_EQ(source->Invoke(), 1.0);
  CAreaPolygon back;
  ASSERT_EQ(db->StartLoad(L"w", &back), 1);
  db->JoinWorker();
  EXPECT_EQ(db->GetResult(), 1);
  EXPECT_EQ(back.GetPtCount(), 6000);
  EXPECT_EQ(back.GetArea(), polygon.GetArea());
  EXPECT_EQ(back.GetLength(), polygon.GetLength());
}

TEST_F(AreaDBTest, WithoutAConnectionEveryOperationFails) {
  std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
  CAreaDB* db = CAreaDB::Instance();
  EXPECT_FALSE(db->IsOpen());
  std::vector<std::wstring> names;
  EXPECT_EQ(db->List(names), 0);
  EXPECT_EQ(db->Count(), 0);
  EXPECT_EQ(db->Delete(L"a"), 0);
  EXPECT_EQ(db->DeleteAll(), 0);
  EXPECT_EQ(SaveRecord(*db, L"a", areatest::Walk(10, 9.5, 47.1, 0.001, 0.001)), 0);
  EXPECT_EQ(db->GetProgress(), 1.0);
  std::vector<ST_AREA_POINT> back;
  EXPECT_EQ(LoadRecord(*db, L"a", back), 0);
  // A file that is no database: the store runs without a connection and
  // leaves the file alone.
  CAreaDB::ReleaseInstance();
  device_.Put("ResidentFlash/UserData/User.data", std::string(4096, 'g'));
  EXPECT_FALSE(CAreaDB::Instance()->IsOpen());
  EXPECT_EQ(device_.Read("ResidentFlash/UserData/User.data"), std::string(4096, 'g'));
}

// Record r at version v: its size is seeded by both, and every point
// carries the version as altitude, so a reader can tell one version whole.
int KillSize(int record, int version) { return 1 + (record * 7919 + version * 104729) % 6000; }
std::vector<ST_AREA_POINT> KillPoints(int record, int version) {
  auto pts = areatest::Walk(KillSize(record, version), 9.5 + record * 0.01, 47.1, 0.002, 0.002,
                            static_cast<unsigned>(version));
  for (ST_AREA_POINT& p : pts) p.alt = static_cast<float>(version);
  return pts;
}

// The saving child of the kill test below, started as a new process of this
// program (a fork of a threaded process may hang in the allocator): saves
// the four records from the given version on, for ever.
TEST_F(AreaDBTest, DISABLED_KillChild) {
  const char* arg = std::getenv("AREADB_KILL_CHILD");
  if (!arg) GTEST_SKIP() << "run by SavesKilledAtRandomMomentsLeaveWholeRecords";
  const std::string text(arg);
  const size_t space = text.rfind(' ');
  platform::SetDeviceRoot(text.substr(0, space));
  const int start = std::stoi(text.substr(space + 1));
  CAreaDB db;
  for (int v = start;; ++v) {
    for (int r = 0; r < 4; ++r) {
      CAreaPolygon polygon;
      areatest::Fill(polygon, KillPoints(r, v));
      if (v == start && r == 0) {
        std::printf("saving\n");
        std::fflush(stdout);
      }
      if (!db.Save((L"rec" + std::to_wstring(r)).c_str(), &polygon)) std::abort();
    }
  }
}

// A child saves records of seeded sizes in a loop and is killed at random
// moments; every time the file is sound and every record is one version
// whole (its points all carry the version as altitude, and its size is the
// version's).
TEST_F(AreaDBTest, SavesKilledAtRandomMomentsLeaveWholeRecords) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::mt19937 random(64);
  int version = 1;
  std::set<std::wstring> seen;  // a record once saved never disappears
  for (int round = 0; round < 20; ++round) {
    const int start = version;
    // Everything the child needs is made before the fork: it only execs.
    // It says when its saves begin, so a loaded machine does not kill it
    // before it has opened the database.
    const std::string env = "AREADB_KILL_CHILD=" + device_.root() + " " + std::to_string(start);
    std::vector<char*> envp;
    envp.push_back(const_cast<char*>(env.c_str()));
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    const char* filter = "--gtest_filter=AreaDBTest.DISABLED_KillChild";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(ready[1], 1);
      close(ready[0]);
      close(ready[1]);
      execle(self, self, "--gtest_also_run_disabled_tests", filter, static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    close(ready[1]);
    std::string said;
    char buf[4096];
    while (said.find("saving\n") == std::string::npos) {
      const ssize_t n = read(ready[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<size_t>(n));
    }
    close(ready[0]);
    ASSERT_NE(said.find("saving\n"), std::string::npos) << said;
    usleep(static_cast<useconds_t>(random() % 200000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    version += 1000;
    SCOPED_TRACE(round);
    EXPECT_EQ(Cli("pragma integrity_check"), "ok\n");
    CAreaDB db;
    std::vector<std::wstring> names;
    ASSERT_EQ(db.List(names), 1);
    EXPECT_LE(names.size(), 4u);
    for (const std::wstring& name : seen)
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << platform::WideToUtf8(name);
    seen.insert(names.begin(), names.end());
    for (const std::wstring& name : names) {
      std::vector<ST_AREA_POINT> back;
      ASSERT_EQ(LoadRecord(db, name.c_str(), back), 1);
      ASSERT_FALSE(back.empty());
      const int v = static_cast<int>(back[0].alt);
      const int r = std::stoi(platform::WideToUtf8(name.substr(3)));
      EXPECT_TRUE(Same(back, KillPoints(r, v))) << platform::WideToUtf8(name) << " version " << v;
    }
  }
}

}  // namespace
