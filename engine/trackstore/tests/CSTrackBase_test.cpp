/*
 * CSTrackBase_test.cpp — the base track model: statistics by selector bits
 * with the mended averages, area on the sphere with its sign, bounds in all four quadrants,
 * coordinate export, time range, key points near a position, the two
 * simplifications and deep assignment.
 */
#include "sde/CSTrackBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/DeviceRootTest.h"
#include "sde/EngineUtil.h"
#include "sde/TrackText.h"

namespace {

/* The smallest concrete track: loads from its path, named through the
 * header. */
class TestTrack : public CSTrackBase {
 public:
  ~TestTrack() override { UnloadTrackData(); }
  bool LoadTrackData() override {
    UnloadTrackData();
    return m_path && CSTrackFile::GetInstance()->ReadTrackData(m_path, &m_info, &m_points, false);
  }
  void GetName(wchar_t* name) override {
    int i = 0;
    for (; m_info.name[i]; ++i) name[i] = m_info.name[i];
    name[i] = 0;
  }
  bool SetName(const wchar_t* name) override {
    std::memset(m_info.name, 0, sizeof m_info.name);
    for (int i = 0; i < 63 && name[i]; ++i) m_info.name[i] = static_cast<uint16_t>(name[i]);
    return true;
  }
  void Add(double x, double y, uint32_t t = 0, float h = 0, double speed = 0) {
    auto* p = static_cast<tagSTrackPoint*>(EngineHeapAlloc(sizeof(tagSTrackPoint)));
    std::memset(p, 0, sizeof *p);
    p->x = x, p->y = y, p->time = t, p->height = h, p->speed = speed;
    m_points.push_back(p);
  }
  const tagSTrackPoint& At(size_t i) const { return *m_points[i]; }
  size_t Size() const { return m_points.size(); }
  using CSTrackBase::DistPointToLine;
  using CSTrackBase::GetClosestTP;
  using CSTrackBase::RemoveRepeatPoint;
};

class CSTrackBaseTest : public platform::testing::DeviceRootTest {
 protected:
  void TearDown() override {
    CSTrackFile::ReleaseInstance();
    DeviceRootTest::TearDown();
  }
};

TEST_F(CSTrackBaseTest, StatisticsFollowTheirBitsInSinglePrecision) {
  TestTrack t;
  // Heights 100 → 110 → 105 → 105 → 120 → 90 with one pair whose time goes
  // back, which counts for the sums but not for the speeds.
  const uint32_t times[] = {1000, 1010, 1020, 1030, 1035, 1030};
  const float heights[] = {100, 110, 105, 105, 120, 90};
  for (int i = 0; i < 6; ++i) t.Add(9.5 + 0.001 * i, 47.1 + 0.0005 * (i % 2), times[i], heights[i]);

  ASSERT_TRUE(t.CalcTrackInfo(CSTrackBase::kAscendDist));
  tagSTrackInfo* h = t.GetTrackInfo();
  float dist = 0;
  for (size_t i = 0; i + 1 < t.Size(); ++i) {
    dist += static_cast<float>(
        sde::CalcDist(t.At(i).x * 100000, t.At(i).y * 100000, t.At(i + 1).x * 100000, t.At(i + 1).y * 100000));
  }
  EXPECT_EQ(h->dist, dist);
  EXPECT_EQ(h->trackPointCount, 6u);
  EXPECT_EQ(h->ascendDistInTotal, 25.0f);
  EXPECT_EQ(h->descendDistInTotal, 35.0f);
  EXPECT_EQ(h->maxHeight, 120.0f);
  EXPECT_EQ(h->minHeight, 90.0f);
  EXPECT_EQ(h->averageDescendSpeed, 0.5f);          // 5 m in 10 s; the 30 m drop goes back in time
  EXPECT_EQ(h->averageAscendSpeed, 25.0f / 15.0f);  // 10 m in 10 s and 15 m in 5 s
  EXPECT_EQ(h->maxDescendSpeed, 0.5f);
  EXPECT_EQ(h->minAscendSpeed, 1.0f);

  // One selector changes its field alone.
  h->maxHeight = -1;
  h->dist = -1;
  t.CalcTrackInfo(CSTrackBase::kDist | 0x800);
  EXPECT_EQ(h->dist, dist);
  EXPECT_EQ(h->maxHeight, -1.0f);

  struct {
    const char* what;
    std::vector<float> heights;
    float maxH, minH;
  } small[] = {
      {"empty", {}, 0, 999999.0f},
      {"one point above 0", {12.5f}, 12.5f, 12.5f},
      {"one point below 0", {-4.0f}, 0, -4.0f},
      {"level", {7, 7, 7}, 7, 7},
  };
  for (const auto& c : small) {
    TestTrack s;
    for (size_t i = 0; i < c.heights.size(); ++i) s.Add(1, 1, static_cast<uint32_t>(i), c.heights[i]);
    const tagSTrackInfo* r = s.GetTrackInfo();
    EXPECT_EQ(r->dist, 0.0f) << c.what;
    EXPECT_EQ(r->area, 0.0f) << c.what;
    EXPECT_EQ(r->maxHeight, c.maxH) << c.what;
    EXPECT_EQ(r->minHeight, c.minH) << c.what;
    // No qualifying pair: 0 rather than NaN.
    EXPECT_EQ(r->averageAscendSpeed, 0.0f) << c.what;
    EXPECT_EQ(r->averageDescendSpeed, 0.0f) << c.what;
    EXPECT_EQ(r->maxDescendSpeed, 0.0f) << c.what;
    EXPECT_EQ(r->minAscendSpeed, 999999.0f) << c.what;
  }
}

/* Seeded random tracks in all four quadrants, with level runs, repeated and
 * backward times: every statistic the store writes equals the single
 * precision transcription in tools/trkcheck/trkstats.py, bit for bit. */
TEST_F(CSTrackBaseTest, StatisticsEqualAnIndependentTranscription) {
  if (!platform::testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  std::filesystem::create_directories(device_.Host("Track"));
  std::mt19937 rng(2026);
  std::string files;
  for (int k = 0; k < 24; ++k) {
    TestTrack t;
    const size_t n = k < 4 ? static_cast<size_t>(k) : 5 + rng() % 400;
    double x = (k % 2 ? -1 : 1) * std::uniform_real_distribution<double>(0.01, 170)(rng);
    double y = (k % 4 < 2 ? -1 : 1) * std::uniform_real_distribution<double>(0.01, 80)(rng);
    float h = std::uniform_real_distribution<float>(-50, 3000)(rng);
    uint32_t time = 1700000000u + static_cast<uint32_t>(rng() % 100000);
    for (size_t i = 0; i < n; ++i) {
      t.Add(x, y, time, h);
      x += std::uniform_real_distribution<double>(-3e-4, 3e-4)(rng);
      y += std::uniform_real_distribution<double>(-3e-4, 3e-4)(rng);
      if (rng() % 4) h += std::uniform_real_distribution<float>(-7, 7)(rng);  // else level
      const uint32_t r = rng() % 20;
      time += r == 0 ? 0u : r == 1 ? static_cast<uint32_t>(-3) : r % 6 + 1;
    }
    const std::wstring path = L"\\Track\\s" + std::to_wstring(k) + L".trk";
    ASSERT_TRUE(t.SetFullPath(path.c_str()));
    t.GetTrackInfo();
    ASSERT_TRUE(t.UpdateToMemory());
    files += " " + device_.Host("Track/s" + std::to_string(k) + ".trk");
  }
  std::string out;
  EXPECT_EQ(platform::testing::RunCommand(
                "python3 " + std::string(CORVANE_SOURCE_DIR) + "/tools/trkcheck/trkstats.py" + files, &out),
            0)
      << out;
  EXPECT_EQ(out, "ok 24\n");
}

/* Seeded random walks (some closing into a loop, some straight, with
 * stationary runs and time gaps): both simplifications keep exactly what
 * the transcription in tools/trkcheck/trksimplify.py keeps. */
TEST_F(CSTrackBaseTest, SimplificationsEqualAnIndependentTranscription) {
  if (!platform::testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  std::filesystem::create_directories(device_.Host("Track"));
  std::mt19937 rng(59);
  std::string dp, merge;
  for (int k = 0; k < 20; ++k) {
    const size_t n = k == 0 ? 9 : 5 + rng() % 600;
    const double step = k % 5 == 1 ? 0 : std::uniform_real_distribution<double>(5e-6, 2e-4)(rng);
    double x = 9.5, y = 47.1;
    uint32_t time = 1700000000u;
    std::vector<tagSTrackPoint> pts;
    for (size_t i = 0; i < n; ++i) {
      tagSTrackPoint p;
      std::memset(&p, 0, sizeof p);
      const bool still = rng() % 4 == 0;
      p.x = x, p.y = y, p.time = time, p.height = std::uniform_real_distribution<float>(400, 420)(rng);
      p.speed = still ? std::uniform_real_distribution<double>(0, 0.04)(rng) : 1 + rng() % 5;
      pts.push_back(p);
      if (k % 5 == 1) {
        x += 1e-4;  // a straight line
      } else if (!still) {
        x += std::uniform_real_distribution<double>(-step, step)(rng);
        y += std::uniform_real_distribution<double>(-step, step)(rng);
      } else {
        x += std::uniform_real_distribution<double>(-2e-6, 2e-6)(rng);
      }
      time += rng() % 7 == 0 ? 5u : 1u;
    }
    if (k % 5 == 2) pts.push_back(pts.front());  // a closed loop
    const std::string base = "Track/s" + std::to_string(k);
    for (const char* kind : {"in", "dp", "merge"}) {
      TestTrack t;
      for (const tagSTrackPoint& p : pts) t.Add(p.x, p.y, p.time, p.height, p.speed);
      if (std::string(kind) == "dp") {
        ASSERT_TRUE(t.TrackPointFilt(5.5));
      }
      if (std::string(kind) == "merge") t.RemoveRepeatPoint();
      const std::string rel = base + kind + ".trk";
      ASSERT_TRUE(t.SetFullPath(sde::Utf8ToWide("\\" + rel).c_str()));
      ASSERT_TRUE(t.UpdateToMemory());
    }
    dp += " " + device_.Host(base + "in.trk") + " " + device_.Host(base + "dp.trk");
    merge += " " + device_.Host(base + "in.trk") + " " + device_.Host(base + "merge.trk");
  }
  const std::string tool = "python3 " + std::string(CORVANE_SOURCE_DIR) + "/tools/trkcheck/trksimplify.py";
  std::string out;
  EXPECT_EQ(platform::testing::RunCommand(tool + " dp 5.5" + dp, &out), 0) << out;
  EXPECT_EQ(out, "ok 20\n");
  EXPECT_EQ(platform::testing::RunCommand(tool + " merge" + merge, &out), 0) << out;
  EXPECT_EQ(out, "ok 20\n");
}

// The area on the sphere of 30.9220807759 m an arc-second against Planimeter for
// the rings of the engine's ring table, from every vertex and both ways
// round, the sign telling the turn: a ring round a pole is the cap, a ring
// across the date line the short way, a triangle with an edge of 180° the
// same from every start.
TEST_F(CSTrackBaseTest, AreaOfPoleDateLineAnd180DegreeRingsKeepsTheSignOfTheTurn) {
  if (!platform::testing::HaveTool("Planimeter") || !platform::testing::HaveTool("python3"))
    GTEST_SKIP() << "Planimeter or python3 missing";
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand("python3 " + std::string(CORVANE_SOURCE_DIR) +
                                              "/engine/foundation/geometry/tests/data/ring_cases.py " +
                                              std::to_string(30.9220807759 * 3600.0),
                                          &out),
            0)
      << out;
  std::istringstream lines(out);
  std::string line;
  int rings = 0;
  while (std::getline(lines, line)) {
    const size_t bar = line.find('|'), bar2 = line.rfind('|');
    std::istringstream coords(line.substr(bar + 1, bar2 - bar - 1));
    const double reference = std::stod(line.substr(bar2 + 1));
    TestTrack t;
    double x, y;
    while (coords >> x >> y) t.Add(x, y);
    EXPECT_NEAR(t.GetTrackInfo()->area, reference, 1e-4 * std::fabs(reference)) << line.substr(0, bar);
    ++rings;
  }
  EXPECT_EQ(rings, 2 * (12 + 3 + 4 + 4 + 5));
  // Below two points there is no ring; two points enclose nothing.
  TestTrack one, two;
  one.Add(9.5, 47.1);
  two.Add(-90, 10);
  two.Add(90, 10);
  EXPECT_EQ(one.GetTrackInfo()->area, 0.0f);
  EXPECT_EQ(two.GetTrackInfo()->area, 0.0f);
}

TEST_F(CSTrackBaseTest, BoundsExportAndTimeRange) {
  struct {
    double x0, y0, x1, y1;
  } quadrants[] = {{8.5, 47.1, 9.25, 47.3}, {-71.2, 42.3, -70.9, 42.5}, {-58.4, -34.7, -58.3, -34.5}, {151.1, -33.9, 151.3, -33.8}};
  for (const auto& q : quadrants) {
    TestTrack t;
    t.Add(q.x1, q.y0, 5);
    t.Add(q.x0, q.y1, 3);
    t.Add((q.x0 + q.x1) / 2, (q.y0 + q.y1) / 2, 9);
    sde::ST_GEO_RECT r;
    t.GetTrackBound(r, 0, 3);
    EXPECT_EQ(r.left, static_cast<int32_t>(q.x0 * 100000)) << q.x0;
    EXPECT_EQ(r.right, static_cast<int32_t>(q.x1 * 100000)) << q.x0;
    EXPECT_EQ(r.top, static_cast<int32_t>(q.y1 * 100000)) << q.x0;
    EXPECT_EQ(r.bottom, static_cast<int32_t>(q.y0 * 100000)) << q.x0;
    for (const auto& bad : {std::pair<int, int>{0, 0}, {1, 3}, {-1, 2}}) {
      r = sde::ST_GEO_RECT{1, 1, 1, 1};
      t.GetTrackBound(r, bad.first, bad.second);
      EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    }
    uint32_t start = 0, end = 0;
    EXPECT_TRUE(t.GetTrackRecordTime(0, 1, start, end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 5u);
    EXPECT_FALSE(t.GetTrackRecordTime(1, 3, start, end));
    EXPECT_FALSE(t.GetTrackRecordTime(2, 1, start, end));

    sde::ST_GEO_PTXY* xy = nullptr;
    uint32_t n = 99;
    t.GetTrackPointCoordiante(&xy, n, true);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(xy[2].x, static_cast<int32_t>(q.x1 * 100000));
    EXPECT_EQ(xy[0].y, static_cast<int32_t>(((q.y0 + q.y1) / 2) * 100000));
    t.GetTrackPointCoordiante(1, 1, &xy, n, false);  // frees the previous array
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(xy[0].x, static_cast<int32_t>(q.x0 * 100000));
    t.GetTrackPointCoordiante(2, 3, &xy, n, false);  // outside: unchanged
    EXPECT_EQ(n, 1u);
    EXPECT_NE(xy, nullptr);
    EngineHeapFree(xy);
  }
  TestTrack one;
  one.Add(1, 1, 10);
  uint32_t s, e;
  EXPECT_FALSE(one.GetTrackRecordTime(0, 0, s, e));
}

TEST_F(CSTrackBaseTest, KeyPointsNearAPosition) {
  TestTrack t;
  for (int i = 0; i < 5; ++i) t.Add(9.5 + 0.0002 * i, 47.1);
  EXPECT_EQ(t.GetClosestTP(9.5004f, 47.1f, false), 2);
  EXPECT_EQ(t.GetClosestTP(9.5002f, 47.10095f, false), -1);  // 0.00095° north of every point
  EXPECT_EQ(t.GetClosestTP(9.5004f, 47.1f, true), -1);             // no key point yet
  EXPECT_FALSE(t.SetKeyPoint(9.6f, 47.1f, 1, L"x"));

  ASSERT_TRUE(t.SetKeyPoint(9.5004f, 47.1f, 0x10005, L"Summit of the pass"));
  EXPECT_EQ(t.At(2).keyPointId, 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.At(2).keyPointInfo)), u"Summit ");
  ASSERT_TRUE(t.SetKeyPoint(9.5008f, 47.1f, 9, L"Hut"));
  // Among key points only, the nearest to a position by the first point is
  // the one at index 2.
  ASSERT_TRUE(t.ReplaceKeyPoint(9.5f, 47.1f, 0xFFFFFFFF, L"Pass"));
  EXPECT_EQ(t.At(2).keyPointId, 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.At(2).keyPointInfo)), u"Pass");

  sde::vector<tagSTrackPoint> list;
  t.GetKeyPointList(list, 9);
  t.GetKeyPointList(list, 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].keyPointId, 9);
  EXPECT_EQ(list[1].keyPointId, 5);

  t.RemoveKeyPoint(5);
  EXPECT_EQ(t.At(2).keyPointId, 0);
  EXPECT_EQ(t.At(2).keyPointInfo[0], 0);
  EXPECT_EQ(t.At(4).keyPointId, 9);
  t.RemoveKeyPoint(0);
  EXPECT_EQ(t.At(4).keyPointId, 0);
  ASSERT_TRUE(t.SetKeyPoint(9.5f, 47.1f, 3, nullptr));
  ASSERT_TRUE(t.SetKeyPoint(9.5f, 47.1f, 0, L"ignored"));  // id 0 clears
  EXPECT_EQ(t.At(0).keyPointId, 0);
  EXPECT_EQ(t.At(0).keyPointInfo[0], 0);
}

