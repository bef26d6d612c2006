/*
 * Follow-track navigation: every answer against the step-by-step
 * transcription in tools/trkcheck/trknavi.py over seeded tracks and walks
 * with excursions, the distance to the track against Shapely, the start
 * cases, the route handed to the view (and kept alive while it is shown),
 * the recording track followed back, and the relative direction's table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TrackStoreFixture.h"
#include "sde/CMapView.h"
#include "sde/CSTrackNavi.h"
#include "sde/OffsetDatum.h"
#include "sde/VL_TrackApi.h"
#include "view/state/CMapViewState.h"

namespace trackstore_test {
namespace {

using sde::ST_GEO_PTXY;

const int32_t kX = 952100, kY = 4714100;  // Vaduz

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class FollowTrackTest : public TrackStoreTest {
 protected:
  void SetUp() override {
    TrackStoreTest::SetUp();
    std::filesystem::create_directories(device_.Host("SDMMC/Follow"));
    sde::CMapView::Init();
    view_.reset(new sde::CMapView);
  }
  void TearDown() override {
    sde::CSTrackNavi::ReleaseInstance();
    view_.reset();
    TrackStoreTest::TearDown();
  }
  /* A track file of whole-unit points; returns its UTF-8 device path. */
  std::string Track(const std::string& name, const std::vector<ST_GEO_PTXY>& units) {
    std::vector<tagSTrackPoint> pts;
    uint32_t t = 1000;
    for (const ST_GEO_PTXY& u : units) pts.push_back(Pt(u.x * 0.00001, u.y * 0.00001, t++));
    const std::wstring path = L"\\SDMMC/Follow/" + std::wstring(name.begin(), name.end()) + L".trk";
    EXPECT_TRUE(WriteTrack(path, std::wstring(name.begin(), name.end()), pts));
    return "\\SDMMC/Follow/" + name + ".trk";
  }
  /* The points as the store hands them out (degrees × 100000, truncated). */
  static std::vector<ST_GEO_PTXY> Stored(const std::vector<ST_GEO_PTXY>& units) {
    std::vector<ST_GEO_PTXY> out;
    for (const ST_GEO_PTXY& u : units)
      out.push_back({static_cast<int32_t>(u.x * 0.00001 * 100000), static_cast<int32_t>(u.y * 0.00001 * 100000)});
    return out;
  }
  std::vector<ST_GEO_PTXY> Route() const {
    uint32_t n = 0;
    const ST_GEO_PTXY* r = sde::CSTrackNavi::GetInstance()->GetRoute(n);
    return std::vector<ST_GEO_PTXY>(r, r + n);
  }
  sde::CMapViewState* Shown() { return view_->GetState(); }
  std::unique_ptr<sde::CMapView> view_;
};

/* A seeded track: legs of 20–200 units with turns of any size, some
 * coincident points and runs of short legs. */
std::vector<ST_GEO_PTXY> RandomTrack(std::mt19937& rng, size_t n) {
  std::vector<ST_GEO_PTXY> out;
  double x = kX, y = kY, dir = std::uniform_real_distribution<double>(0, 6.28)(rng);
  for (size_t i = 0; i < n; ++i) {
    out.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    const unsigned kind = rng() % 10;
    if (kind == 0) continue;  // the same point again
    const double leg = kind < 3 ? std::uniform_real_distribution<double>(3, 15)(rng)
                                : std::uniform_real_distribution<double>(20, 200)(rng);
    dir += kind < 6 ? std::uniform_real_distribution<double>(-0.3, 0.3)(rng)
                    : std::uniform_real_distribution<double>(-2.8, 2.8)(rng);
    x += leg * std::cos(dir);
    y += leg * std::sin(dir);
  }
  return out;
}

