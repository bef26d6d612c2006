/*
 * CRoadMatcher_test.cpp — the matcher's work around each fix: the fix
 * filter's holds and resets as one table, the radii R, D and C against a
 * Python transcription over a grid, the heading estimate against a numpy
 * least-squares fit, the history, the references dropped when the block
 * cache evicts a block, the roads near a fix, the route check on route
 * geometry alone (no road under the vehicle), and on a hand-laid T the
 * matching tool's road copy along a course and a car whose way on its road
 * is not known yet short of the junction.
 */
#include "routing/CRoadMatcher.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "mapdata/tests/MapDataFixture.h"
#include "platform/testing/ProgramRun.h"
#include "sde/CGIS_NetworkLoadForRPData.h"
#include "sde/CGIS_NetworkPath.h"
#include "sde/CGIS_NetworkRoute.h"
#include "sde/CGIS_Pathpoint.h"
#include "sde/CGIS_WayPoint.h"
#include "sde/CMiniLocation.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/MatchAngle.h"
#include "sde/CRutObject.h"

namespace {

using sde::CRoadMatcher;
using sde::ST_GEO_PTXY;

const std::string kReference = std::string(CORVANE_SOURCE_DIR) + "/engine/routing/tests/data/match_reference.py";

using platform::testing::ReadAll;

/* The state every filter case starts from: one matched fix at (1000, 1000)
 * matched to (1000, 1010), time 100, 10 m/s, accuracy 5, heading 90. */
void OneFix(CRoadMatcher& m) {
  m.m_dJumpDist = 80.0;
  m.AddHistory({1000, 1000}, {1000, 1010}, 10.0, 90.0, 90.0, 100, 455.0, 5.0f);
}

TEST(FixFilter, HoldsAndResetsStepByStep) {
  struct Case {
    const char* legend;
    std::function<void(CRoadMatcher&)> setup;
    ST_GEO_PTXY fix;
    double speed, course;
    int64_t time;
    float accuracy;
    int held;
    bool reset;
    float accuracyOut;
    int jumps;
    // Where a held fix leaves the vehicle: the last match, or moved on
    // along the last heading when the fix only moved across the course.
    ST_GEO_PTXY heldAt = {1000, 1010};
  };
  const auto none = [](CRoadMatcher&) {};
  const Case cases[] = {
      {"negative speed resets", none, {1010, 1000}, -1.0, 90, 101, 5.0f, 0, true, 5.0f, 0},
      {"time going back resets", none, {1010, 1000}, 10.0, 90, 99, 5.0f, 0, true, 5.0f, 0},
      {"a gap over an hour resets", none, {1010, 1000}, 10.0, 90, 3701, 5.0f, 0, true, 5.0f, 0},
      {"over 100 m/s is held", none, {1010, 1000}, 120.0, 90, 101, 5.0f, 1, false, 5.0f, 0},
      {"speed up by more than 6 m/s a second is held", none, {1010, 1000}, 16.5, 90, 101, 5.0f, 1, false, 5.0f, 0},
      {"speed up by 6 m/s a second passes", none, {1010, 1000}, 16.0, 90, 101, 5.0f, 0, false, 5.0f, 0},
      {"standing still is held", none, {1001, 1000}, 0.5, 90, 101, 8.0f, 1, false, 8.0f, 0},
      {"far after 20 minutes resets", none, {201000, 1000}, 10.0, 90, 1401, 5.0f, 0, true, 5.0f, 0},
      {"a jump is held and counted", none, {1150, 1000}, 10.0, 90, 101, 5.0f, 1, false, 5.0f, 1},
      {"the fifth jump resets",
       [](CRoadMatcher& m) { m.m_nJumps = 4; },
       {1150, 1000}, 10.0, 90, 101, 5.0f, 0, true, 5.0f, 0},
      {"moving 30 m/s faster than driven is held", none, {1045, 1000}, 10.0, 90, 101, 5.0f, 1, false, 5.0f, 0},
      {"after 20 s beyond the jump distance resets", none, {1090, 1000}, 10.0, 90, 120, 5.0f, 0, true, 5.0f, 0},
      {"after 20 s within the jump distance passes", none, {1070, 1000}, 10.0, 90, 120, 5.0f, 0, false, 5.0f, 0},
      {"after 20 s on a road: half the jump distance plus the rest of the road",
       [](CRoadMatcher& m) {
         static sde::CGIS_FeaRut road;
         m.m_pCurRoad = &road;
         m.m_nDirection = 1;
         m.m_dToLast = 100.0;
       },
       {1130, 1000}, 10.0, 90, 120, 5.0f, 0, false, 5.0f, 0},
      {"stationary drift is held",
       [](CRoadMatcher& m) { m.m_dLastSpeed = 0.5; },
       {1020, 1000}, 0.5, 90, 101, 4.0f, 1, false, 4.0f, 0},
      {"a standing receiver's fix (under 1 m/s, 25 units off, any course) is held at the last match",
       [](CRoadMatcher& m) { m.m_dLastSpeed = 0.3; },
       {1020, 1015}, 0.6, 250, 101, 1.0f, 1, false, 5.0f, 0},
      {"after a 30 s stand, a fix held across its course leaves the vehicle where it stood",
       [](CRoadMatcher& m) {
         for (int t = 101; t <= 130; ++t) {
           ST_GEO_PTXY held = {0, 0};
           double standCourse = (t * 77) % 360;
           float standAccuracy = 1.0f;
           m.FilterFix({1003 + t % 5, 1004}, held, 0.6, standCourse, t, &standAccuracy);
         }
       },
       {1000, 1012}, 3.0, 90, 131, 5.0f, 1, false, 5.0f, 0},
      {"under 1 m/s beyond 30 units of the last fix passes: the vehicle crept on",
       [](CRoadMatcher& m) { m.m_dLastSpeed = 0.3; },
       {1035, 1000}, 0.6, 90, 103, 1.0f, 0, false, 4.9f, 0},
      {"moving against the course is held, the vehicle a second on along its heading (10 m east)", none,
       {1020, 1000}, 10.0, 270, 101, 5.0f, 1, false, 5.0f, 0, {1009, 1010}},
      {"moving along the course passes", none, {1020, 1000}, 10.0, 100, 101, 5.0f, 0, false, 5.0f, 0},
      {"a move on along the last heading with the course turned passes at speed: the vehicle turns", none,
       {1020, 1000}, 10.0, 175, 101, 5.0f, 0, false, 5.0f, 0},
      {"after a fix held across its course, a next one with an agreeing course passes: the vehicle turned",
       [](CRoadMatcher& m) { m.m_dHeldCourse = 180; },
       {1000, 1020}, 10.0, 175, 101, 5.0f, 0, false, 5.0f, 0},
      {"after a fix held across its course, a next one turned further the same way passes",
       [](CRoadMatcher& m) { m.m_dHeldCourse = 140; },
       {1000, 1020}, 10.0, 175, 101, 5.0f, 0, false, 5.0f, 0},
      {"after a fix held across its course, a next one turned another way is held",
       [](CRoadMatcher& m) { m.m_dHeldCourse = 0; },
       {1000, 1020}, 10.0, 175, 101, 5.0f, 1, false, 5.0f, 0, {1009, 1010}},
      {"after a fix held with its course barely turned, a next one turned is held",
       [](CRoadMatcher& m) { m.m_dHeldCourse = 110; },
       {1000, 1020}, 10.0, 175, 101, 5.0f, 1, false, 5.0f, 0, {1009, 1010}},
      {"a figure below the floor rises to it",
       [](CRoadMatcher& m) { m.m_fAccuracy = 25.0f; },
       {1010, 1000}, 10.0, 90, 101, 2.0f, 0, false, 18.0f, 0},
      {"a figure below 1 becomes 1 at least",
       [](CRoadMatcher& m) { m.m_fAccuracy = 1.0f; },
       {1010, 1000}, 10.0, 90, 101, 0.2f, 0, false, 1.0f, 0},
      {"a passing fix clears the jumps",
       [](CRoadMatcher& m) { m.m_nJumps = 3; },
       {1010, 1000}, 10.0, 90, 101, 5.0f, 0, false, 5.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CRoadMatcher m;
    OneFix(m);
    c.setup(m);
    ST_GEO_PTXY out = {0, 0};
    double course = c.course;
    float accuracy = c.accuracy;
    EXPECT_EQ(m.FilterFix(c.fix, out, c.speed, course, c.time, &accuracy), c.held);
    EXPECT_EQ(m.m_history.empty(), c.reset);
    EXPECT_EQ(m.m_nJumps, c.jumps);
    if (c.held) {
      EXPECT_EQ(out.x, c.heldAt.x);
      EXPECT_EQ(out.y, c.heldAt.y);
      EXPECT_EQ(course, 90.0);
      EXPECT_EQ(m.GetLastTime(), c.time) << "a held fix sets the last fix time";
      EXPECT_EQ(m.m_history.size(), 1u) << "but does not enter the history";
      EXPECT_EQ(m.m_fAccuracy, c.accuracyOut);
    } else {
      EXPECT_FLOAT_EQ(accuracy, c.accuracyOut);
    }
  }
  // The first fix of all passes as it is.
  CRoadMatcher fresh;
  ST_GEO_PTXY out = {0, 0};
  double course = 33;
  float accuracy = 0.3f;
  EXPECT_EQ(fresh.FilterFix({5, 5}, out, 10.0, course, 7, &accuracy), 0);
  EXPECT_EQ(accuracy, 0.3f);
}

/* A figure far above the stored one grows by 0.1 twice, then by 1.0 each
 * fix; the stored figure follows the adjusted one. */
TEST(FixFilter, AccuracyGrowsSlowly) {
  CRoadMatcher m;
  OneFix(m);
  const float expected[] = {5.1f, 5.2f, 6.2f, 7.2f};
  for (int i = 0; i < 4; ++i) {
    const ST_GEO_PTXY fix = {1010 + 10 * i, 1000};
    ST_GEO_PTXY out;
    double course = 90;
    float accuracy = 20.0f;
    ASSERT_EQ(m.FilterFix(fix, out, 10.0, course, 101 + i, &accuracy), 0);
    EXPECT_FLOAT_EQ(accuracy, expected[i]) << i;
    m.AddHistory(fix, fix, 10.0, 90.0, 90.0, 101 + i, 0, accuracy);
  }
  EXPECT_EQ(m.m_history.size(), 5u);
  m.AddHistory({2000, 1000}, {2000, 1000}, 10.0, 90.0, 90.0, 110, 0, 5.0f);
  EXPECT_EQ(m.m_history.size(), 5u) << "five entries at most";
  EXPECT_EQ(m.m_history.front().fix.x, 1010);
}

TEST(MatchRadii, PartExamplesAndTheReferenceGrid) {
  CRoadMatcher m;
  EXPECT_EQ(m.CalcSearchRadius(0.5, 0.5), 60.0);
  EXPECT_EQ(m.CalcSearchRadius(12.0, 40.0), 200.0);
  EXPECT_EQ(m.CalcJumpDistance(1.0, 20.0, 1), 90.0);
  EXPECT_EQ(m.CalcSearchRadius(1.0, 20.0), 40.0);
  EXPECT_EQ(m.CalcCandidateRadius(90.0, 40.0), 85.0);
  EXPECT_EQ(m.CalcJumpDistance(5.0, 2.0, 1), 80.0);
  EXPECT_EQ(m.CalcCandidateRadius(80.0, m.CalcSearchRadius(5.0, 2.0)), 100.0);

  const std::string out = ::testing::TempDir() + std::to_string(::getpid()) + "-match_radii.txt";
  ASSERT_TRUE(platform::testing::Shell("/usr/bin/python3 " + kReference + " radii >" + out));
  std::istringstream rows(ReadAll(out));
  int checked = 0;
  double a, s, t, R, D, C;
  int tolerant;
  while (rows >> a >> s >> t >> tolerant >> R >> D >> C) {
    m.m_bTolerant = static_cast<uint8_t>(tolerant);
    const double r = m.CalcSearchRadius(a, s);
    EXPECT_DOUBLE_EQ(r, R) << a << " " << s << " " << t << " " << tolerant;
    if (!tolerant) {
      EXPECT_DOUBLE_EQ(m.CalcJumpDistance(a, s, t), D) << a << " " << s << " " << t;
    }
    EXPECT_DOUBLE_EQ(m.CalcCandidateRadius(m.CalcJumpDistance(a, s, t), r), C) << a << " " << s << " " << t;
    ++checked;
  }
  EXPECT_EQ(checked, 11 * 13 * 8 * 2);
}

TEST(HeadingEstimate, FewEntriesFastOrTolerant) {
  struct Case {
    const char* legend;
    int entries;
    double speed;
    int64_t gap;
    bool tolerant;
    double expected;
  };
  // Course (bearing) 30 is the mathematical angle 60; the previous estimate is 100.
  const Case cases[] = {
      {"fast: the course", 5, 7.0, 1, false, 60.0},
      {"tolerant: the course", 5, 2.0, 1, true, 60.0},
      {"few entries, above the slow limit: the course", 3, 3.1, 1, false, 60.0},
      {"few entries, slow, soon after: the previous", 3, 2.0, 4, false, 100.0},
      {"few entries, slow, 5 s after: unknown", 3, 2.0, 5, false, -360.0},
      {"no entries, slow: unknown", 0, 2.0, 10, false, -360.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CRoadMatcher m;
    m.m_bTolerant = c.tolerant;
    m.m_dHeading = 100.0;
    for (int i = 0; i < c.entries; ++i) m.AddHistory({1000, 1000 + 10 * i}, {1000, 1000 + 10 * i}, 2, 0, 0, i, 0, 5);
    m.m_nLastTime = 10;
    EXPECT_EQ(m.EstimateHeading(30.0, c.speed, {1000, 1100}, 10 + c.gap), c.expected);
  }
}

/* Random short tracks at walking-to-town speeds against the fitted line. */
TEST(HeadingEstimate, AgreesWithALeastSquaresFit) {
  std::mt19937 rnd(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::string input;
  std::vector<double> got, previous;
  for (int k = 0; k < 3000; ++k) {
    CRoadMatcher m;
    const double dir = unit(rnd) * 360.0, step = 2.0 + unit(rnd) * 12.0, jitter = unit(rnd) * 6.0;
    const double kDeg = std::acos(-1.0) / 180.0;
    std::vector<ST_GEO_PTXY> pts;
    for (int i = 0; i < 5; ++i)
      pts.push_back({static_cast<int32_t>(500000 + i * step * std::cos(dir * kDeg) + jitter * noise(rnd)),
                     static_cast<int32_t>(500000 + i * step * std::sin(dir * kDeg) + jitter * noise(rnd))});
    if (k % 10 == 0)
      for (ST_GEO_PTXY& p : pts) p.x = 500000;  // straight north or south
    for (int i = 0; i < 4; ++i) m.AddHistory(pts[i], pts[i], 4.0, 0, 0, i, 0, 5);
    m.m_dHeading = unit(rnd) * 360.0;
    // The course mostly near the true direction, sometimes far off.
    const double course = std::fmod(450.0 - dir + (k % 7 == 0 ? 150.0 * unit(rnd) : 20.0 * noise(rnd)) + 720.0, 360.0);
    // Above and below the slow-speed limit (3.06 m/s): a disbelieved fit
    // gives the course above it, the previous estimate below it.
    const double speed = k % 2 ? 4.0 : 2.5;
    got.push_back(m.EstimateHeading(course, speed, pts[4], 4));
    previous.push_back(m.m_dHeading);
    char row[256];
    std::snprintf(row, sizeof row, "%d %d %d %d %d %d %d %d %d %d %.17g %.17g %.17g\n", pts[0].x, pts[0].y, pts[1].x,
                  pts[1].y, pts[2].x, pts[2].y, pts[3].x, pts[3].y, pts[4].x, pts[4].y, sde::MatchToAngle(course),
                  m.m_dHeading, speed);
    input += row;
  }
  const std::string in = ::testing::TempDir() + std::to_string(::getpid()) + "-heading_in.txt", out = ::testing::TempDir() + std::to_string(::getpid()) + "-heading_out.txt";
  std::ofstream(in) << input;
  ASSERT_TRUE(platform::testing::Shell("/usr/bin/python3 " + kReference + " heading <" + in + " >" + out));
  std::istringstream rows(ReadAll(out));
  int bad = 0, fitted = 0;
  std::istringstream cases(input);
  for (size_t i = 0; i < got.size(); ++i) {
    double want = 0;
    ASSERT_TRUE(rows >> want) << i;
    std::string row;
    std::getline(cases, row);
    if (std::fabs(got[i] - want) > 0.002 && bad++ < 10) ADD_FAILURE() << row << " -> " << got[i] << " vs " << want;
    fitted += got[i] != previous[i];
  }
  EXPECT_GT(fitted, 1000) << "most cases take the fitted line";
}

TEST(MatchHistory, AdoptRoadAndTheLastMatch) {
  CRoadMatcher m;
  m.m_ptLastQuery = {7, 8};
  EXPECT_EQ(m.GetLastMatchedPoint().x, 7) << "no history: the last query position";
  sde::ST_GEO_PTXY pts[] = {{0, 0}, {100, 0}};
  sde::CGIS_FeaRut road;
  road.Init(5 | 3u << 17, 2, pts, -1, nullptr);
  m.m_pCurRoad = &road;
  m.m_dHeading = 45.0;
  m.AddHistory({30, 20}, {30, 0}, 8.0, 80.0, 90.0, 1000, 455.0, 6.0f);
  EXPECT_EQ(m.m_nCurBreadth, 5);
  EXPECT_EQ(m.m_nCurRoad, 3);
  EXPECT_EQ(m.m_dToFirst, 30.0);
  EXPECT_EQ(m.m_dToLast, 70.0);
  EXPECT_EQ(m.m_history.back().heading, 45.0);
  EXPECT_EQ(m.m_history.back().course, 80.0);
  EXPECT_EQ(m.m_dLastSpeed, 8.0);
  EXPECT_EQ(m.m_fAccuracy, 6.0f);
  m.AdoptRoad({40, 0}, 95.0);
  EXPECT_EQ(m.GetLastMatchedPoint().x, 40);
  EXPECT_EQ(m.GetLastHeading(), 95.0);
  EXPECT_EQ(m.m_offset.x, 10);
  EXPECT_EQ(m.m_offset.y, -20);
  EXPECT_EQ(m.m_dToLast, 60.0);
  m.m_nRoutePos = 4;
  m.m_ptLastOnRoute = {3, 3};
  m.m_nWrongDir = 2;
  m.ClearNavState();
  EXPECT_EQ(m.m_nRoutePos, -1);
  EXPECT_EQ(m.m_ptLastOnRoute.x, CRoadMatcher::kInvalidX);
  EXPECT_EQ(m.m_ptLastOnRoute.y, CRoadMatcher::kInvalidY);
  EXPECT_EQ(m.m_nWrongDir, 0);
  EXPECT_TRUE(m.m_history.empty());
  EXPECT_EQ(m.m_pCurRoad, nullptr);
  EXPECT_EQ(m.m_offset.x, 0);
}

TEST(MatchHistory, BearingsAndAngles) {
  const double cases[][2] = {{0, 90}, {90, 0}, {180, 270}, {270, 180}, {359.5, 90}, {45.7, 44}, {-10, 100}};
  for (const auto& c : cases) EXPECT_EQ(sde::MatchToBearing(c[0]), c[1]) << c[0];
}

class MatcherBlocks : public mapdata_test::MapDataTest {
 protected:
  void SetUp() override {
    mapdata_test::MapDataTest::SetUp();
    Put("dg.ini", "[map_data_path]\r\n");
    Put("data.a12", network_test::GridNational());
    Open(1);
  }

  // Block 0 with just these roads and nodes at level 4, written and opened.
  void OpenLevel4(std::vector<network_test::NetRoad> roads, std::vector<network_test::NetNode> nodes) {
    using namespace network_test;
    std::vector<NetBlock> blocks = GridBlocks();
    blocks[0].level[4].roads = std::move(roads);
    blocks[0].level[4].nodes = std::move(nodes);
    blocks[0].level[0] = NetLevel();
    blocks[0].expansion.clear();
    FileSpec spec;
    spec.tree = GridTree();
    spec.groups = NationalGroups({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 3}});
    Put("data.a12", BuildFile(spec, blocks));
    Open(1);
  }
};

/* An evicted block takes the current road and its candidates with it, also
 * when the load after the eviction fails (ASan sees any later read). */
TEST_F(MatcherBlocks, EvictionDropsEveryReferenceIntoTheBlock) {
  CRoadMatcher m(Mng());
  const uint32_t both[] = {0, 1};
  ASSERT_TRUE(m.m_cache.Require(2, both));
  sde::CGIS_FeaRut* a = m.m_cache.GetRoad(0, 1);
  sde::CGIS_FeaRut* b = m.m_cache.GetRoad(1, 0);
  m.m_pCurRoad = a;
  m.m_nDirection = 1;
  m.m_candRoads = {a, b, m.m_cache.GetRoad(0, 0)};
  m.m_candDists = {1.0, 2.0, 3.0};
  m.m_candMap.emplace(1.0, sde::MatchCandidate{a, 1, 1, 0, {0, 0}});
  m.m_candMap.emplace(2.0, sde::MatchCandidate{b, 1, 1, 0, {0, 0}});
  m.m_dQueryRadius = 80;
  const uint32_t failing[] = {1, 77};
  EXPECT_FALSE(m.m_cache.Require(2, failing));
  EXPECT_EQ(m.m_pCurRoad, nullptr);
  EXPECT_EQ(m.m_nDirection, 0);
  EXPECT_EQ(m.m_candRoads, std::vector<sde::CGIS_FeaRut*>{b});
  EXPECT_EQ(m.m_candDists, std::vector<double>{2.0});
  ASSERT_EQ(m.m_candMap.size(), 1u);
  EXPECT_EQ(m.m_candMap.begin()->second.road, b);
  EXPECT_EQ(m.m_dQueryRadius, 0.0) << "the next fix collects again";
  EXPECT_EQ(b->GetPtNum(), 2);
}

}  // namespace

namespace {

/* Three one-way roads of length 0 in a ring, each passable only from its end
 * to its start: the walk from a node passes over each against its direction
 * and must still end. */
TEST_F(MatcherBlocks, ReachableRoadsEndOnARingOfZeroLengthOneWays) {
  using namespace network_test;
  std::vector<NetRoad> ring;
  for (uint16_t i = 0; i < 3; ++i)
    ring.push_back(NetRoad{i, i, static_cast<uint16_t>((i + 1) % 3), W6(6, 4, 4, 3, 3), W8(0), 0, "",
                           {{300 + 10 * i, 300}, {300 + 10 * ((i + 1) % 3), 300}}, -1, "", 0, ""});
  OpenLevel4(ring, {Node(0, {300, 300}, {2, 0}), Node(1, {310, 300}, {0, 1}), Node(2, {320, 300}, {1, 2})});
  CRoadMatcher m(Mng());
  const uint32_t ids[] = {0};
  ASSERT_TRUE(m.m_cache.Require(1, ids));
  ASSERT_NE(m.m_cache.GetNode(0, 0), nullptr);
  for (double budget : {50.0, 1e9}) {
    std::map<uint32_t, int> set;
    m.CollectReachableRoads(m.m_cache.GetNode(0, 0), budget, set);
    // Each road entered from its end, the way it may be driven.
    EXPECT_EQ(set, (std::map<uint32_t, int>{{Id(0, 0), 2}, {Id(0, 1), 2}, {Id(0, 2), 2}})) << budget;
  }
}

/* A road first met at the end of a detour, with too little budget left to
 * go on, is walked again when a shorter way reaches it: node 0 lists the
 * long road 0 first, so road 3 is first met from node 2 by way of roads 0
 * and 2, and road 4 beyond it only by the short way over road 1. */
TEST_F(MatcherBlocks, ReachableRoadsFollowTheShorterWayToARoadMetBefore) {
  using namespace network_test;
  const sde::ST_GEO_PTXY at[] = {{300, 300}, {330, 330}, {310, 300}, {330, 300}, {340, 300}};
  const uint16_t ends[][3] = {{0, 1, 30}, {0, 2, 10}, {1, 2, 15}, {2, 3, 20}, {3, 4, 10}};
  std::vector<NetRoad> roads;
  for (uint16_t i = 0; i < 5; ++i)
    roads.push_back(NetRoad{i, ends[i][0], ends[i][1], W6(6, 4, 4, 3, 0), W8(ends[i][2]), 0, "",
                            {at[ends[i][0]], at[ends[i][1]]}, -1, "", 0, ""});
  OpenLevel4(roads, {Node(0, at[0], {0, 1}), Node(1, at[1], {0, 2}), Node(2, at[2], {2, 1, 3}),
                     Node(3, at[3], {3, 4}), Node(4, at[4], {4})});
  CRoadMatcher m(Mng());
  const uint32_t ids[] = {0};
  ASSERT_TRUE(m.m_cache.Require(1, ids));
  // 50: over road 1 (10) and road 3 (20) node 3 is reached with 20 left;
  // 30: road 3 takes the 20 left at node 2, so node 3 is not reached.
  for (const auto& c : {std::make_pair(50.0, true), std::make_pair(30.0, false)}) {
    std::map<uint32_t, int> set;
    m.CollectReachableRoads(m.m_cache.GetNode(0, 0), c.first, set);
    EXPECT_EQ(set.count(Id(0, 3)), 1u) << c.first;
    EXPECT_EQ(set.count(Id(0, 4)), c.second ? 1u : 0u) << c.first;
  }
}

/* The roads meeting at the node two roads share (what tells a junction the
 * vehicle passed from a bend between two roads): three at a T, two where
 * a road goes on into the next, none for roads that share no node or for
 * a road and itself. */
TEST_F(MatcherBlocks, RoadsMeetingAtTheNodeTwoRoadsShare) {
  using namespace network_test;
  const sde::ST_GEO_PTXY at[] = {{300, 300}, {320, 300}, {340, 300}, {320, 320}, {360, 300}};
  const uint16_t ends[][2] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}};
  std::vector<NetRoad> roads;
  for (uint16_t i = 0; i < 4; ++i)
    roads.push_back(NetRoad{i,
                            ends[i][0],
                            ends[i][1],
                            W6(6, 4, 4, 3, 0),
                            W8(20),
                            0,
                            "",
                            {at[ends[i][0]], at[ends[i][1]]},
                            -1,
                            "",
                            0,
                            ""});
  OpenLevel4(roads, {Node(0, at[0], {0}), Node(1, at[1], {0, 1, 2}), Node(2, at[2], {1, 3}),
                     Node(3, at[3], {2}), Node(4, at[4], {3})});
  CRoadMatcher m(Mng());
  const uint32_t ids[] = {0};
  ASSERT_TRUE(m.m_cache.Require(1, ids));
  EXPECT_EQ(3, m.RoadsMeeting(Id(0, 0), Id(0, 1))) << "the T";
  EXPECT_EQ(3, m.RoadsMeeting(Id(0, 2), Id(0, 0)));
  EXPECT_EQ(2, m.RoadsMeeting(Id(0, 1), Id(0, 3))) << "on into the next road";
  EXPECT_EQ(0, m.RoadsMeeting(Id(0, 0), Id(0, 3))) << "no node shared";
  EXPECT_EQ(0, m.RoadsMeeting(Id(0, 1), Id(0, 1))) << "a road and itself";
}

/* The distance from p to the segment a-b, in doubles. */
double SegmentDistance(const ST_GEO_PTXY& p, const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / l2 : 0;
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

/* The roads near a fix, found through the block's grid, are every road
 * within the radius, each once, in road number order, at its distance (to
 * the unit the foot points are rounded to): over fixes all across a block
 * of roads of every length and radii of a few cells and of many.  Road 0
 * runs nearly north-south: a fix beside its middle is near it, though both
 * its ends lie far off. */
TEST_F(MatcherBlocks, CandidatesAreEveryRoadWithinTheRadius) {
  using namespace network_test;
  std::vector<NetRoad> roads;
  std::vector<NetNode> nodes;
  auto add = [&](const std::vector<ST_GEO_PTXY>& pts) {
    const uint16_t i = static_cast<uint16_t>(roads.size());
    roads.push_back(NetRoad{i, static_cast<uint16_t>(2 * i), static_cast<uint16_t>(2 * i + 1), W6(6, 4, 4, 3, 0),
                            W8(10), 0, "", pts, -1, "", 0, ""});
    nodes.push_back(Node(static_cast<uint16_t>(2 * i), pts.front(), {i}));
    nodes.push_back(Node(static_cast<uint16_t>(2 * i + 1), pts.back(), {i}));
  };
  add({{300, 300}, {301, 500}});
  std::mt19937 rnd(7);
  auto coord = [&](int from, int spread) {
    return std::max(0, std::min(999, from + static_cast<int>(rnd() % (2 * spread + 1)) - spread));
  };
  for (int i = 1; i < 120; ++i) {
    // Short streets and a few roads across most of the block.
    const int spread = i % 10 == 0 ? 450 : 40;
    std::vector<ST_GEO_PTXY> pts = {{coord(500, 499), coord(500, 499)}};
    for (int k = 1 + static_cast<int>(rnd() % 4); k > 0; --k)
      pts.push_back({coord(pts.back().x, spread), coord(pts.back().y, spread)});
    add(pts);
  }
  OpenLevel4(roads, nodes);
  CRoadMatcher m(Mng());
  const uint32_t ids[] = {0};
  ASSERT_TRUE(m.m_cache.Require(1, ids));

  m.m_dCandRadius = 20;
  m.CollectCandidates({300, 400});
  ASSERT_FALSE(m.m_candRoads.empty());
  EXPECT_EQ(m.m_candRoads[0], m.m_cache.GetRoad(0, 0));
  EXPECT_LT(m.m_candDists[0], 2.0);

  int checked = 0;
  for (int q = 0; q < 300; ++q) {
    const ST_GEO_PTXY fix = {coord(500, 520), coord(500, 520)};
    const double radius = q % 3 == 0 ? 10 : q % 3 == 1 ? 40 : 150;
    m.m_dCandRadius = radius;
    m.CollectCandidates(fix);
    ASSERT_EQ(m.m_candRoads.size(), m.m_candDists.size());
    std::map<unsigned, double> listed;
    for (size_t i = 0; i < m.m_candRoads.size(); ++i) {
      const unsigned number = m.m_candRoads[i]->GetRutNumber();
      if (!listed.empty()) {
        EXPECT_GT(number, listed.rbegin()->first) << "in road number order, each once";
      }
      listed[number] = m.m_candDists[i];
    }
    for (unsigned r = 0; r < roads.size(); ++r) {
      const sde::CGIS_FeaRut* road = m.m_cache.GetRoad(0, r);
      ASSERT_NE(road, nullptr);
      double exact = 1e18;
      for (int k = 1; k < road->GetPtNum(); ++k)
        exact = std::min(exact, SegmentDistance(fix, road->GetPtList()[k - 1], road->GetPtList()[k]));
      const auto at = listed.find(r);
      if (exact <= radius - 1.5) {
        ASSERT_NE(at, listed.end()) << "road " << r << " at " << exact << " of " << fix.x << "," << fix.y;
        EXPECT_NEAR(at->second, exact, 1.5) << "road " << r;
        ++checked;
      } else if (exact > radius + 1.5) {
        EXPECT_EQ(at, listed.end()) << "road " << r << " at " << exact << " of " << fix.x << "," << fix.y;
      }
    }
  }
  EXPECT_GT(checked, 300) << "the fixes met roads";
}


/* The route check on route geometry alone, away from every road (the
 * matcher holds no road): path points at offsets from a base point, of the
 * given types (the first a start way point), the vehicle last placed on
 * the route at `last` on segment 0 and matched (free matching's place) at
 * `matched`, the fix at `fix`, heading `heading` (a mathematical angle). */
class RouteCheck : public testing::Test {
 protected:
  struct Pt {
    int dx, dy, type;
  };
  void Build(const std::vector<Pt>& pts) {
    sde::CGIS_NetworkPath* path = route_.GetNetworkPath();
    sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** points = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(pts.size() * sizeof(void*) + 1));
    for (size_t i = 0; i < pts.size(); ++i) {
      sde::CGIS_Pathpoint* p = nullptr;
      if (pts[i].type == sde::EN_PATHPT_START) {
        sde::CGIS_PathpointMark* mark = pool->AllocPathpointMark();
        mark->SetPathpointType(sde::EN_PATHPT_START);
        mark->SetWayPoint(&start_);
        p = mark;
      } else if (pts[i].type == sde::EN_PATHPT_NODE) {
        sde::CGIS_PathpointNode* node = pool->AllocPathpointNode();
        node->Init();
        p = node;
      } else {
        p = pool->AllocPathpoint();
        p->Init();
        p->SetPathpointType(static_cast<sde::tagENPATHPOINTTYPE>(pts[i].type));
      }
      p->SetPathpointPosition(Off(pts[i].dx, pts[i].dy));
      points[i] = p;
    }
    path->SetPathPoint(points, static_cast<int>(pts.size()));
  }
  ST_GEO_PTXY Off(int dx, int dy) const { return {base_.x + dx, base_.y + dy}; }
  // fixHeading: the receiver's own course (a mathematical angle), when it
  // differs from the heading; direction: the vehicle's way on its road.
  int Check(ST_GEO_PTXY last, ST_GEO_PTXY matched, ST_GEO_PTXY fix, double heading, double radius = 20.0,
            double fixHeading = -1.0, int direction = 0) {
    m_.reset(new CRoadMatcher());
    m_->m_nRoutePos = m_->m_nRouteNode = 0;
    m_->m_ptLastOnRoute = last;
    m_->m_dSearchRadius = radius;
    m_->m_dCandRadius = 3 * radius;
    m_->m_dHeading = heading;
    m_->m_nDirection = direction;
    double course = sde::MatchToBearing(heading);
    const double fixCourse = sde::MatchToBearing(fixHeading < 0 ? heading : fixHeading);
    float accuracy = 1.0f;
    return m_->MatchOnRoute(fix, matched, fixCourse, course, course, &route_, &accuracy);
  }
  std::unique_ptr<CRoadMatcher> m_;
  sde::CGIS_NetworkRoute route_;
  sde::CGIS_WayPoint start_;
  const ST_GEO_PTXY base_ = {954000, 4715500};
};

/* The route turns back by 135 degrees; the vehicle was placed 35 units
 * before the turn and is now 35 units after it.  Along the route that is
 * farther than half again the straight distance, but within the slack the
 * reach along the route allows (at least 50 units): on the route, there. */
TEST_F(RouteCheck, ASharpTurnAheadIsWithinTheReachAlongTheRoute) {
  Build({{0, 0, sde::EN_PATHPT_START}, {40, 0, 1}, {-2, 42, 1}, {-40, 80, 4}});
  const ST_GEO_PTXY at = Off(40 - 25, 25);
  EXPECT_EQ(Check(Off(5, 0), at, at, 135.0), 1);
  EXPECT_EQ(m_->m_nRoutePos, 1);
}

/* The route turns north at a node 40 units on and east again at the next
 * node 30 units north.  The vehicle went on east past the first node: its
 * fix lies 20 units from the route's eastward stretch after the second
 * node, along the heading, and farther from everything before.  Taken from
 * the raw fix, the route can only be on the road of the vehicle's node or
 * the next one: that stretch would skip the road between the nodes. */
TEST_F(RouteCheck, TheRawFixIsNotPlacedBeyondTheNextRoad) {
  Build({{0, 0, sde::EN_PATHPT_START},
         {40, 0, sde::EN_PATHPT_NODE},
         {40, 30, sde::EN_PATHPT_NODE},
         {100, 30, 1},
         {140, 30, 4}});
  EXPECT_NE(Check(Off(35, 0), Off(70, 10), Off(70, 10), 0.0), 1);
  EXPECT_EQ(m_->m_nRoutePos, 0) << "not moved onto a later road";
}

/* The route runs east and turns north at a node; free matching holds the
 * vehicle at the node while its fixes run on east.  With a search radius
 * above 60 units the junction's reach is still 60: 50 units past the node
 * the vehicle may be turning with the route, 80 units past it went on. */
TEST_F(RouteCheck, TheJunctionsReachIsAtMostSixtyUnits) {
  Build({{0, 0, sde::EN_PATHPT_START}, {100, 0, sde::EN_PATHPT_NODE}, {100, 100, 1}, {100, 200, 4}});
  const ST_GEO_PTXY node = Off(100, 0);
  EXPECT_EQ(Check(Off(95, 0), node, Off(150, 2), 0.0, 100.0), 1);
  EXPECT_NE(Check(Off(95, 0), node, Off(180, 2), 0.0, 100.0), 1);
}

/* The route runs east and comes back west after a U-turn 100 units on.
 * The vehicle, placed on it going east, turned round by itself short of
 * the U-turn: driving west on the way out, it is on the way back, further
 * along the route, which goes on from there.  A way point at the U-turn is
 * never left out: there the vehicle is against the route. */
TEST_F(RouteCheck, TurnedRoundShortOfTheRoutesUTurnIsOnItsWayBack) {
  for (const int uturn : {1, static_cast<int>(sde::EN_PATHPT_VIA)}) {
    SCOPED_TRACE(uturn == 1 ? "a U-turn" : "a way point at the U-turn");
    route_.GetNetworkPath()->SetPathPoint(nullptr, 0);
    Build({{0, 0, sde::EN_PATHPT_START}, {100, 0, uturn}, {0, 0, 1}, {-100, 0, 4}});
    const ST_GEO_PTXY at = Off(45, 0);
    const int r = Check(Off(50, 0), at, at, 180.0);
    EXPECT_EQ(uturn == 1 ? 1 : 2, r);
    EXPECT_EQ(uturn == 1 ? 1 : 0, m_->m_nRoutePos);
  }
}

/* The route runs east with no U-turn.  The vehicle, placed on it going
 * east, turned round by itself (the receiver's course west, free matching
 * still heading east): against the route, with no later stretch coming back
 * along its road, and its way on that road is reversed, so that a route
 * made from here sets out the way it now drives. */
TEST_F(RouteCheck, TurnedRoundWhereTheRouteDoesNotComeBackReversesTheVehiclesWay) {
  Build({{0, 0, sde::EN_PATHPT_START}, {100, 0, 1}, {200, 0, 4}});
  const ST_GEO_PTXY at = Off(45, 0);
  for (const int direction : {1, 2}) {
    EXPECT_EQ(Check(Off(50, 0), at, at, 0.0, 20.0, 180.0, direction), 2);
    EXPECT_EQ(m_->m_nDirection, 3 - direction);
  }
}

}  // namespace

