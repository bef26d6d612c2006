// User database: the exact schema, opening an existing file as it is, the
// LIKE pattern builder, and recovery: a damaged file is set aside (never
// deleted), every other failure leaves the file alone and the stores give
// their failure values.
#include "CGisDataDB.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/DamagedFiles.h"
#include "tabulon/CSqliteDB.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using userdatatest::UserDataTest;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST_F(UserDataTest, NewFileGetsExactlyTheFourTables) {
  ASSERT_EQ(0, CGisDataDB::LoadDB());
  CSqliteDB* db = CGisDataDB::GetDB();
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(-1, CGisDataDB::LoadDB());  // already open
  EXPECT_EQ(db, CGisDataDB::GetDB());
  std::string schema;
  ASSERT_EQ(0, platform::testing::RunCommand("sqlite3 " + DbHost() + " .schema", &schema));
  EXPECT_EQ(ReadFile(std::string(CORVANE_SOURCE_DIR) + "/navigation/userdata/tests/data/schema.txt"), schema);
  EXPECT_EQ(L"delete", Cli("PRAGMA journal_mode").at(0).at(0));
  // One file: no journal or write-ahead log left beside it.
  EXPECT_FALSE(device_.Exists("ResidentFlash/UserData/User.data-journal"));
  EXPECT_FALSE(device_.Exists("ResidentFlash/UserData/User.data-wal"));
}

TEST_F(UserDataTest, FileOfAnEarlierReleaseOpensAsItIs) {
  MakeFixture();
  CGisDataDB* first = CGisDataDB::Instance();
  EXPECT_EQ(first, CGisDataDB::Instance());
  ASSERT_NE(nullptr, CGisDataDB::GetDB());
  EXPECT_EQ(14, CWptPersistence().GetCount());
  EXPECT_EQ(4, CRoutePersistence().GetCount());
  EXPECT_TRUE(CGisDataDB::GetDamagedPath().empty());
}

TEST(CGisDataDBTest, PatternsAndIdentifiers) {
  struct {
    const wchar_t* text;
    const wchar_t* like;
  } likes[] = {
      {L"a_b", L"%a~_b%"}, {L"50%", L"%50~%%"},      {L"", L"%%"},
      {L"a~b", L"%a~~b%"}, {L"O'Neil", L"%O'Neil%"}, {L"\x8def\x70b9", L"%\x8def\x70b9%"},
  };
  for (const auto& c : likes) EXPECT_EQ(c.like, CGisDataDB::FormatLikeExpr(c.text, L'~'));
  EXPECT_EQ(L"%a!_b!!%", CGisDataDB::FormatLikeExpr(L"a_b!", L'!'));
  EXPECT_EQ(L"\"a\"\"b\"", CGisDataDB::FormatString(L"a\"b"));
  EXPECT_EQ(L"\"\"", CGisDataDB::FormatString(L""));
}

// What the stores give when no connection could be opened.
void ExpectFailureValues() {
  ASSERT_EQ(nullptr, CGisDataDB::GetDB());
  CWptPersistence wpts;
  CRoutePersistence routes;
  CAlarmPersistence alarms;
  CWayPt w;
  w.SetName(L"new");
  CRoute r;
  std::vector<CWayPt*> wl;
  std::vector<CRoute*> rl;
  std::vector<CAlarmPt*> al;
  CAlarmPt a;
  EXPECT_EQ(0, wpts.GetCount());
  EXPECT_EQ(-1, wpts.AddWpt(&w));
  EXPECT_EQ(0, wpts.GetWptList(wl, ORDER_BY_NAME, L"", -1, 0));
  EXPECT_TRUE(wl.empty());
  EXPECT_EQ(0, wpts.GetWptListCount(ORDER_BY_NAME, L"x"));
  EXPECT_EQ(-1, wpts.RemoveWptByID(1));
  EXPECT_EQ(-1, wpts.RemoveWptByName(L"x"));
  EXPECT_EQ(-1, wpts.GetWptIDByName(L"x"));
  EXPECT_EQ(0, wpts.WptExist(1));
  EXPECT_EQ(-1, wpts.UpdateWptToLib(&w));
  EXPECT_EQ(-1, wpts.DeleteAll());
  EXPECT_EQ(L"", wpts.GetLastWptName());
  routes.GetRouteList(rl, -1, 0);
  EXPECT_TRUE(rl.empty());
  EXPECT_EQ(0, routes.GetCount());
  EXPECT_EQ(-1, routes.AddRoute(r));
  EXPECT_EQ(-1, routes.UpdateRoute(r));
  EXPECT_EQ(-1, routes.RemoveRoute(1));
  EXPECT_EQ(-1, routes.DeleteAll());
  EXPECT_EQ(-1, routes.GetRouteIDByName(L"Tour"));
  EXPECT_EQ(0, routes.IsWptInRoute());
  EXPECT_EQ(0, alarms.GetCount());
  EXPECT_EQ(0, alarms.SetAsAlarmPt(&w));
  EXPECT_EQ(0, w.GetPoiAlarmRadius());
  EXPECT_EQ(0, alarms.GetAlarmList(al, ORDER_BY_NAME, L"", 100, 0));
  EXPECT_TRUE(al.empty());
  EXPECT_EQ(-1, alarms.RemoveAlarmByID(1));
  EXPECT_EQ(-1, alarms.GetAlarmIDByName(L"beta"));
  EXPECT_EQ(0, alarms.AlarmExist(11));
  EXPECT_EQ(-1, alarms.UpdateAlarmToLib(&a));
  EXPECT_EQ(-1, alarms.DeleteAll());
}