TEST_F(FollowTrackTest, EveryAnswerEqualsTheTranscription) {
  if (!platform::testing::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  Start();
  std::mt19937 rng(2122);
  std::ostringstream script, ours, shapely;
  int cases = 0, handovers = 0, turnsAhead = 0, offTrack = 0;
  for (int k = 0; k < 10; ++k) {
    const size_t n = k == 0 ? 2 : k == 1 ? 3 : 20 + rng() % 300;
    const std::vector<ST_GEO_PTXY> units = RandomTrack(rng, n);
    const std::string path = Track("t" + std::to_string(k), units);
    const std::vector<ST_GEO_PTXY> stored = Stored(units);
    const uint32_t off = k % 3 == 0 ? 100 : 40 + rng() % 200, turn = k % 4 == 1 ? 45 : 10 + rng() % 100;
    VL_Trk_SetTrackNaviPara(off, turn);
    script << "param " << off << " " << turn << "\nroute";
    for (const ST_GEO_PTXY& p : stored) script << " " << p.x << " " << p.y;
    script << "\n";
    // Start near a vertex, far with either switch, or far off the whole track.
    const ST_GEO_PTXY& anchor = stored[rng() % stored.size()];
    const int32_t away = k % 3 == 0 ? 30 : k % 3 == 1 ? 600 : 5000;
    const ST_GEO_PTXY s = {anchor.x + away, anchor.y - away / 2};
    const int fromStart = k % 2;
    ASSERT_EQ(VL_Trk_BeginTrackNavi(s, fromStart, path.c_str()), 1);
    script << "begin " << s.x << " " << s.y << " " << fromStart << "\n";
    std::vector<ST_GEO_PTXY> route = Route();
    ours << "begin " << route.size() << " " << route[0].x << " " << route[0].y << "\n";
    // A walk along the track with noise, excursions far off and back,
    // positions 1° and 5° away, then a stop.
    const ST_GEO_PTXY* shown = Shown()->m_pTrack;
    for (int f = 0; f < 160; ++f) {
      const ST_GEO_PTXY& base = stored[static_cast<size_t>(f) * stored.size() / 160];
      int32_t jitter = f % 40 < 30 ? 25 : f % 40 < 36 ? 900 : 60;
      if (f == 150) jitter = 100000;
      if (f == 151) jitter = 500000;
      const ST_GEO_PTXY p = {base.x + static_cast<int32_t>(rng() % (2 * jitter + 1)) - jitter,
                             base.y + static_cast<int32_t>(rng() % (2 * jitter + 1)) - jitter};
      const float speed = f % 17 == 0 ? 0.0f : std::uniform_real_distribution<float>(-1.0f, 30.0f)(rng);
      const int heading = static_cast<int>(rng() % 360);
      script << "fix " << p.x << " " << p.y << " " << Bits(speed) << " " << heading << "\n";
      const std::vector<ST_GEO_PTXY> searched = Route();
      const bool wholeTrack = searched.size() == stored.size() && searched[0].x == stored[0].x &&
                              searched[0].y == stored[0].y;
      tagSTrackNaviInfo info;
      std::memset(&info, 0xA5, sizeof info);
      const int r = VL_Trk_GetTrackNaviInfo(view_.get(), p, speed, &info, heading);
      route = Route();
      int handed = 0;
      if (Shown()->m_pTrack != shown) {
        shown = Shown()->m_pTrack;
        handed = Shown()->m_nTrackCount;
      }
      ours << "fix " << r;
      handovers += handed > 0;
      turnsAhead += r && info.disToNextTurn >= 0;
      offTrack += r && !info.onTrack;
      if (r) {
        ours << " " << info.onTrack << " " << info.disToTrack << " " << info.remainDis << " " << info.remainTime
             << " " << Bits(info.disToEnd) << " " << info.directionSector << " " << Bits(info.bearingToEnd) << " "
             << Bits(info.bearingToTrack) << " " << info.disToNextTurn << " " << info.relativeDirection << " "
             << handed << " " << route.size() << " " << route[0].x << " " << route[0].y;
        // Shapely: the position against the track line, where the route
        // searched was the whole track.
        if (wholeTrack) {
          shapely << p.x << " " << p.y << " " << info.disToTrack << " " << (info.onTrack ? 1 : 0) << "\n";
        }
      }
      ours << "\n";
      ++cases;
    }
    script << "stop\nfix " << kX << " " << kY << " 0 0\n";
    VL_Trk_StopTrackNavi();
    tagSTrackNaviInfo untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    ours << "fix " << VL_Trk_GetTrackNaviInfo(view_.get(), {kX, kY}, 0, &untouched, 0) << "\n";
    EXPECT_EQ(untouched.remainDis, 0x5A5A5A5Au) << "a stopped navigation writes nothing";
    // The track line for the Shapely check, one file per track.
    std::ofstream line(device_.base() + "/line" + std::to_string(k) + ".txt");
    for (const ST_GEO_PTXY& p : stored) line << p.x << " " << p.y << "\n";
    std::ofstream fixes(device_.base() + "/fixes" + std::to_string(k) + ".txt");
    fixes << shapely.str();
    shapely.str("");
  }
  {
    std::ofstream in(device_.base() + "/navi.txt");
    in << script.str();
  }
  std::string out;
  ASSERT_EQ(platform::testing::RunCommand("python3 " + std::string(CORVANE_SOURCE_DIR) +
                                              "/tools/trkcheck/trknavi.py '" + device_.base() + "/navi.txt'",
                                          &out),
            0)
      << out;
  std::istringstream want(out), got(ours.str());
  std::string w, g;
  int line = 0;
  while (std::getline(want, w)) {
    ASSERT_TRUE(std::getline(got, g)) << "line " << line;
    EXPECT_EQ(g, w) << "line " << line;
    ++line;
  }
  EXPECT_FALSE(std::getline(got, g)) << "more answers than the transcription";
  // The walks reach every branch: joins and departures, turns ahead, off.
  EXPECT_GT(cases, 1500);
  EXPECT_GT(handovers, 40);
  EXPECT_GT(turnsAhead, 500);
  EXPECT_GT(offTrack, 300);
  EXPECT_LT(offTrack, 1300);

  // The distance to the track against Shapely's distance to the line, where
  // the route searched was the whole track.  The foot is cut to whole units
  // (up to √2 either way) and the distance truncated (under 1 down).
  if (platform::testing::RunCommand("/usr/bin/python3 -c 'import shapely'") != 0) return;
  const std::string check =
      "import sys\n"
      "from shapely.geometry import LineString, Point\n"
      "bad = 0\n"
      "for k in range(10):\n"
      "    pts = [tuple(map(int, l.split())) for l in open(sys.argv[1] + '/line%d.txt' % k)]\n"
      "    line = LineString(pts) if len(set(pts)) > 1 else None\n"
      "    for l in open(sys.argv[1] + '/fixes%d.txt' % k):\n"
      "        x, y, d, on = map(int, l.split())\n"
      "        if line is None or d == 46340 or not on: continue\n"
      "        ref = line.distance(Point(x, y))\n"
      "        if not (-1.415 < ref - d < 2.415):\n"
      "            bad += 1\n"
      "            print(k, x, y, d, ref)\n"
      "print('bad', bad)\n";
  {
    std::ofstream py(device_.base() + "/shapely_check.py");
    py << check;
  }
  ASSERT_EQ(platform::testing::RunCommand("/usr/bin/python3 '" + device_.base() + "/shapely_check.py' '" +
                                              device_.base() + "'",
                                          &out),
            0)
      << out;
  EXPECT_NE(out.find("bad 0"), std::string::npos) << out;
}

TEST_F(FollowTrackTest, StartsJoinAFarTrackAndTheViewGetsTheChangedRoute) {
  Start();
  // A track east along the parallel, 10 legs of 100 units.
  std::vector<ST_GEO_PTXY> units;
  for (int i = 0; i <= 10; ++i) units.push_back({kX + 100 * i, kY});
  const std::string path = Track("east", units);
  const std::vector<ST_GEO_PTXY> stored = Stored(units);

  // Inside the threshold of a vertex: the route is the track, on track.
  ASSERT_EQ(VL_Trk_BeginTrackNavi({kX + 510, kY + 40}, 0, path.c_str()), 1);
  EXPECT_EQ(Route().size(), stored.size());
  tagSTrackNaviInfo info{};
  ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX + 510, kY + 40}, 2.0f, &info, 90), 1);
  EXPECT_EQ(info.onTrack, 1);
  EXPECT_EQ(info.disToTrack, 40);
  EXPECT_EQ(Shown()->m_pTrack, nullptr) << "no change of state, nothing handed over";

  // Far, switch clear: the position, then the track from its nearest vertex.
  ASSERT_EQ(VL_Trk_BeginTrackNavi({kX + 620, kY + 500}, 0, path.c_str()), 1);
  std::vector<ST_GEO_PTXY> r = Route();
  ASSERT_EQ(r.size(), 1u + 5u);
  EXPECT_EQ(r[0].x, kX + 620);
  EXPECT_EQ(r[1].x, stored[6].x);
  // Far, switch set: the position, then the whole track.
  ASSERT_EQ(VL_Trk_BeginTrackNavi({kX + 620, kY + 500}, 1, path.c_str()), 1);
  r = Route();
  ASSERT_EQ(r.size(), 1u + stored.size());
  EXPECT_EQ(r[1].x, stored[0].x);
  ASSERT_EQ(VL_Trk_DrawTrackRoute(view_.get()), 1);
  EXPECT_EQ(Shown()->m_nTrackCount, static_cast<int>(r.size()));

  // Reaching the track hands over the route without its two-point prefix;
  // leaving it again hands over two more points.
  ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX + 300, kY + 10}, 0.0f, &info, 90), 1);
  EXPECT_EQ(info.onTrack, 1);
  EXPECT_EQ(Shown()->m_nTrackCount, static_cast<int>(r.size()) - 2);
  EXPECT_EQ(info.remainTime, 2 * info.remainDis) << "speed 0 counts as 0.5 m/s";
  ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX + 400, kY + 300}, 1.0f, &info, 0), 1);
  EXPECT_EQ(info.onTrack, 0);
  EXPECT_EQ(info.disToTrack, 300);
  ASSERT_EQ(Shown()->m_nTrackCount, static_cast<int>(r.size()));
  EXPECT_EQ(Shown()->m_pTrack[0].y, kY + 300);
  EXPECT_EQ(Shown()->m_pTrack[1].x, kX + 400) << "where to join";
  EXPECT_EQ(Shown()->m_pTrack[1].y, kY);
  // Still off: the shown leg starts where the user is now.
  ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX + 450, kY + 350}, 1.0f, &info, 0), 1);
  EXPECT_EQ(Shown()->m_pTrack[0].x, kX + 450);

  // A stop or a new start keeps the shown line alive until it is replaced
  // or cleared (read under ASan).
  const ST_GEO_PTXY* shown = Shown()->m_pTrack;
  VL_Trk_StopTrackNavi();
  EXPECT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX, kY}, 1.0f, &info, 0), 0);
  EXPECT_EQ(shown[0].x, kX + 450);
  ASSERT_EQ(VL_Trk_BeginTrackNavi({kX, kY}, 0, path.c_str()), 1);
  // (joined at the first point, the track from its second point on)
  EXPECT_EQ(Shown()->m_pTrack[2].x, stored[1].x) << "the old line is still shown";
  EXPECT_EQ(VL_Trk_ClearTrackRoute(view_.get()), 1);
  EXPECT_EQ(Shown()->m_pTrack, nullptr);
  EXPECT_EQ(Shown()->m_nTrackCount, 0);

  // Refusals leave the navigation as it was.
  const std::vector<ST_GEO_PTXY> before = Route();
  EXPECT_EQ(VL_Trk_BeginTrackNavi({kX, kY}, 0, "\\SDMMC/Follow/none.trk"), 0);
  EXPECT_EQ(VL_Trk_BeginTrackNavi({kX, kY}, 0, nullptr), 0);
  EXPECT_EQ(VL_Trk_BeginTrackNavi({kX, kY}, 0, 5, -1), 0) << "no saved track 5";
  EXPECT_EQ(VL_Trk_BeginTrackNavi({kX, kY}, 0, -2, -1), 0);
  EXPECT_EQ(VL_Trk_GetTrackNaviInfo(nullptr, {kX, kY}, 1.0f, &info, 0), 0);
  EXPECT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX, kY}, 1.0f, nullptr, 0), 0);
  EXPECT_EQ(VL_Trk_DrawTrackRoute(nullptr), 0);
  EXPECT_EQ(Route().size(), before.size());

  // Two points: no turn ahead.
  const std::string two = Track("two", {{kX, kY}, {kX + 300, kY}});
  ASSERT_EQ(VL_Trk_BeginTrackNavi({kX, kY}, 0, two.c_str()), 1);
  ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), {kX + 10, kY}, 1.0f, &info, 90), 1);
  EXPECT_EQ(info.disToNextTurn, -1);
}

