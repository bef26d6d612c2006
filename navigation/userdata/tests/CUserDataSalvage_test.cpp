// Recovery of a damaged "User.data": a file with several pages in every
// table is made with the sqlite3 shell, one page is overwritten, and the
// program's start-up load must copy every row a page-by-page read can
// recover, with its values as stored, give new rows ids above every old
// one and tell the counts.
//
// The reference is SQLite's own page map of the intact file (its dbstat
// table): the leaves of a table in key order with their cell counts, so the
// rows a page held are those of its ranks in id order.  A page-by-page read
// of the damaged file recovers every row but those of the overwritten leaf
// (an interior page holds no rows).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "CGisDataDB.h"
#include "CRoutePersistence.h"
#include "CWptPersistence.h"
#include "platform/DamagedFiles.h"
#include "tabulon/CSqliteDB.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using platform::damaged::RowKind;
using userdatatest::UserDataTest;

// The tables and their columns; every value is dumped with its type and its
// exact bytes (REAL at 17 digits), so a value copied with another type or
// rounded shows.
const struct SalvageTable {
  const char* name;
  const char* columns;
} kSalvageTables[] = {
    {"wpt", "name,icon,latitude,longitude,elevation,note,time,distance,range,precision"},
    {"route", "name,time"},
    {"routePts", "route_id,wpt_id,ord"},
    {"ipt", "icon,name,latitude,longitude,altitude,memo"},
    {"areas", "name,timeCol,length,area,girth,price,bsloped,areaUnit"},
    {"areaData", "area_id,sectionID,ptCount,pts"},
    {"areaEnds", "firstLon,firstLat,lastLon,lastLat"},
};

// table → rowid → the row's values as text.
using TableDump = std::map<std::string, std::map<long long, std::wstring>>;

struct LeafPage {
  std::string table;
  long long pageno;
  bool leaf;
  int cells;
};

class SalvageTest : public UserDataTest {
 protected:
  // Every table over several pages: 1500 waypoints, 40 routes of 13
  // points, 210 memo points, 120 areas with sections that spill over pages.
  void MakeSalvageFixture() {
    std::ofstream sql(device_.base() + "/fixture.sql", std::ios::binary);
    sql << ReadText(std::string(CORVANE_SOURCE_DIR) + "/navigation/userdata/schema.sql")
        << platform::WideToUtf8(CGisDataDB::kAreaTables) << "\n"
        << platform::WideToUtf8(CGisDataDB::kAreaEndsTable) << "\n"
        << "BEGIN;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<1500)\n"
           "INSERT INTO wpt(name,icon,latitude,longitude,elevation,note,time,distance,range,precision)\n"
           " SELECT '航点 '||i, 323+i%5, 47+i/3000.0, 9.5-i/7000.0, 400.25+i,\n"
           "  CASE i%3 WHEN 0 THEN '备注 '||i WHEN 1 THEN '' ELSE NULL END, 1367626150+i, i*1.5,\n"
           "  CASE WHEN i%50=0 THEN 10 ELSE 0 END, 0.1*i FROM k;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<40)\n"
           "INSERT INTO route(name,time) SELECT 'route '||i, 0 FROM k;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<520)\n"
           "INSERT INTO routePts(route_id,wpt_id,ord) SELECT 1+(i-1)/13, 1+(i*37)%1500, (i-1)%13 FROM k;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<210)\n"
           "INSERT INTO ipt(icon,name,latitude,longitude,altitude,memo)\n"
           " SELECT 7, 'memo '||i, 30+i/100.0, 120+i/100.0, i*0.5, printf('%.80c','m')||i FROM k;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<120)\n"
           "INSERT INTO areas(name,timeCol,length,area,girth,price,bsloped,areaUnit)\n"
           " SELECT printf('area %03d ',i)||printf('%.40c','a'), 1700000000+i, i*10.5, i*100.25, 0, 0, 0, 1 "
           "FROM k;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<60)\n"
           "INSERT INTO areaData(area_id,sectionID,ptCount,pts)\n"
           " SELECT i, 0, CASE WHEN i<=5 THEN 2000 ELSE i*20 END, randomblob(12*CASE WHEN i<=5 THEN 2000 "
           "ELSE i*20 END)\n"
           " FROM k;\n"
           "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<120)\n"
           "INSERT INTO areaEnds(area_id,firstLon,firstLat,lastLon,lastLat) SELECT i, 116.1+i/7.0, 39.9, "
           "116.2, 39.8+i/9.0\n"
           " FROM k;\n"
           "COMMIT;\n";
    sql.close();
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand(
                     "sqlite3 " + DbHost() + " < " + device_.base() + "/fixture.sql", &out))
        << out;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  TableDump Dump() {
    std::string sql;
    for (const SalvageTable& t : kSalvageTables) {
      std::string values = "''";
      std::string columns = t.columns;
      for (size_t at = 0; at < columns.size();) {
        const size_t end = std::min(columns.find(',', at), columns.size());
        const std::string c = columns.substr(at, end - at);
        values += "||typeof(" + c + ")||':'||CASE typeof(" + c + ") WHEN 'real' THEN printf('%!.17g'," + c +
                  ") ELSE hex(" + c + ") END||'|'";
        at = end + 1;
      }
      sql += std::string(sql.empty() ? "" : " UNION ALL ") + "SELECT '" + t.name + "', rowid, " + values +
             " FROM " + t.name;
    }
    TableDump dump;
    for (const auto& row : Cli(sql)) dump[platform::WideToUtf8(row.at(0))][std::stoll(row.at(1))] = row.at(2);
    return dump;
  }

