/*
 * Track replay: steps along the track points, the hand-over from one track
 * to the next, the end of a replay, and tracks deleted under a replay.
 */
#include "sde/CSTrackNavi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TrackStoreFixture.h"

namespace trackstore_test {
namespace {

struct U {
  int32_t x, y;
  uint32_t t;
};

class TrackReplayTest : public TrackStoreTest {
 protected:
  void SetUp() override {
    TrackStoreTest::SetUp();
    std::filesystem::create_directories(device_.Host("SDMMC/Replay"));
    Start();
  }
  void TearDown() override {
    sde::CSTrackNavi::ReleaseInstance();
    TrackStoreTest::TearDown();
  }
  /* Writes a track of whole-unit points below \SDMMC/Replay and returns its
   * UTF-8 path. */
  std::string Track(const std::string& name, const std::vector<U>& units) {
    std::vector<tagSTrackPoint> pts;
    for (const U& u : units) pts.push_back(Pt(u.x * 0.00001, u.y * 0.00001, u.t));
    const std::wstring path = L"\\SDMMC/Replay/" + std::wstring(name.begin(), name.end()) + L".trk";
    EXPECT_TRUE(WriteTrack(path, std::wstring(name.begin(), name.end()), pts));
    return "\\SDMMC/Replay/" + name + ".trk";
  }
  static int32_t Trunc(int32_t units) { return static_cast<int32_t>(units * 0.00001 * 100000); }
};

const int32_t kX = 950000, kY = 4710000;

TEST_F(TrackReplayTest, StepsInsideALeg) {
  // One leg of 100 units north (111.23 m), 10 s.
  const std::string a = Track("a", {{kX, kY, 1000}, {kX, kY + 100, 1010}, {kX, kY + 200, 1020}});
  const char* paths[] = {a.c_str()};
  ASSERT_EQ(VL_Trk_TrackReplayInit(paths, 1), 1);
  const double leg = sde::CalcDist(kX, kY, kX, kY + 100);
  struct Case {
    float step;
    int32_t dy;  // from the leg's start
    uint32_t time;
  };
  // Each run continues from the last position.
  const Case cases[] = {
      {static_cast<float>(leg / 4), 25, 1002},  // a quarter of 10 s: 2.5 truncated
      {0.5f, 27, 1002},                          // below 2 m counts as 2 m (1.8 units)
      {-1.0f, 27, 1002},                         // refused
      {static_cast<float>(leg / 2), 77, 1007},
  };
  tagSTrackReplayInfo info{};
  for (const Case& c : cases) {
    int finished = 7;
    const int result = VL_Trk_TrackReplayRun(c.step, info, finished);
    if (c.step <= 0) {
      EXPECT_EQ(result, 0);
      continue;
    }
    ASSERT_EQ(result, 1) << c.step;
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(info.x, Trunc(kX)) << c.step;
    EXPECT_EQ(info.y, kY + c.dy) << c.step;
    EXPECT_EQ(info.time, c.time) << c.step;
    EXPECT_NEAR(info.heading, 0.0f, 1e-3) << c.step;
  }
}

TEST_F(TrackReplayTest, TracksFollowOneAnotherUntilTheEnd) {
  const std::string a = Track("a", {{kX, kY, 1000}, {kX + 100, kY, 1010}, {kX + 200, kY, 1020}});
  const std::string one = Track("one", {{kX + 500, kY + 500, 2000}});
  const std::string b = Track("b", {{kX + 200, kY + 300, 3000}, {kX + 200, kY + 200, 3010}});
  const char* paths[] = {a.c_str(), one.c_str(), b.c_str()};
  ASSERT_EQ(VL_Trk_TrackReplayInit(paths, 3), 1);
  tagSTrackReplayInfo info{};
  int finished = 0;
  struct Expect {
    int32_t x, y;
    uint32_t time;
    float heading;
  };
  const Expect steps[] = {
      // A long step stops at the last point of a, heading to the next track.
      {kX + 200, kY, 1020, 30.963757f},  // atan(300 / 500)
      // A one-point track is reported once, without a direction.
      {kX + 500, kY + 500, 2000, 0.0f},
      // Then the first point of b, heading towards its second point.
      {kX + 200, kY + 300, 3000, 180.0f},
      {kX + 200, kY + 200, 3010, 180.0f},
  };
  for (const Expect& e : steps) {
    ASSERT_EQ(VL_Trk_TrackReplayRun(100000.0f, info, finished), 1);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(info.x, Trunc(e.x));
    EXPECT_EQ(info.y, Trunc(e.y));
    EXPECT_EQ(info.time, e.time);
    EXPECT_NEAR(info.heading, e.heading, 0.5f);
  }
  // Past the end: finished, the info as it was.
  const tagSTrackReplayInfo before = info;
  ASSERT_EQ(VL_Trk_TrackReplayRun(10.0f, info, finished), 1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  EXPECT_EQ(VL_Trk_TrackReplayUnInit(), 1);
  EXPECT_EQ(VL_Trk_TrackReplayRun(10.0f, info, finished), 0);
}

TEST_F(TrackReplayTest, FailedInitialisationLeavesNothingToPlay) {
  const std::string a = Track("a", {{kX, kY, 1000}, {kX + 100, kY, 1010}});
  const char* paths[] = {a.c_str(), "\\SDMMC/Replay/missing.trk"};
  tagSTrackReplayInfo info{};
  int finished = 0;
  EXPECT_EQ(VL_Trk_TrackReplayInit(paths, 2), 0);
  EXPECT_EQ(VL_Trk_TrackReplayRun(10.0f, info, finished), 0);
  const int ids[] = {0};
  EXPECT_EQ(VL_Trk_TrackReplayInit(ids, 1), 0);  // no saved track
  EXPECT_EQ(VL_Trk_TrackReplayInit(static_cast<const int*>(nullptr), 1), 0);
  EXPECT_EQ(VL_Trk_TrackReplayRun(10.0f, info, finished), 0);
}

TEST_F(TrackReplayTest, DeletingAPlayedTrackEndsTheReplay) {
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/Track/Achieve/s.trk", L"s", Line(50)));
  ASSERT_TRUE(CSTrackManager::GetInstance()->RefreshFilelist());
  ASSERT_EQ(CSTrackManager::GetInstance()->GetTrackCount(), 1u);
  const int ids[] = {0};
  tagSTrackReplayInfo info{};
  int finished = 0;
  ASSERT_EQ(VL_Trk_TrackReplayInit(ids, 1), 1);
  ASSERT_EQ(VL_Trk_TrackReplayRun(5.0f, info, finished), 1);
  ASSERT_TRUE(CSTrackManager::GetInstance()->RemoveTrackByID(0));
  EXPECT_EQ(VL_Trk_TrackReplayRun(5.0f, info, finished), 0);

  // Tracks opened by path end it when they are released.
  const std::string a = Track("a", {{kX, kY, 1000}, {kX + 100, kY, 1010}});
  const char* paths[] = {a.c_str()};
  ASSERT_EQ(VL_Trk_TrackReplayInit(paths, 1), 1);
  CSTrackManager::GetInstance()->ReleaseUserTrackData();
  EXPECT_EQ(VL_Trk_TrackReplayRun(5.0f, info, finished), 0);

  // Saved tracks end it when the manager unloads them.
  ASSERT_TRUE(WriteTrack(L"\\SDMMC/Track/Achieve/t.trk", L"t", Line(20)));
  ASSERT_TRUE(CSTrackManager::GetInstance()->RefreshFilelist());
  ASSERT_EQ(VL_Trk_TrackReplayInit(ids, 1), 1);
  CSTrackManager::GetInstance()->UnInit();
  EXPECT_EQ(VL_Trk_TrackReplayRun(5.0f, info, finished), 0);
}

/* Distance from p to the segment a-b in the plane of 1e-5-degree units. */
double ToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST_F(TrackReplayTest, EveryPositionLiesOnTheTrackAndTimeRuns) {
  // A 1 Hz zig-zag with a pause (coincident points, equal times).
  std::vector<U> units;
  uint32_t t = 5000;
  int32_t x = kX, y = kY;
  for (int i = 0; i < 300; ++i) {
    units.push_back({x, y, t});
    if (i % 50 >= 45) continue;  // standing still
    x += (i / 20) % 2 ? 3 : -2;
    y += 4 + i % 3;
    ++t;
  }
  const std::string z = Track("z", units);
  const char* paths[] = {z.c_str()};
  ASSERT_EQ(VL_Trk_TrackReplayInit(paths, 1), 1);
  tagSTrackReplayInfo info{};
  int finished = 0;
  uint32_t lastTime = 0;
  double walked = 0;
  int32_t px = Trunc(kX), py = Trunc(kY);
  int runs = 0;
  while (VL_Trk_TrackReplayRun(7.0f, info, finished) == 1 && !finished && runs < 10000) {
    ++runs;
    double best = 1e18;
    for (size_t i = 0; i + 1 < units.size(); ++i) {
      best = std::min(best, ToSegment(info.x, info.y, units[i].x, units[i].y, units[i + 1].x, units[i + 1].y));
    }
    EXPECT_LE(best, 1.0) << "run " << runs;
    EXPECT_GE(info.time, lastTime) << "run " << runs;
    lastTime = info.time;
    walked += sde::CalcDist(px, py, info.x, info.y);
    px = info.x, py = info.y;
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(info.x, Trunc(units.back().x));
  EXPECT_EQ(info.y, Trunc(units.back().y));
  EXPECT_EQ(info.time, units.back().t);
  double length = 0;
  for (size_t i = 0; i + 1 < units.size(); ++i) {
    length += sde::CalcDist(units[i].x, units[i].y, units[i + 1].x, units[i + 1].y);
  }
  // The straight hops between replay positions cut the corners a little.
  EXPECT_NEAR(walked, length, length * 0.02);
  EXPECT_NEAR(runs, length / 7.0, length / 7.0 * 0.05 + 2);
}

}  // namespace
}  // namespace trackstore_test