TEST_F(FollowTrackTest, TheRecordingTrackIsFollowedBackToItsFirstPoint) {
  Start();
  const tagVLTrackRecordMode everySecond = {STRACK_RECORD_TIME, 1};
  ASSERT_EQ(VL_Trk_SetTrackRecordMode(&everySecond), 1);
  VL_Trk_SetTrackRecordOnOff(1);
  std::vector<tagSTrackPoint> walk;
  for (int i = 0; i < 40; ++i) walk.push_back(Pt((kX + 40 * i) * 0.00001, (kY + 15 * i) * 0.00001, 5000 + i));
  // A pause of an hour starts a second segment.
  for (int i = 0; i < 20; ++i)
    walk.push_back(Pt((kX + 1600) * 0.00001, (kY + 600 + 40 * i) * 0.00001, 9000 + i));
  ASSERT_EQ(VL_Trk_SaveTrackPoint(walk.data(), static_cast<int>(walk.size())), 1);
  const ST_GEO_PTXY here = {static_cast<int32_t>(walk.back().x * 100000), static_cast<int32_t>(walk.back().y * 100000)};
  const ST_GEO_PTXY oldest = {static_cast<int32_t>(walk[0].x * 100000), static_cast<int32_t>(walk[0].y * 100000)};

  ASSERT_EQ(VL_Trk_BeginTrackNavi(here, 0, -1, -1), 1);
  std::vector<ST_GEO_PTXY> r = Route();
  ASSERT_EQ(r.size(), walk.size());
  EXPECT_EQ(r.front().x, here.x);
  EXPECT_EQ(r.back().x, oldest.x) << "the way back ends at the first recorded point";
  EXPECT_EQ(r.back().y, oldest.y);
  tagSTrackNaviInfo info{};
  ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), here, 1.0f, &info, 180), 1);
  EXPECT_FLOAT_EQ(info.disToEnd, static_cast<float>(sde::CalcDist(here.x, here.y, oldest.x, oldest.y)));
  EXPECT_GT(info.bearingToEnd, 180.0f) << "south-west, back to the start";
  EXPECT_LT(info.bearingToEnd, 270.0f);

  // One segment: the second one (the newer), backwards.
  ASSERT_EQ(VL_Trk_BeginTrackNavi(here, 0, -1, 1), 1);
  r = Route();
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r.back().y, kY + 600);
  EXPECT_EQ(VL_Trk_BeginTrackNavi(here, 0, -1, 2), 0) << "no third segment";
  EXPECT_EQ(Route().size(), 20u) << "a refused start changes nothing";
}