  // The table pages of the intact file, each table's in key order.
  std::vector<LeafPage> PageMap() {
    std::vector<LeafPage> pages;
    for (const auto& row :
         Cli("SELECT name, pageno, pagetype, ncell FROM dbstat WHERE pagetype <> 'overflow' "
             "ORDER BY name, path"))
      pages.push_back({platform::WideToUtf8(row.at(0)), std::stoll(row.at(1)), row.at(2) == L"leaf",
                       std::stoi(row.at(3))});
    return pages;
  }

  void Overwrite(long long pageno, size_t pageSize) {
    std::fstream f(DbHost(), std::ios::binary | std::ios::in | std::ios::out);
    std::string garbage(pageSize, '\0');
    uint32_t x = 2463534242u;
    for (char& c : garbage) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    garbage[0] = '\x6b';  // no page type
    f.seekp(static_cast<std::streamoff>((pageno - 1) * static_cast<long long>(pageSize)));
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }

  void Restart() {
    CWptPersisCreator::ReleaseInstance();
    CRoutePersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    platform::damaged::Clear();
  }
};

int KeptOf(const std::vector<platform::damaged::RowCount>& rows, RowKind kind, bool lost) {
  for (const auto& r : rows)
    if (r.kind == kind) return lost ? r.lost : r.kept;
  return -1;
}

