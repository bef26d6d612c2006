// Tests of the in-memory track: statistics (incremental against full
// recomputation), the spherical distance against GeodSolve, the binary record.
#include "CTrack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "TrackTestUtil.h"

namespace {

double Rel(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// Full recomputation of a copy of the track's points.
void FullStats(const std::vector<TckPt>& pts, double& length, double& area) {
  CTrack t;
  for (const TckPt& p : pts) t.AppendPt(p, 0);
  t.Calculate(1);
  length = t.GetLength();
  area = t.GetArea();
}

TEST(CTrackStats, SmallTracksHaveNoAreaAndTimesFromTheirEnds) {
  struct Case {
    const char* legend;
    std::vector<TckPt> pts;
    int64_t start, end;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"one point", {Pt(30, 120, 500)}, 500, 500},
      {"two points", {Pt(30, 120, 500), Pt(30.001, 120.001, 560)}, 500, 560},
      {"reversed times", {Pt(30, 120, 900), Pt(30.001, 120, 700), Pt(30.001, 120.001, 600)}, 600, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CTrack incremental, full;
    for (const TckPt& p : c.pts) {
      incremental.AppendPt(p, 1);
      full.AppendPt(p, 0);
    }
    EXPECT_EQ(incremental.GetStartTime(), c.start);
    EXPECT_EQ(incremental.GetEndTime(), c.end);
    EXPECT_EQ(full.GetStartTime(), c.start);
    EXPECT_EQ(full.GetEndTime(), c.end);
    if (c.pts.size() < 3) {
      EXPECT_EQ(incremental.GetArea(), 0.0);
      EXPECT_EQ(full.GetArea(), 0.0);
    }
    if (c.pts.size() < 2) {
      EXPECT_EQ(full.GetLength(), 0.0);
    }
  }
  // Two points left after deleting the third: no area.
  CTrack t;
  for (const TckPt& p : {Pt(0, 0), Pt(0, 0.01), Pt(0.01, 0.01)}) t.AppendPt(p, 1);
  EXPECT_GT(t.GetArea(), 0.0);
  ASSERT_EQ(t.DeletePoint(2), 1);
  EXPECT_EQ(t.GetArea(), 0.0);
  double d, b;
  GreatCircleDistance(0, 0, 0, 0.01, 0, d, b);
  EXPECT_DOUBLE_EQ(t.GetLength(), d);
}

TEST(CTrackStats, CounterClockwiseSquareHasPositiveSignedArea) {
  const std::vector<TckPt> ccw = {Pt(0, 0), Pt(0, 0.01), Pt(0.01, 0.01), Pt(0.01, 0)};
  CTrack a, b;
  for (const TckPt& p : ccw) a.AppendPt(p, 1);
  for (auto it = ccw.rbegin(); it != ccw.rend(); ++it) b.AppendPt(*it, 1);
  // 0.01° × 0.01° at the equator on a sphere of the WGS 84 equatorial radius:
  // R² · Δλ · (sin φ2 − sin φ1), about 1 239 202.9 m²; the planar sum the
  // track uses is within a few square millimetres of it at this size.
  const double kR = 6378137.0, kRad = std::acos(-1.0) / 180;
  const double sphere = kR * kR * (0.01 * kRad) * (std::sin(0.01 * kRad) - std::sin(0.0));
  EXPECT_NEAR(a.GetArea(), sphere, 1e-7 * sphere);
  // The clockwise list starts at another latitude, and the area is scaled by
  // the cosine of the first point's latitude.
  EXPECT_NEAR(b.GetArea(), a.GetArea(), 1e-7 * a.GetArea());
  double len, area;
  FullStats(ccw, len, area);
  EXPECT_NEAR(a.GetArea(), area, 1e-6);
}

TEST(CTrackStats, IncrementalStatisticsEqualFullRecomputationOnRandomTracks) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::vector<TckPt> pts = RandomWalk(rng, 3 + round * 7, 30 + round, 100 + round, 1e-3);
    CTrack t;
    for (const TckPt& p : pts) t.AppendPt(p, 1);
    double len, area;
    FullStats(pts, len, area);
    EXPECT_LT(Rel(t.GetLength(), len), 1e-9);
    EXPECT_LT(std::fabs(t.GetArea() - area), 1e-6 * std::max(1.0, area));

    // Delete the first, a middle and the last point, checking after each.
    std::vector<TckPt> model = pts;
    for (int which : {0, 1, 2}) {
      if (model.size() < 4) break;
      const int i = which == 0 ? 0 : which == 1 ? static_cast<int>(model.size() / 2) : static_cast<int>(model.size()) - 1;
      ASSERT_EQ(t.DeletePoint(i), 1);
      model.erase(model.begin() + i);
      FullStats(model, len, area);
      EXPECT_LT(Rel(t.GetLength(), len), 1e-9);
      EXPECT_LT(std::fabs(t.GetArea() - area), 1e-6 * std::max(1.0, area));
      EXPECT_EQ(t.GetStartTime(), std::min(model.front().time, model.back().time));
    }
    // A range deletion as well.
    if (model.size() > 6) {
      ASSERT_EQ(t.DeletePoint(1, 3), 1);
      model.erase(model.begin() + 1, model.begin() + 4);
      FullStats(model, len, area);
      EXPECT_LT(Rel(t.GetLength(), len), 1e-9);
      EXPECT_LT(std::fabs(t.GetArea() - area), 1e-6 * std::max(1.0, area));
    }
  }
}

