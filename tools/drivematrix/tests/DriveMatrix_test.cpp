/*
 * DriveMatrix_test.cpp — the drive matrix checked where a fault of its own
 * would mislead silently, and its subset run against the navigator.
 *
 * Its own parts: the receiver's fixes, read back through the receiver
 * library's parser, carry the noise of the drive tests' model (sigma,
 * correlation, the velocity noise of a standing car); the car drives a
 * path second by second as tools/drivesim drives it; the shortest drive
 * to a destination equals networkx's over the road network decoded by the
 * map compiler's independent decoder.
 *
 * The subset: the first drive of each kind, in Chinese (metres) and in
 * English (miles), on the compiled Liechtenstein set, its route
 * calculations taking 1 to 4 s.  Each drive must be what its kind says
 * (it left its route as often as its kind does and was off it 10 s
 * later), the car must drive the route it follows where it says so, a
 * following driver must take up a route no sooner than 2 s after the
 * header showed it, and no route may show in the second it was asked;
 * then the drive must hold the matrix's rules (DriveMeasures.h), printed
 * with its table row, but for the failures listed as known on today's
 * navigator, which must still fail.
 */
#include "DriveMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DriveMeasures.h"
#include "MatrixReport.h"
#include "Receiver.h"
#include "Vehicle.h"
#include "mapdata/tests/CompiledSetSupport.h"
#include "platform/testing/DeviceRootTest.h"
#include "platform/testing/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using namespace drivematrix;

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / v.size();
}
double Sd(const std::vector<double>& v) {
  const double m = Mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / v.size());
}

