// Tests of CTrack's simplification: stationary merging, per-block reduction
// and key points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "CLineSimplifier.h"
#include "CTrack.h"
#include "TrackTestUtil.h"

namespace {

constexpr double kTol = 1.796630568239585e-05;

// Distance of p from the line through a and b, degrees (the simplifier's measure).
double LineDistance(const TckPt& p, const TckPt& a, const TckPt& b) {
  const double dx = b.longitude - a.longitude, dy = b.latitude - a.latitude;
  const double len = std::hypot(dx, dy);
  if (len == 0) return std::hypot(p.longitude - a.longitude, p.latitude - a.latitude);
  return std::fabs(dx * (p.latitude - a.latitude) - dy * (p.longitude - a.longitude)) / len;
}

std::vector<TckPt> Simplify(const std::vector<TckPt>& pts, int mode = 1, int epurate = 0) {
  CTrack t;
  t.SetEpurate(epurate);
  for (const TckPt& p : pts) t.AppendPt(p, 0);
  t.SimplifyPt(mode);
  return t.GetPtList();
}

// Issue: the collinear step dropped the end of a straight run.
TEST(CTrackSimplify, StraightRunKeepsBothEnds) {
  for (size_t n : {3u, 10u, 60u, 61u, 150u}) {
    SCOPED_TRACE(n);
    std::vector<TckPt> line;
    for (size_t i = 0; i < n; ++i) line.push_back(Pt(0.25 * i * 1e-4, 1e-4 * i, static_cast<int64_t>(i) + 1));
    const std::vector<TckPt> out = Simplify(line);
    ASSERT_GE(out.size(), 2u);
    EXPECT_TRUE(SamePoint(out.front(), line.front()));
    EXPECT_TRUE(SamePoint(out.back(), line.back()));
    // Per 60-point block only its two ends stay (a one-point block stays whole).
    const size_t blocks = (n + 59) / 60;
    EXPECT_EQ(out.size(), 2 * blocks - (n % 60 == 1 ? 1 : 0));
  }
}

TEST(CTrackSimplify, BlockReductionCases) {
  struct Case {
    const char* legend;
    std::vector<TckPt> in;
    std::vector<size_t> kept;  // indices into in
  } cases[] = {
      {"bump 2.0e-5 off the chord is kept",
       {Pt(0, 0), Pt(0, 1e-4), Pt(2.0e-5, 2e-4), Pt(0, 3e-4), Pt(0, 4e-4)},
       {0, 2, 4}},
      {"bump 1.5e-5 off the chord is dropped",
       {Pt(0, 0), Pt(0, 1e-4), Pt(1.5e-5, 2e-4), Pt(0, 3e-4), Pt(0, 4e-4)},
       {0, 4}},
      {"later of two points within 1e-8 is dropped",
       {Pt(0, 0), Pt(0, 1e-4), Pt(5e-9, 1e-4 + 5e-9)},
       {0, 1}},
      {"collinear middle point at a block end goes, the end stays",
       {Pt(0, 0), Pt(3e-4, 1e-4), Pt(0, 2e-4), Pt(0, 3e-4), Pt(0, 4e-4)},
       {0, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CTrack t;
    std::vector<TckPt> in = c.in, out;
    t.SimplifyPtLst(out, in);
    ASSERT_EQ(out.size(), c.kept.size());
    for (size_t k = 0; k < c.kept.size(); ++k) EXPECT_TRUE(SamePoint(out[k], c.in[c.kept[k]])) << k;
  }
}

// Every dropped point lies within the tolerance of the kept segment that
// spans it, both ends of each block stay, and the kept points are those of a
// plain Douglas–Peucker run on the block.
TEST(CTrackSimplify, RandomTracksKeepShapeWithinTolerance) {
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::vector<TckPt> pts = RandomWalk(rng, 50 + round * 17, 30, 120, 2.5e-5);
    const std::vector<TckPt> out = Simplify(pts);
    size_t o = 0;
    for (size_t start = 0; start < pts.size(); start += 60) {
      const size_t end = std::min(pts.size(), start + 60);
      // Kept points of this block, as indices.
      std::vector<size_t> kept;
      for (size_t i = start; i < end && o < out.size(); ++i)
        if (SamePoint(pts[i], out[o])) {
          kept.push_back(i);
          ++o;
        }
      ASSERT_GE(kept.size(), end - start >= 2 ? 2u : 1u);
      EXPECT_EQ(kept.front(), start);
      EXPECT_EQ(kept.back(), end - 1);
      for (size_t s = 0; s + 1 < kept.size(); ++s)
        for (size_t i = kept[s] + 1; i < kept[s + 1]; ++i)
          EXPECT_LE(LineDistance(pts[i], pts[kept[s]], pts[kept[s + 1]]), kTol * (1 + 1e-9)) << i;
      if (end - start >= 3) {
        std::vector<double> x, y;
        for (size_t i = start; i < end; ++i) {
          x.push_back(pts[i].longitude);
          y.push_back(pts[i].latitude);
        }
        CLineSimplifier dp;
        dp.SetPoints(x, y);
        dp.SetTolerance(kTol);
        dp.Simplify();
        std::vector<int> keys;
        dp.GetKeyIndices(keys);
        ASSERT_EQ(keys.size(), kept.size());
        for (size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(kept[k] - start, static_cast<size_t>(keys[k]));
      }
    }
    EXPECT_EQ(o, out.size());
  }
}

TEST(CTrackSimplify, SixtyOnePointsMakeTwoBlocks) {
  std::mt19937 rng(9);
  const std::vector<TckPt> pts = RandomWalk(rng, 61, 30, 120, 1e-4);
  const std::vector<TckPt> out = Simplify(pts);
  EXPECT_TRUE(SamePoint(out.back(), pts[60]));
  EXPECT_TRUE(SamePoint(out[out.size() - 2], pts[59]));
}

TEST(CTrackSimplify, SimplifyMarksTheTrackAndHandlesTinyTracks) {
  CTrack empty;
  empty.SimplifyPt(1);
  EXPECT_EQ(empty.VacuatedData(), 0);
  CTrack t;
  for (int i = 0; i < 5; ++i) t.AppendPt(Pt(0, i * 1e-3, i + 1, 2.0), 1);
  t.SimplifyPt(1);
  EXPECT_EQ(t.VacuatedData(), 1);
  EXPECT_EQ(t.GetPtCount(), 2u);
}

// ---- stationary merging ---------------------------------------------------

TEST(CTrackSimplify, StationaryPointsCollapseIntoTheirMean) {
  // Slow points within 1e-5 degrees of the first: one mean point.
  std::vector<TckPt> pts = {Pt(30, 120, 1000, 0.01), Pt(30 + 4e-6, 120 + 2e-6, 1003, 0.0),
                            Pt(30 - 2e-6, 120 + 6e-6, 1007, 0.02), Pt(30 + 1e-6, 120 - 1e-6, 1010, 0.0)};
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const std::vector<TckPt> out = Simplify(pts, mode, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].latitude, 30 + 0.75e-6, 1e-12);
    EXPECT_NEAR(out[0].longitude, 120 + 1.75e-6, 1e-12);
    EXPECT_EQ(out[0].time, 1000 + (0 + 3 + 7 + 10) / 4);
  }
}

TEST(CTrackSimplify, MergingRulesOfTheTwoModes) {
  CTrack t;
  std::vector<TckPt> out;
  // Slow points 1 s apart but 1e-3 degrees apart: mode 0 merges them, mode 1 not.
  const std::vector<TckPt> slowFar = {Pt(0, 0, 100, 0), Pt(0, 1e-3, 101, 0), Pt(0, 2e-3, 102, 0)};
  std::vector<TckPt> in = slowFar;
  t.EpurateLst(out, in, 0);
  EXPECT_EQ(out.size(), 1u);
  in = slowFar;
  t.EpurateLst(out, in, 1);
  EXPECT_EQ(out.size(), 3u);
  // A moving point within the near distance of the last kept point is dropped
  // unless it has no time.
  in = {Pt(0, 0, 100, 1), Pt(0, 1e-6, 101, 1), Pt(0, 2e-6, 0, 1)};
  t.EpurateLst(out, in, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].time, 0);
  // Switched off: the points pass unchanged.
  t.SetEpurate(0);
  in = slowFar;
  t.EpurateLst(out, in, 0);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_TRUE(in.empty());
}

