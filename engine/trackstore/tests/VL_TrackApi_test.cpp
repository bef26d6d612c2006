/*
 * The track store as an embedding application drives it: only through the
 * exported VL_Trk_* functions, on a fresh device root.
 */
#include "sde/VL_TrackApi.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "TrackStoreFixture.h"
#include "sde/OffsetDatum.h"

namespace trackstore_test {
namespace {

/* A coordinate in 1e-5 degree as the store returns it after keeping it in
 * degrees: truncated. */
int32_t U(int32_t units) { return static_cast<int32_t>(units * 0.00001 * 100000); }

// Holds the steps that the scenarios repeat. Points come from Run, go through Record into the
// recording track and are archived by VL_Trk_Save; after that the store addresses tracks by index,
// where -1 is the recording track and 0 upwards are the saved ones.
class VLTrackApiTest : public TrackStoreTest {
 protected:
  // A fatal assertion inside a helper leaves only the helper, so the calling test still runs on
  // after a failed start.
  void Init(int encrypt = 1, int gpx = 0) { ASSERT_EQ(VL_Trk_Init("\\SDMMC", encrypt, gpx), 1); }
  /* Records points with a one-second time interval. */
  static void Record(const std::vector<tagSTrackPoint>& pts) {
    // Recording is on before the points are handed over. The one-second interval equals the
    // spacing Run gives its points, which is why a run of 100 is later expected to count exactly
    // 100.
    VL_Trk_SetTrackRecordOnOff(1);
    const tagVLTrackRecordMode mode{STRACK_RECORD_TIME, 1};
    ASSERT_EQ(VL_Trk_SetTrackRecordMode(&mode), 1);
    ASSERT_EQ(VL_Trk_SaveTrackPoint(pts.data(), static_cast<int>(pts.size())), 1);
  }
  static std::string NameOf(int index) {
    // A refused index comes back as a visible text, so it shows up in the failure message instead
    // of looking like an empty name.
    char out[128] = {};
    return VL_Trk_GetName(index, out) ? std::string(out) : std::string("<none>");
  }
  /* Points of a straight run, one a second from t0, in whole 1e-5 degree. */
  static std::vector<tagSTrackPoint> Run(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int n, uint32_t t0) {
    std::vector<tagSTrackPoint> v;
    for (int i = 0; i < n; ++i) {
      // The position is worked out in whole units and scaled once, so no rounding error builds up
      // along the run. With x0 950000, dx 10 and n 30 the last point has x 950290 and time t0 +
      // 29.
      v.push_back(Pt((x0 + i * dx) * 0.00001, (y0 + i * dy) * 0.00001, t0 + static_cast<uint32_t>(i)));
    }
    return v;
  }
};

TEST_F(VLTrackApiTest, BeforeInitNothingIsThereAndNothingIsWritten) {
  const auto before = AllFiles();
  const std::vector<tagSTrackPoint> pts = Line(3);
  const tagVLTrackRecordMode mode{STRACK_RECORD_DIST, 10};
  // The odd starting value shows that a refused call leaves the caller's variable alone: it must
  // still be 7 afterwards.
  int visible = 7;
  sde::ST_GEO_RECT rect{1, 2, 3, 4};
  uint32_t start = 5, end = 6;
  EXPECT_EQ(VL_Trk_SaveTrackPoint(pts.data(), 3), 0);
  EXPECT_EQ(VL_Trk_GetTrackCount(), 0u);
  EXPECT_EQ(VL_Trk_SetTrackRecordMode(&mode), 0);
  EXPECT_EQ(VL_Trk_GetVisible(-1, &visible), 0);
  EXPECT_EQ(visible, 7);
  EXPECT_EQ(VL_Trk_GetTrackBound(&rect, -1, -1, -1), 0);
  EXPECT_EQ(VL_Trk_GetTrackRecordTime(&start, &end, -1, -1, -1), 0);
  EXPECT_EQ(VL_Trk_Save(0), 0);
  EXPECT_EQ(VL_Trk_User_SaveTrackPoint(&pts[0]), 0);
  EXPECT_EQ(VL_Trk_GetTrackRecordOnOff(), 0);
  // These two return nothing, so the only evidence that they did no harm is the comparison of all
  // files with the snapshot taken at the start.
  VL_Trk_RemoveAll();
  VL_Trk_RemovePartial(0, 1);
  EXPECT_EQ(AllFiles(), before);
}

TEST_F(VLTrackApiTest, InitRefusesNullAndOverlongRoots) {
  EXPECT_EQ(VL_Trk_Init(nullptr, 1, 0), 0);
  // Cut to 259 characters this would name another folder.
  const std::string longRoot = "\\SDMMC/" + std::string(260, 'a');
  // The root is 7 + 260 = 267 characters long. The valid call that follows must still succeed, so
  // a refusal may not leave the store half started.
  EXPECT_EQ(VL_Trk_Init(longRoot.c_str(), 1, 0), 0);
  EXPECT_EQ(VL_Trk_Init("\\SDMMC", 1, 0), 1);
}

TEST_F(VLTrackApiTest, RecordModeAndItsValue) {
  Init();
  CSTrackEx* rec = CSTrackManager::GetInstance()->GetTrackEx();
  // Gives the time interval a known value that differs from the other numbers in the table, so the
  // first two rows can show that it is left alone.
  rec->SetTrackRecordTimeInterval(5);
  struct Case {
    int32_t mode;
    uint32_t value;
    int result;
    tagSTrackRecordModeEnum modeAfter;
    uint32_t timeAfter, distAfter;
    int32_t autoAfter;
  };
  // The rows build on each other and must keep their order: each one expects what the earlier ones
  // left behind. The interval of 5 survives the refused 400000 and becomes 30 only in the third
  // row; the auto type goes from its initial 2 to 4 and stays there when 5 is refused.
  const Case cases[] = {
      {STRACK_RECORD_DIST, 10, 1, STRACK_RECORD_DIST, 5, 10, 2},
      // A refused value leaves the new mode selected with the old interval.
      {STRACK_RECORD_TIME, 400000, 0, STRACK_RECORD_TIME, 5, 10, 2},
      {STRACK_RECORD_TIME, 30, 1, STRACK_RECORD_TIME, 30, 10, 2},
      {STRACK_RECORD_AUTO, 4, 1, STRACK_RECORD_AUTO, 30, 10, 4},
      {STRACK_RECORD_AUTO, 5, 0, STRACK_RECORD_AUTO, 30, 10, 4},
      // An unknown mode changes nothing.
      {3, 1, 0, STRACK_RECORD_AUTO, 30, 10, 4},
      {-1, 1, 0, STRACK_RECORD_AUTO, 30, 10, 4},
  };
  for (const Case& c : cases) {
    const tagVLTrackRecordMode m{c.mode, c.value};
    EXPECT_EQ(VL_Trk_SetTrackRecordMode(&m), c.result) << c.mode << " " << c.value;
    EXPECT_EQ(rec->GetTrackRecordMode(), c.modeAfter) << c.mode << " " << c.value;
    EXPECT_EQ(rec->GetTrackRecordTimeInterval(), c.timeAfter) << c.mode << " " << c.value;
    EXPECT_EQ(rec->GetTrackRecordDistInterval(), c.distAfter) << c.mode << " " << c.value;
    EXPECT_EQ(rec->GetTrackRecordAutoType(), c.autoAfter) << c.mode << " " << c.value;
  }
  EXPECT_EQ(VL_Trk_SetTrackRecordMode(nullptr), 0);
}

TEST_F(VLTrackApiTest, RecordArchiveAndManageSavedTracks) {
  Init();
  EXPECT_EQ(VL_Trk_GetErrorCode(), 0u);
  Record(Run(950000, 4710000, 0, 20, 100, 1300000000));
  EXPECT_EQ(VL_Trk_GetTrackRecordOnOff(), 1);
  EXPECT_EQ(VL_Trk_GetTrackExSegCount(), 1u);
  EXPECT_GT(VL_Trk_GetSavedWayPointPercentage(), 0u);
  tagSTrackInfo live;
  // Index -1 reads the track still being recorded; nothing has been archived at this point.
  ASSERT_EQ(VL_Trk_GetTrackInfo(-1, &live), 1);
  EXPECT_EQ(live.trackPointCount, 100u);

  // Three archives: whole without emptying, twice more.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VL_Trk_Save(0), 1);
  // An argument of 0 keeps the recording track, so the same 100 points can be archived three
  // times, each time into a file of its own.
  ASSERT_EQ(VL_Trk_GetTrackCount(), 3u);
  EXPECT_EQ(FilesIn("SDMMC/Track/Achieve").size(), 3u);

  ASSERT_EQ(VL_Trk_SetName(0, "walk"), 1);
  EXPECT_EQ(NameOf(0), "walk");
  EXPECT_TRUE(device_.Exists("SDMMC/Track/Achieve/walk.trk"));
  // The name of another saved track is refused.
  EXPECT_EQ(VL_Trk_SetName(1, "walk"), 0);
  EXPECT_EQ(VL_Trk_SetName(7, "x"), 0);
  EXPECT_EQ(VL_Trk_SetName(1, nullptr), 0);

  // As before, the odd value must survive the refused calls. Index 5 lies past the three saved
  // tracks, and -2 is below the only negative index with a meaning.
  int visible = 9;
  EXPECT_EQ(VL_Trk_GetVisible(5, &visible), 0);
  EXPECT_EQ(visible, 9);
  EXPECT_EQ(VL_Trk_GetVisible(-2, &visible), 0);
  EXPECT_EQ(VL_Trk_GetVisible(0, nullptr), 0);
  // The saved track and the recording track get different colours, so a setter or getter that
  // mixed up the two indexes would be noticed.
  ASSERT_EQ(VL_Trk_SetVisible(0, 1), 1);
  ASSERT_EQ(VL_Trk_SetColor(0, 0xFF0000), 1);
  ASSERT_EQ(VL_Trk_SetVisible(-1, 1), 1);
  ASSERT_EQ(VL_Trk_SetColor(-1, 0x0000FF), 1);
  // With three saved tracks the last valid index is 2, so 3 is the first one that must be refused.
  EXPECT_EQ(VL_Trk_SetVisible(3, 1), 0);
  uint32_t color = 0;
  EXPECT_EQ(VL_Trk_GetVisible(0, &visible), 1);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(VL_Trk_GetColor(0, &color), 1);
  EXPECT_EQ(color, 0xFF0000u);
  EXPECT_EQ(VL_Trk_GetColor(-1, &color), 1);
  EXPECT_EQ(color, 0x0000FFu);
  // Both live in the saved track's file.
  tagSTrackInfo info;
  std::vector<tagSTrackPoint> pts;
  ASSERT_TRUE(ReadTrack(L"\\SDMMC/Track/Achieve/walk.trk", info, pts));
  EXPECT_EQ(info.visible, 1u);
  EXPECT_EQ(info.color, 0xFF0000u);

  // The reversed copy is a new track and takes index 0, which moves the others up by one: "walk"
  // is now at index 1. The checks and the removal below rely on that shift.
  ASSERT_EQ(VL_Trk_ReverseTrack(0, "back"), 1);
  ASSERT_EQ(VL_Trk_GetTrackCount(), 4u);
  EXPECT_EQ(NameOf(0), "back");
  tagSTrackInfo forward, reversed;
  ASSERT_EQ(VL_Trk_GetTrackInfo(1, &forward), 1);
  ASSERT_EQ(VL_Trk_GetTrackInfo(0, &reversed), 1);
  EXPECT_EQ(reversed.trackPointCount, forward.trackPointCount);
  uint32_t s0 = 0, e0 = 0, s1 = 0, e1 = 0;
  // Reversing keeps the time span of the track. The segment arguments 0, 0 are accepted for a
  // saved track, while SegmentsTimesAndBounds expects the same pair to be refused for the
  // recording track.
  ASSERT_EQ(VL_Trk_GetTrackRecordTime(&s0, &e0, 0, 0, 0), 1);
  ASSERT_EQ(VL_Trk_GetTrackRecordTime(&s1, &e1, 1, 0, 0), 1);
  EXPECT_EQ(s0, s1);
  EXPECT_EQ(e0, e1);

  ASSERT_EQ(VL_Trk_RemoveTrackByID(1), 1);
  EXPECT_FALSE(device_.Exists("SDMMC/Track/Achieve/walk.trk"));
  // Three of the four tracks are left after the removal, so index 3 no longer exists.
  EXPECT_EQ(VL_Trk_RemoveTrackByID(3), 0);
  EXPECT_EQ(VL_Trk_GetTrackCount(), 3u);

  // A one-point track cannot be archived, and the error code stays 1.
  VL_Trk_RemoveAll();
  // VL_Trk_RemoveAll has emptied the recording track but not the archives: the count of 4 further
  // down is the three kept tracks plus the one saved next.
  Record(Run(950000, 4710000, 0, 20, 1, 1300001000));
  EXPECT_EQ(VL_Trk_Save(1), 0);
  EXPECT_EQ(VL_Trk_GetErrorCode(), 1u);
  Record(Run(950000, 4710020, 0, 20, 10, 1300001001));
  ASSERT_EQ(VL_Trk_Save(1), 1);
  // A later success does not clear the code, so 1 here tells only that some earlier call failed.
  // The return value is what reports on the call itself.
  EXPECT_EQ(VL_Trk_GetErrorCode(), 1u);
  EXPECT_EQ(VL_Trk_GetTrackCount(), 4u);
  // With an argument of 1 the save also empties the recording track, in contrast to the saves with
  // 0 above.
  ASSERT_EQ(VL_Trk_GetTrackInfo(-1, &live), 1);
  EXPECT_EQ(live.trackPointCount, 0u);
}

TEST_F(VLTrackApiTest, SegmentsTimesAndBounds) {
  Init();
  // Two runs 2000 s apart make two segments.
  Record(Run(950000, 4710000, 10, 20, 30, 1300000000));
  // The first run ends at 1300000029 and this one starts at 1300002100; that gap is what splits
  // the track. Its x falls from 951000 to 950810, so its left edge comes from the last point and
  // not from the first.
  Record(Run(951000, 4712000, -10, 5, 20, 1300002100));
  ASSERT_EQ(VL_Trk_GetTrackExSegCount(), 2u);
  // The name needs exactly this much room: two times of 19 characters, the 3 characters between
  // them and the closing NUL make 42.
  char segName[42] = {};
  ASSERT_EQ(VL_Trk_GetTrackExSegName(1, segName), 1);
  // The times are written in UTC, so the expected text does not depend on the time zone of the
  // machine.
  EXPECT_EQ(std::string(segName), "2011-03-13 07:41:40 ~ 2011-03-13 07:41:59");
  EXPECT_EQ(VL_Trk_GetTrackExSegName(2, segName), 0);
  EXPECT_GT(VL_Trk_GetTrackExSegLength(0), 0u);

  struct Case {
    int first, count;
    int result;
    uint32_t start, end;
    sde::ST_GEO_RECT rect;
  };
  // The pair -1, -1 stands for the whole track; otherwise the range must hold at least one segment
  // and end within the two there are. So 0, 2 is accepted, while 1, 2 would reach a third segment
  // and 2, 1 starts past the end. Top is the larger latitude: the second run climbs 19 steps of 5
  // from 4712000 to 4712095.
  const Case cases[] = {
      {-1, -1, 1, 1300000000, 1300002119, {U(950000), U(4712095), U(951000), U(4710000)}},
      {0, 1, 1, 1300000000, 1300000029, {U(950000), U(4710580), U(950290), U(4710000)}},
      {1, 1, 1, 1300002100, 1300002119, {U(950810), U(4712095), U(951000), U(4712000)}},
      {0, 2, 1, 1300000000, 1300002119, {U(950000), U(4712095), U(951000), U(4710000)}},
      {0, 0, 0, 0, 0, {0, 0, 0, 0}},
      {1, 2, 0, 0, 0, {0, 0, 0, 0}},
      {2, 1, 0, 0, 0, {0, 0, 0, 0}},
      {-2, 1, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint32_t start = 0, end = 0;
    sde::ST_GEO_RECT rect{0, 0, 0, 0};
    EXPECT_EQ(VL_Trk_GetTrackRecordTime(&start, &end, -1, c.first, c.count), c.result) << c.first << "+" << c.count;
    EXPECT_EQ(VL_Trk_GetTrackBound(&rect, -1, c.first, c.count), c.result) << c.first << "+" << c.count;
    // A refused range has no times or edges to compare; its row carries zeros only as fillers.
    if (!c.result) continue;
    EXPECT_EQ(start, c.start) << c.first << "+" << c.count;
    EXPECT_EQ(end, c.end) << c.first << "+" << c.count;
    EXPECT_EQ(rect.left, c.rect.left) << c.first << "+" << c.count;
    EXPECT_EQ(rect.top, c.rect.top) << c.first << "+" << c.count;
    EXPECT_EQ(rect.right, c.rect.right) << c.first << "+" << c.count;
    EXPECT_EQ(rect.bottom, c.rect.bottom) << c.first << "+" << c.count;
  }

  // The second segment archived alone, the recording track kept.
  ASSERT_EQ(VL_Trk_Save(1u, 1u, 0), 1);
  ASSERT_EQ(VL_Trk_GetTrackCount(), 1u);
  uint32_t start = 0, end = 0;
  // The times read back are those of the second run alone, which proves that the right segment was
  // archived.
  ASSERT_EQ(VL_Trk_GetTrackRecordTime(&start, &end, 0, -1, -1), 1);
  EXPECT_EQ(start, 1300002100u);
  EXPECT_EQ(end, 1300002119u);
  EXPECT_EQ(VL_Trk_GetTrackExSegCount(), 2u);
  VL_Trk_RemovePartial(0, 1);
  EXPECT_EQ(VL_Trk_GetTrackExSegCount(), 1u);
  // A range that starts past the last segment removes nothing, so the count stays at 1.
  VL_Trk_RemovePartial(5, 1);
  EXPECT_EQ(VL_Trk_GetTrackExSegCount(), 1u);
}

/* Bounds of a saved track converted into the offset datum as the caller
 * would: corner by corner, in degrees and back. */
sde::ST_GEO_RECT Offset(sde::ST_GEO_RECT r) {
  // Only the left-top and right-bottom corners are converted, and each edge takes the shift found
  // at its own corner. Both results are computed before the fields are overwritten, because the
  // shift of one coordinate depends on the other as well.
  double x = 0, y = 0;
  ToChinaOffsetCoords(r.left / 100000.0, r.top / 100000.0, &x, &y);
  r.left = static_cast<int32_t>(x * 100000), r.top = static_cast<int32_t>(y * 100000);
  ToChinaOffsetCoords(r.right / 100000.0, r.bottom / 100000.0, &x, &y);
  r.right = static_cast<int32_t>(x * 100000), r.bottom = static_cast<int32_t>(y * 100000);
  return r;
}

TEST_F(VLTrackApiTest, BoundsInEveryQuadrantAndAcrossZero) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> units;
  };
  const Case cases[] = {
      {"north-east, offset area", {{11630000, 3990000}, {11631234, 3991111}, {11629999, 3989876}}},
      {"north-west", {{-7400000, 4070000}, {-7401234, 4071111}}},
      {"south-west", {{-4320000, -2290000}, {-4321234, -2291111}}},
      {"south-east", {{15120000, -3380000}, {15121234, -3381111}}},
      {"across 0 degrees", {{-150, 5150000}, {0, 5150010}, {230, 5149990}}},
      {"across the equator", {{3680000, -120}, {3680100, 0}, {3680200, 170}}},
      {"on both zero lines", {{0, 0}, {100, 100}}},
  };
  // With encrypt 1 the bounds are expected as stored, with 0 they are expected in the offset
  // datum. Each case runs under both settings.
  for (int encrypt : {1, 0}) {
    for (const Case& c : cases) {
      // The running store is dropped before its folder is deleted. The Init further down then
      // starts a new one, which finds the single file written for this case.
      CSTrackManager::ReleaseInstance();
      std::filesystem::remove_all(device_.Host("SDMMC/Track"));
      std::filesystem::create_directories(device_.Host("SDMMC/Track/Achieve"));
      std::vector<tagSTrackPoint> pts;
      // The rectangle starts inside out, so the first point sets all four edges. Starting from
      // zeros would leave a wrong edge wherever a track does not touch a zero line, for example a
      // right edge of 0 for the south-west case.
      sde::ST_GEO_RECT want{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
      uint32_t t = 1300000000;
      for (const auto& u : c.units) {
        pts.push_back(Pt(u.first * 0.00001, u.second * 0.00001, t++));
        // Truncated towards zero as the store keeps rectangle edges.
        const int32_t x = U(u.first);
        const int32_t y = U(u.second);
        want.left = std::min(want.left, x), want.right = std::max(want.right, x);
        want.bottom = std::min(want.bottom, y), want.top = std::max(want.top, y);
      }
      ASSERT_TRUE(WriteTrack(L"\\SDMMC/Track/Achieve/t.trk", L"t", pts));
      Init(encrypt);
      ASSERT_EQ(VL_Trk_GetTrackCount(), 1u);
      // The raw rectangle must be complete before it is converted, since the conversion works on
      // its corners and not on the single points.
      if (!encrypt) want = Offset(want);
      sde::ST_GEO_RECT got{0, 0, 0, 0};
      ASSERT_EQ(VL_Trk_GetTrackBound(&got, 0, 0, 0), 1) << c.what;
      EXPECT_EQ(got.left, want.left) << c.what << " encrypt " << encrypt;
      EXPECT_EQ(got.top, want.top) << c.what << " encrypt " << encrypt;
      EXPECT_EQ(got.right, want.right) << c.what << " encrypt " << encrypt;
      EXPECT_EQ(got.bottom, want.bottom) << c.what << " encrypt " << encrypt;
    }
  }
  // The offset really moves a track in its area.
  const sde::ST_GEO_RECT raw{11629999, 3991111, 11631234, 3989876};
  // If the conversion changed nothing, the rounds with encrypt 0 would pass without proving
  // anything; this rules that out for the first case's rectangle.
  EXPECT_NE(Offset(raw).left, raw.left);
}

TEST_F(VLTrackApiTest, GpxCopiesFollowRenamesAndHeaderChanges) {
  Init(1, 1);
  Record(Run(950000, 4710000, 0, 20, 40, 1300000000));
  ASSERT_EQ(VL_Trk_Save(0), 1);
  // The save above kept the recording track, so this one archives the same 40 points again and
  // then empties it.
  ASSERT_EQ(VL_Trk_Save(1), 1);
  ASSERT_EQ(VL_Trk_GetTrackCount(), 2u);
  ASSERT_EQ(FilesIn("SDMMC/Track/GPX").size(), 2u);  // each archive is copied as made
  ASSERT_EQ(VL_Trk_SetName(0, "first"), 1);
  ASSERT_EQ(VL_Trk_SetName(1, "second"), 1);
  EXPECT_EQ(FilesIn("SDMMC/Track/GPX"), (std::vector<std::string>{"first.gpx", "second.gpx"}));
  EXPECT_EQ(FilesIn("SDMMC/Track/Achieve"), (std::vector<std::string>{"first.trk", "second.trk"}));

  // A name in use changes no file.
  const auto before = AllFiles();
  EXPECT_EQ(VL_Trk_SetName(1, "first"), 0);
  EXPECT_EQ(AllFiles(), before);

  const std::string old = device_.Read("SDMMC/Track/GPX/second.gpx");
  ASSERT_EQ(VL_Trk_SetColor(1, 0x123456), 1);
  const std::string recoloured = device_.Read("SDMMC/Track/GPX/second.gpx");
  EXPECT_NE(recoloured, old);
  // The file is compared with its recoloured state and not with the oldest one, so the change of
  // visibility has to show by itself.
  ASSERT_EQ(VL_Trk_SetVisible(1, 1), 1);
  EXPECT_NE(device_.Read("SDMMC/Track/GPX/second.gpx"), recoloured);

  // Restarted from the GPX folder, the tracks keep their names and colour.
  CSTrackManager::ReleaseInstance();
  Init(1, 1);
  ASSERT_EQ(VL_Trk_GetTrackCount(), 2u);
  uint32_t color = 0;
  // The order of the tracks after a restart is not assumed, so the track is looked up by name. If
  // none matched, the colour would stay 0 and the check after the loop would fail.
  for (int i = 0; i < 2; ++i) {
    if (NameOf(i) != "second") continue;
    ASSERT_EQ(VL_Trk_GetColor(i, &color), 1);
  }
  EXPECT_EQ(color, 0x123456u);
  EXPECT_EQ(FilesIn("SDMMC/Track/Achieve"), (std::vector<std::string>{"first.trk", "second.trk"}));
}

TEST_F(VLTrackApiTest, UserTrackRecordedSavedAndOpenedByPath) {
  Init();
  ASSERT_EQ(VL_Trk_User_Initialize(), 1);
  const tagVLTrackRecordMode mode{STRACK_RECORD_TIME, 1};
  ASSERT_EQ(VL_Trk_SetTrackRecordMode(&mode), 1);
  const std::vector<tagSTrackPoint> pts = Run(950000, 4710000, 15, 20, 30, 1300000000);
  // The user track takes its points one by one and needs no VL_Trk_SetTrackRecordOnOff, which this
  // test never calls.
  for (const tagSTrackPoint& p : pts) ASSERT_EQ(VL_Trk_User_SaveTrackPoint(&p), 1);
  sde::ST_GEO_RECT live{0, 0, 0, 0};
  // A null path means the user track being recorded; a path names a saved file. The top edge is
  // 4710000 + 29 * 20 = 4710580.
  ASSERT_EQ(VL_Trk_User_GetTrackBound(nullptr, &live), 1);
  EXPECT_EQ(live.left, U(950000));
  EXPECT_EQ(live.top, U(4710580));

  const char* path = "\\SDMMC/Track/mine.trk";
  ASSERT_EQ(VL_Trk_User_Save(path), 1);
  ASSERT_TRUE(device_.Exists("SDMMC/Track/mine.trk"));
  char name[64] = {};
  ASSERT_EQ(VL_Trk_User_GetTrackName(path, name, sizeof name), 1);
  EXPECT_STREQ(name, "mine");
  // A buffer size of 0 leaves no room even for the closing NUL, so the call must be refused.
  EXPECT_EQ(VL_Trk_User_GetTrackName(path, name, 0), 0);
  // The name starts with a three-byte UTF-8 character, to show that text beyond ASCII survives the
  // way into the file and back. The space also ends the last hex escape, which would otherwise
  // swallow a following hex digit.
  ASSERT_EQ(VL_Trk_User_SetTrackName(path, "\xE5\xB1\xB1 hill"), 1);
  ASSERT_EQ(VL_Trk_User_GetTrackName(path, name, sizeof name), 1);
  EXPECT_STREQ(name, "\xE5\xB1\xB1 hill");
  uint32_t start = 0, end = 0;
  ASSERT_EQ(VL_Trk_GetUserTrackRecordTime(path, &start, &end), 1);
  EXPECT_EQ(start, 1300000000u);
  EXPECT_EQ(end, 1300000029u);
  tagSTrackInfo info;
  ASSERT_EQ(VL_Trk_User_GetTrackInfo(path, &info), 1);
  EXPECT_GE(info.trackPointCount, 2u);
  sde::ST_GEO_RECT rect{0, 0, 0, 0};
  ASSERT_EQ(VL_Trk_User_GetTrackBound(path, &rect), 1);
  EXPECT_EQ(rect.left, U(950000));
  EXPECT_EQ(rect.right, U(950000 + 29 * 15));
  EXPECT_EQ(VL_Trk_User_GetTrackBound("\\SDMMC/Track/none.trk", &rect), 0);

  const char* none[1] = {path};
  // The count decides, not the array: with 0 the call is refused although the array holds a valid
  // path.
  EXPECT_EQ(VL_Trk_User_Release(none, 0), 0);
  EXPECT_EQ(VL_Trk_User_Release(none, 1), 1);
  VL_Trk_User_Release();
  // The user-recorded track starts again empty; one point cannot be saved.
  ASSERT_EQ(VL_Trk_User_SaveTrackPoint(&pts[0]), 1);
  EXPECT_EQ(VL_Trk_User_Save("\\SDMMC/Track/one.trk"), 0);
  EXPECT_FALSE(device_.Exists("SDMMC/Track/one.trk"));
  EXPECT_EQ(VL_Trk_GetErrorCode(), 1u);
}

/* The shared objects of this process whose path contains part (the
 * sanitizer run-times of an instrumented build). */
std::string LoadedLibrary(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // In a line of the maps file the path comes last and starts at the first slash. Searching from
    // there keeps the address and permission columns out of the match. Without a match the result
    // is empty.
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find(part, at) != std::string::npos) return line.substr(at);
  }
  return std::string();
}