TEST_F(UserDataTest, DamagedFilesAreSetAsideAndReplaced) {
  struct {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(5000, 'x')},
      {"database magic over garbage", std::string("SQLite format 3\0", 16) + std::string(4080, '\x7f')},
  };
  for (const auto& c : cases) {
    CGisDataDB::ReleaseInstance();
    std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
    device_.Put("ResidentFlash/UserData/User.data", c.bytes);
    EXPECT_GT(0, CGisDataDB::LoadDB()) << c.legend;  // the start-up load fails silently
    CGisDataDB::Instance();
    ASSERT_NE(nullptr, CGisDataDB::GetDB()) << c.legend;
    const std::wstring aside = CGisDataDB::GetDamagedPath();
    ASSERT_FALSE(aside.empty()) << c.legend;
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(device_.Host("ResidentFlash/UserData")))
      files.insert(e.path().filename().string());
    const std::string asideName = platform::WideToUtf8(aside.substr(aside.rfind(L'\\') + 1));
    EXPECT_EQ(0u, asideName.find("User.data.damaged-")) << asideName;
    EXPECT_EQ((std::set<std::string>{"User.data", asideName}), files) << c.legend;
    EXPECT_EQ(c.bytes, ReadFile(device_.Host("ResidentFlash/UserData/" + asideName))) << c.legend;
    EXPECT_EQ(0, CWptPersistence().GetCount());
    CWayPt w;
    EXPECT_EQ(1, CWptPersistence().AddWpt(&w)) << c.legend;
  }
}

TEST_F(UserDataTest, MissingFolderLeavesNothingBehind) {
  std::filesystem::remove_all(device_.Host("ResidentFlash/UserData"));
  CGisDataDB::Instance();
  ExpectFailureValues();
  EXPECT_FALSE(device_.Exists("ResidentFlash/UserData"));
}

TEST_F(UserDataTest, FileThatIsNoRegularFileIsToldAtStartAndLeftAlone) {
  // A link is never followed: the device's paths refuse links, and SQLite
  // would write a new file's tables into /dev/zero.
  const struct {
    const char* legend;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a named pipe", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); }},
      {"a socket",
       [](const std::string& p) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr = {};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(p.size(), sizeof addr.sun_path);
         std::strcpy(addr.sun_path, p.c_str());
         ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
         close(fd);
       }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a link to /dev/urandom", [](const std::string& p) { std::filesystem::create_symlink("/dev/urandom", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CGisDataDB::ReleaseInstance();
    platform::damaged::Clear();
    std::filesystem::remove_all(DbHost());
    // Inside the device root, whose path may be too long for a socket's.
    c.make(DbHost());
    CGisDataDB::Instance();
    ExpectFailureValues();
    const std::vector<platform::damaged::Report> told = platform::damaged::Take();
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(L"\\ResidentFlash\\UserData\\User.data", told[0].path);
    EXPECT_EQ(platform::damaged::Action::NotRead, told[0].action);
    EXPECT_TRUE(CGisDataDB::GetDamagedPath().empty());
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(device_.Host("ResidentFlash/UserData")))
      files.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"User.data"}), files);
    EXPECT_EQ(std::string(c.legend).find("link") != std::string::npos, std::filesystem::is_symlink(DbHost()));
  }
}