// A receiver's fixes of a car driving north at 15 m/s and of one standing:
// the position's error against the truth, the speed's, and what a
// standing car's receiver reads.
TEST(DriveMatrixReceiver, FixesCarryTheDriveTestsNoise) {
  const struct Case {
    const char* legend;
    double sigma, correlation, lag1;  // the error's correlation a second apart
  } cases[] = {{"each fix alone, 3 m", 3.0, 0.0, 0.0},
               {"each fix alone, 8 m", 8.0, 0.0, 0.0},
               {"wandering over 30 s, 5 m", 5.0, 30.0, std::exp(-1.0 / 30.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Receiver rx(77, c.sigma, c.correlation);
    const Pt start{952000, 4713000};
    std::vector<double> east, north, speed, standing;
    for (int t = 0; t < 3000; ++t) {
      const bool moving = t < 2000;
      const Pt truth = moving ? Move(start, 0.0, 15.0 * t) : Move(start, 0.0, 15.0 * 2000);
      GPSInfo fix{};
      ASSERT_TRUE(rx.Fix(t, truth, moving ? 15.0 : 0.0, 0.0, fix)) << "second " << t;
      ASSERT_EQ(t % 60, fix.utc.tm_sec) << "the fix of its own second";
      const Pt got{fix.longitude * 1e5, fix.latitude * 1e5};
      east.push_back((got.x - truth.x) * kMetresPerUnit * std::cos(truth.y * 1e-5 * M_PI / 180.0));
      north.push_back((got.y - truth.y) * kMetresPerUnit);
      (moving ? speed : standing).push_back(fix.speed);
    }
    for (const std::vector<double>* e : {&east, &north}) {
      EXPECT_NEAR(Sd(*e) / c.sigma, 1.0, c.correlation > 0 ? 0.3 : 0.08);
      EXPECT_LT(std::fabs(Mean(*e)), c.correlation > 0 ? 3.0 * c.sigma : 4.0 * c.sigma / std::sqrt(3000.0));
      double lag = 0;
      for (size_t i = 1; i < e->size(); ++i) lag += ((*e)[i] - Mean(*e)) * ((*e)[i - 1] - Mean(*e));
      EXPECT_NEAR(lag / (e->size() - 1) / std::pow(Sd(*e), 2), c.lag1, 0.06);
    }
    for (double& s : speed) s -= 15.0;
    EXPECT_NEAR(Sd(speed), 0.2, 0.03);
    // Standing: 0.2 to 2.3 km/h, a few tenths of a metre a second.
    std::sort(standing.begin(), standing.end());
    EXPECT_NEAR(standing[standing.size() / 2] * 3.6, 0.85, 0.15);
    EXPECT_LT(standing[standing.size() * 99 / 100] * 3.6, 2.5);
  }
  // The same seed, the same fixes.
  Receiver a(5, 5.0, 10.0), b(5, 5.0, 10.0);
  for (int t = 0; t < 20; ++t) {
    GPSInfo fa{}, fb{};
    a.Fix(t, Pt{952000, 4713000}, 10.0, 90.0, fa);
    b.Fix(t, Pt{952000, 4713000}, 10.0, 90.0, fb);
    EXPECT_EQ(a.LastSentences(), b.LastSentences());
  }
}

// The car on drivesim's own test path (an L: 1.6 km north on class 4, a
// right angle, 1 km east on class 6), second by second against drivesim's
// truth of the same path: speeds by class, the turn, braking to the stop.
TEST(DriveMatrixVehicle, DrivesAPathAsDrivesimDoes) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  platform::testing::TempDeviceRoot dir("corvane-matrix-car-");
  const std::vector<std::pair<Pt, int>> path = {
      {{952000, 4713000}, 4}, {{952000, 4713800}, 4}, {{952000, 4714440}, 6}, {{953300, 4714440}, 6}};
  std::string rows = "# x y road index class\n";
  for (size_t i = 0; i < path.size(); ++i)
    rows += std::to_string(static_cast<int>(path[i].first.x)) + " " +
            std::to_string(static_cast<int>(path[i].first.y)) + " " + std::to_string(100 + i) + " " +
            std::to_string(i) + " " + std::to_string(path[i].second) + "\n";
  dir.Put("path.txt", rows);
  std::string out;
  ASSERT_EQ(
      0, platform::testing::RunCommand("/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR) +
                                           "/tools/drivesim/drivesim.py drive --map-units --path " +
                                           dir.Host("path.txt") + " --sigma 0 --outliers 0 --nmea " +
                                           dir.Host("d.nmea") + " --truth " + dir.Host("d.truth") + " 2>&1",
                                       &out))
      << out;
  std::istringstream truth(compiledset::ReadFile(dir.Host("d.truth")));
  std::string line;
  std::getline(truth, line);
  std::vector<Pt> want;
  std::vector<double> wantSpeed;
  double lat, lon, spd, course;
  int second, road, index, outlier;
  while (truth >> second >> lat >> lon >> road >> index >> spd >> course >> outlier) {
    want.push_back(Pt{lon * 1e5, lat * 1e5});
    wantSpeed.push_back(spd);
  }
  ASSERT_GT(want.size(), 100u);
  Polyline line2;
  std::vector<Vehicle::Piece> pieces;
  for (size_t i = 0; i < path.size(); ++i) {
    line2.Append(path[i].first);
    if (i + 1 < path.size()) pieces.push_back(Vehicle::Piece{path[i].second, -1, -1});
  }
  Vehicle car(path[0].first);
  car.SetPlan(line2, pieces, true);
  std::string faults;
  int differ = 0;
  for (size_t t = 0; t < want.size() + 5; ++t) {
    if (t > 0) car.Second();
    const Pt& w = want[std::min(t, want.size() - 1)];
    const double off = Metres(car.Position(), w);
    // drivesim's last row keeps the speed it arrived with.
    const bool speedOff = t + 1 < want.size() && std::fabs(car.Speed() - wantSpeed[t]) > 0.6;
    if ((off > 3.0 || speedOff) && ++differ <= 10)
      faults += std::to_string(t) + ": " + std::to_string(off) + " m off, " + std::to_string(car.Speed()) +
                " m/s against " + std::to_string(wantSpeed[std::min(t, want.size() - 1)]) + "\n";
  }
  EXPECT_EQ(0, differ) << faults;
  EXPECT_TRUE(car.Stopped());
}

// The matrix on the compiled Liechtenstein set.
class DriveMatrixTest : public platform::testing::DeviceRootTest {
 public:
  DriveMatrixTest() : platform::testing::DeviceRootTest("corvane-matrix-") {}

 protected:
  void SetUp() override {
    platform::testing::DeviceRootTest::SetUp();
    set_ = compiledset::Set("--profile li --input " + compiledset::Extract());
    fs::create_directories(device_.Host("SDMMC"));
    fs::copy(set_ + "/map", device_.Host("SDMMC/Map"), fs::copy_options::recursive);
    std::string error;
    matrix_.reset(new DriveMatrix());
    ASSERT_TRUE(matrix_->Open(error)) << error;
  }
  void TearDown() override {
    matrix_.reset();
    platform::testing::DeviceRootTest::TearDown();
  }

  std::string set_;
  std::unique_ptr<DriveMatrix> matrix_;
};

class DriveMatrixGraph : public DriveMatrixTest {};

class DriveMatrixSubset : public DriveMatrixTest {
 protected:
  // Runs the subset's drives of a kind and checks them.
  void Subset(Kind kind);
  // Runs one drive of the matrix in English and checks it by the matrix's rules.
  void One(Kind kind, int index, Driver driver);
};

// The shortest drives from a place on a road's way to a point of another, against
// networkx over the file decoded independently: the graph's roads,
// directions, connections, sheet edges and lengths, and its search.
TEST_F(DriveMatrixGraph, ShortestDrivesEqualNetworkxOverTheDecodedFile) {
  ASSERT_TRUE(platform::testing::HaveTool("python3"));
  const RoadGraph& graph = matrix_->Graph();
  std::mt19937 rnd(11);
  std::string queries;
  std::vector<double> mine;
  while (mine.size() < 300) {
    const int edge = static_cast<int>(rnd() % (graph.RoadCount() * 2));
    const int dest = static_cast<int>(rnd() % graph.RoadCount());
    if (!graph.Drivable(edge)) continue;
    // Half start at their road's entry node, half part of the way along it.
    const double from = mine.size() % 2 ? (rnd() % 1000) / 1000.0 : 0.0;
    const double fraction = (rnd() % 1000) / 1000.0;
    mine.push_back(graph.Shortest(RoadGraph::Place{edge, from * graph.Length(edge), 0.0}, dest, fraction));
    queries += std::to_string(graph.GetRoad(RoadGraph::RoadOf(edge)).id) + " " +
               (RoadGraph::Backward(edge) ? "1 " : "0 ") + std::to_string(from) + " " +
               std::to_string(graph.GetRoad(dest).id) + " " + std::to_string(fraction) + "\n";
  }
  device_.Put("queries.txt", queries);
  std::string out;
  ASSERT_EQ(0, platform::testing::RunCommand("/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR) +
                                                 "/tools/drivematrix/tests/shortest_reference.py " + set_ +
                                                 "/map/data.a12 < " + device_.Host("queries.txt"),
                                             &out))
      << out;
  std::istringstream in(out);
  std::string faults;
  int reached = 0, differ = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    double want = 0;
    ASSERT_TRUE(in >> want) << "answer " << i;
    reached += want >= 0;
    if ((want < 0) == (mine[i] < 0) && std::fabs(want - mine[i]) <= 0.01) continue;
    if (++differ <= 10)
      faults += "query " + std::to_string(i) + ": " + std::to_string(mine[i]) + " m against " +
                std::to_string(want) + " m\n";
  }
  EXPECT_EQ(0, differ) << faults;
  EXPECT_GT(reached, 200) << "most destinations are reachable";
}