// ---- key points -----------------------------------------------------------

TEST(CTrackSimplify, KeyPoints) {
  struct Case {
    const char* legend;
    std::vector<TckPt> pts;
    std::vector<size_t> keys;  // indices of the output
  } cases[] = {
      {"one point", {Pt(0, 0, 1)}, {0}},
      {"two points", {Pt(0, 0, 1), Pt(0, 1e-6, 2)}, {0, 1}},
      {"a reversal of 179.5 degrees is no key",
       {Pt(0, 0, 1, 1, 10.0f), Pt(0, 1e-3, 2, 1, 189.5f), Pt(0, 2e-3, 3, 1, 189.5f)},
       {0, 2}},
      {"a turn of 30 degrees far enough away is a key",
       {Pt(0, 0, 1, 1, 10.0f), Pt(0, 1e-3, 2, 1, 40.0f), Pt(0, 2e-3, 3, 1, 40.0f)},
       {0, 1, 2}},
      {"stop and start",
       {Pt(0, 0, 1, 1), Pt(0, 1e-6, 2, 0), Pt(0, 1e-6, 3, 0), Pt(0, 2e-6, 4, 1), Pt(0, 3e-6, 5, 1)},
       {0, 1, 3, 4}},
      {"every 10 s of movement",
       {Pt(0, 0, 0, 1), Pt(0, 1e-4, 5, 1), Pt(0, 2e-4, 10, 1), Pt(0, 3e-4, 15, 1), Pt(0, 4e-4, 20, 1),
        Pt(0, 5e-4, 22, 1)},
       {0, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CTrack t;
    for (const TckPt& p : c.pts) t.AppendPt(p, 0);
    std::vector<TckPt> out = {Pt(9, 9)};
    t.GetKeyPtList(out);
    ASSERT_EQ(out.size(), c.keys.size());
    for (size_t k = 0; k < c.keys.size(); ++k) EXPECT_TRUE(SamePoint(out[k], c.pts[c.keys[k]])) << k;
    EXPECT_EQ(t.GetPtCount(), c.pts.size());
  }
  CTrack empty;
  std::vector<TckPt> keep = {Pt(9, 9)};
  empty.GetKeyPtList(keep);
  EXPECT_EQ(keep.size(), 1u);
}

}  // namespace
