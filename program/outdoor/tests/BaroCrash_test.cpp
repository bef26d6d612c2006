/*
 * BaroCrash_test.cpp — the barometer's history survives a kill: a child
 * process samples a scripted pressure series over a history of 100 000
 * rows (so its start and its first sample both trim) and reports each
 * stored sample and each commit on a pipe; it is killed with SIGKILL at
 * seeded moments.  After each kill the file passes integrity_check, every
 * sample reported before a commit is in it, and the next start keeps the
 * history.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BaroDB.h"
#include "CBaroService.h"
#include "OutdoorTestSupport.h"

namespace {

using outdoortest::kSecond;
using outdoortest::kT0;

void Say(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

// The child: samples on the platform clock, a second a pass; never returns.
[[noreturn]] void Sample(int fd, int64_t startSeconds) {
  platform::clock::SetManual(true);
  const int64_t start = kT0 + startSeconds * kSecond;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(start & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(start >> 32);
  platform::clock::SetUtc(ft);
  CBaroService service;
  if (!service.Start(false)) _exit(2);
  Say(fd, "B");
  service.BeginSampling();
  for (;;) {
    platform::clock::AdvanceMs(1000);
    const int stored = service.StoredCount(), committed = service.CommittedCount();
    service.SamplePass();
    if (service.StoredCount() > stored) {
      tagBaroSample s{};
      service.GetLastSample(s);
      Say(fd, "S " + std::to_string(s.time));  // local = UTC here
    }
    if (service.CommittedCount() > committed) Say(fd, "C");
  }
}

class BaroCrashTest : public outdoortest::OutdoorTest {};

TEST_F(BaroCrashTest, KilledSamplersLeaveEveryReportedSample) {
  ASSERT_TRUE(platform::testing::HaveTool("sqlite3"));
  device_.Put("Drivers/baro.txt", "0 95000\n1 95010\n2 95030\n3 95020\n");
  device_.Put("Drivers/BMT1.txt", "series=baro.txt\n");
  ASSERT_NE(nullptr, BaroDB_Acquire());
  BaroDB_Release();
  Sqlite("BEGIN; WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM k WHERE i<100500) INSERT INTO "
         "barometer(time,pressure,barometerheight,longitude,latitude,altitude) SELECT " +
         std::to_string(kT0) + "+i*" + std::to_string(kSecond) + ",95000,0,0,0,0 FROM k; COMMIT;");

  std::set<int64_t> reported;
  std::mt19937 rng(20261213);
  for (int round = 0; round < 20; ++round) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Sample(fds[1], 200000 + round * 1000);
    }
    close(fds[1]);
    // Every fourth round dies in its start (the trim); the others after a
    // seeded number of stored samples.
    const int target = round % 4 == 0 ? 0 : 1 + static_cast<int>(rng() % 40);
    std::string out;
    char buf[4096];
    int samples = 0;
    bool begun = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!begun || samples < target) && std::chrono::steady_clock::now() < deadline) {
      pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        out += buf[i];
        if (buf[i] == '\n') {
          const size_t start = out.rfind('\n', out.size() - 2);
          const char kind = out[start == std::string::npos ? 0 : start + 1];
          begun = begun || kind == 'B';
          samples += kind == 'S';
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the sampler stopped by itself: " << status;
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    // The samples reported before the last commit must be in the file; the
    // batch after it (at most five) may be lost.
    std::istringstream lines(out);
    std::vector<int64_t> batch;
    for (std::string kind; lines >> kind;) {
      if (kind == "C") {
        reported.insert(batch.begin(), batch.end());
        batch.clear();
      } else if (kind == "S") {
        int64_t t = 0;
        lines >> t;
        batch.push_back(t);
      }
    }

    const std::string legend = "after kill " + std::to_string(round);
    ASSERT_EQ("ok\n", Sqlite("PRAGMA integrity_check")) << legend;
    std::set<int64_t> stored;
    std::istringstream rows(Sqlite("SELECT time FROM barometer WHERE time>=" + std::to_string(kT0 + 200000 * kSecond)));
    for (std::string row; std::getline(rows, row);) stored.insert(std::stoll(row));
    for (int64_t t : reported) ASSERT_TRUE(stored.count(t)) << legend << ": reported sample " << t << " is missing";
    ASSERT_LE(batch.size(), 5u) << legend << ": more samples than a batch were not committed";
    const long long before = Count("barometer");
    ASSERT_NE(nullptr, BaroDB_Acquire());
    BaroDB_Release();
    EXPECT_EQ(before, Count("barometer")) << legend << ": the next start keeps the history";
    EXPECT_FALSE(device_.Exists("APP/barometer.db.bad")) << legend;
  }
  EXPECT_GT(reported.size(), 100u);
}

}  // namespace