TEST_F(FollowTrackTest, PointsInsideTheOffsetAreaAreConvertedUnlessStoredConverted) {
  // A track in the covered area, on a manager whose points are not yet in
  // the offset datum.
  CSTrackManager* m = CSTrackManager::GetInstance();
  ASSERT_TRUE(m->Init(L"\\SDMMC", 0, 0));
  const std::string path = Track("beijing", {{11640000, 3990000}, {11640500, 3990000}});
  double lon = 0, lat = 0;
  ASSERT_EQ(ToChinaOffsetCoords(116.4, 39.9, &lon, &lat), 1);
  const ST_GEO_PTXY start = {static_cast<int32_t>(lon * 100000), static_cast<int32_t>(lat * 100000)};
  ASSERT_EQ(VL_Trk_BeginTrackNavi(start, 0, path.c_str()), 1);
  const std::vector<ST_GEO_PTXY> r = Route();
  ASSERT_FALSE(r.empty());
  // Started on the first point: the route is the track, converted.
  ASSERT_EQ(r.size(), 2u);
  const ST_GEO_PTXY first = r[0];
  EXPECT_NE(first.x, 11640000);
  EXPECT_EQ(first.x, static_cast<int32_t>(lon * 100000));
  EXPECT_EQ(first.y, static_cast<int32_t>(lat * 100000));
}

