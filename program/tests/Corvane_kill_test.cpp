// The program killed during a replayed drive: at 20 seeded random moments
// SIGKILL ends it (real clock, the drive played ten times as fast), and
// every time what it keeps on disk must be whole: the settings file parses
// and is the last copy the program saved (never an older one), the user
// database passes SQLite's integrity check, and the live-track log is
// empty, valid or, killed within an append, backed by a valid companion
// ".right" that the next opening restores it from.  The log keeps every
// point it held before the boot, and the points a boot adds are the drive's
// in order.  A last boot must open the log, keep every point on the drive,
// power off cleanly and show the points on the browse map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DemoDevice.h"
#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;

using platform::testing::ReadAll;

struct LogPoint {
  double lat, lon;
  int64_t time;
};

// The live-track log read as its file layout says: head (104 bytes), first
// and count (16 bits each), 48-byte records.  False when it is not valid.
bool ReadTrackLog(const std::string& bytes, std::vector<LogPoint>* points) {
  if (bytes.size() < 108) return false;
  const auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
  const unsigned first = u16(104), count = u16(106);
  if (count > 10000 || first > count || bytes.size() != 108 + 48u * count) return false;
  points->clear();
  for (unsigned i = 0; i < count; ++i) {
    LogPoint p;
    const char* r = bytes.data() + 108 + 48 * ((first + i) % (count ? count : 1));
    std::memcpy(&p.lat, r, 8);
    std::memcpy(&p.lon, r + 8, 8);
    std::memcpy(&p.time, r + 24, 8);
    if (p.time < 0 || p.time > 253402300799LL) return false;
    points->push_back(p);
  }
  return true;
}

std::vector<std::pair<double, double>> DrivePositions() {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(ReadAll(kSource + "/program/demo/vaduz-drive.nmea"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$GPRMC", 0) != 0) continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    out.emplace_back(std::stod(f[3].substr(0, 2)) + std::stod(f[3].substr(2)) / 60,
                     std::stod(f[5].substr(0, 3)) + std::stod(f[5].substr(3)) / 60);
  }
  return out;
}

// The first fix of the drive at or after `from` that p lies on; -1 when none.
int DriveIndex(const LogPoint& p, const std::vector<std::pair<double, double>>& drive, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(drive.size()); ++i)
    if (std::fabs(drive[i].first - p.lat) < 1e-5 && std::fabs(drive[i].second - p.lon) < 1e-5) return i;
  return -1;
}

bool OnDrive(const LogPoint& p, const std::vector<std::pair<double, double>>& drive) {
  return DriveIndex(p, drive) >= 0;
}

bool SamePoint(const LogPoint& a, const LogPoint& b) { return a.lat == b.lat && a.lon == b.lon && a.time == b.time; }