// Appending with update after points appended without it must not build on
// the stale cached length and area.
TEST(CTrackStats, UpdateAfterPlainAppendsStartsFromCurrentValues) {
  std::mt19937 rng(3);
  const std::vector<TckPt> pts = RandomWalk(rng, 12, 40, 110, 1e-3);
  CTrack t;
  for (size_t i = 0; i + 1 < pts.size(); ++i) t.AppendPt(pts[i], 0);
  t.AppendPt(pts.back(), 1);
  double len, area;
  FullStats(pts, len, area);
  EXPECT_LT(Rel(t.GetLength(), len), 1e-9);
  EXPECT_LT(std::fabs(t.GetArea() - area), 1e-6 * std::max(1.0, area));

  CTrack d;
  for (const TckPt& p : pts) d.AppendPt(p, 0);
  ASSERT_EQ(d.DeletePoint(5), 1);
  std::vector<TckPt> model = pts;
  model.erase(model.begin() + 5);
  FullStats(model, len, area);
  EXPECT_LT(Rel(d.GetLength(), len), 1e-9);
  EXPECT_LT(std::fabs(d.GetArea() - area), 1e-6 * std::max(1.0, area));
}

TEST(CTrackStats, DeletePointRejectsInvalidIndices) {
  CTrack t;
  for (int i = 0; i < 4; ++i) t.AppendPt(Pt(i * 0.001, 0, i), 1);
  const double len = t.GetLength();
  for (int i : {-1, 4, 100}) EXPECT_EQ(t.DeletePoint(i), 0);
  const std::pair<int, int> bad[] = {{-1, 2}, {0, 4}, {2, 1}, {4, 4}, {0, -1}};
  for (const auto& r : bad) EXPECT_EQ(t.DeletePoint(r.first, r.second), 0);
  EXPECT_EQ(t.GetPtCount(), 4u);
  EXPECT_EQ(t.GetLength(), len);
}