/* The next route point's direction relative to the heading, positive to
 * the right: eight directions of the point × eight headings. */
TEST_F(FollowTrackTest, RelativeDirectionIsTheBearingLessTheHeading) {
  Start();
  const int dirs[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  for (int d = 0; d < 8; ++d) {
    // On a two-point track from the position to the point, 1000 units away:
    // the point is route point 1 (s = 1).
    const ST_GEO_PTXY p = {kX, kY};
    const ST_GEO_PTXY q = {kX + 1000 * dirs[d][0], kY + 1000 * dirs[d][1]};
    const std::string path = Track("d" + std::to_string(d), {p, q});
    ASSERT_EQ(VL_Trk_BeginTrackNavi(p, 0, path.c_str()), 1);
    for (int h = 0; h < 8; ++h) {
      tagSTrackNaviInfo info{};
      ASSERT_EQ(VL_Trk_GetTrackNaviInfo(view_.get(), p, 1.0f, &info, 45 * h), 1);
      // The plane bearing of the point is 45 d exactly (the unit plane).
      int want = 45 * d - 45 * h;
      while (want <= -180) want += 360;
      while (want > 180) want -= 360;
      EXPECT_NEAR(info.relativeDirection, want, 1) << "point " << 45 * d << "°, heading " << 45 * h << "°";
      if (want == 180) {
        EXPECT_GT(info.relativeDirection, 0) << "straight behind is +180";
      }
    }
  }
}

}  // namespace
}  // namespace trackstore_test
