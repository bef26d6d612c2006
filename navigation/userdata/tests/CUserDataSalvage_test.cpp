// Recovery of a damaged "User.data": a file with several pages in every
// table is made with the sqlite3 shell, one page is overwritten, and the
// program's start-up load must copy every row a page-by-page read can
// recover, with its values as stored, give new rows ids above every old
// one and tell the counts; files SQLite never writes (a leaf of repeated
// pointers to a record of 32,757 values) cost a start-up no more than
// their bytes, and a recovery cut short leaves the damaged file in place.
//
// The reference is SQLite's own page map of the intact file (its dbstat
// table): the leaves of a table in key order with their cell counts, so the
// rows a page held are those of its ranks in id order.  A page-by-page read
// of the damaged file recovers every row but those of the overwritten leaf
// (an interior page holds no rows).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <thread>

#include "CGisDataDB.h"
#include "CRoutePersistence.h"
#include "CWptPersistence.h"
#include "platform/DamagedFiles.h"
#include "tabulon/CSqliteDB.h"
#include "platform/Files.h"
#include "userdata/CUserDataSalvage.h"
#include "userdata/DbPageReader.h"
#include "userdata/tests/DbPageBytes.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using platform::damaged::RowKind;
using userdatatest::UserDataTest;

// How many rows of a kind a report gives as kept (or lost).
int KeptOf(const std::vector<platform::damaged::RowCount>& rows, RowKind kind, bool lost);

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
           // A name the live file takes: a zero-length blob.
           "UPDATE wpt SET name=x'' WHERE id=700;\n"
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

  // A start-up's load of the user database: what it told.
  std::vector<platform::damaged::Report> StartUp() {
    Restart();
    CGisDataDB::Instance();
    return platform::damaged::Take();
  }

  // Runs the sqlite3 shell with a script on "User.data".
  void Shell(const std::string& script) {
    std::ofstream(device_.base() + "/shell.sql", std::ios::binary) << script << "\n";
    std::string out;
    ASSERT_EQ(0, platform::testing::RunCommand("sqlite3 " + DbHost() + " < " + device_.base() + "/shell.sql", &out))
        << out;
  }

  // A file of `waypoints` waypoints over several leaves below an interior
  // root, deleted rows' pages kept as they were; the root's page number.
  long long MakeWaypoints(int waypoints, const std::string& after = "") {
    Shell("PRAGMA secure_delete=0;\n" + ReadText(std::string(CORVANE_SOURCE_DIR) + "/navigation/userdata/schema.sql") +
          "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<" + std::to_string(waypoints) +
          ")\nINSERT INTO wpt(name,icon,latitude,longitude,note) SELECT 'point '||i, 7, 47+i/1e4, 9.5, "
          "printf('%.60c','n') FROM k;\n" +
          after);
    return CliInt("SELECT rootpage FROM sqlite_master WHERE name='wpt'");
  }

  // The waypoints' values as the reference reads them (a long note by its
  // length and ends).
  std::wstring Waypoints() {
    std::wstring rows;
    for (const auto& r : Cli("SELECT id, hex(name), typeof(note), length(note), substr(note, 1, 8), substr(note, -8), "
                             "latitude FROM wpt ORDER BY id")) {
      for (const std::wstring& v : r) rows += v + L" ";
      rows += L"\n";
    }
    return rows;
  }

  // With the routes' root page overwritten, a start-up copies all `count`
  // waypoints with their values.
  void ExpectWaypointsCopiedWithTheRoutesRootLost(int count) {
    const std::wstring before = Waypoints();
    Overwrite(CliInt("SELECT rootpage FROM sqlite_master WHERE name='route'"), 4096);
    const std::vector<platform::damaged::Report> told = StartUp();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(count, KeptOf(told[0].rows, RowKind::Waypoints, false));
    EXPECT_EQ(before, Waypoints());
  }

  std::vector<std::string> Folder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(device_.Host("ResidentFlash/UserData")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The answer of work run in a child, or -1 when the child ran past ms or
// its resident memory past maxMb (it is then killed).  A guard that keeps a
// start-up which would take the machine's memory from doing so; what a
// start-up costs is measured in bench/UserDataRecovery_bench.cpp.
int InChildBounded(int ms, long maxMb, const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(work() & 0xFF);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    long size = 0, resident = 0;
    std::ifstream("/proc/" + std::to_string(pid) + "/statm") >> size >> resident;
    if (done < 0 || std::chrono::steady_clock::now() > until || resident * pageKb > maxMb * 1024) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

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

TEST_F(SalvageTest, LeafOfRepeatedPointersToAWideRecordCostsAStartUpOnlyItsBytes) {
  // 64 KiB pages; the leaf, the last page, which no tree names: 16,380
  // pointers to one record of 32,757 NULL values (SQLite writes no record
  // wider than 2,000).
  const std::string leaf = dbpagebytes::LeafPage(65536, {{1, dbpagebytes::NullRecord(32757)}}, 16380);
  const struct {
    const char* legend;
    int waypoints;
    size_t bytes;
  } cases[] = {
      {"a schema page and the leaf", 0, 128u << 10},
      {"500 waypoints and the leaf", 500, 448u << 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Restart();
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData"));
    if (c.waypoints)
      MakeWaypoints(c.waypoints, "PRAGMA page_size=65536; VACUUM;");
    else
      Shell("PRAGMA page_size=65536; PRAGMA user_version=1;");
    std::string bytes = ReadText(DbHost()) + leaf;
    ASSERT_EQ(c.bytes, bytes.size());
    // The header counts the leaf's page, which no tree names.
    const size_t pages = bytes.size() / 65536;
    for (int i = 0; i < 4; ++i) bytes[28 + static_cast<size_t>(i)] = static_cast<char>(pages >> (24 - 8 * i));
    std::ofstream(DbHost(), std::ios::binary | std::ios::trunc) << bytes;
    const std::wstring before = c.waypoints ? Waypoints() : L"";

    // The first start-up, in a child that may take 2 minutes and 2 GiB.
    const int waypoints = c.waypoints;
    const int told = InChildBounded(120000, 2048, [this, waypoints] {
      const std::vector<platform::damaged::Report> reports = StartUp();
      if (!CGisDataDB::GetDB()) return 1;
      if (reports.size() != 1 || reports[0].keptAs.empty()) return 2;
      const auto action = waypoints ? platform::damaged::Action::KeptRowsCopied : platform::damaged::Action::KeptNewEmpty;
      if (reports[0].action != action) return 3;
      return waypoints && (KeptOf(reports[0].rows, RowKind::Waypoints, false) != waypoints ||
                           KeptOf(reports[0].rows, RowKind::Waypoints, true) != 0)
                 ? 4
                 : 0;
    });
    // Only then the second: a start-up on this file in this process could
    // take the machine's memory.
    ASSERT_EQ(0, told) << "1 no database, 2 not told, 3 told wrongly, 4 counted wrongly, -1 out of bounds";
    // The second finds what the first copied, and nothing to tell.
    EXPECT_TRUE(StartUp().empty());
    EXPECT_EQ(before, Waypoints());
  }
}

TEST_F(SalvageTest, RecordsAsLongAsSqliteWritesAreCopied) {
  // A note of 17 MiB, and the routes' root page overwritten.
  MakeWaypoints(20, "UPDATE wpt SET note=printf('%.17825792c','n')||'end' WHERE id=5;");
  ExpectWaypointsCopiedWithTheRoutesRootLost(20);
}

TEST_F(SalvageTest, JournalOrLogHoldingNothingIsSetAsideAndTheRowsCopied) {
  const struct {
    const char* legend;
    const char* sidecar;
    std::string bytes;
  } cases[] = {
      {"an empty journal", "-journal", ""},
      {"a journal of zeros", "-journal", std::string(4096, '\0')},
      {"an empty log", "-wal", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Restart();
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData"));
    Overwrite(MakeWaypoints(300), 4096);
    std::ofstream(DbHost() + c.sidecar, std::ios::binary) << c.bytes;
    const std::vector<platform::damaged::Report> told = StartUp();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(300, KeptOf(told[0].rows, RowKind::Waypoints, false));
    EXPECT_EQ(300, CWptPersistence().GetCount());
    // Beside the kept copy, not the new file.
    const std::string aside = platform::WideToUtf8(told[0].keptAs.substr(told[0].keptAs.rfind(L'\\') + 1));
    EXPECT_EQ((std::vector<std::string>{"User.data", aside, aside + c.sidecar}), Folder());
  }
}

TEST_F(SalvageTest, RowsOfMoreFieldsThanTheTableAreReadForTheirFirst) {
  // Waypoints written with a twelfth column the schema no longer names
  // (SQLite reads a record only as far as a table's columns go); the
  // twelfth field of waypoint 150 runs past its record.
  MakeWaypoints(1);
  const std::wstring wptSql = Cli("SELECT sql FROM sqlite_master WHERE name='wpt'").at(0).at(0);
  std::string wider = platform::WideToUtf8(wptSql);
  wider.insert(wider.rfind(')'), ", extra TEXT");
  Shell("DROP TABLE wpt; " + wider +
        ";\nWITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<300) INSERT INTO "
        "wpt(name,icon,latitude,longitude,note,extra) SELECT 'point '||i, 7, 47+i/1e4, 9.5, 'note', 'zzz' FROM k;\n"
        "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql=" +
        userdatatest::Lit(wptSql) + " WHERE name='wpt';");
  Restart();
  {
    std::string bytes = ReadText(DbHost());
    bool found = false;
    for (const auto& leaf : Cli("SELECT pageno FROM dbstat WHERE name='wpt' AND pagetype='leaf'")) {
      const size_t page = (std::stoul(platform::WideToUtf8(leaf.at(0))) - 1) * 4096;
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + page;
      for (int c = 0; c < (p[3] << 8 | p[4]); ++c) {
        size_t at = static_cast<size_t>(p[8 + 2 * c] << 8 | p[9 + 2 * c]), n = 0;
        dbpagebytes::ReadVarint(p + at, &n);
        at += n;
        if (dbpagebytes::ReadVarint(p + at, &n) != 150) continue;
        at += n;
        // The header's last serial type: text of 3 bytes, made one of 5.
        ASSERT_EQ(0x13, p[at + p[at] - 1]);
        bytes[page + at + p[at] - 1] = 0x17;
        found = true;
      }
    }
    ASSERT_TRUE(found);
    std::ofstream(DbHost(), std::ios::binary | std::ios::trunc) << bytes;
  }
  ExpectWaypointsCopiedWithTheRoutesRootLost(300);
}

TEST_F(SalvageTest, RowsLostToDamagedPointersAreCounted) {
  MakeWaypoints(300);
  // The second pointer of a leaf made the first's: its row is lost.
  const long long leaf = CliInt("SELECT pageno FROM dbstat WHERE name='wpt' AND pagetype='leaf' LIMIT 1 OFFSET 2");
  {
    std::fstream f(DbHost(), std::ios::binary | std::ios::in | std::ios::out);
    char first[2];
    f.seekg((leaf - 1) * 4096 + 8);
    f.read(first, 2);
    f.seekp((leaf - 1) * 4096 + 10);
    f.write(first, 2);
  }
  const std::vector<platform::damaged::Report> told = StartUp();
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(299, KeptOf(told[0].rows, RowKind::Waypoints, false));
  EXPECT_EQ(1, KeptOf(told[0].rows, RowKind::Waypoints, true));
  EXPECT_EQ(299, CWptPersistence().GetCount());
}

TEST_F(SalvageTest, RowsDeletedBeforeTheDamageStayDeletedAndAreNotCountedLost) {
  // Waypoints deleted here and there and at the end, every memo deleted
  // (their leaves go to the freelist as they were), then the waypoints'
  // root overwritten: every leaf left is found page by page.
  const long long root = MakeWaypoints(
      1512,
      "INSERT INTO ipt(icon,name,latitude,longitude,altitude,memo) SELECT icon, name, latitude, longitude, 0, "
      "note FROM wpt;\n"
      "DELETE FROM wpt WHERE id%7=0 OR id>1500; DELETE FROM ipt;");
  const std::wstring before = Waypoints();
  const int left = CliInt("SELECT COUNT(*) FROM wpt");
  ASSERT_GT(CliInt("PRAGMA freelist_count"), 5);
  Overwrite(root, 4096);
  const std::vector<platform::damaged::Report> told = StartUp();
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(left, KeptOf(told[0].rows, RowKind::Waypoints, false));
  EXPECT_EQ(0, KeptOf(told[0].rows, RowKind::Waypoints, true));
  EXPECT_EQ(0, KeptOf(told[0].rows, RowKind::Memos, false));
  EXPECT_EQ(before, Waypoints());
  EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM ipt"));
  // Deleted ids are never given again.
  CWayPt w;
  w.SetName(L"new");
  EXPECT_EQ(1513, CWptPersistence().AddWpt(&w));
}

TEST_F(SalvageTest, DamagedInteriorKeyNeitherRaisesTheIdsNorCountsAsLost) {
  const long long root = MakeWaypoints(300);
  const std::wstring before = Waypoints();
  // The root's last key made 2,000,000,000: a new cell in the page's free
  // space, its pointer turned to it.
  {
    std::fstream f(DbHost(), std::ios::binary | std::ios::in | std::ios::out);
    const std::streamoff page = (root - 1) * 4096;
    unsigned char head[12];
    f.seekg(page);
    f.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_EQ(0x05, head[0]);
    const int cells = head[3] << 8 | head[4];
    const int content = head[5] << 8 | head[6];
    unsigned char pointer[2];
    f.seekg(page + 12 + 2 * (cells - 1));
    f.read(reinterpret_cast<char*>(pointer), 2);
    char child[4];
    f.seekg(page + (pointer[0] << 8 | pointer[1]));
    f.read(child, 4);
    const std::string cell = std::string(child, 4) + dbpagebytes::Varint(2000000000);
    const int at = content - static_cast<int>(cell.size());
    f.seekp(page + at);
    f.write(cell.data(), static_cast<std::streamsize>(cell.size()));
    const char to[2] = {static_cast<char>(at >> 8), static_cast<char>(at)};
    f.seekp(page + 12 + 2 * (cells - 1));
    f.write(to, 2);
    f.seekp(page + 5);
    f.write(to, 2);
  }
  ASSERT_NE(L"ok", Cli("PRAGMA quick_check").at(0).at(0));
  const std::vector<platform::damaged::Report> told = StartUp();
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(300, KeptOf(told[0].rows, RowKind::Waypoints, false));
  EXPECT_EQ(0, KeptOf(told[0].rows, RowKind::Waypoints, true));
  EXPECT_EQ(before, Waypoints());
  CWayPt w;
  w.SetName(L"new");
  EXPECT_EQ(301, CWptPersistence().AddWpt(&w));
}

TEST_F(SalvageTest, RecoveryCutShortLeavesTheDamagedFileToTheNextStartUp) {
  MakeSalvageFixture();
  Overwrite(CliInt("SELECT rootpage FROM sqlite_master WHERE name='wpt'"), 4096);
  const std::string damaged = ReadText(DbHost());
  // An uninterrupted recovery, timed, gives what every later one must.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, InChildBounded(300000, 4096, [this] { return StartUp().size() == 1 ? 0 : 1; }));
  const auto took = std::chrono::steady_clock::now() - start;
  Restart();
  const TableDump recovered = Dump();
  ASSERT_EQ(1500u, recovered.at("wpt").size());
  for (int tenth = 1; tenth <= 9; tenth += 2) {
    SCOPED_TRACE(tenth);
    Restart();
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData"));
    std::ofstream(DbHost(), std::ios::binary) << damaged;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StartUp();
      _exit(0);
    }
    std::this_thread::sleep_for(took * tenth / 10);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool stillDamaged = ReadText(DbHost()) == damaged;
    const std::vector<platform::damaged::Report> told = StartUp();
    // Found again and told, or replaced whole by the one cut short.
    EXPECT_EQ(stillDamaged ? 1u : 0u, told.size());
    EXPECT_TRUE(recovered == Dump()) << "the rows differ from an uninterrupted recovery's";
    for (const std::string& name : Folder()) EXPECT_EQ(std::string::npos, name.find("recovering")) << name;
  }
}

// Restores the recovery's budget and hooks however a test ends.
struct RecoverySettings {
  ~RecoverySettings() { Clear(); }
  static void Clear() {
    DbPageReader::SetPageBudget(0);
    DbPageReader::SetReadHook(nullptr);
    CUserDataSalvage::SetCopyHook(nullptr);
  }
};

TEST_F(SalvageTest, RecoveryThatCannotBeWrittenLeavesTheDamagedFileAsItWas) {
  RecoverySettings restore;
  const struct {
    const char* legend;
    std::function<void()> fail;
  } cases[] = {
      {"a full card", [] { platform::faults::FailWritesFrom(1); }},
      {"an allocation that fails before the copy begins",
       [] {
         DbPageReader::SetReadHook([](uint32_t pgno) {
           if (pgno == 0) throw std::bad_alloc();
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Restart();
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData"));
    Overwrite(MakeWaypoints(300), 4096);
    const std::string damaged = ReadText(DbHost());
    c.fail();
    std::vector<platform::damaged::Report> told = StartUp();
    platform::faults::Reset();
    RecoverySettings::Clear();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(platform::damaged::Action::NotUsed, told[0].action);
    EXPECT_EQ(nullptr, CGisDataDB::GetDB());
    EXPECT_TRUE(damaged == ReadText(DbHost())) << "the damaged file changed";
    EXPECT_EQ((std::vector<std::string>{"User.data"}), Folder());
    // Once the card takes writes, the next start-up recovers it.
    told = StartUp();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(300, KeptOf(told[0].rows, RowKind::Waypoints, false));
  }
}

TEST_F(SalvageTest, PageOverTheBudgetOrWhoseReadOrCopyFailsIsLostAndTheRestCommitted) {
  RecoverySettings restore;
  // 300 waypoints, the 150th with a note of 100 kB over overflow pages.
  // The leaves in key order: their pages and last ids.
  MakeWaypoints(300, "UPDATE wpt SET note=printf('%.100000c','n') WHERE id=150;");
  struct Leaf {
    long long page;
    int first, last;
  };
  std::vector<Leaf> leaves;
  for (const auto& row :
       Cli("SELECT pageno, ncell FROM dbstat WHERE name='wpt' AND pagetype='leaf' ORDER BY path")) {
    const int first = leaves.empty() ? 1 : leaves.back().last + 1;
    leaves.push_back({std::stoll(row.at(0)), first, first + std::stoi(row.at(1)) - 1});
  }
  ASSERT_EQ(300, leaves.back().last);
  size_t n = 0;  // the note's leaf
  while (leaves[n].last < 150) ++n;
  ASSERT_LT(n + 2, leaves.size());
  const Leaf note = leaves[n], plain = leaves[n + 1];
  ASSERT_LT(note.first + 3, note.last);
  const std::wstring before = Waypoints();
  const std::string intact = ReadText(DbHost());
  // The routes' root overwritten, or the waypoints' (then every waypoint
  // leaf is found page by page).
  Overwrite(CliInt("SELECT rootpage FROM sqlite_master WHERE name='route'"), 4096);
  const std::string routesLost = ReadText(DbHost());
  std::ofstream(DbHost(), std::ios::binary | std::ios::trunc) << intact;
  Overwrite(CliInt("SELECT rootpage FROM sqlite_master WHERE name='wpt'"), 4096);
  const std::string rootLost = ReadText(DbHost());
  std::ofstream(DbHost(), std::ios::binary | std::ios::trunc) << routesLost;
  Overwrite(CliInt("SELECT rootpage FROM sqlite_master WHERE name='sqlite_sequence'"), 4096);
  const std::string sequenceLost = ReadText(DbHost());
  const auto budget = [] { DbPageReader::SetPageBudget(64 << 10); };
  const auto readFails = [](long long leaf) {
    return [leaf] {
      DbPageReader::SetReadHook([leaf](uint32_t pgno) {
        if (pgno == leaf) throw std::bad_alloc();
      });
    };
  };
  const auto copyFails = [](int failAt) {
    return [failAt] {
      CUserDataSalvage::SetCopyHook([failAt](const std::string& table, int64_t id) {
        if (table == "wpt" && id == failAt) throw std::bad_alloc();
      });
    };
  };
  const struct {
    const char* legend;
    std::function<void()> fail;
    int lostFrom, lostTo;  // the waypoints lost
    const std::string& damaged;
  } cases[] = {
      // A 4 KiB leaf of short waypoints holds some 30 kB of values.
      {"a leaf over a budget of 64 KiB", budget, note.first, note.last, routesLost},
      {"a leaf over the budget below a lost root", budget, note.first, note.last, rootLost},
      {"an allocation that fails while a leaf is read", readFails(note.page), note.first, note.last,
       routesLost},
      {"an allocation that fails while a leaf below a lost root is read", readFails(plain.page), plain.first,
       plain.last, rootLost},
      {"an allocation that fails while a row is copied", copyFails(note.first + 3), note.first + 3, note.last,
       routesLost},
      // The ids of the rows it left are held all the same.
      {"an allocation that fails while the highest ids are copied, the id sequences lost", copyFails(298),
       298, 300, sequenceLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Restart();
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
    std::filesystem::create_directories(device_.Host("ResidentFlash/UserData"));
    std::ofstream(DbHost(), std::ios::binary) << c.damaged;
    c.fail();
    const std::vector<platform::damaged::Report> told = StartUp();
    RecoverySettings::Clear();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(platform::damaged::Action::KeptRowsCopied, told[0].action);
    const int lost = c.lostTo - c.lostFrom + 1;
    EXPECT_EQ(300 - lost, KeptOf(told[0].rows, RowKind::Waypoints, false));
    EXPECT_EQ(lost, KeptOf(told[0].rows, RowKind::Waypoints, true));
    // The other rows as they were, committed: the next start-up finds the
    // new file in place and nothing to tell.
    std::wstring expected;
    for (size_t at = 0; at < before.size();) {
      const size_t end = before.find(L'\n', at) + 1;
      const int id = std::stoi(before.substr(at, end - at));
      if (id < c.lostFrom || id > c.lostTo) expected += before.substr(at, end - at);
      at = end;
    }
    EXPECT_TRUE(StartUp().empty());
    EXPECT_EQ(expected, Waypoints());
    CWayPt w;
    w.SetName(L"new");
    EXPECT_EQ(301, CWptPersistence().AddWpt(&w));
  }
}

}  // namespace
