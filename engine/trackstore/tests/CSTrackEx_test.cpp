/*
 * CSTrackEx_test.cpp — the recording track: setting limits, thinning by
 * mode, segments at time gaps with their lengths and names, the working
 * file every 60 kept points across a restart, archives (whole track and
 * segment runs, with and without removal, two in one second) and the full
 * track with and without auto save.
 */
#include "sde/CSTrackEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/testing/DeviceRootTest.h"
#include "sde/EngineUtil.h"

namespace {

/* Metres north as degrees, by the engine's 111230 m per degree of arc. */
double North(double metres) { return metres / 111230.0; }

// The struct is zeroed first, so unset fields have known bytes. The restart test depends on it, as
// it compares whole 56-byte records with memcmp.
tagSTrackPoint Pt(double x, double y, uint32_t t, float h = 0) {
  tagSTrackPoint p;
  std::memset(&p, 0, sizeof p);
  p.x = x, p.y = y, p.time = t, p.height = h;
  return p;
}

/* What the track tells the manager and the display. */
struct Links : ITrackExLinks {
  // Paths in the order the track announced them, one for each archive saved while these links are
  // set.
  std::vector<std::wstring> added;
  int live = 0, exports = 0;
  bool gpx = false;
  // Null means the manager names no folder, and the archives then land in Track/Achieve under the
  // track's root.
  const wchar_t* folder = nullptr;
  void AddToTrackList(const wchar_t* path) override { added.push_back(path); }
  bool GpxConversionOn() override { return gpx; }
  void ExportSavedTrack0() override { ++exports; }
  void AddLivePoint(int32_t, int32_t) override { ++live; }
  const wchar_t* ArchiveFolder() override { return folder; }
};

// The callbacks that fill these two are lambdas without captures, so the results need a home
// outside the test body. SetUp clears both, because they outlive a single test.
std::vector<std::string> g_autoSaved;
int g_buffFull = 0;

// Gives each test an empty track folder pair and a clock that stands still, so archive names can
// be compared as literal text.
class CSTrackExTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(device_.Host("Track/Current"));
    std::filesystem::create_directories(device_.Host("Track/Achieve"));
    // The clock is made manual before the time is set. It then moves only through AdvanceMs, and
    // two saves in a row fall into the same second.
    platform::clock::SetManual(true);
    // The third field is the day of the week, the fourth the day of the month: 12 December 2026,
    // 22:50:07, which gives the archive name "2026-12-12 225007".
    SYSTEMTIME local = {2026, 12, 0, 12, 22, 50, 7, 0};
    SetLocalTime(&local);
    g_autoSaved.clear();
    g_buffFull = 0;
    // The error code is global, so one left by an earlier test would otherwise be taken for a
    // result of this one.
    sde::SetTrackErrorCode(0);
  }
  void TearDown() override {
    platform::clock::Reset();
    // The file store is a process-wide singleton; it is released while the device root of this
    // test still stands, and the next test gets a new one.
    CSTrackFile::ReleaseInstance();
    DeviceRootTest::TearDown();
  }
  /* A loaded recording track with recording on. */
  static void Start(CSTrackEx& t) {
    // Both steps are needed before a fix is accepted: SaveTrackPoint refuses points on a track
    // that is not loaded, and on a loaded one while recording is off.
    ASSERT_TRUE(t.LoadTrackData());
    t.SetTrackRecordOnOff(true);
  }
  std::vector<std::string> Archives() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(device_.Host("Track/Achieve"))) {
      out.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order. After sorting, the plain name comes before its
    // "_2" sibling, since '.' sorts below '_'.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A recording track rooted at \Track that unloads itself at the end of its scope, with short
// access to the kept points.
struct Track : CSTrackEx {
  Track() : CSTrackEx(L"\\Track") {}
  ~Track() override { UnloadTrackData(); }
  size_t Size() { return GetTrackPointOriginal()->size(); }
  // The list holds pointers owned by the track, so the reference is good only while that point
  // stays in it; the index is not checked.
  const tagSTrackPoint& At(size_t i) { return *(*GetTrackPointOriginal())[i]; }
};

TEST_F(CSTrackExTest, SettersRefuseValuesOutOfRange) {
  Track t;
  EXPECT_EQ(t.GetTrackRecordMode(), STRACK_RECORD_AUTO);
  EXPECT_FALSE(t.SetTrackRecordMode(static_cast<tagSTrackRecordModeEnum>(3)));
  EXPECT_FALSE(t.SetTrackRecordTimeInterval(360000));
  EXPECT_TRUE(t.SetTrackRecordTimeInterval(359999));
  EXPECT_FALSE(t.SetTrackRecordDistInterval(10000000));
  EXPECT_TRUE(t.SetTrackRecordDistInterval(9999999));
  EXPECT_FALSE(t.SetTrackRecordAutoType(5));
  EXPECT_FALSE(t.SetTrackRecordAutoType(-1));
  // A refused setter leaves the former value: the auto type is still 2 after 5 and -1 were turned
  // down.
  EXPECT_EQ(t.GetTrackRecordAutoType(), 2);
  EXPECT_EQ(t.GetTrackRecordTimeInterval(), 359999u);

  bool on = false;
  // Starts at 1 so that the check below can tell an output left alone from one that was written.
  uint32_t value = 1;
  t.GetAutoSaveMode(on, value);
  EXPECT_TRUE(on);
  EXPECT_EQ(value, 1u);  // not given while on
  t.SetAutoSaveMode(false, 0);
  t.SetAutoSaveMode(false, 99);  // a 0 once stored stays
  t.GetAutoSaveMode(on, value);
  EXPECT_FALSE(on);
  EXPECT_EQ(value, 0u);

  // Nothing is recorded before loading or while recording is off.
  const tagSTrackPoint p = Pt(9.5, 47.1, 1000);
  EXPECT_FALSE(t.SaveTrackPoint(&p, 1));
  ASSERT_TRUE(t.LoadTrackData());
  EXPECT_FALSE(t.SaveTrackPoint(&p, 1));
  t.SetTrackRecordOnOff(true);
  EXPECT_FALSE(t.SaveTrackPoint(&p, 0));
  EXPECT_FALSE(t.SaveTrackPoint(nullptr, 1));
  EXPECT_TRUE(t.SaveTrackPoint(&p, 1));
  // 212 bytes are the 16 of the magic and the 196 of the header. The point just accepted is still
  // in memory, as the file is written only once 60 points are kept.
  EXPECT_EQ(device_.Read("Track/Current/TrackPoint.dat").size(), 212u);  // created on loading
}

// Each case feeds two fixes to an empty track, then a second batch, and compares the times that
// survive the mode's rule. The reference for a new fix is the last kept one, not the last one fed.
TEST_F(CSTrackExTest, ThinningByEachMode) {
  struct Case {
    const char* what;
    tagSTrackRecordModeEnum mode;
    uint32_t interval;
    int autoType;
    std::vector<tagSTrackPoint> second;  // the batch after a first point at (9.5, 47.1, 1000)
    std::vector<uint32_t> keptTimes;
  };
  std::vector<tagSTrackPoint> everySecond;
  // The extra centimetre keeps rounding away from the limit: with a distance of 5 m the fifth fix
  // lies 5.05 m from the reference and is kept, the tenth again 5.05 m from the fifth, and the
  // last two are too near.
  for (uint32_t i = 1; i <= 12; ++i) everySecond.push_back(Pt(9.5, 47.1 + North(1.01 * i), 1000 + i));  // 1.01 m a second
  // The auto cases show that time and distance must both be reached: type 2 drops 50 m in 2 s as
  // well as 3.99 m in 3 s. Type 0 keeps every second fix, at 2 s and 2.02 m, while type 4 keeps
  // nothing within 12 s and 12.12 m.
  const std::vector<Case> cases = {
      {"time 5", STRACK_RECORD_TIME, 5, 2, everySecond, {1005, 1010}},
      {"time: older than the reference", STRACK_RECORD_TIME, 5, 2, {Pt(9.5, 47.1, 999)}, {999}},
      {"distance 5", STRACK_RECORD_DIST, 5, 2, everySecond, {1005, 1010}},
      {"auto 2: 4 m in 3 s dropped, 5 m kept", STRACK_RECORD_AUTO, 0, 2,
       {Pt(9.5, 47.1 + North(3.99), 1003), Pt(9.5, 47.1 + North(5.01), 1003)}, {1003}},
      {"auto 2: 5 m in 2 s dropped", STRACK_RECORD_AUTO, 0, 2, {Pt(9.5, 47.1 + North(50), 1002)}, {}},
      {"auto 4", STRACK_RECORD_AUTO, 0, 4, everySecond, {}},
      {"auto 0", STRACK_RECORD_AUTO, 0, 0, everySecond, {1002, 1004, 1006, 1008, 1010, 1012}},
  };
  for (const Case& c : cases) {
    // Loading reads the working file back, so points left by the case before would make the track
    // start non-empty and lose the rule for a first batch.
    std::filesystem::remove(device_.Host("Track/Current/TrackPoint.dat"));
    Track t;
    Start(t);
    Links links;
    t.SetLinks(&links);
    ASSERT_TRUE(t.SetTrackRecordMode(c.mode));
    if (c.mode == STRACK_RECORD_TIME) t.SetTrackRecordTimeInterval(c.interval);
    if (c.mode == STRACK_RECORD_DIST) t.SetTrackRecordDistInterval(c.interval);
    t.SetTrackRecordAutoType(c.autoType);
    // The first batch into an empty track is kept whole.
    const tagSTrackPoint first[] = {Pt(9.5, 47.1, 1000), Pt(9.5, 47.1, 1000)};
    ASSERT_TRUE(t.SaveTrackPoint(first, 2)) << c.what;
    ASSERT_EQ(t.Size(), 2u) << c.what;
    // The result tells that the batch was accepted, not that something was kept: it is true even
    // where thinning drops all of it.
    EXPECT_TRUE(t.SaveTrackPoint(c.second.data(), static_cast<int>(c.second.size()))) << c.what;
    std::vector<uint32_t> kept;
    for (size_t i = 2; i < t.Size(); ++i) kept.push_back(t.At(i).time);
    EXPECT_EQ(kept, c.keptTimes) << c.what;
    // The display gets the kept points, the first two included, and hears nothing of the dropped
    // ones.
    EXPECT_EQ(links.live, static_cast<int>(t.Size())) << c.what;
  }
}

TEST_F(CSTrackExTest, SegmentsCutAtLongGapsWithLengthAndUtcName) {
  Track t;
  Start(t);
  t.SetTrackRecordMode(STRACK_RECORD_TIME);
  const uint32_t t0 = 1700000000;  // 2023-11-14 22:13:20 UTC
  // As the first batch into an empty track these five are all kept, so the time gaps alone decide
  // the segments: points 0 to 2 and points 3 to 4.
  const tagSTrackPoint pts[] = {Pt(9.5, 47.1, t0), Pt(9.5, 47.1 + North(100), t0 + 10),
                                Pt(9.5, 47.1 + North(250), t0 + 10 + 1799),  // same segment
                                Pt(9.5, 47.2, t0 + 10 + 1799 + 1800),       // new one
                                Pt(9.5, 47.2, t0 + 10 + 1799 + 1800 + 5)};
  ASSERT_TRUE(t.SaveTrackPoint(pts, 5));
  ASSERT_EQ(t.GetTrackExSegCount(), 2u);
  tagSTrackExSegInfo info;
  t.GetTrackExSegInfo(info);
  EXPECT_EQ(info.segs[0].last, 2);
  EXPECT_EQ(info.segs[1].first, 3);
  EXPECT_EQ(t.GetTrackExSegTrackPointBegID(1), 3);
  EXPECT_EQ(t.GetTrackExSegTrackPointBegID(2), -1);
  // Here the arguments are the first and the last segment, both included: 3 + 2 points. A reversed
  // pair gives 0.
  EXPECT_EQ(t.GetTrackCountBetweenSeg(0, 1), 5u);
  EXPECT_EQ(t.GetTrackCountBetweenSeg(1, 0), 0u);
  // The legs are 100 m and 150 m due north. The check allows up to 2 m less than their sum, but
  // not more.
  const uint32_t len = t.GetTrackExSegLength(0);
  EXPECT_GE(len, 248u);
  EXPECT_LE(len, 250u);
  EXPECT_EQ(t.GetTrackExSegLength(1), 0u);
  EXPECT_EQ(t.GetTrackExSegLength(2), 0u);
  // Exactly enough: two times of 19 characters, the 3 characters between them and the terminator.
  wchar_t name[42];
  ASSERT_TRUE(t.GetTrackExSegName(0, name));
  EXPECT_EQ(std::wstring(name), L"2023-11-14 22:13:20 ~ 2023-11-14 22:43:29");
  EXPECT_FALSE(t.GetTrackExSegName(2, name));
  EXPECT_FALSE(t.GetTrackExSegName(0, nullptr));

  // Removing the first segment leaves one.
  EXPECT_FALSE(t.RemovePartial(1, 2));
  ASSERT_TRUE(t.RemovePartial(0, 1));
  EXPECT_EQ(t.Size(), 2u);
  EXPECT_EQ(t.GetTrackExSegCount(), 1u);
  // Removal rewrites the working file at once, without waiting for 60 points: 212 + 112 = 324
  // bytes.
  EXPECT_EQ(device_.Read("Track/Current/TrackPoint.dat").size(), 212u + 2 * 56);
}

TEST_F(CSTrackExTest, TheWorkingFileFollowsEverySixtiethPointAcrossARestart) {
  std::vector<tagSTrackPoint> pts;
  for (uint32_t i = 0; i < 130; ++i) pts.push_back(Pt(9.5, 47.1 + North(10.0 * i), 5000 + i, 400.0f + i));
  {
    Track t;
    Start(t);
    t.SetTrackRecordMode(STRACK_RECORD_TIME);
    ASSERT_TRUE(t.SaveTrackPoint(pts.data(), 59));
    EXPECT_EQ(device_.Read("Track/Current/TrackPoint.dat").size(), 212u);
    ASSERT_TRUE(t.SaveTrackPoint(pts.data() + 59, 1));
    EXPECT_EQ(device_.Read("Track/Current/TrackPoint.dat").size(), 212u + 60 * 56);
    ASSERT_TRUE(t.SaveTrackPoint(pts.data() + 60, 70));
    // The batch passes the 120th point and ends at 130. The write takes in the whole batch, so the
    // file holds 130 points and not 120.
    EXPECT_EQ(device_.Read("Track/Current/TrackPoint.dat").size(), 212u + 130 * 56);
    // Despite its name the value is in thousandths of the 10,000-point capacity: 130 points give
    // 13, a full track gives 1000.
    EXPECT_EQ(t.GetSavedWayPointPercentage(), 13u);
  }
  // The first track has left its scope by now, so this one can have its points only from the file.
  Track again;
  Start(again);
  ASSERT_EQ(again.Size(), 130u);
  for (size_t i = 0; i < 130; ++i) EXPECT_EQ(std::memcmp(&again.At(i), &pts[i], 56), 0) << i;
  EXPECT_EQ(again.GetTrackInfo()->maxHeight, 529.0f);
}

TEST_F(CSTrackExTest, ArchivesOfTheWholeTrackAndOfSegmentRuns) {
  Track t;
  Start(t);
  Links links;
  links.gpx = true;
  t.SetLinks(&links);
  t.SetTrackRecordMode(STRACK_RECORD_TIME);
  const tagSTrackPoint one = Pt(9.5, 47.1, 100);
  ASSERT_TRUE(t.SaveTrackPoint(&one, 1));
  // An archive needs at least two points; with one the save fails and sets error code 1.
  EXPECT_FALSE(t.Save(false));
  EXPECT_EQ(sde::GetTrackErrorCode(), 1);

  std::vector<tagSTrackPoint> pts;
  // The longitude zigzags in steps of 0.001 degrees so that the track is not one straight line,
  // yet the archive must still come out shorter than the 32 points recorded.
  for (uint32_t i = 1; i <= 30; ++i) pts.push_back(Pt(9.5 + 0.001 * (i % 3), 47.1 + North(20.0 * i), 100 + i));
  pts.push_back(Pt(9.6, 47.2, 100 + 30 + 3600));  // a second segment of one point
  ASSERT_TRUE(t.SaveTrackPoint(pts.data(), static_cast<int>(pts.size())));
  ASSERT_EQ(t.Size(), 32u);
  ASSERT_EQ(t.GetTrackExSegCount(), 2u);

  // Without removal: an archive, the recording track keeps every point.
  sde::SetTrackErrorCode(0);
  ASSERT_TRUE(t.Save(false));
  EXPECT_EQ(t.Size(), 32u);
  // Two archives within one second get two files.
  ASSERT_TRUE(t.Save(0u, 1u, false));
  EXPECT_EQ(Archives(), (std::vector<std::string>{"2026-12-12 225007.trk", "2026-12-12 225007_2.trk"}));
  ASSERT_EQ(links.added.size(), 2u);
  // The announced path has forward slashes after the root, while the read below opens the same
  // folder with backslashes.
  EXPECT_EQ(links.added[1], L"\\Track/Achieve/2026-12-12 225007_2.trk");
  EXPECT_EQ(links.exports, 2);

  STrackPointList read;
  tagSTrackInfo info;
  ASSERT_TRUE(CSTrackFile::GetInstance()->ReadTrackData(L"\\Track\\Achieve\\2026-12-12 225007.trk", &info, &read, false));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), u"2026-12-12 225007");
  EXPECT_EQ(info.visible, 0u);
  EXPECT_GE(read.size(), 2u);
  EXPECT_LT(read.size(), 32u);  // simplified
  EXPECT_EQ(info.trackPointCount, read.size());
  // The points read belong to the caller and come from the engine heap, so they go back there.
  for (tagSTrackPoint* p : read) EngineHeapFree(p);

  // A one-point run fails with code 1; a run past the segments fails.
  EXPECT_FALSE(t.Save(1u, 1u, true));
  EXPECT_EQ(sde::GetTrackErrorCode(), 1);
  EXPECT_FALSE(t.Save(1u, 2u, true));
  EXPECT_FALSE(t.Save(0u, 0u, true));

  // With removal: the run leaves the recording track, then everything.
  platform::clock::AdvanceMs(1000);
  ASSERT_TRUE(t.Save(0u, 1u, true));
  // What is left is the single point of the former second segment, which is now segment 0.
  EXPECT_EQ(t.Size(), 1u);
  EXPECT_EQ(t.GetTrackExSegCount(), 1u);
  // The save below needs this second point, or it would fail like the one-point run above.
  ASSERT_TRUE(t.SaveTrackPoint(&pts[0], 1));  // older than the last: kept by time mode
  ASSERT_TRUE(t.Save(true));
  EXPECT_EQ(t.Size(), 0u);
  EXPECT_EQ(t.GetTrackExSegCount(), 0u);
  EXPECT_EQ(device_.Read("Track/Current/TrackPoint.dat").size(), 212u);
  EXPECT_EQ(Archives().size(), 4u);

  // An archive folder given by the manager.
  std::filesystem::create_directories(device_.Host("Elsewhere"));
  links.folder = L"\\Elsewhere\\";
  ASSERT_TRUE(t.SaveTrackPoint(pts.data(), 5));
  ASSERT_TRUE(t.Save(true));
  // No "_2" here, although Track/Achieve already has two archives of this second: the number
  // depends on the names in the target folder.
  EXPECT_TRUE(device_.Exists("Elsewhere/2026-12-12 225008.trk"));
}