namespace {

/* The route runs east along road 1 of block 0 to the block border at
 * (1000, 200) and on along road 0 of block 1, its continuation: the path
 * has no node at the border, so the road the route names for the segment
 * beyond it is still the start's.  Free matching holds the vehicle on the
 * road of block 1, which carries that segment: it stays the vehicle's road,
 * its place on it kept, whether the route check starts from the matched
 * place or (free matching's heading not fitting its road) from the fix.
 * Were the start's road taken instead, the vehicle would stand on a road it
 * left, placed on no segment of it. */
TEST_F(MatcherBlocks, ARoadCarryingTheRoutePastABlockBorderStaysTheVehiclesRoad) {
  using network_test::Id;
  for (const int mismatch : {0, 1}) {
    SCOPED_TRACE(mismatch ? "checked from the fix" : "checked from the matched place");
    sde::CGIS_NetworkRoute route;
    sde::CGIS_WayPoint start;
    sde::_tagOUID startRoad;
    startRoad.nValue = Id(0, 1);
    start.SetRutID(startRoad);
    sde::CGIS_NetworkPath* path = route.GetNetworkPath();
    sde::CPathMemoryManage* pool = path->GetPathMemoryManage();
    auto** points = static_cast<sde::CGIS_Pathpoint**>(pool->Alloc(3 * sizeof(void*)));
    sde::CGIS_PathpointMark* mark = pool->AllocPathpointMark();
    mark->SetPathpointType(sde::EN_PATHPT_START);
    mark->SetWayPoint(&start);
    mark->SetPathpointPosition({600, 200});
    points[0] = mark;
    for (int i = 1; i < 3; ++i) {
      points[i] = pool->AllocPathpoint();
      points[i]->Init();
      points[i]->SetPathpointPosition({i == 1 ? 1000 : 1300, 200});
    }
    points[2]->SetPathpointType(sde::EN_PATHPT_DEST);
    path->SetPathPoint(points, 3);

    CRoadMatcher m(Mng());
    const uint32_t both[] = {0, 1};
    ASSERT_TRUE(m.m_cache.Require(2, both));
    sde::CGIS_FeaRut* beyond = m.m_cache.GetRoad(1, 0);
    ASSERT_NE(beyond, nullptr);
    ASSERT_NE(m.m_cache.GetRoad(0, 1), nullptr);
    m.m_pCurRoad = beyond;
    m.m_nDirection = 1;
    m.m_nSegment = 1;
    m.m_nMismatch = mismatch;
    m.m_nRoutePos = m.m_nRouteNode = 0;
    m.m_ptLastOnRoute = {950, 200};
    m.m_dSearchRadius = 20;
    m.m_dCandRadius = 60;
    m.m_dHeading = 0;  // east
    const ST_GEO_PTXY fix = {1150, 200};
    ST_GEO_PTXY matched = fix;
    double course = 90;
    float accuracy = 1.0f;
    EXPECT_EQ(m.MatchOnRoute(fix, matched, course, course, course, &route, &accuracy), 1);
    EXPECT_EQ(m.m_nRoutePos, 1);
    EXPECT_EQ(m.m_pCurRoad, beyond) << "the road carrying the segment";
    EXPECT_EQ(m.m_nSegment, 1);
    EXPECT_EQ(m.m_nDirection, 1);
  }
}

}  // namespace