// The drives of the subset (and the named ones) that break rules on
// today's navigator, and which: each must still break them (the test fails
// once one holds, to take it off the list), and no drive may break another.
const std::map<std::string, std::vector<std::string>> kKnownFailures = {
    {"missed-exit-0 random zh", {"first-too-close"}},
    {"missed-exit-0 follow en", {"first-too-close"}},
    {"two-wrong-turns-0 random zh", {"first-too-close"}},
    {"two-wrong-turns-0 follow en", {"first-too-close"}},
    {"hairpins-0 ignore zh", {"draw-away"}},
    {"hairpins-0 random en", {"routes-own", "draw-away", "arrival-jump"}},
    {"back-on-route-0 follow en", {"routes-own"}},
    {"queue-stop-0 ignore en", {"arrival-jump"}},
    {"fix-gap-0 ignore zh", {"routes-own"}},
};

// The rules a drive broke that are not known (to `broken`), and the known
// failures it no longer has (to `mended`).
void Judge(const DriveRecord& rec, const DriveMeasures& m, std::string& broken, std::string& mended) {
  const auto entry = kKnownFailures.find(rec.Name());
  const std::vector<std::string> known =
      entry == kKnownFailures.end() ? std::vector<std::string>() : entry->second;
  for (const Fault& f : m.faults)
    if (std::find(known.begin(), known.end(), RuleName(f.rule)) == known.end())
      broken += rec.Name() + ": " + RuleName(f.rule) + ": " + f.text + "\n";
  for (const std::string& rule : known)
    if (std::none_of(m.faults.begin(), m.faults.end(),
                     [&](const Fault& f) { return rule == RuleName(f.rule); }))
      mended += rec.Name() + ": " + rule + "\n";
}