TEST(CTrack, GetPtListWithVectorTakesThePointsOver) {
  CTrack t;
  t.AppendPt(Pt(1, 2, 3), 1);
  t.AppendPt(Pt(1, 3, 4), 1);
  std::vector<TckPt> out = {Pt(9, 9)};
  t.GetPtList(out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(t.GetPtCount(), 0u);
}

TEST(CTrack, AssignmentCopiesNameAndPointsNotTheFlags) {
  CTrack a;
  a.SetName("abc");
  a.AppendPt(Pt(1, 2, 3), 1);
  a.SetColor(0x00FF00);
  a.SetIsSaveSus(1);
  CTrack b;
  b = a;
  EXPECT_EQ(b.GetName(), "abc");
  EXPECT_EQ(b.GetColor(), 0x00FF00u);
  EXPECT_EQ(b.GetPtCount(), 1u);
  EXPECT_EQ(b.IsSaveSus(), 0);
  CTrack c(a);
  EXPECT_EQ(c.IsSaveSus(), 1);
}

// A track of segments (slices recorded apart): no step joins two segments,
// and every operation keeps each point in its segment.
TEST(CTrackSegments, LengthTimesAndEditsKeepSegmentsApart) {
  // Three runs north along one meridian, the receiver's time going back
  // before the second and the third (a replay that looped twice).
  auto run = [](int n, int64_t t0) {
    CTrack t;
    for (int i = 0; i < n; ++i) t.AppendPt(Pt(47.0 + i * 1e-4, 9.5, t0 + i), 1);
    return t;
  };
  CTrack a = run(5, 1000), b = run(4, 1000), c = run(3, 1000);
  CTrack whole;
  whole.AppendSegment(a);
  whole.AppendSegment(CTrack());  // an empty one adds no segment
  whole.AppendSegment(b);
  whole.AppendSegment(c);
  ASSERT_EQ(whole.GetSegmentStarts(), (std::vector<uint32_t>{5, 9}));
  double sum = 0;
  for (CTrack part : {a, b, c}) sum += part.GetLength();
  EXPECT_NEAR(whole.GetLength(), sum, 1e-6) << "the sum of the segments', no step back to the start";
  EXPECT_EQ(whole.GetStartTime(), 1000);
  EXPECT_EQ(whole.GetEndTime(), 1002) << "the last segment's end, not the latest time of all";

  // Reversed: the segments change places.
  CTrack reversed = whole;
  reversed.Reverse();
  EXPECT_EQ(reversed.GetSegmentStarts(), (std::vector<uint32_t>{3, 7}));
  EXPECT_NEAR(reversed.GetLength(), sum, 1e-6);

  // Deleting a segment's first point keeps the segment; deleting its last
  // one removes it; the length stays that of the segments.
  CTrack edited = whole;
  ASSERT_EQ(edited.DeletePoint(5), 1);
  EXPECT_EQ(edited.GetSegmentStarts(), (std::vector<uint32_t>{5, 8}));
  ASSERT_EQ(edited.DeletePoint(8, 10), 1);
  EXPECT_EQ(edited.GetSegmentStarts(), (std::vector<uint32_t>{5}));
  EXPECT_NEAR(edited.GetLength(), a.GetLength() + 2e-4 * 111132.0, 2.0);

  // Thinning works on each segment alone: the three survive.
  CTrack thin = whole;
  thin.SimplifyPt(0);
  EXPECT_EQ(thin.GetSegmentStarts().size(), 2u);
  EXPECT_NEAR(thin.GetLength(), sum, 1e-6) << "straight runs keep their ends";

  // A copy keeps them; the list taken out leaves none behind.
  CTrack copy;
  copy = whole;
  EXPECT_EQ(copy.GetSegmentStarts(), whole.GetSegmentStarts());
  std::vector<TckPt> out;
  copy.GetPtList(out);
  EXPECT_TRUE(copy.GetSegmentStarts().empty());

  // Starts out of order or range are not taken.
  CTrack set = whole;
  set.SetSegmentStarts({0, 4, 4, 3, 12, 99});
  EXPECT_EQ(set.GetSegmentStarts(), (std::vector<uint32_t>{4}));
}

// Deleting a run of points at once leaves what deleting them one by one
// leaves: the same points, segments and measures.
TEST(CTrackSegments, RangeDeletionEqualsPointByPointDeletion) {
  // Segments of 3, 1, 1, 4 and 2 points.
  CTrack whole;
  for (int i = 0; i < 11; ++i) whole.AppendPt(Pt(47.0 + i * 1e-4, 9.5 + (i % 3) * 1e-4, 1000 + i), 0);
  whole.SetSegmentStarts({3, 4, 5, 9});
  struct Case {
    const char* legend;
    int first, last;
  } cases[] = {
      {"the first segment", 0, 2},
      {"a segment's tail and the next one-point segment", 1, 3},
      {"both one-point segments", 3, 4},
      {"across three segments", 2, 6},
      {"from inside a segment to the end", 6, 10},
      {"the last segment", 9, 10},
      {"all but the last point", 0, 9},
      {"every point", 0, 10},
      {"one point", 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CTrack model = whole, ranged = whole;
    for (int i = c.last; i >= c.first; --i) ASSERT_EQ(model.DeletePoint(i), 1);
    ASSERT_EQ(ranged.DeletePoint(c.first, c.last), 1);
    ASSERT_EQ(ranged.GetPtCount(), model.GetPtCount());
    for (size_t i = 0; i < model.GetPtList().size(); ++i)
      EXPECT_EQ(ranged.GetPtList()[i].time, model.GetPtList()[i].time) << i;
    EXPECT_EQ(ranged.GetSegmentStarts(), model.GetSegmentStarts());
    EXPECT_NEAR(ranged.GetLength(), model.GetLength(), 1e-6);
    EXPECT_EQ(ranged.GetStartTime(), model.GetStartTime());
    EXPECT_EQ(ranged.GetEndTime(), model.GetEndTime());
  }
}

// Thinning, reversing and deleting a track of 100 000 segments take time
// linear in its points and segments.  The bound only says "does not hang",
// under the sanitizers too.
TEST(CTrackSegments, ManySegmentsAreThinnedReversedAndDeletedInLinearTime) {
  for (int each : {1, 3}) {
    SCOPED_TRACE(each);
    const int segments = 100000, n = segments * each;
    CTrack t;
    std::vector<uint32_t> starts;
    for (int i = 0; i < n; ++i) {
      TckPt p = Pt(47.0 + i * 1e-4, 9.5 + (i % 2) * 1e-4, 1000 + i);
      p.speed = 5;
      t.AppendPt(p, 0);
      if (i > 0 && i % each == 0) starts.push_back(static_cast<uint32_t>(i));
    }
    t.SetSegmentStarts(starts);
    const auto begin = std::chrono::steady_clock::now();
    t.SimplifyPt(1);
    EXPECT_EQ(t.GetSegmentStarts().size(), static_cast<size_t>(segments - 1)) << "each segment thinned alone";
    t.Reverse();
    EXPECT_EQ(t.GetPtList().front().time, 1000 + n - 1);
    const int left = static_cast<int>(t.GetPtCount());
    ASSERT_EQ(t.DeletePoint(0, left - 2), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    ASSERT_EQ(t.GetPtCount(), 1u);
    EXPECT_EQ(t.GetPtList().front().time, 1000);
    EXPECT_TRUE(t.GetSegmentStarts().empty());
  }
}

TEST(GreatCircleDistance, AgreesWithGeodSolveOnTheTrackSphere) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tracks/tests/data/greatcircle_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    double lat1, lon1, lat2, lon2, s12, azi1;
    row >> lat1 >> lon1 >> lat2 >> lon2 >> s12 >> azi1;
    double d, b;
    GreatCircleDistance(lat1, lon1, lat2, lon2, 0, d, b);
    SCOPED_TRACE(line);
    EXPECT_NEAR(d, s12, 1e-6 + 1e-9 * s12);
    // Below 1e-7 rad (0.64 m) the bearing is not computed.
    if (s12 > 1.0) {
      double db = std::fabs(b - azi1);
      db = std::min(db, 360 - db);
      EXPECT_LT(db, 1e-6);
    }
    ++rows;
  }
  EXPECT_GT(rows, 60);
  // Coincident points: no distance, bearing only the offset.
  double d, b;
  GreatCircleDistance(30, 120, 30, 120, 5, d, b);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(b, 5.0);
}

// ---- binary record --------------------------------------------------------

class BinaryRecord : public ::testing::Test {
 protected:
  void SetUp() override { m_file = std::tmpfile(); }
  void TearDown() override {
    if (m_file) std::fclose(m_file);
  }
  std::vector<uint8_t> Bytes() {
    std::fflush(m_file);
    std::fseek(m_file, 0, SEEK_END);
    std::vector<uint8_t> b(static_cast<size_t>(std::ftell(m_file)));
    std::fseek(m_file, 0, SEEK_SET);
    EXPECT_EQ(std::fread(b.data(), 1, b.size(), m_file), b.size());
    return b;
  }
  void Replace(const std::vector<uint8_t>& b) {
    std::fclose(m_file);
    m_file = std::tmpfile();
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), m_file);
    std::fseek(m_file, 0, SEEK_SET);
  }
  FILE* m_file = nullptr;
};