TEST_F(UserDataTest, LockedFileIsLeftAlone) {
  MakeFixture();
  const std::string before = ReadFile(DbHost());
  CSqliteDB holder;
  ASSERT_TRUE(holder.Open(L"\\ResidentFlash\\UserData\\User.data"));
  ASSERT_TRUE(holder.Exec(L"PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM wpt;"));
  CGisDataDB::Instance();
  ExpectFailureValues();
  EXPECT_TRUE(CGisDataDB::GetDamagedPath().empty());
  holder.Close();
  EXPECT_EQ(before, ReadFile(DbHost()));
}

// Runs body in a child process as the unprivileged user "nobody" (the tests
// run as root, for whom file permissions do not apply); the child's exit
// status is the number of failed checks.
int AsNobody(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST_F(UserDataTest, UnwritableFolderAndUnreadableFileAreLeftAlone) {
  if (geteuid() != 0 || AsNobody([] { return 0; }) != 0)
    GTEST_SKIP() << "needs root that may switch to an unprivileged user";
  MakeFixture();
  const std::string fixture = ReadFile(DbHost());
  // The device root must be reachable by the unprivileged user.
  for (std::string p = device_.Host("ResidentFlash/UserData"); p.size() > 4; p = p.substr(0, p.rfind('/')))
    chmod(p.c_str(), 0755);
  const std::string folder = device_.Host("ResidentFlash/UserData");
  struct {
    const char* legend;
    std::string bytes;
    mode_t folderMode, fileMode;
    bool writesFail;  // and reads still work
  } cases[] = {
      {"read-only folder, good file", fixture, 0555, 0644, true},
      {"read-only folder, garbage file", std::string(3000, 'g'), 0555, 0666, false},
      {"unreadable file", fixture, 0755, 0000, false},
  };
  for (const auto& c : cases) {
    chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    device_.Put("ResidentFlash/UserData/User.data", c.bytes);
    chmod(DbHost().c_str(), c.fileMode);
    chmod(folder.c_str(), c.folderMode);
    const bool writesFail = c.writesFail;
    const int failed = AsNobody([writesFail] {
      int bad = 0;
      CGisDataDB::Instance();
      CWptPersistence wpts;
      CWayPt w;
      w.SetName(L"new");
      if (writesFail) {
        bad += CGisDataDB::GetDB() == nullptr;
        bad += wpts.GetCount() != 14;
        bad += wpts.AddWpt(&w) != -1;
        bad += wpts.RemoveWptByID(1) != -1;
        bad += CRoutePersistence().RemoveRoute(1) != -1;
      } else {
        bad += CGisDataDB::GetDB() != nullptr;
        bad += wpts.GetCount() != 0;
        bad += wpts.AddWpt(&w) != -1;
      }
      return bad;
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(0, failed) << c.legend;
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      files.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"User.data"}), files) << c.legend;
    EXPECT_EQ(c.bytes, ReadFile(DbHost())) << c.legend;
  }
}

// Adds 300 rows to a table of the fixture, so its B-tree has an interior
// root page above several leaves.
void Grow(const std::string& db, const std::string& table, const std::string& dir) {
  const std::string rows =
      table == "route" ? "INSERT INTO route(name,time) SELECT 'route '||i||' '||printf('%.60c','x'),0 FROM k;"
                       : "INSERT INTO wpt(name,icon,latitude,longitude,elevation,note,time,distance,range,precision) "
                         "SELECT 'point '||i||' '||printf('%.60c','x'),323,47,9.5,400,'',0,0,0,0 FROM k;";
  std::ofstream(dir + "/grow.sql") << "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<300) "
                                   << rows << "\n";
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("sqlite3 " + db + " < " + dir + "/grow.sql", &out)) << out;
}