void DriveMatrixSubset::Subset(Kind kind) {
  Site site;
  std::string why;
  ASSERT_TRUE(matrix_->Sites().Find(kind, 0, DriveMatrix::SeedOf(MatrixOptions().seed, kind, 0), site, why))
      << why;
  const std::pair<Driver, Driver> drivers = DriveMatrix::SubsetDrivers(kind);
  MatrixReport report;
  std::string broken, mended;
  for (const auto& run :
       {std::make_pair(drivers.first, kChinese), std::make_pair(drivers.second, kEnglish)}) {
    const DriveRecord rec = matrix_->Drive(site, run.first, run.second, MatrixOptions().pace);
    SCOPED_TRACE(rec.Name() + " (" + site.where + ")");
    const DriveMeasures m = DriveMeasures::Of(rec);
    report.Add(rec, m);
    // What the drive is: its kind, the car on the routes it says it follows.
    ASSERT_EQ("", m.notRun);
    std::map<int, int> shown, driven;  // generation → first second on screen, first second driven
    std::string off;
    for (const DriveSecond& s : rec.seconds) {
      if (s.screen.generation >= 0 && !shown.count(s.screen.generation)) shown[s.screen.generation] = s.t;
      // Each route calculated shows in the second its fix asked it, as the
      // program's page shows it by its next tick.
      EXPECT_FALSE(s.screen.routes > 0 && s.screen.generation > 0 && shown.at(s.screen.generation) != s.t)
          << "route " << s.screen.generation << " asked at " << s.t << " s, shown at "
          << shown.at(s.screen.generation) << " s";
      if (s.route < 0) continue;
      if (!driven.count(s.route)) driven[s.route] = s.t;
      // (A route's first piece runs from the fix it was made from, off the
      // road by the receiver's noise, to the road: a car that turned round
      // onto the route drives the road beside it.)
      const Polyline::Foot foot = rec.routes.at(s.route).line.Project(s.truth);
      const double metres = foot.piece == 0 ? 0.0 : foot.off;
      if (metres > 1.0) off += std::to_string(s.t) + ": " + std::to_string(metres) + " m off its route\n";
    }
    EXPECT_EQ("", off);
    if (run.first == Driver::Follow) {
      for (const auto& d : driven) {
        if (d.first > 0) {
          // Decided 2 s after it showed, driven from the second after.
          EXPECT_GE(d.second, shown.at(d.first) + 3) << "route " << d.first << " taken before it showed 2 s";
        }
      }
      for (const Deviation& dev : rec.deviations) {
        if (dev.followFrom >= 0) {
          EXPECT_GE(dev.followFrom, dev.second + 2) << "a route followed after leaving one";
        }
      }
    }
    // The navigator: the matrix's rules, but the failures known.
    Judge(rec, m, broken, mended);
  }
  report.Print(stdout);
  EXPECT_EQ("", broken) << "rules broken";
  EXPECT_EQ("", mended) << "rules now held: take them off the known failures";
}