/* Squared distance in degrees from p to the line through a and b. */
double LineDist2(const tagSTrackPoint& p, const tagSTrackPoint& a, const tagSTrackPoint& b) {
  const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
  const double dx = p.x - a.x, dy = p.y - a.y;
  if (len2 == 0) return dx * dx + dy * dy;
  const double c = dx * ey - dy * ex;
  return c * c / len2;
}

TEST_F(CSTrackBaseTest, SimplificationKeepsEveryDroppedPointWithinTheTolerance) {
  TestTrack few, line, loop;
  for (int i = 0; i < 9; ++i) few.Add(8 + 0.01 * i, 47 + 0.01 * (i % 2));
  for (int i = 0; i < 20; ++i) line.Add(8 + 0.001 * i, 47 + 0.0005 * i);
  for (int i = 0; i < 100; ++i) {
    const double a = 2 * M_PI * i / 99;  // the last point closes the loop on the first
    loop.Add(8 + 0.01 * std::cos(a), 47 + 0.01 * std::sin(a));
  }
  EXPECT_FALSE(few.TrackPointFilt(0.05));
  EXPECT_TRUE(few.TrackPointFilt(5.5));
  EXPECT_EQ(few.Size(), 9u);
  EXPECT_TRUE(line.TrackPointFilt(5.5));
  EXPECT_EQ(line.Size(), 2u);
  EXPECT_TRUE(loop.TrackPointFilt(5.5));
  EXPECT_GT(loop.Size(), 10u);

  std::mt19937 rng(58);
  for (int round = 0; round < 20; ++round) {
    TestTrack t;
    std::vector<tagSTrackPoint> original;
    double x = 9.5, y = 47.1;
    const int n = 10 + static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) {
      x += std::uniform_real_distribution<double>(-1e-4, 3e-4)(rng);
      y += std::uniform_real_distribution<double>(-2e-4, 2e-4)(rng);
      t.Add(x, y, static_cast<uint32_t>(i));
      original.push_back(t.At(static_cast<size_t>(i)));
    }
    const double tolerance = std::uniform_real_distribution<double>(1, 40)(rng);
    ASSERT_TRUE(t.TrackPointFilt(tolerance));
    const double tol2 = std::pow(tolerance * static_cast<double>(8.9832e-6f), 2);
    ASSERT_GE(t.Size(), 2u);
    size_t k = 0;  // index in original of the kept point t.At(j)
    for (size_t j = 0; j + 1 < t.Size(); ++j) {
      while (original[k].time != t.At(j).time) ++k;
      size_t next = k + 1;
      while (original[next].time != t.At(j + 1).time) ++next;
      for (size_t i = k + 1; i < next; ++i) {
        EXPECT_LE(LineDist2(original[i], original[k], original[next]), tol2 * (1 + 1e-9))
            << "round " << round << " point " << i;
      }
      k = next;
    }
    EXPECT_EQ(t.At(0).time, 0u);
    EXPECT_EQ(t.At(t.Size() - 1).time, static_cast<uint32_t>(n - 1));
  }
}