// Damages the table's B-tree inside, as a bad write can: the key of the
// root page's last cell raised to 8704, above the rows of the leaf it
// leads to.  SQLite opens the file and answers without an error, its quick
// check reports "Rowid 8704 out of order", and a row added lands where a
// lookup by its id never goes.  The file's change counter is raised, so a
// connection already open reads the pages again.
void DamageTree(const std::string& db, const std::string& table) {
  std::string root;
  ASSERT_EQ(0, platform::testing::RunCommand(
                   "sqlite3 " + db + " \"SELECT rootpage FROM sqlite_master WHERE name='" + table + "'\"", &root));
  std::string bytes = ReadFile(db);
  auto u16 = [&bytes](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]));
  };
  const size_t pageSize = u16(16);
  const size_t page = (std::stoul(root) - 1) * pageSize;
  ASSERT_GT(page, 0u);
  ASSERT_EQ(0x05, bytes[page]) << "an interior table page";
  const size_t cells = u16(page + 3);
  const size_t key = page + u16(page + 12 + 2 * (cells - 1)) + 4;  // after the left child's page number
  ASSERT_TRUE((bytes[key] & 0x80) && !(bytes[key + 1] & 0x80)) << "a key of two bytes";
  bytes[key] = '\xC4';  // 8704
  bytes[key + 1] = '\x00';
  bytes[27] = static_cast<char>(bytes[27] + 1);
  std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(UserDataTest, DamagedTreeIsSetAsideWithItsRowsAndAnAddNotFoundFails) {
  const struct {
    const char* legend;
    const char* table;
    bool whileOpen;  // damaged after the start's checks, else before them
  } cases[] = {
      {"routes damaged before the start", "route", false},
      {"routes damaged while open", "route", true},
      {"waypoints damaged before the start", "wpt", false},
      {"waypoints damaged while open", "wpt", true},
  };
  const std::string folder = device_.Host("ResidentFlash/UserData");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CWptPersisCreator::ReleaseInstance();
    CRoutePersisCreator::ReleaseInstance();
    CGisDataDB::ReleaseInstance();
    platform::damaged::Clear();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    MakeFixture();
    Grow(DbHost(), c.table, device_.base());
    const bool routes = std::string(c.table) == "route";
    const int rows = routes ? 304 : 314;
    auto add = [routes](const wchar_t* name) {
      if (routes) {
        CRoute r;
        r.SetName(name);
        return CRoutePersistence().AddRoute(r);
      }
      CWayPt w;
      w.SetName(name);
      return CWptPersistence().AddWpt(&w);
    };
    auto count = [routes] { return routes ? CRoutePersistence().GetCount() : CWptPersistence().GetCount(); };
    auto foundById = [routes](int id) {
      return routes ? CRoutePersistence().RouteExist(id) : CWptPersistence().WptExist(id);
    };

    if (c.whileOpen) {
      CGisDataDB::Instance();
      ASSERT_NE(nullptr, CGisDataDB::GetDB());
      DamageTree(DbHost(), c.table);
      // Stored but not found by its id: told as a failed save, not kept.
      EXPECT_EQ(-1, add(L"New"));
      EXPECT_EQ(rows, count());
      EXPECT_EQ(0, CliInt(std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE name='New'"));
      // The next start finds the damage.
      CWptPersisCreator::ReleaseInstance();
      CRoutePersisCreator::ReleaseInstance();
      CGisDataDB::ReleaseInstance();
    } else {
      DamageTree(DbHost(), c.table);
    }
    const std::string damaged = ReadFile(DbHost());
    CGisDataDB::Instance();
    ASSERT_NE(nullptr, CGisDataDB::GetDB());
    const std::wstring aside = CGisDataDB::GetDamagedPath();
    ASSERT_FALSE(aside.empty());
    const std::string asideName = platform::WideToUtf8(aside.substr(aside.rfind(L'\\') + 1));
    EXPECT_EQ(0u, asideName.find("User.data.damaged-")) << asideName;
    EXPECT_EQ(damaged, ReadFile(folder + "/" + asideName)) << "kept as it was found";
    const std::vector<platform::damaged::Report> told = platform::damaged::Take();
    ASSERT_EQ(1u, told.size());
    // Named from the root, as every damaged file is.
    EXPECT_EQ(L"\\ResidentFlash\\UserData\\User.data", told[0].path);
    EXPECT_EQ(L"\\ResidentFlash\\UserData\\" + platform::Utf8ToWide(asideName), told[0].keptAs);
    EXPECT_EQ(platform::damaged::Action::KeptRowsCopied, told[0].action);

    // Every row read into the new file, with its id: routes keep their points.
    EXPECT_EQ(L"ok", Cli("PRAGMA quick_check").at(0).at(0));
    EXPECT_EQ(rows, count());
    EXPECT_EQ(14 + (routes ? 0 : 300), CWptPersistence().GetCount());
    EXPECT_EQ(3, CRoutePersistence().GetWptPtsCnt(1));
    EXPECT_EQ((std::vector<int>{4, 99, 7}), CliIds("SELECT wpt_id FROM routePts WHERE route_id=2 ORDER BY ord"));
    const int id = add(L"New");
    EXPECT_GT(id, 0);
    EXPECT_EQ(1, foundById(id));
  }
}

}  // namespace