void DriveMatrixSubset::One(Kind kind, int index, Driver driver) {
  Site site;
  std::string why;
  ASSERT_TRUE(
      matrix_->Sites().Find(kind, index, DriveMatrix::SeedOf(MatrixOptions().seed, kind, index), site, why))
      << why;
  const DriveRecord rec = matrix_->Drive(site, driver, kEnglish, Pace());
  SCOPED_TRACE(rec.Name() + " (" + site.where + ")");
  const DriveMeasures m = DriveMeasures::Of(rec);
  ASSERT_EQ("", m.notRun);
  std::string broken, mended;
  Judge(rec, m, broken, mended);
  EXPECT_EQ("", broken) << "rules broken";
  EXPECT_EQ("", mended) << "rules now held: take them off the known failures";
}

TEST_F(DriveMatrixSubset, WrongTurn) { Subset(Kind::WrongTurn); }
TEST_F(DriveMatrixSubset, StraightOn) { Subset(Kind::StraightOn); }
TEST_F(DriveMatrixSubset, MissedExit) { Subset(Kind::MissedExit); }
TEST_F(DriveMatrixSubset, UTurn) { Subset(Kind::UTurn); }
TEST_F(DriveMatrixSubset, DeadEnd) { Subset(Kind::DeadEnd); }
TEST_F(DriveMatrixSubset, TwoWrongTurns) { Subset(Kind::TwoWrongTurns); }
TEST_F(DriveMatrixSubset, WrongWayStart) { Subset(Kind::WrongWayStart); }
TEST_F(DriveMatrixSubset, Hairpins) { Subset(Kind::Hairpins); }
TEST_F(DriveMatrixSubset, BackOnRoute) { Subset(Kind::BackOnRoute); }
TEST_F(DriveMatrixSubset, QueueStop) { Subset(Kind::QueueStop); }
TEST_F(DriveMatrixSubset, FixGap) { Subset(Kind::FixGap); }

// A missed exit whose new route is made while the car is on the ring, the
// matcher already holding it on the road beyond the next exit: the route
// goes on round past that exit, which a driver reacting 2 s later has
// passed, and one route answers the deviation (made before the next fix),
// its exit counted down along the ring from its first second (never 0 m
// at the ring's entry where the route sets out).
TEST_F(DriveMatrixSubset, ARouteMadeOnTheRingAsksNoExitTheCarReachesFirst) {
  One(Kind::MissedExit, 3, Driver::Follow);
}

// Route calculations drawn to take 1 to 4 s: the drive goes on meanwhile,
// and no route shows in the second it was asked.
TEST_F(DriveMatrixSubset, ADrawnCalculationShowsItsRouteSecondsLater) {
  Site site;
  std::string why;
  ASSERT_TRUE(matrix_->Sites().Find(Kind::WrongTurn, 0, DriveMatrix::SeedOf(MatrixOptions().seed, Kind::WrongTurn, 0),
                                    site, why))
      << why;
  const DriveRecord rec = matrix_->Drive(site, Driver::Follow, kChinese, Pace{1, 4, 0});
  std::map<int, int> shown;  // generation → first second on screen
  int asked = 0;
  for (const DriveSecond& s : rec.seconds) {
    if (s.screen.generation >= 0 && !shown.count(s.screen.generation)) shown[s.screen.generation] = s.t;
    if (s.screen.routes == 0) continue;
    ++asked;
    EXPECT_FALSE(s.screen.generation > 0 && shown.at(s.screen.generation) == s.t)
        << "route " << s.screen.generation << " shown in the second it was asked, " << s.t << " s";
  }
  EXPECT_GT(asked, 0);
  EXPECT_GT(rec.routes.size(), 1u) << "a route made after the one left";
}

// A random driver keeps to the way his site was checked to leave the route
// by for its first 100 m: drawing at once, this one took a small block back
// onto the route within 10 s, no drive of its kind.
TEST_F(DriveMatrixSubset, ARandomDriverLeavesTheRouteAsHisSiteSays) {
  Site site;
  std::string why;
  ASSERT_TRUE(
      matrix_->Sites().Find(Kind::QueueStop, 1, DriveMatrix::SeedOf(6602, Kind::QueueStop, 1), site, why))
      << why;
  const DriveRecord rec = matrix_->Drive(site, Driver::Random, kChinese, MatrixOptions().pace);
  EXPECT_EQ("", DriveMeasures::Of(rec).notRun);
}

}  // namespace