TEST_F(CSTrackBaseTest, DistanceToALineAndToACoincidentPair) {
  tagSTrackPoint p{}, a{}, b{};
  p.x = 1, p.y = 2;
  a.x = 0, a.y = 0;
  b.x = 4, b.y = 0;
  EXPECT_DOUBLE_EQ(TestTrack::DistPointToLine(&p, &a, &b), 4.0);
  p.x = 10;  // beyond the segment: the infinite line counts
  EXPECT_DOUBLE_EQ(TestTrack::DistPointToLine(&p, &a, &b), 4.0);
  EXPECT_DOUBLE_EQ(TestTrack::DistPointToLine(&p, &a, &a), 104.0);
  EXPECT_EQ(TestTrack::DistPointToLine(nullptr, &a, &b), 0.0);
}

TEST_F(CSTrackBaseTest, StationaryRunsBecomeTheirMean) {
  TestTrack t;
  // A stationary start of three points, a moving stretch, a stationary run
  // with a long gap that stays within 2 m, and a moving point on top of the
  // last kept one.
  t.Add(8.0, 47.0, 100, 10, 0.0);
  t.Add(8.00001, 47.0, 101, 12, 0.01);
  t.Add(8.00002, 47.0, 102, 14, 0.0);
  t.Add(8.001, 47.0, 110, 20, 3.0);
  t.Add(8.002, 47.0, 120, 30, 0.0);
  t.Add(8.002, 47.00001, 130, 31, 0.0);  // 10 s gap, 1.1 m from the mean: same run
  t.Add(8.003, 47.0, 140, 40, 5.0);
  t.Add(8.003, 47.000001, 141, 41, 5.0);  // within 2 m of the point before: dropped
  t.RemoveRepeatPoint();
  ASSERT_EQ(t.Size(), 4u);
  EXPECT_NEAR(t.At(0).x, 8.00001, 1e-12);
  EXPECT_EQ(t.At(0).time, 101u);
  EXPECT_EQ(t.At(0).height, 12.0f);
  EXPECT_EQ(t.At(1).time, 110u);
  EXPECT_NEAR(t.At(2).y, 47.000005, 1e-12);
  EXPECT_EQ(t.At(2).time, 125u);
  EXPECT_EQ(t.At(2).height, 30.5f);
  EXPECT_EQ(t.At(3).time, 140u);

  TestTrack four;
  for (int i = 0; i < 4; ++i) four.Add(8, 47, static_cast<uint32_t>(i));
  four.RemoveRepeatPoint();
  EXPECT_EQ(four.Size(), 4u);
}