// Reads a file over and over while the program runs and keeps each new
// content that parses as XML, in order: the copies the program saved.
class SavedCopies {
 public:
  explicit SavedCopies(std::string path) : path_(std::move(path)), seen_{ReadAll(path_)} {
    watcher_ = std::thread([this] {
      while (!stop_) {
        std::string now = ReadAll(path_);
        if (!now.empty() && now != seen_.back() && now.find("</config>") != std::string::npos) seen_.push_back(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~SavedCopies() { Stop(); }
  void Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  std::string path_;
  std::vector<std::string> seen_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

const std::vector<std::string> kEnv = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_REPLAY_SPEED=10"};

TEST(CorvaneKill, KilledDuringADriveKeepsItsFilesWhole) {
  ScratchDir scratch("corvane_kill_");
  const std::string dir = scratch, root = dir + "/device";
  ASSERT_TRUE(programtest::MakeDevice(dir));
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  const std::string userData = root + "/ResidentFlash/UserData/User.data";
  const std::string log = root + "/APP/Log.dat";
  const auto drive = DrivePositions();

  std::mt19937 rng(55);
  std::uniform_int_distribution<int> moment(1500, 4500);
  std::vector<LogPoint> kept;  // the log's points after the previous kill
  for (int kill = 0; kill < 20; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    SavedCopies copies(config);
    Child program;
    ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless"}, kEnv));
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(rng)));
    program.Kill();
    copies.Stop();

    EXPECT_TRUE(Shell("xmllint --noout " + config + " 2>/dev/null")) << "Config.xml does not parse";
    // The last copy seen, or one saved after it; never an older one.
    const std::string after = ReadAll(config);
    const auto& seen = copies.Seen();
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(after, seen[i]) << "Config.xml went back to copy " << i;
    if (std::filesystem::exists(userData)) {
      EXPECT_EQ(Capture("sqlite3 " + userData + " 'PRAGMA integrity_check'"), "ok");
    }
    // A log without any append yet is empty (the recording writes in
    // batches; the points of a batch not yet appended die with the process).
    std::vector<LogPoint> points;
    const std::string bytes = ReadAll(log);
    if (!bytes.empty() && !ReadTrackLog(bytes, &points)) {
      // Killed within an append: the companion holds the state before it.
      EXPECT_TRUE(ReadTrackLog(ReadAll(log + ".right"), &points)) << "neither Log.dat nor Log.dat.right is valid";
    }
    // Nothing the log held is lost; the boot's own points follow the drive
    // from its start (the replay begins again at every boot), in order.
    ASSERT_GE(points.size(), kept.size()) << "the log lost points";
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(SamePoint(points[i], kept[i])) << "point " << i << " changed";
    int at = 0;
    for (size_t i = kept.size(); i < points.size(); ++i) {
      const int found = DriveIndex(points[i], drive, at);
      EXPECT_GE(found, 0) << "point " << i << " is not the drive's next: " << points[i].lat << " " << points[i].lon;
      if (found >= 0) at = found;
    }
    kept = points;
  }

  // The last boot opens the log (restoring it where needed) and powers off.
  WriteTextFile(dir + "/keys.txt", "wait 1000\npress F7\n");
  Child program;
  ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--keys", dir + "/keys.txt"}, kEnv));
  EXPECT_EQ(program.Wait(120000), 0);
  std::vector<LogPoint> points;
  ASSERT_TRUE(ReadTrackLog(ReadAll(log), &points));
  EXPECT_FALSE(points.empty()) << "the drive recorded no point";
  for (const LogPoint& p : points) EXPECT_TRUE(OnDrive(p, drive)) << p.lat << " " << p.lon;
  EXPECT_TRUE(Shell("xmllint --noout " + config));
  EXPECT_EQ(Capture("sqlite3 " + userData + " 'PRAGMA integrity_check'"), "ok");

  // The next boot shows them: the browse page with the log and the same
  // page, same clock and same position without it differ on the map.
  std::filesystem::remove(root + "/Drivers/serial.txt");  // no receiver: the position stays
  const auto browse = [&](const std::string& shot) {
    WriteTextFile(dir + "/keys.txt", "wait 1000\npress F3\nwait 500\nshot " + shot + "\npress F7\n");
    Child run;
    return run.Start({kBin + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                      dir + "/keys.txt"},
                     kEnv) &&
           run.Wait(120000) == 0;
  };
  ASSERT_TRUE(browse(dir + "/with.png"));
  std::filesystem::rename(log, dir + "/Log.dat.kept");
  std::filesystem::remove(log + ".right");
  ASSERT_TRUE(browse(dir + "/without.png"));
  platform::Image with, without;
  ASSERT_TRUE(ReadPng(dir + "/with.png", &with));
  ASSERT_TRUE(ReadPng(dir + "/without.png", &without));
  EXPECT_GT(Mismatches(with, without, 8, [](int, int y) { return y < 26; }), 0)
      << "the browse map looks the same without the kept points";
}

}  // namespace