TEST_F(SalvageTest, EveryRowAPageByPageReadRecoversIsCopiedWithItsValues) {
  MakeSalvageFixture();
  const std::string intactBytes = ReadText(DbHost());
  const TableDump intact = Dump();
  const std::vector<LeafPage> pages = PageMap();
  ASSERT_EQ(1500u, intact.at("wpt").size());
  ASSERT_EQ(60u, intact.at("areaData").size());
  const size_t pageSize = 4096;

  // The n-th leaf of a table (past its last: the last; −1: its root, an
  // interior page).
  const auto pick = [&pages](const std::string& table, int n) -> const LeafPage* {
    std::vector<const LeafPage*> leaves;
    for (const LeafPage& p : pages) {
      if (p.table != table) continue;
      if (n < 0 && !p.leaf) return &p;
      if (p.leaf) leaves.push_back(&p);
    }
    return leaves.empty() ? nullptr
                          : leaves[std::min(static_cast<size_t>(std::max(n, 0)), leaves.size() - 1)];
  };
  const struct {
    const char* legend;
    const char* table;  // "sqlite_schema": page 1
    int leaf;           // the table's n-th leaf (99: its last), −1 its root
    RowKind kind;
  } cases[] = {
      {"a waypoint leaf", "wpt", 7, RowKind::Waypoints},
      {"the waypoints' root", "wpt", -1, RowKind::Waypoints},
      {"the last waypoint leaf, with the highest ids", "wpt", 99, RowKind::Waypoints},
      {"a route-point leaf", "routePts", 0, RowKind::RoutePoints},
      {"a memo leaf", "ipt", 2, RowKind::Memos},
      {"an area leaf", "areas", 1, RowKind::Areas},
      {"an area section leaf, its rows spilling over pages", "areaData", 3, RowKind::AreaSections},
      {"the schema page", "sqlite_schema", 0, RowKind::Waypoints},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Restart();
    std::ofstream(DbHost(), std::ios::binary | std::ios::trunc) << intactBytes;
    const LeafPage* page = pick(c.table, c.leaf);
    ASSERT_NE(nullptr, page);
    ASSERT_GT(page->pageno, 0);
    // The rows the page held: its ranks in id order.
    TableDump expected = intact;
    int onPage = 0;
    if (page->leaf && page->table != "sqlite_schema") {
      int rank = 0;
      for (const LeafPage& p : pages) {
        if (p.table != c.table || !p.leaf) continue;
        if (&p == page) break;
        rank += p.cells;
      }
      auto& rows = expected.at(c.table);
      auto first = rows.begin();
      std::advance(first, rank);
      auto last = first;
      std::advance(last, page->cells);
      rows.erase(first, last);
      onPage = page->cells;
      ASSERT_GT(onPage, 0);
    }
    Overwrite(page->pageno, pageSize);

    CGisDataDB::Instance();
    ASSERT_NE(nullptr, CGisDataDB::GetDB());
    ASSERT_FALSE(CGisDataDB::GetDamagedPath().empty());
    EXPECT_EQ(L"ok", Cli("PRAGMA quick_check").at(0).at(0));
    const TableDump copied = Dump();
    for (const SalvageTable& t : kSalvageTables) {
      const auto& want = expected.at(t.name);
      const auto& got = copied.count(t.name) ? copied.at(t.name) : std::map<long long, std::wstring>();
      EXPECT_EQ(want.size(), got.size()) << t.name;
      int differing = 0;
      for (const auto& row : want) {
        const auto found = got.find(row.first);
        if (found == got.end() || found->second != row.second) {
          if (++differing <= 3)
            ADD_FAILURE() << t.name << " row " << row.first
                          << " not copied as it was: " << platform::WideToUtf8(row.second).substr(0, 200);
        }
      }
      EXPECT_EQ(0, differing) << t.name;
    }

    // The box's counts: every row kept, the page's rows not read.
    const std::vector<platform::damaged::Report> told = platform::damaged::Take();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(platform::damaged::Action::KeptRowsCopied, told[0].action);
    const struct {
      RowKind kind;
      const char* table;
    } kinds[] = {{RowKind::Waypoints, "wpt"},        {RowKind::Routes, "route"},
                 {RowKind::RoutePoints, "routePts"}, {RowKind::Memos, "ipt"},
                 {RowKind::Areas, "areas"},          {RowKind::AreaSections, "areaData"}};
    for (const auto& k : kinds) {
      EXPECT_EQ(static_cast<int>(expected.at(k.table).size()), KeptOf(told[0].rows, k.kind, false))
          << k.table;
      EXPECT_EQ(k.kind == c.kind ? onPage : 0, KeptOf(told[0].rows, k.kind, true)) << k.table;
    }

    // New rows take ids above every old one, so no route point comes to
    // name a new waypoint, and no lost route's points join a new route.
    CWayPt w;
    w.SetName(L"new mark");
    const int wptId = CWptPersistence().AddWpt(&w);
    EXPECT_GT(wptId, intact.at("wpt").rbegin()->first);
    CRoute r;
    r.SetName(L"new route");
    const int routeId = CRoutePersistence().AddRoute(r);
    EXPECT_GT(routeId, intact.at("route").rbegin()->first);
    EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM routePts WHERE wpt_id=" + std::to_string(wptId) +
                        " OR route_id=" + std::to_string(routeId)));
  }
}

TEST_F(SalvageTest, LostWaypointsStayLostInTheirRoutes) {
  MakeSalvageFixture();
  const std::vector<LeafPage> pages = [this] { return PageMap(); }();
  // The waypoints' first leaf: ids 1 to its cell count.
  const LeafPage* first = nullptr;
  for (const LeafPage& p : pages)
    if (p.table == "wpt" && p.leaf) {
      first = &p;
      break;
    }
  ASSERT_NE(nullptr, first);
  const int lostBelow = first->cells + 1;
  // Route 1's points name waypoints 38, 75, … 482 (1 + 37i mod 1500).
  const int lostInRoute1 =
      CliInt("SELECT COUNT(*) FROM routePts WHERE route_id=1 AND wpt_id<" + std::to_string(lostBelow));
  ASSERT_GT(lostInRoute1, 0);
  Overwrite(first->pageno, 4096);
  CGisDataDB::Instance();
  ASSERT_NE(nullptr, CGisDataDB::GetDB());

  CRoute route;
  route.SetId(1);
  CRoutePersistence().GetRouteDetailByID(1, route);
  EXPECT_EQ(13 - lostInRoute1, route.GetWptCount());
  EXPECT_EQ(lostInRoute1, route.GetLostPts());
  for (int i = 0; i < route.GetWptCount(); ++i)
    EXPECT_GE(route.GetWptID(static_cast<unsigned>(i)), lostBelow);

  // An edit keeps the lost points stored; emptying the route drops them.
  route.SetName(L"renamed");
  ASSERT_EQ(0, CRoutePersistence().UpdateRoute(route));
  CRoute again;
  again.SetId(1);
  CRoutePersistence().GetRouteDetailByID(1, again);
  EXPECT_EQ(lostInRoute1, again.GetLostPts());
  again.ClearPts();
  again.SetLostPts(0);
  ASSERT_EQ(0, CRoutePersistence().UpdateRoute(again));
  EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM routePts WHERE route_id=1"));
}

}  // namespace