TEST_F(CSTrackBaseTest, AssignmentCopiesDeeplyAndSettingsRewriteTheFile) {
  std::filesystem::create_directories(device_.Host("Track"));
  TestTrack a, b;
  b.Add(8, 47, 1, 5);
  b.Add(8.001, 47, 2, 9);
  a = b;  // no path: nothing
  EXPECT_EQ(a.Size(), 0u);
  ASSERT_TRUE(b.SetFullPath(L"\\Track\\b.trk"));
  b.SetName(L"Loop");
  a.Add(1, 1);
  a = b;
  ASSERT_EQ(a.Size(), 2u);
  EXPECT_NE(&a.At(0), &b.At(0));
  EXPECT_EQ(a.At(1).height, 9.0f);
  EXPECT_EQ(a.GetTrackPointOriginal()->size(), 2u);
  wchar_t name[64];
  a.GetName(name);
  EXPECT_EQ(std::wstring(name), L"Loop");
  EXPECT_EQ(std::wstring(a.GetFullPath()), L"\\Track\\b.trk");

  EXPECT_FALSE(device_.Exists("Track/b.trk"));
  b.SetColor(b.GetColor());  // unchanged: no write
  EXPECT_FALSE(device_.Exists("Track/b.trk"));
  b.SetVisible(true);
  ASSERT_TRUE(device_.Exists("Track/b.trk"));
  TestTrack c;
  ASSERT_TRUE(c.SetFullPath(L"\\Track\\b.trk"));
  ASSERT_TRUE(c.LoadTrackData());
  EXPECT_TRUE(c.GetVisible());
  EXPECT_EQ(c.Size(), 2u);
  c.SetUserData1(3);
  EXPECT_EQ(c.GetUserData1(), 3);
  TestTrack nowhere;
  EXPECT_FALSE(nowhere.UpdateToMemory());
  EXPECT_FALSE(nowhere.SetFullPath(nullptr));
}

}  // namespace