TEST_F(CSTrackExTest, AFullTrackArchivesItselfOrReportsFull) {
  std::vector<tagSTrackPoint> pts;
  for (uint32_t i = 0; i < 10100; ++i) pts.push_back(Pt(9.5 + 0.00001 * (i % 7), 47.1 + North(3.0 * i), 100000 + i));
  for (bool autoSave : {true, false}) {
    std::filesystem::remove_all(device_.Host("Track/Current"));
    std::filesystem::create_directories(device_.Host("Track/Current"));
    Track t;
    Start(t);
    t.SetTrackRecordMode(STRACK_RECORD_TIME);
    t.SetAutoSaveMode(autoSave, 0);
    t.SetTrackAutoSavedCallback([](const char* name) { g_autoSaved.push_back(name); });
    t.SetTrackBuffFullCallback([] { ++g_buffFull; });
    // Twenty batches of 500 bring the track to exactly 10,000 points; the remaining 100 are for
    // what happens afterwards.
    for (int i = 0; i < 10000; i += 500) ASSERT_TRUE(t.SaveTrackPoint(&pts[static_cast<size_t>(i)], 500));
    if (autoSave) {
      // The 10,000th point came with a write of the working file: archived
      // and emptied at once.
      EXPECT_EQ(t.Size(), 0u);
      ASSERT_EQ(g_autoSaved.size(), 1u);
      EXPECT_EQ(g_autoSaved[0], "2026-12-12 225007.trk");
      EXPECT_TRUE(t.SaveTrackPoint(&pts[10000], 100));
      EXPECT_EQ(t.Size(), 100u);
      continue;
    }
    EXPECT_EQ(t.Size(), 10000u);
    EXPECT_EQ(t.GetSavedWayPointPercentage(), 1000u);
    EXPECT_EQ(g_buffFull, 1);
    EXPECT_FALSE(t.SaveTrackPoint(&pts[10000], 100));
    EXPECT_FALSE(t.SaveTrackPoint(&pts[10000], 100));
    // Filling the track reported once, and each of the two refused batches reported again, with no
    // point added.
    EXPECT_EQ(g_buffFull, 3);
    EXPECT_EQ(t.Size(), 10000u);
  }
}

}  // namespace