/* An outside program loads the engine's shared library with Python's ctypes
 * and drives the store through its C-linkage functions only; the files it
 * leaves are read by tools/trkcheck and gpsbabel. */
TEST_F(VLTrackApiTest, APythonProgramEmbedsTheStoreThroughItsCFunctions) {
  if (!platform::testing::HaveTool("python3") || !platform::testing::HaveTool("gpsbabel"))
    GTEST_SKIP() << "python3 or gpsbabel missing";
  Dl_info self{};
  // Asks the dynamic linker which file holds the exported function, so the script loads the very
  // library this test runs against.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&VL_Trk_Init), &self), 0);
  ASSERT_NE(self.dli_fname, nullptr);
  // An instrumented library needs its run-times loaded first, and the
  // library itself at start-up (its thread-locals are in the static block).
  std::string preload;
  // The order matters: the run-times come first and the library last. In a plain build neither is
  // found, and the library alone is preloaded.
  for (const char* runtime : {"libasan.so", "libubsan.so"}) {
    const std::string path = LoadedLibrary(runtime);
    if (!path.empty()) preload += path + ":";
  }
  preload += self.dli_fname;
  const std::string root = device_.base() + "/embedded";
  std::filesystem::create_directories(root);
  std::string out;
  // Leak detection is off because leaks reported for the interpreter would turn the exit status
  // non-zero. The script receives the library, its own device root and the source folder, in that
  // order.
  const int status = platform::testing::RunCommand(
      "LD_PRELOAD='" + preload + "' " +
          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 /usr/bin/python3 '" + CORVANE_SOURCE_DIR +
          "/engine/trackstore/tests/embed_scenario.py' '" + self.dli_fname + "' '" + root + "' '" +
          CORVANE_SOURCE_DIR + "'",
      &out);
  // Both the exit status and the word "ok" are required, and the script's output is printed when
  // either is missing.
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ok"), std::string::npos) << out;
}

}  // namespace
}  // namespace trackstore_test