TEST_F(BinaryRecord, LayoutIsByteExactAndRoundTrips) {
  CTrack t;
  t.SetName("T1405010830");
  t.SetColor(0x00FF00);
  t.SetVisible(0);
  t.AppendPt(Pt(31.5, 121.25, 1400000000, 2.5, 90.5f, 12.0), 1);
  t.AppendPt(Pt(31.51, 121.26, 1400000060, 3.0, 91.0f, 13.0), 1);
  t.Calculate(1);
  ASSERT_EQ(t.Save(m_file), 1);
  const std::vector<uint8_t> b = Bytes();
  ASSERT_EQ(b.size(), 104u + 4 + 2 * 48);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "v-odadazu Trace H1.0");
  for (size_t i = 20; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 32)), "T1405010830");
  EXPECT_EQ(tckpt::GetU32(&b[64]), 0u);
  EXPECT_EQ(tckpt::GetU32(&b[68]), 0x00FF00u);
  EXPECT_EQ(static_cast<int64_t>(tckpt::GetU64(&b[72])), 1400000000);
  EXPECT_EQ(static_cast<int64_t>(tckpt::GetU64(&b[80])), 1400000060);
  EXPECT_DOUBLE_EQ(tckpt::GetF64(&b[88]), t.GetLength());
  EXPECT_EQ(tckpt::GetU32(&b[104]), 2u);
  EXPECT_EQ(tckpt::GetF64(&b[108]), 31.5);
  EXPECT_EQ(tckpt::GetF64(&b[116]), 121.25);
  EXPECT_EQ(tckpt::GetF64(&b[124]), 12.0);
  EXPECT_EQ(static_cast<int64_t>(tckpt::GetU64(&b[132])), 1400000000);
  EXPECT_EQ(tckpt::GetF64(&b[140]), 2.5);
  EXPECT_EQ(tckpt::GetF32(&b[148]), 90.5f);
  EXPECT_EQ(tckpt::GetU32(&b[152]), 0u);

  std::fseek(m_file, 0, SEEK_SET);
  CTrack r;
  ASSERT_EQ(r.Load(m_file), 1);
  EXPECT_EQ(r.GetName(), "T1405010830");
  EXPECT_EQ(r.GetColor(), 0x00FF00u);
  EXPECT_EQ(r.GetVisible(), 0);
  ASSERT_EQ(r.GetPtCount(), 2u);
  EXPECT_TRUE(SamePoint(r.GetPtList()[1], t.GetPtList()[1]));
}

