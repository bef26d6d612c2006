// Crash safety of "User.data": a child process adds waypoints, rewrites route
// orders and removes waypoints in a loop, reporting on a pipe what it tries
// and every result it was given, and is killed with SIGKILL at random
// moments.  After each kill the file is intact, every acknowledged change is
// there, and every route holds either its old or its new order.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tabulon/CSqliteDB.h"
#include "userdata/tests/UserDataTestSupport.h"

namespace {

using userdatatest::UserDataTest;

constexpr int kRouteCount = 3;
constexpr int kRoutePoints = 6;  // waypoints 1..6 belong to routes and are never removed

void Say(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

std::string Join(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

// The child's loop; never returns.
[[noreturn]] void Work(int fd, unsigned seed) {
  std::mt19937 rng(seed);
  CWptPersistence wpts;
  CRoutePersistence routes;
  if (!CGisDataDB::GetDB()) _exit(2);
  std::vector<int> mine;
  for (int n = 0;; ++n) {
    const unsigned op = rng() % 3;
    if (op == 0 || mine.empty()) {
      CWayPt w;
      const std::wstring name = L"K" + std::to_wstring(seed) + L"-" + std::to_wstring(n);
      w.SetName(name.c_str());
      w.SetNote(L"it's; noted");
      const int id = wpts.AddWpt(&w);
      if (id > 0) {
        mine.push_back(id);
        Say(fd, "A " + std::to_string(id) + " " + platform::WideToUtf8(name));
      }
    } else if (op == 1) {
      const int route = 1 + static_cast<int>(rng() % kRouteCount);
      std::vector<int> order;
      const int size = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < size; ++i) order.push_back(1 + static_cast<int>(rng() % kRoutePoints));
      Say(fd, "T " + std::to_string(route) + " " + Join(order));
      CRoute r;
      r.SetId(route);
      r.SetName((L"route " + std::to_wstring(route)).c_str());
      for (int id : order) {
        CWayPt* w = new CWayPt;
        w->SetId(id);
        r.Insert(w, -1);
      }
      if (routes.UpdateRoute(r) == 0) Say(fd, "U " + std::to_string(route));
    } else {
      const size_t at = rng() % mine.size();
      const int id = mine[at];
      Say(fd, "D " + std::to_string(id));
      if (wpts.RemoveWptByID(id) == 0) {
        mine.erase(mine.begin() + static_cast<long>(at));
        Say(fd, "R " + std::to_string(id));
      }
    }
  }
}

TEST_F(UserDataTest, KilledWritersLeaveEveryAcknowledgedChange) {
  ASSERT_TRUE(platform::testing::HaveTool("sqlite3"));
  {
    ASSERT_EQ(0, CGisDataDB::LoadDB());
    CWptPersistence wpts;
    CRoutePersistence routes;
    for (int i = 1; i <= kRoutePoints; ++i) {
      CWayPt w;
      w.SetName((L"R" + std::to_wstring(i)).c_str());
      ASSERT_EQ(i, wpts.AddWpt(&w));
    }
    for (int r = 1; r <= kRouteCount; ++r) {
      CRoute route;
      route.SetName((L"route " + std::to_wstring(r)).c_str());
      ASSERT_EQ(r, routes.AddRoute(route));
    }
  }
  CGisDataDB::ReleaseInstance();  // the children open their own connection

  std::map<int, std::string> added;  // acknowledged, not removed
  std::set<int> removed;
  std::set<int> removing;              // removal tried, not acknowledged
  std::map<int, std::string> acked;    // route → last acknowledged order
  std::map<int, std::string> pending;  // route → order tried after it
  for (int r = 1; r <= kRouteCount; ++r) acked[r] = pending[r] = "";
  std::mt19937 rng(20261213);
  int acknowledged = 0;
  for (int round = 0; round < 10; ++round) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Work(fds[1], 1000u + static_cast<unsigned>(round));
    }
    close(fds[1]);
    // Kill at a random moment once the writer has had a random number of
    // results acknowledged, however slowly this machine runs it.
    const int target = 2 + static_cast<int>(rng() % 25);
    std::string out;
    char buf[4096];
    int results = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (results < target && std::chrono::steady_clock::now() < deadline) {
      pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        out += buf[i];
        if (buf[i] == '\n') {
          const size_t start = out.rfind('\n', out.size() - 2);
          const char kind = out[start == std::string::npos ? 0 : start + 1];
          results += kind == 'A' || kind == 'R' || kind == 'U';
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);

    std::istringstream lines(out);
    std::string kind;
    while (lines >> kind) {
      if (kind == "A") {
        int id;
        std::string name;
        lines >> id >> name;
        added[id] = name;
        ++acknowledged;
      } else if (kind == "R") {
        int id;
        lines >> id;
        added.erase(id);
        removed.insert(id);
        ++acknowledged;
      } else if (kind == "T") {
        int route;
        std::string order;
        lines >> route >> order;
        pending[route] = order;
      } else if (kind == "D") {
        int id;
        lines >> id;
        removing.insert(id);
      } else if (kind == "U") {
        int route;
        lines >> route;
        acked[route] = pending[route];
        ++acknowledged;
      }
    }

    const std::string legend = "after kill " + std::to_string(round);
    // On the file itself, so that the journal of the killed transaction is
    // rolled back first.
    std::string check;
    ASSERT_EQ(0, platform::testing::RunCommand("sqlite3 " + DbHost() + " 'PRAGMA integrity_check'", &check));
    ASSERT_EQ("ok\n", check) << legend;
    std::map<int, std::string> present;
    for (const auto& row : Cli("SELECT id,name FROM wpt WHERE id > " + std::to_string(kRoutePoints)))
      present[std::stoi(row.at(0))] = platform::WideToUtf8(row.at(1));
    for (const auto& a : added) {
      if (removing.count(a.first)) continue;
      ASSERT_TRUE(present.count(a.first)) << legend << ": acknowledged waypoint " << a.first << " is missing";
      EXPECT_EQ(a.second, present[a.first]) << legend;
    }
    for (int id : removed) {
      EXPECT_FALSE(present.count(id)) << legend << ": removed waypoint " << id << " is back";
    }
    // An unacknowledged add or removal may go either way; the model follows
    // the file for the next round.
    for (const auto& p : present) added[p.first] = p.second;
    for (auto it = added.begin(); it != added.end();)
      it = present.count(it->first) ? std::next(it) : added.erase(it);
    removing.clear();
    for (int r = 1; r <= kRouteCount; ++r) {
      std::vector<int> order;
      std::vector<int> ords;
      for (const auto& row :
           Cli("SELECT wpt_id,ord FROM routePts WHERE route_id=" + std::to_string(r) + " ORDER BY ord")) {
        order.push_back(std::stoi(row.at(0)));
        ords.push_back(std::stoi(row.at(1)));
      }
      for (size_t i = 0; i < ords.size(); ++i) EXPECT_EQ(static_cast<int>(i), ords[i]) << legend;
      const std::string stored = Join(order);
      EXPECT_TRUE(stored == acked[r] || stored == pending[r])
          << legend << ": route " << r << " holds " << stored << ", neither " << acked[r] << " nor "
          << pending[r];
      acked[r] = pending[r] = stored;
    }
    EXPECT_EQ(0, CliInt("SELECT COUNT(*) FROM routePts WHERE wpt_id > " + std::to_string(kRoutePoints)));
  }
  EXPECT_GE(acknowledged, 20) << "the writers did too little to test anything";
}

}  // namespace
