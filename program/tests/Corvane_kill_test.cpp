// The program killed during a replayed drive: at 20 seeded random moments
// SIGKILL ends it (real clock, the drive played ten times as fast), and
// every time what it keeps on disk must be whole: the settings file parses,
// the user database passes SQLite's integrity check, and the live-track log
// is empty, valid or, killed within an append, backed by a valid companion
// ".right" that the next opening restores it from; its points lie on the
// drive.  A last boot must open the log, keep every
// point on the drive and power off cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ProgramRun.h"

namespace {

using namespace platform::testing;

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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

bool OnDrive(const LogPoint& p, const std::vector<std::pair<double, double>>& drive) {
  for (const auto& d : drive)
    if (std::fabs(d.first - p.lat) < 1e-5 && std::fabs(d.second - p.lon) < 1e-5) return true;
  return false;
}

const std::vector<std::string> kEnv = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_REPLAY_SPEED=10"};

TEST(CorvaneKill, KilledDuringADriveKeepsItsFilesWhole) {
  ScratchDir scratch("corvane_kill_");
  const std::string dir = scratch, root = dir + "/device";
  ASSERT_TRUE(Shell(kSource + "/scripts/device-tree.sh " + root + " " + kBin + " >/dev/null"));
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  const std::string userData = root + "/ResidentFlash/UserData/User.data";
  const std::string log = root + "/APP/Log.dat";
  const auto drive = DrivePositions();

  std::mt19937 rng(55);
  std::uniform_int_distribution<int> moment(1500, 4500);
  for (int kill = 0; kill < 20; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    Child program;
    ASSERT_TRUE(program.Start({kBin + "/Corvane", "--device-root", root, "--headless"}, kEnv));
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(rng)));
    program.Kill();

    EXPECT_TRUE(Shell("xmllint --noout " + config + " 2>/dev/null")) << "Config.xml does not parse";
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
    for (const LogPoint& p : points) EXPECT_TRUE(OnDrive(p, drive)) << p.lat << " " << p.lon;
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
}

}  // namespace