TEST_F(BinaryRecord, HeadEdgeCases) {
  // More than 10000 points: the record ends after the head.
  CTrack big;
  for (int i = 0; i < 10001; ++i) big.AppendPt(Pt(0, i * 1e-6, i), 0);
  ASSERT_EQ(big.Save(m_file), 1);
  EXPECT_EQ(Bytes().size(), 104u);

  // A 40-byte name is cut to 32 bytes, no terminator.
  CTrack named;
  named.SetName(std::string(40, 'n').c_str());
  Replace({});
  ASSERT_EQ(named.Save(m_file), 1);
  std::vector<uint8_t> b = Bytes();
  std::fseek(m_file, 0, SEEK_SET);
  CTrack r;
  ASSERT_EQ(r.Load(m_file), 1);
  EXPECT_EQ(r.GetName(), std::string(32, 'n'));

  // Bytes after the flag's terminator do not matter.
  for (size_t i = 21; i < 32; ++i) b[i] = 0xAB;
  Replace(b);
  EXPECT_EQ(r.Load(m_file), 1);

  // A different flag is refused before anything changes.
  b[0] = 'w';
  Replace(b);
  CTrack untouched;
  untouched.SetName("keep");
  EXPECT_EQ(untouched.Load(m_file), 0);
  EXPECT_EQ(untouched.GetName(), "keep");

  EXPECT_EQ(untouched.Save(static_cast<FILE*>(nullptr)), 0);
  EXPECT_EQ(untouched.Load(static_cast<FILE*>(nullptr)), 0);
}

}  // namespace