namespace {

class MatcherTee : public MatcherBlocks {
 protected:
  /* A T in a block of its own (its id the block's number, as the
   * directory's answers are read): road 0 runs east from (300, 300) to the
   * node at (400, 300), where road 1 goes on north and road 2 south; all
   * two-way.  With `ring`, road 0 is a roundabout's ring (type bit 0). */
  void Tee(bool ring = false) {
    using namespace network_test;
    const ST_GEO_PTXY at[] = {{300, 300}, {400, 300}, {400, 400}, {400, 200}};
    const uint16_t ends[][2] = {{0, 1}, {1, 2}, {1, 3}};
    NetBlock block;
    block.id = 0;
    block.rect = Rect(0, 0, 1000, 1000);
    for (uint16_t i = 0; i < 3; ++i)
      block.level[4].roads.push_back(NetRoad{i, ends[i][0], ends[i][1], W6(6, 4, 4, 3, 0), W8(110),
                                             i == 0 && ring ? 1u << 3 : 0u, "", {at[ends[i][0]], at[ends[i][1]]},
                                             -1, "", 0, ""});
    block.level[4].nodes = {Node(0, at[0], {0}), Node(1, at[1], {0, 1, 2}), Node(2, at[2], {1}),
                            Node(3, at[3], {2})};
    FileSpec spec;
    spec.tree = {{block.rect, 0x1, {0, kNone, kNone, kNone}}};
    spec.groups = NationalGroups({{0}, {0}, {0}, {0}, {0}});
    Put("data.a12", BuildFile(spec, {block}));
    Open(1);
  }
};

/* The road copy along a course for a route from where the vehicle is: the
 * nearest road whose way there runs along the course within the reach (20
 * units while nothing was matched yet), with its way on it (1 along its
 * points, 2 against them) and its type bits, a ring's bit 0 among them. */
TEST_F(MatcherTee, TheRoadCopyAlongACourseCarriesItsWayAndWhetherItIsARing) {
  struct Case {
    const char* legend;
    bool ring;
    ST_GEO_PTXY at;
    double course;
    bool found;
    int direction;
  } cases[] = {
      {"along a ring road", true, {350, 315}, 90, true, 1},
      {"against its points", true, {350, 315}, 265, true, 2},
      {"along a plain road", false, {350, 315}, 90, true, 1},
      {"across it", true, {350, 305}, 0, false, 0},
      {"beyond the reach", true, {350, 325}, 90, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Tee(c.ring);
    sde::CMiniLocation loc;
    const uint32_t ids[] = {0};
    ASSERT_TRUE(loc.GetMatcher()->m_cache.Require(1, ids));
    int direction = 0;
    sde::CRutObject* copy = loc.GetRoadAlongCopy(c.at, c.course, direction);
    ASSERT_EQ(c.found, copy != nullptr);
    if (!copy) continue;
    EXPECT_EQ(network_test::Id(0, 0), copy->GetRutIDValue().nValue);
    EXPECT_EQ(2, copy->GetPtNum());
    EXPECT_EQ(c.direction, direction);
    EXPECT_EQ(c.ring, copy->RoadAttrIs(0));
    sde::CRutObject::DeleteRutObj(copy);
  }
}

/* A car matched on road 0 20 units short of the junction, its way on the
 * road not known yet (as a route joined at its start leaves it) and
 * standing until now, sets off on a course 45 degrees off the road: the
 * junction is farther than this second's travel could take it, so it is
 * placed on its road short of the junction, not put on the road beyond. */
TEST_F(MatcherTee, ACarWhoseWayIsNotKnownIsNotPutOnAJunctionItCannotReach) {
  Tee();
  sde::CGIS_NetworkLoadForRPData dir(Mng());
  CRoadMatcher m(Mng());
  m.SetNetworkDirectory(&dir);
  int64_t time = 1000;
  ST_GEO_PTXY out{0, 0};
  auto step = [&](ST_GEO_PTXY fix, double speed, double bearing) {
    ++time;
    double course = bearing;
    float accuracy = 1.0f;
    out = fix;
    ST_GEO_PTXY held{0, 0};
    if (m.FilterFix(fix, held, speed, course, time, &accuracy)) return -1;
    const int r = m.MatchFree(fix, out, speed, course, time, &accuracy);
    m.AddHistory(fix, out, speed, bearing, course, time, 0.0, accuracy);
    return r;
  };
  int r = 0;
  for (int x = 340; x <= 380; x += 5) r = step({x, 301}, 5.0, 90);
  ASSERT_EQ(1, r);
  ASSERT_NE(nullptr, m.m_pCurRoad);
  m.m_nDirection = 0;
  m.m_dLastSpeed = 0.0;
  ASSERT_EQ(1, step({383, 301}, 3.3, 135));
  EXPECT_LT(out.x, 390) << "not on the junction";
  EXPECT_NEAR(300, out.y, 1);
}

}  // namespace
